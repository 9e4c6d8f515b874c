// Documents with labels, text fields, text editors, HTML views, web views and
// keyboards build working widgets.
#include "PluginUITestSupport.h"

#include "support/SyntheticMouse.h"
#include "widgets/MidiKeyboardWithOverlays.h"
#include "widgets/TextFieldWithLabel.h"
#include "widgets/VrnCustomGroupComponent.h"
#include "widgets/VrnCustomWebBrowser.h"
#include "widgets/VrnDropShadower.h"
#include "widgets/VrnHtmlTextEdit.h"
#include "widgets/WidgetResources.h"

using List = PluginUIWidgetList;

namespace
{
// Gives the tests a UI built from one shared document, with the font and the help page that its
// widgets look up registered beforehand.
class PluginUIViewTypes : public uitest::PluginUITest
{
protected:
    void SetUp() override
    {
        PluginUITest::SetUp();
        addDocument ("ExampleViews.xml", fixtureText ("ExampleViews.xml"));

        juce::MemoryBlock font;
        // The font comes from the system and is added only when it loads, so the other tests still
        // run on a machine without it.
        if (juce::File ("/usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf").loadFileAsData (font))
            addResource ("LCD7segment_ttf", font);

        const juce::String page = "<h2>Help</h2>Press <b>play</b>.";
        // The byte count leaves out the closing zero, so the resource holds exactly the page's
        // text.
        addResource ("helppage_htm", juce::MemoryBlock (page.toRawUTF8(), page.getNumBytesAsUTF8()));
    }

    // Each call builds a fresh UI that the caller owns. Widget pointers taken from it are valid
    // only while it lives.
    std::unique_ptr<PluginUI> buildViews() { return build (fixtureText ("ExampleViews.xml")); }
};

// Gives null both when no child has the ID and when the child is of another type, so one ASSERT_NE
// on the result checks existence and class together.
template <typename Widget>
Widget* widget (PluginUI& ui, const juce::String& id)
{
    return dynamic_cast<Widget*> (ui.getChildComponentByID (id));
}
} // namespace

TEST_F (PluginUIViewTypes, LabelsTakeTextFontJustificationAndClicks)
{
    auto ui = buildViews();
    std::vector<uitest::Report> reports;
    collectReports (*ui, reports);

    auto* plain = widget<juce::Label> (*ui, "lbl_Plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getText(), "Plain");
    EXPECT_EQ (plain->getName(), "lbl_Plain");
    EXPECT_FLOAT_EQ (plain->getFont().getHeight(), 13.5f);
    EXPECT_EQ (plain->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (plain->findColour (juce::Label::textColourId), juce::Colour (0xFFFFFFFF));
    EXPECT_TRUE (plain->findColour (juce::Label::backgroundColourId).isTransparent());

    // A label without ID is numbered by the labels built before it.
    auto* missing = widget<PluginUI::ClickableLabel> (*ui, "_unnamed_label_1");
    ASSERT_NE (missing, nullptr);
    EXPECT_EQ (missing->getText(), "MISSING FILE!");
    EXPECT_FLOAT_EQ (missing->getFont().getHeight(), 6.0f);
    EXPECT_EQ (missing->getJustificationType(), juce::Justification::centred);

    auto* time = widget<PluginUI::ClickableLabel> (*ui, "lbl_Time");
    ASSERT_NE (time, nullptr);
    EXPECT_FLOAT_EQ (time->getFont().getHeight(), 57.0f);
    // Tells a missing font fixture apart from a label that chose the wrong typeface. ADD_FAILURE
    // does not end the test, so the click checks below still run.
    if (PluginUIResources::find ("LCD7segment_ttf").isEmpty())
        ADD_FAILURE() << "the font fixture is missing (fonts-dseg)";
    else
        EXPECT_EQ (time->getFont().getTypefaceName(), "DSEG7 Classic");

    // A clickable label reports 0.0; a plain one lets the click through.
    uitest::click (*time);
    // This has to be fatal, because the next line indexes the first report.
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (uitest::Report { "Views", "lbl_Time", 0.0 }));

    auto* page = plain->getParentComponent();
    // The label's bounds are in its parent's coordinates, which is what the parent's
    // getComponentAt expects. Finding the button beneath at the label's centre shows that the
    // label does not take the mouse.
    EXPECT_EQ (page->getComponentAt (plain->getBounds().getCentre()), ui->getChildComponentByID ("btn_Under"));
}

TEST_F (PluginUIViewTypes, JustificationWords)
{
    struct Case { const char* word; juce::Justification justification; };
    // Both spellings of the centre word are accepted, and an empty word falls back to the left
    // like "left" itself.
    const Case cases[] = {
        { "Centered", juce::Justification::centred },
        { "Center", juce::Justification::centred },
        { "centered", juce::Justification::centred },
        { "right", juce::Justification::centredRight },
        { "Right", juce::Justification::centredRight },
        { "", juce::Justification::centredLeft },
        { "left", juce::Justification::centredLeft },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        // Starting with a juce::String makes the + join text instead of adding to a char pointer.
        // Each word gets a document and a UI of its own.
        const auto ui = build (juce::String ("<Product Code=\"J\" Width=\"200\" Height=\"100\"><MainWindow><Panel ID=\"p\">"
                                             "<Parameter ID=\"lbl\" Type=\"Label\" PosX=\"0\" PosY=\"0\" Width=\"100\" Height=\"20\">"
                                             "<Label Justify=\"") + c.word + "\">x</Label></Parameter></Panel></MainWindow></Product>");
        auto* label = widget<juce::Label> (*ui, "lbl");
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getJustificationType(), c.justification);
    }
}

TEST_F (PluginUIViewTypes, TextFieldAppliesItsRestrictionsAndIsReadById)
{
    auto ui = buildViews();
    auto* field = widget<TextFieldWithLabel> (*ui, "txt_Name");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (0, 140, 260, 24));
    EXPECT_EQ (field->getLabel().getText(), "Name");
    EXPECT_FLOAT_EQ (field->getEditor().getFont().getHeight(), 18.0f);
    EXPECT_EQ (ui->getNumWidgets (List::textFields), 1);

    // The text goes in as typing would, through the field's restrictions: dropping the letters
    // leaves 123.456, of which the first five characters, 123.4, are kept.
    field->getEditor().insertTextAtCaret ("12a3.45x6");
    EXPECT_EQ (ui->getTextFromTextField ("txt_Name"), "123.4");
}

TEST_F (PluginUIViewTypes, TextEditorsTakeColoursFontsTextAndCaption)
{
    auto ui = buildViews();

    auto* notes = widget<juce::TextEditor> (*ui, "txt_Notes");
    ASSERT_NE (notes, nullptr);
    EXPECT_EQ (notes->getName(), "txt_Notes");
    EXPECT_EQ (notes->getText(), "First line");
    EXPECT_TRUE (notes->isMultiLine());
    EXPECT_TRUE (notes->getReturnKeyStartsNewLine());
    EXPECT_FALSE (notes->isReadOnly());
    EXPECT_FLOAT_EQ (notes->getFont().getHeight(), 18.0f);
    EXPECT_EQ (notes->findColour (juce::TextEditor::textColourId), juce::Colours::white) << "full contrast with black";
    // A caption is a separate label whose ID is "label_for_" plus the editor's ID. The second
    // editor below has none, so the lookup there must give null.
    EXPECT_NE (ui->getChildComponentByID ("label_for_txt_Notes"), nullptr);

    // Its Shadow gives a drop shadow of the editor's rectangle.
    ASSERT_EQ (ui->getNumWidgets (List::shadows), 1);
    // The count is checked first, so index 0 is known to be the one shadow, and the cast then
    // checks its class.
    auto* shadow = dynamic_cast<VrnDropShadower*> (ui->getWidget (List::shadows, 0));
    ASSERT_NE (shadow, nullptr);
    EXPECT_EQ (shadow->getTarget(), notes);
    // The bounds are in the parent's coordinates, so an x of -9 means the shadow begins left of
    // the parent's edge.
    EXPECT_EQ (shadow->getBounds(), juce::Rectangle<int> (-9, 191, 220, 80));

    auto* single = widget<juce::TextEditor> (*ui, "txt_Single");
    ASSERT_NE (single, nullptr);
    EXPECT_FALSE (single->isMultiLine());
    EXPECT_TRUE (single->isReadOnly());
    EXPECT_FALSE (single->getReturnKeyStartsNewLine());
    EXPECT_FLOAT_EQ (single->getFont().getHeight(), 24.0f);
    EXPECT_EQ (single->getLeftIndent(), 4);
    EXPECT_EQ (single->getTopIndent(), 2);
    EXPECT_EQ (single->findColour (juce::TextEditor::textColourId), juce::Colour (0xFF102030));
    EXPECT_EQ (ui->getChildComponentByID ("label_for_txt_Single"), nullptr);

    // The field txt_Name contains an editor too, but it is counted under List::textFields, so it
    // must not raise this number.
    EXPECT_EQ (ui->getNumWidgets (List::textEditors), 2);
}

TEST_F (PluginUIViewTypes, HtmlViewShowsItsPageOrNothing)
{
    auto ui = buildViews();

    auto* help = widget<VrnHtmlTextEdit> (*ui, "html_Help");
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getBounds(), juce::Rectangle<int> (0, 270, 300, 120));
    // Tags vanish from the shown text, and the end of the heading turns into a blank line before
    // the paragraph.
    EXPECT_EQ (help->textEditor->getText(), "Help\n\nPress play.");
    EXPECT_EQ (help->textEditor->getCaretPosition(), 0);
    EXPECT_EQ (help->textEditor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF202020));
    EXPECT_TRUE (help->isMobileStyle());
    EXPECT_FALSE (help->showLinkTooltip);

    // A view without a page is still built. It also has the opposite style and tooltip settings to
    // html_Help, so both values of each flag are covered.
    auto* none = widget<VrnHtmlTextEdit> (*ui, "html_None");
    ASSERT_NE (none, nullptr);
    EXPECT_TRUE (none->textEditor->getText().isEmpty());
    EXPECT_FALSE (none->isMobileStyle());
    EXPECT_TRUE (none->showLinkTooltip);

    EXPECT_EQ (ui->getNumWidgets (List::htmlViews), 2);

    // Embedded page names are compared ignoring case.
    EXPECT_EQ (WidgetResources::findResourceIgnoringCase ("APPICON_SVG").getSize(),
               WidgetResources::getResource ("AppIcon_svg").getSize());
    // Equal sizes alone would also hold if both lookups found nothing, so one of them must be
    // shown to have content.
    EXPECT_FALSE (WidgetResources::findResourceIgnoringCase ("AppIcon_svg").isEmpty());
}

TEST_F (PluginUIViewTypes, KeyboardsPlayOnTheirChannelThroughTheUi)
{
    auto ui = buildViews();
    std::vector<juce::MidiMessage> messages;
    ui->onMidiMessage = [&] (const juce::MidiMessage& m) { messages.push_back (m); };

    auto* keys = widget<MidiKeyboardWithOverlays> (*ui, "kbd_Main");
    ASSERT_NE (keys, nullptr);
    EXPECT_EQ (keys->getRangeStart(), 48);
    EXPECT_EQ (keys->getRangeEnd(), 84);
    EXPECT_EQ (keys->getMidiChannel(), 3);
    // The displayed channels are a bit mask counted from bit 0, so channel 3 is bit 2, the value
    // 4.
    EXPECT_EQ (keys->getMidiChannelsToDisplay(), 1 << 2);
    EXPECT_FLOAT_EQ (keys->getKeyWidth(), 30.0f);
    EXPECT_EQ (keys->getScrollButtonWidth(), 15);
    EXPECT_FLOAT_EQ (keys->getBlackNoteLengthProportion(), 0.61f);
    // The first visible key is separate from the range: the keyboard starts at 48 but is scrolled
    // so that 60 comes first.
    EXPECT_EQ (keys->getLowestVisibleKey(), 60);
    EXPECT_EQ (keys->findColour (juce::MidiKeyboardComponent::whiteNoteColourId), juce::Colour (0xFFE0E0E0));
    // The overlay of a pressed key is derived from the white key colour, so changing that colour
    // moves both expectations.
    EXPECT_EQ (keys->findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId),
               juce::Colour (0xFFE0E0E0).darker (0.4f));
    EXPECT_EQ (keys->findColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId).getAlpha(), 0xBF);

    // A click on a key reaches the UI's MIDI callback on the keyboard's channel.
    testkit::ScopedWindow window (*ui);
    testkit::SyntheticMouse mouse (*ui);
    const auto key = keys->getRectangleForKey (62);
    // Black keys reach down 0.61 of the height, so a point at 0.8 lies below them and can only hit
    // the white key 62. The mouse works in the UI's coordinates, hence the conversion from the
    // keyboard's.
    const auto at = ui->getLocalPoint (keys, key.getCentre().withY (key.getHeight() * 0.8f));
    mouse.press (at);
    mouse.release (at);

    // One press and release must give exactly a note on and a note off. The check is fatal because
    // the lines below index both messages.
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getChannel(), 3);
    EXPECT_EQ (messages[0].getNoteNumber(), 62);
    EXPECT_TRUE (messages[1].isNoteOff());

    // Values outside MIDI's ranges are brought into them.
    auto* wild = widget<MidiKeyboardWithOverlays> (*ui, "kbd_Wild");
    ASSERT_NE (wild, nullptr);
    EXPECT_EQ (wild->getRangeStart(), 0);
    EXPECT_EQ (wild->getRangeEnd(), 127);
    EXPECT_EQ (wild->getMidiChannel(), 16);
    EXPECT_FLOAT_EQ (wild->getKeyWidth(), 300.0f);
    EXPECT_EQ (ui->getNumWidgets (List::keyboards), 2);
}

TEST_F (PluginUIViewTypes, GroupFramesTakeStyleColoursAndLabelPosition)
{
    auto ui = buildViews();
    ASSERT_EQ (ui->getNumWidgets (List::groups), 2);

    auto* mixer = widget<VrnCustomGroupComponent> (*ui, "grp_Mixer");
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (mixer->getName(), "grp_Mixer");
    EXPECT_EQ (mixer->getText(), "MIXER");
    EXPECT_EQ (mixer->getBounds(), juce::Rectangle<int> (420, 0, 180, 120));
    EXPECT_EQ (mixer->getFrameStyle(), VrnCustomGroupComponent::framed);
    EXPECT_EQ (mixer->findColour (juce::GroupComponent::textColourId), juce::Colour (0xFFA0A0A0));
    EXPECT_EQ (mixer->findColour (juce::GroupComponent::outlineColourId), juce::Colour (0xFF585858));
    EXPECT_EQ (mixer->getTextLabelPosition(), juce::Justification::centred);

    auto* plain = widget<VrnCustomGroupComponent> (*ui, "grp_Plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getFrameStyle(), VrnCustomGroupComponent::classic);
    // Without colours in the document both read as ARGB 0, fully transparent, rather than as the
    // look and feel's defaults.
    EXPECT_EQ (plain->findColour (juce::GroupComponent::textColourId).getARGB(), 0u);
    EXPECT_EQ (plain->findColour (juce::GroupComponent::outlineColourId).getARGB(), 0u);
    EXPECT_EQ (plain->getTextLabelPosition(), juce::Justification::left);

    // An empty label colour leaves the frame invisible.
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    {
        // The inner block ends the graphics context before the pixels are read, so all drawing has
        // reached the image by then.
        juce::Graphics g (image);
        plain->paintEntireComponent (g, false);
    }
    // The image starts out cleared, so any alpha above 0 was painted by the frame. Every third
    // pixel is sampled, 20 rows of 34 columns, and the first hit ends the test.
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 100; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_F (PluginUIViewTypes, WebBrowserLoadsItsPageIntoItsOwnFolder)
{
    // The browser needs a real window, so without a display the test is skipped rather than
    // failed.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    // Declared outside the block because it is checked after the UI inside has been destroyed.
    juce::File folder;
    {
        auto ui = build ("<Product Code=\"W\" Width=\"400\" Height=\"300\"><MainWindow><Panel ID=\"p\">"
                         "<Parameter ID=\"web_Help\" Type=\"CustomWebBrowser\" PosX=\"0\" PosY=\"0\" Width=\"400\" Height=\"300\">"
                         "<CustomWebBrowser src=\"Manual/help-page.htm\"/></Parameter></Panel></MainWindow></Product>");

        // Declared after the UI, so it is destroyed first and never refers to a UI that is gone.
        testkit::ScopedWindow onScreen (*ui);
        auto* browser = widget<VrnCustomWebBrowser> (*ui, "web_Help");
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (ui->getNumWidgets (List::webBrowsers), 1);
        EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

        const auto page = browser->getLastPageFile();
        ASSERT_TRUE (page.existsAsFile());
        // The src "Manual/help-page.htm" leads to the resource helppage_htm: the folder and the
        // hyphen do not count, and the dot becomes an underscore. The file must hold the
        // resource's text unchanged.
        EXPECT_EQ (page.loadFileAsString(), "<h2>Help</h2>Press <b>play</b>.");
        folder = page.getParentDirectory();

        const auto expected = juce::URL (page).toString (false);
        // Loading goes on in the background and is reported through the message loop, so the loop
        // has to run while waiting. The comparison uses the file's full URL, so another finished
        // page does not count.
        EXPECT_TRUE (testkit::pumpUntil ([&] { return browser->getFinishedPages().contains (expected); }, 30000));
    }

    // The UI and its browser are gone here, and the page's folder must have gone with them.
    EXPECT_FALSE (folder.exists());
}
