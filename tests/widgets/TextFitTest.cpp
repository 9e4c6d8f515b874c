// The text measure agrees with the framework's drawing: every pixel that
// drawMultiLineText inks lies inside the measured area, and the area has the
// lines the drawing made (wrapped lines and blank lines counted).
//
// And how texts fit their widgets: the shrink-to-fit rule, the framework's
// squeeze-before-wrap that the measurement follows, and each text-drawing
// widget's own space (margins, chevron, switch halves) and shrinking.
#include "widgets/WidgetTestKit.h"

#include "ui/PluginUILook.h"
#include "widgets/TextFit.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnRockerSwitch.h"
#include "widgets/VrnRollerBox.h"
#include "widgets/VrnSquareButton2.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The bounds of the pixels that are not transparent; empty when none. */
juce::Rectangle<int> inkedArea (const juce::Image& image)
{
    juce::Rectangle<int> ink;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getAlpha() > 0)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}
} // namespace

TEST (TextFit, TheMeasuredAreaHoldsWhatDrawMultiLineTextInks)
{
    const juce::Font font (16.0f);
    const struct
    {
        const char* text;
        int lines;
    } cases[] = {
        { "Aqy", 1 },
        { "Aqy\n\nJpg", 3 },
        { "Aqy\n", 1 },
        { "The library file could not be read. It has been kept unchanged as \"Tovrana2SetLists.xml.unreadable\" "
          "in the folder \"/home/someone/.config/Varnook Sonics/Tovrana2\".",
          4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto area = TextFit::multiLineTextArea (c.text, font, 10.0f, 60.0f, 380.0f);

        juce::Image image (juce::Image::ARGB, 400, 400, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawMultiLineText (c.text, 10, 60, 380, juce::Justification::left);
        }
        const auto ink = inkedArea (image);

        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (area.expanded (1.0f).contains (ink.toFloat())) << area.toString() << " ink " << ink.toString();
        EXPECT_FLOAT_EQ (area.getY(), 60.0f - font.getAscent());
        EXPECT_NEAR (area.getHeight(), (float) c.lines * font.getHeight(), 0.01f);
        EXPECT_LE (area.getRight(), 390.0f);
        // The last line's ink reaches into its own line.
        EXPECT_GT ((float) ink.getBottom(), area.getBottom() - font.getHeight());
    }

    EXPECT_TRUE (TextFit::multiLineTextArea ({}, font, 10.0f, 60.0f, 380.0f).isEmpty());
}

namespace
{
TextFit::Slot onlySlot (TextFit::Source& source)
{
    const auto slots = source.getTextSlots (false);
    EXPECT_EQ (slots.size(), 1);
    return slots.isEmpty() ? TextFit::Slot {} : slots.getFirst();
}
} // namespace

TEST (TextFit, ShrinksToFitButNeverBelowTheMinimum)
{
    const juce::Font base (30.0f);
    const struct
    {
        const char* text;
        float width;
        bool shrinks, fits;
    } cases[] = {
        { "OK", 200.0f, false, true },                               // fits as it is
        { "+ SONG", 70.0f, true, true },                             // fits once smaller
        { "A text far too long for so little room", 60.0f, true, false }, // stops at the minimum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto font = TextFit::shrunkToFit (base, c.text, c.width);
        EXPECT_EQ (font.getHeight() < base.getHeight(), c.shrinks);
        EXPECT_GE (font.getHeight(), TextFit::minimumFontHeight);
        EXPECT_EQ (font.getStringWidthFloat (c.text) <= c.width, c.fits);
        if (! c.fits)
            EXPECT_EQ (font.getHeight(), TextFit::minimumFontHeight);
        if (c.fits && c.shrinks)
            EXPECT_GT (font.withHeight (font.getHeight() + 1.0f).getStringWidthFloat (c.text), c.width) << "not smaller than needed";
    }

    // A font already below the minimum is left alone.
    EXPECT_EQ (TextFit::shrunkToFit (juce::Font (8.0f), "too long for it", 10.0f).getHeight(), 8.0f);
}

// Like the framework's fitted text, a line that can be squeezed into its
// width stays one squeezed line even where two lines would fit: that does
// not count as fitting. A line too long to squeeze wraps.
TEST (TextFit, SqueezedLinesDoNotFitWrappedOnesDo)
{
    const juce::Font font (14.0f);
    const juce::String text = "Count in from the drums";
    const auto natural = font.getStringWidthFloat (text);

    TextFit::Slot squeezed { text, font, { 0.0f, 0.0f, 0.8f * natural, 30.0f }, 2 };
    EXPECT_FALSE (TextFit::fits (squeezed));
    EXPECT_NEAR (TextFit::neededWidth (squeezed), natural, 0.01f);

    TextFit::Slot wrapped { text, font, { 0.0f, 0.0f, 0.6f * natural, 30.0f }, 2 };
    EXPECT_TRUE (TextFit::fits (wrapped));
    EXPECT_LT (TextFit::neededWidth (wrapped), 0.6f * natural);

    TextFit::Slot tooLow { "Fits", font, { 0.0f, 0.0f, 100.0f, 10.0f }, 1 };
    EXPECT_FALSE (TextFit::fits (tooLow)) << "the font is higher than the area";
}

// Texts too wide for a button shrink between its margins; a text that cannot
// fit even at the minimum is reported as not fitting; a button with a
// picture shows no text.
TEST (TextFit, SquareButtonTextShrinksBetweenItsMargins)
{
    const struct
    {
        const char* text;
        int width;
        bool fits;
    } cases[] = { { "MOVE", 72, true }, { "+ SONG", 80, true }, { "EQ", 20, true },
                  { "DOWNLOAD THE WHOLE DEMO SET LIST NOW", 120, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        VrnSquareButton2 button (c.text, VrnSquareButton2::Momentary, false);
        button.setSize (c.width, 50);
        const auto slot = onlySlot (button);
        EXPECT_EQ (TextFit::fits (slot), c.fits);
        EXPECT_GT (slot.area.getX(), 0.0f) << "a margin on the left";
        EXPECT_LT (slot.area.getRight(), (float) c.width) << "and on the right";
        EXPECT_LE (slot.font.getHeight(), 30.0f);
        (void) widgettest::paintToImage (button);
    }

    VrnSquareButton2 twoTexts ("CARDS", VrnSquareButton2::Latch, false);
    twoTexts.setButtonTexts ("LINES", "CARDS");
    twoTexts.setSize (76, 50);
    EXPECT_EQ (twoTexts.getTextSlots (false).size(), 1);
    EXPECT_EQ (twoTexts.getTextSlots (true).size(), 2) << "both states' texts";

    juce::Image picture (juce::Image::ARGB, 8, 8, true);
    twoTexts.setButtonImage (picture, 1.0f, 0, 0);
    EXPECT_TRUE (twoTexts.getTextSlots (true).isEmpty());
}

// The box's text stops short of the chevron and shrinks to fit there;
// without a chevron it has the whole box.
TEST (TextFit, ListTextKeepsClearOfTheChevron)
{
    for (auto arrow : { true, false })
    {
        SCOPED_TRACE (arrow ? "chevron" : "no chevron");
        VrnCustomComboBox box (0, arrow, false, false);
        box.setSize (180, 36);
        box.addItem ("Internal GM Synth", 9, true, {});
        box.setSelectedId (9);

        const auto slot = onlySlot (box);
        EXPECT_TRUE (TextFit::fits (slot));
        EXPECT_LE (slot.area.getRight(), arrow ? 180.0f - 27.0f - 2.0f : 178.0f); // the chevron starts at w - 27
        if (arrow)
            EXPECT_LT (slot.font.getHeight(), 0.75f * (36.0f - 8.0f)) << "shrunk from the box's own size";
        else
            EXPECT_EQ (slot.font.getHeight(), 0.75f * (36.0f - 8.0f)) << "the whole box is room enough";
    }
}

// A multi-selection box shows what is chosen: its title while nothing is,
// the chosen items' texts when they fit, their short texts when not.
TEST (TextFit, MultiSelectionListShowsTheChosenItems)
{
    VrnCustomComboBox box (0, true, false, false);
    box.multiSelection = true;
    box.setTitle ("Effect groups");
    box.setSize (150, 40);
    const char* names[] = { "Rhythm section", "Bass", "Keys and synths" };
    for (int id = 0; id < 3; ++id)
    {
        box.addItem (names[id], id, true, {});
        box.setItemShortText (id, juce::String (id + 1));
    }

    EXPECT_EQ (box.getShownText(), "Effect groups");

    box.setSelectedIDs ({ 1 });
    EXPECT_EQ (box.getShownText(), "Bass");

    box.setSelectedIDs ({ 0, 2 });
    EXPECT_EQ (box.getShownText(), "1, 3") << "\"Rhythm section, Keys and synths\" cannot fit";

    (void) widgettest::paintToImage (box);
    EXPECT_EQ (box.getCurrentText(), "1, 3");

    // Every state the box can show fits: the title, each item alone and
    // each row of the open list.
    const auto slots = box.getTextSlots (true);
    EXPECT_EQ (slots.size(), 1 + 1 + 2 * 3) << "shown, title, and each row and item alone";
    for (const auto& slot : slots)
        EXPECT_TRUE (TextFit::fits (slot)) << slot.text;
}

// Both captions of a switch fit their halves inside the frame, in one font,
// shrunk for the longer of the two.
TEST (TextFit, RockerSwitchCaptionsShareAFontThatFitsTheirHalves)
{
    VrnRockerSwitch rocker ("Solo mode");
    rocker.setLabels ("MULTI", "SINGLE");
    rocker.setCornerSize (7.0f);
    rocker.setFullSize (true);
    rocker.setSize (110, 36);

    const auto slots = rocker.getTextSlots (false);
    ASSERT_EQ (slots.size(), 2);
    EXPECT_EQ (slots[0].font.getHeight(), slots[1].font.getHeight());
    for (const auto& slot : slots)
    {
        EXPECT_TRUE (TextFit::fits (slot)) << slot.text;
        EXPECT_GE (slot.area.getX(), slot.text == "MULTI" ? 3.0f : 58.0f) << "inside the frame";
    }

    // An 80-pixel body leaves too little for "SINGLE" even at the minimum.
    rocker.setFullSize (false);
    const auto narrow = rocker.getTextSlots (false);
    EXPECT_FALSE (TextFit::fits (narrow[1]));
    (void) widgettest::paintToImage (rocker);
}

TEST (TextFit, RollerTextShrinksBesideItsIcon)
{
    VrnRollerBox roller;
    roller.setSize (120, 36);
    roller.addItem ("Marker", 0, 0);
    roller.addItem ("Destination marker", 1, 1);

    const auto slots = roller.getTextSlots (true);
    ASSERT_EQ (slots.size(), 2);
    for (const auto& slot : slots)
    {
        EXPECT_GE (slot.area.getX(), 36.0f) << "right of the icon";
        EXPECT_GE (slot.font.getHeight(), TextFit::minimumFontHeight);
    }
    EXPECT_TRUE (TextFit::fits (slots[0]));
    EXPECT_LT (slots[1].font.getHeight(), slots[0].font.getHeight());
}

// The UI's look draws a one-line label whose text is too wide in a smaller
// font; a caption label keeps its font (it sizes itself to its text), and so
// does a label with room for two lines (it wraps).
TEST (TextFit, UiLookShrinksOneLineLabelsOnly)
{
    PluginUILook look;
    juce::Component page;
    page.setLookAndFeel (&look);
    page.setSize (400, 200);

    juce::Label name ("name", "Backing vocals");
    name.setFont (juce::Font (13.5f));
    name.setBounds (5, 5, 90, 22);
    page.addAndMakeVisible (name);

    const auto slot = TextFit::slotsOf (name, false).getFirst();
    EXPECT_LT (slot.font.getHeight(), 13.5f);
    EXPECT_TRUE (TextFit::fits (slot));

    juce::Label twoLines ("notes", "Count in from the drums, then the chorus");
    twoLines.setFont (juce::Font (13.5f));
    twoLines.setBounds (5, 40, 150, 60);
    page.addAndMakeVisible (twoLines);
    EXPECT_EQ (look.getLabelFont (twoLines).getHeight(), 13.5f);

    juce::Slider knob;
    knob.setBounds (200, 100, 56, 56);
    page.addAndMakeVisible (knob);
    juce::Label caption ({}, "Gate attack");
    caption.setFont (juce::Font (13.0f));
    page.addAndMakeVisible (caption);
    caption.attachToComponent (&knob, false);
    EXPECT_EQ (look.getLabelFont (caption).getHeight(), 13.0f);
    EXPECT_FALSE (TextFit::fits (TextFit::slotsOf (caption, false).getFirst())) << "reported, not hidden";

    page.setLookAndFeel (nullptr);
}
