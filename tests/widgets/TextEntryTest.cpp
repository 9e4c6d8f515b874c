// The overlay text entry and the labelled text field.
#include <gtest/gtest.h>

#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/TextFieldWithLabel.h"

namespace
{
/** An owner holding the overlay over its whole area, as the editor does. */
struct Owner
{
    // With the default arguments the field takes text of any length and any characters.
    explicit Owner (int maxLength = 0, const juce::String& allowed = {})
        : overlay (maxLength, allowed)
    {
        area.setBounds (0, 0, 800, 600);
        // addChildComponent leaves the overlay hidden, so it appears when ShowHide is called and
        // isVisible tells whether it is open.
        area.addChildComponent (overlay);
        overlay.setBounds (area.getLocalBounds());
        overlay.setColour (juce::Label::backgroundColourId, juce::Colour (0xF02A2A2A));
        overlay.onTextConfirmed = [this] (const juce::String& text) { confirmed.add (text); };
    }

    void show (const juce::String& text = "preset")
    {
        overlay.ShowHide (true, "Name:", text, 560, 36);
    }

    // Sends each character straight to the field as a key press, so no keyboard focus is needed
    // and the limits on characters and length act on one character at a time.
    void type (const juce::String& characters)
    {
        for (auto c : characters)
            overlay.getTextField().keyPressed (juce::KeyPress (0, {}, c));
    }

    // Closing may happen in a later turn of the message loop, so this runs the loop for up to a
    // second. It returns false if the overlay is still visible by then.
    bool closed()
    {
        return testkit::pumpUntil ([this] { return ! overlay.isVisible(); }, 1000);
    }

    juce::Component area;
    MobileStyleTextEditor overlay;
    juce::StringArray confirmed;
};
} // namespace

TEST (MobileStyleTextEditor, TypedValueAcceptsOnlyAllowedCharactersUpToItsLength)
{
    Owner owner (5, "0123456789.-");
    owner.show ({});
    // The letters, the spaces and the comma are dropped without using up length. "123.4" then
    // fills the five places, so "-567" is refused although its characters are allowed.
    owner.type ("1a2 b3,.4-567");
    EXPECT_EQ (owner.overlay.getTextField().getText(), "123.4");

    Owner unrestricted;
    unrestricted.show ({});
    unrestricted.type ("Any text, 12!");
    EXPECT_EQ (unrestricted.overlay.getTextField().getText(), "Any text, 12!");
}

TEST (MobileStyleTextEditor, ReturnAndOkReportAndClose)
{
    Owner owner;
    owner.show ("first");
    EXPECT_TRUE (owner.overlay.isVisible());
    EXPECT_EQ (owner.overlay.getTitleLabel().getText(), "Name:");
    owner.overlay.getTextField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (testkit::pumpUntil ([&] { return owner.confirmed.size() == 1; }, 1000));
    EXPECT_EQ (owner.confirmed[0], "first");
    EXPECT_TRUE (owner.closed());

    // The same overlay is opened again, so this also checks that the new text replaces "first" and
    // that one confirmation adds one entry.
    owner.show ("second");
    ASSERT_NE (owner.overlay.getOkButton(), nullptr);
    // triggerClick posts the click as a message instead of running it here, so the result has to
    // be waited for.
    owner.overlay.getOkButton()->triggerClick();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return owner.confirmed.size() == 2; }, 1000));
    EXPECT_EQ (owner.confirmed[1], "second");
    EXPECT_TRUE (owner.closed());
}

TEST (MobileStyleTextEditor, OwnerMayDeleteTheOverlayWhenConfirmed)
{
    juce::Component area;
    area.setBounds (0, 0, 800, 600);
    // Owner holds its overlay by value and could not delete it, so this test keeps one in a
    // unique_ptr.
    auto overlay = std::make_unique<MobileStyleTextEditor> (0, juce::String());
    area.addChildComponent (*overlay);
    overlay->setBounds (area.getLocalBounds());

    juce::String received;
    overlay->onTextConfirmed = [&] (const juce::String& text)
    {
        // The text is copied before the reset, because the reference may point into the overlay.
        // Once this callback returns, the overlay is gone and the code that called it must not
        // touch its members.
        received = text;
        overlay.reset();
    };

    overlay->ShowHide (true, "Rename", "gone", 560, 36);
    overlay->getTextField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (testkit::pumpUntil ([&] { return overlay == nullptr; }, 1000));
    EXPECT_EQ (received, "gone");
    EXPECT_EQ (overlay, nullptr);
}

TEST (MobileStyleTextEditor, EscapeAndTapBesideTheFieldCloseWithoutReport)
{
    Owner owner;
    testkit::ScopedWindow window (owner.area);
    testkit::SyntheticMouse mouse (owner.area);

    owner.show();
    owner.overlay.getTextField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (owner.closed());

    owner.show();
    ASSERT_TRUE (owner.overlay.isVisible());
    // The overlay fills the area from its origin, so the field's bounds serve as mouse positions
    // in the area without conversion.
    const auto field = owner.overlay.getTextField().getBounds();

    // A tap on the field keeps the overlay; one beside it closes it.
    mouse.click (field.getCentre().toFloat() - juce::Point<float> (100.0f, 0.0f));
    // A close could arrive late, so the loop runs for a while before the overlay is checked to be
    // still open.
    testkit::pumpFor (50);
    EXPECT_TRUE (owner.overlay.isVisible());

    mouse.advance (1000);
    mouse.click ({ 400.0f, 500.0f });
    EXPECT_TRUE (owner.closed());
    EXPECT_TRUE (owner.confirmed.isEmpty());
}

TEST (MobileStyleTextEditor, LayoutOfTitleFieldClearMarkAndButton)
{
    Owner owner;
    owner.show();

    auto& field = owner.overlay.getTextField();
    // 30.6 is 0.85 of the field's height of 36.
    EXPECT_FLOAT_EQ (field.getFont().getHeight(), 30.6f);
    EXPECT_EQ (field.getWidth(), 560);
    EXPECT_EQ (field.getHeight(), 36);
    EXPECT_EQ (field.getBounds().getCentre(), juce::Point<int> (368, 96));
    // The mark's area is relative to the field: its right edge is at 554, 6 pixels short of 560,
    // and (36 - 24) / 2 puts it 6 pixels from the top.
    EXPECT_EQ (field.getClearMarkArea(), juce::Rectangle<float> (530.0f, 6.0f, 24.0f, 24.0f));

    EXPECT_EQ (owner.overlay.getTitleLabel().getBounds().getCentre(), juce::Point<int> (400, 30));
    // Both flags start as true, so the false below must come from the label. Clicks on the title
    // pass through it to what lies behind.
    bool clicks = true, childClicks = true;
    owner.overlay.getTitleLabel().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    ASSERT_NE (owner.overlay.getOkButton(), nullptr);
    EXPECT_EQ (owner.overlay.getOkButton()->getBounds(),
               juce::Rectangle<int> (field.getRight() + 5, field.getY(), 80, 36));
}

TEST (MobileStyleTextEditor, TapOnClearMarkEmptiesTheFieldAndKeepsTheOverlay)
{
    Owner owner;
    testkit::ScopedWindow window (owner.area);
    testkit::SyntheticMouse mouse (owner.area);
    owner.show ("some name");

    auto& field = owner.overlay.getTextField();
    // The mark's centre (542, 18) is relative to the field. Adding the field's position (88, 78)
    // gives (630, 96) in the area.
    const auto mark = field.getClearMarkArea().getCentre() + field.getPosition().toFloat();
    mouse.click (mark);

    EXPECT_TRUE (field.getText().isEmpty());
    EXPECT_TRUE (owner.overlay.isVisible());
    EXPECT_TRUE (owner.confirmed.isEmpty());
}

TEST (MobileStyleTextEditor, FieldTextAndClearMarkContrastWithTheFieldBackground)
{
    struct Case { juce::Colour background, text, mark, cross; };
    // In the last case the background is fully transparent with black channels. It is expected to
    // be treated as dark, although the grey beneath shows through.
    const Case cases[] = {
        { juce::Colour (0xFFF0F0F0), juce::Colours::black, juce::Colours::black, juce::Colours::white },
        { juce::Colour (0xFF202020), juce::Colours::white, juce::Colours::white, juce::Colours::black },
        { juce::Colour (0x00000000), juce::Colours::white, juce::Colours::white, juce::Colours::black },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.background.toDisplayString (true));
        juce::LookAndFeel_V4 look;
        // The overlay has its own colour under this ID, set in Owner. The field is expected to
        // take its background from the look-and-feel, not from the overlay.
        look.setColour (juce::Label::backgroundColourId, c.background);

        Owner owner;
        owner.area.setLookAndFeel (&look);
        owner.show ({});

        auto& field = owner.overlay.getTextField();
        EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), c.text);
        EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), c.background);

        // Paint the field over opaque grey and look inside the mark, away
        // from the cross, and at the cross's centre.
        juce::Image image (juce::Image::ARGB, field.getWidth(), field.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::grey);
            // Calling paint directly draws the field's own background and mark but no child
            // components.
            field.paint (g);
        }

        const auto centre = field.getClearMarkArea().getCentre().toInt();
        // Works out the blend step by step. With the transparent background the grey stays 128,
        // and white at alpha 0x59 (89 of 255) lifts it to about 172.
        const auto under = juce::Colours::grey.overlaidWith (c.background);
        const auto expectedMark = under.overlaidWith (c.mark.withAlpha ((juce::uint8) 0x59));
        // The mark reaches 12 pixels from its centre, so 8 pixels below is still inside it.
        const auto markPixel = image.getPixelAt (centre.x, centre.y + 8);
        EXPECT_NEAR (markPixel.getRed(), expectedMark.getRed(), 3);
        EXPECT_NEAR (markPixel.getGreen(), expectedMark.getGreen(), 3);
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getBrightness() > 0.5f, c.cross == juce::Colours::white);

        // The look-and-feel is detached before it goes out of scope, since a component must not be
        // left using a deleted one.
        owner.area.setLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST (TextFieldWithLabel, BuildsLabelAndFieldAndForwardsCallbacks)
{
    struct Case { int height; float font; };
    // The cases fit the height minus 6 with a floor of 8: 24 gives 18, 40 gives 34, and 12 would
    // give 6 but is raised to 8.
    for (const auto c : { Case { 24, 18.0f }, Case { 12, 8.0f }, Case { 40, 34.0f } })
    {
        SCOPED_TRACE (c.height);
        TextFieldWithLabel field ("txt_Name", "Name", "start", 60, 200, c.height);
        EXPECT_FLOAT_EQ (field.getLabel().getFont().getHeight(), c.font);
        EXPECT_FLOAT_EQ (field.getEditor().getFont().getHeight(), c.font);
    }

    TextFieldWithLabel field ("txt_Name", "Name", "start", 60, 200, 24);
    EXPECT_EQ (field.getComponentID(), "txt_Name");
    EXPECT_EQ (field.getBounds().getWidth(), 260);
    EXPECT_EQ (field.getLabel().getName(), "lbl_txt_Name");
    EXPECT_EQ (field.getLabel().getText(), "Name");
    EXPECT_EQ (field.getLabel().getBounds(), juce::Rectangle<int> (0, 0, 60, 24));
    EXPECT_EQ (field.getEditor().getName(), "txe_txt_Name");
    EXPECT_EQ (field.getEditor().getBounds(), juce::Rectangle<int> (60, 0, 200, 24));
    EXPECT_EQ (field.getEditor().getText(), "start");
    EXPECT_EQ (field.getEditor().findColour (juce::TextEditor::outlineColourId), juce::Colour (0xFFADD8E6));

    juce::StringArray events;
    field.onTextChange = [&] (const juce::String& text) { events.add ("change:" + text); };
    field.onReturnKey = [&] { events.add ("return"); };
    field.onEscapeKey = [&] { events.add ("escape"); };

    field.getEditor().setText ("typed");
    // The text editor announces setText through a posted message. Running the loop here lets the
    // change arrive before Return is pressed, which the expected order relies on.
    testkit::pumpFor (20);
    field.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    field.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    testkit::pumpUntil ([&] { return events.size() >= 3; }, 1000);
    // Runs the loop a little longer so that a surplus event would still be recorded and show up in
    // the joined string.
    testkit::pumpFor (20);
    EXPECT_EQ (events.joinIntoString ("|"), "change:typed|return|escape");
}
