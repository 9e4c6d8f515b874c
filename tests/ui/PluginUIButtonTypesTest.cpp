// The button family of the UI documents: SquareButton, ImgButton, SVGButton,
// SingleImgButton, ToggleButton, RadioButton, TextButton, RockerSwitch, LED.

#include "PluginUITestSupport.h"
#include "widgets/ImgToggleButton.h"
#include "widgets/SingleFrameImgButton.h"
#include "widgets/VrnDropShadower.h"
#include "widgets/VrnRealisticLED.h"
#include "widgets/VrnRockerSwitch.h"
#include "widgets/VrnSVGButton.h"
#include "widgets/VrnSquareButton2.h"
#include "widgets/WidgetTestKit.h"

using uitest::PluginUITest;
using uitest::Report;
using Reports = std::vector<Report>;

namespace
{
/** A one-page document holding the given parameters. */
juce::String document (const juce::String& parameters)
{
    // The Code "Btn" is the first part of the reports expected in these tests. A single panel
    // means no tab bar, and the parameters are inserted as they are, so they must be well-formed
    // XML.
    return R"(<Product Code="Btn" Name="Buttons" Width="400" Height="300"><MainWindow>)"
           R"(<Panel ID="panel_buttons" Name="BUTTONS">)" +
           parameters + "</Panel></MainWindow></Product>";
}

// Encodes the image in memory, so that the tests need no picture files and the buttons get their
// images through the same resource lookup as the documents.
juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}

// Adds three drawings to the fixture's resources and gathers what the built UIs report. Tests
// compare the collected list as a whole, which checks the order and the absence of extra reports
// along with the values.
class PluginUIButtonTypes : public PluginUITest
{
protected:
    void SetUp() override
    {
        PluginUITest::SetUp();

        // "strip.png": three 40 x 20 frames, red, green, blue from the top.
        juce::Image strip (juce::Image::ARGB, 40, 60, true);
        strip.clear ({ 0, 0, 40, 20 }, juce::Colours::red);
        strip.clear ({ 0, 20, 40, 20 }, juce::Colours::lime);
        strip.clear ({ 0, 40, 40, 20 }, juce::Colours::blue);
        // Resources are registered with an underscore where the document writes a dot: "strip_png"
        // here is "strip.png" in a ButtonImage attribute.
        addResource ("strip_png", pngOf (strip));

        juce::Image icon (juce::Image::ARGB, 16, 16, true);
        icon.clear (icon.getBounds(), juce::Colours::orange);
        addResource ("icon_png", pngOf (icon));

        // The view box is twice as high as wide, so fitting it into a square button shows whether
        // the proportions are kept.
        const juce::String svg (
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20"><rect width="10" height="20"/></svg>)");
        // The byte count leaves out the terminating zero, so the resource holds just the text.
        addResource ("shape_svg", juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8()));
    }

    /** Builds the parameters, collecting the reports. */
    std::unique_ptr<PluginUI> buildWith (const juce::String& parameters)
    {
        // The collector is attached once the UI is complete. It adds to the member list, so a test
        // that builds more than once has to clear the list in between.
        auto ui = build (document (parameters));
        collectReports (*ui, reports);
        return ui;
    }

    template <typename WidgetType> static WidgetType* widget (PluginUI& ui, const juce::String& id)
    {
        // Gives null both for a missing ID and for a widget of another class, so a single null
        // check in a test covers the two.
        return dynamic_cast<WidgetType*> (ui.getChildComponentByID (id));
    }

    /** The drop shadow cast by a widget, if any. */
    static VrnDropShadower* shadowOf (juce::Component& target)
    {
        // A shadow is a sibling of its widget, not a child, because it reaches beyond the widget's
        // bounds. The target must have a parent, which holds for widgets built into a page.
        for (auto* sibling : target.getParentComponent()->getChildren())
            if (auto* shadow = dynamic_cast<VrnDropShadower*> (sibling))
                if (shadow->getTarget() == &target)
                    return shadow;
        return nullptr;
    }

    Reports reports;
};
} // namespace

TEST_F (PluginUIButtonTypes, SquareButtonReportsByButtonType)
{
    // One row gives the type element, the reports expected from two clicks in a row, and whether
    // the button is lit between them. A report of a latching button carries the new state, 1 and
    // then 0; a plain click is reported as 0 both times.
    struct Case
    {
        const char* typeElement;
        Reports reportsOfTwoClicks;
        bool litAfterFirstClick;
    };
    const Case cases[] = {
        { "<SquareButton/>", { { "Btn", "b", 1.0 }, { "Btn", "b", 0.0 } }, true }, // "Latch" by default
        { R"(<SquareButton ButtonType="Latch"/>)", { { "Btn", "b", 1.0 }, { "Btn", "b", 0.0 } }, true },
        { R"(<SquareButton ButtonType="Momentary"/>)", { { "Btn", "b", 0.0 }, { "Btn", "b", 0.0 } }, false },
        { R"(<SquareButton ButtonType="MomentaryReactive"/>)", { { "Btn", "b", 0.0 }, { "Btn", "b", 0.0 } }, false },
        // Any other word latches on screen but reports through the click callback.
        { R"(<SquareButton ButtonType=""/>)", { { "Btn", "b", 0.0 }, { "Btn", "b", 0.0 } }, true },
        { R"(<SquareButton ButtonType="latch"/>)", { { "Btn", "b", 0.0 }, { "Btn", "b", 0.0 } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeElement);
        // The list belongs to the fixture and would still hold the two reports of the row before.
        reports.clear();
        const auto ui = buildWith (juce::String (R"(<Parameter ID="b" Type="SquareButton" Label="Play">)") +
                                   c.typeElement + "</Parameter>");
        auto* b = widget<VrnSquareButton2> (*ui, "b");
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getButtonText(), "Play");

        uitest::click (*b);
        // Read between the clicks, since after the second one a latching button is dark again and
        // could not be told from a momentary one.
        EXPECT_EQ (b->isLit(), c.litAfterFirstClick);
        uitest::click (*b);
        EXPECT_EQ (reports, c.reportsOfTwoClicks);
    }

    // Default above 0 starts a latching button on without a report.
    reports.clear();
    const auto ui = buildWith (R"(<Parameter ID="b" Type="SquareButton" Default="1"><SquareButton/></Parameter>)");
    EXPECT_EQ (ui->GetValue ("b"), 1.0);
    EXPECT_TRUE (reports.empty());
    // The button starts on, so the first click switches it off and reports 0, not 1.
    uitest::click (*ui->getChildComponentByID ("b"));
    EXPECT_EQ (reports, (Reports{ { "Btn", "b", 0.0 } }));
}

TEST_F (PluginUIButtonTypes, SquareButtonSettingsCaptionAndShadow)
{
    const auto ui = buildWith (
        R"(<Parameter ID="plain" Type="SquareButton" Label="Play" PosX="10" PosY="40" Width="40" Height="40">)"
        R"(<SquareButton Color="0xFF206084" Style="Round"/></Parameter>)"
        R"(<Parameter ID="texts" Type="SquareButton" Label="Mode" PosX="100" PosY="40" Width="40" Height="40")"
        R"( Shadow="0x80000000,6,2,2"><SquareButton TextOn="AUTO" TextOff="MANUAL" Disabled="true"/></Parameter>)"
        R"(<Parameter ID="left" Type="SquareButton" Label="Side" PosX="200" PosY="40" Width="40" Height="40">)"
        R"(<SquareButton TextOn="A" TextOff="B" LabelPosition="Left" ButtonImage="icon.png")"
        R"( ButtonImageWidth="24" ButtonImageHeight="24" ButtonImageOpacity="0.5"/></Parameter>)");

    auto* plain = widget<VrnSquareButton2> (*ui, "plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF206084));
    EXPECT_TRUE (plain->isRoundShape());
    EXPECT_TRUE (plain->isEnabled());
    EXPECT_EQ (ui->getChildComponentByID ("label_for_plain"), nullptr); // the button shows its Label itself
    EXPECT_EQ (shadowOf (*plain), nullptr);

    auto* texts = widget<VrnSquareButton2> (*ui, "texts");
    ASSERT_NE (texts, nullptr);
    EXPECT_FALSE (texts->isEnabled());
    // With separate texts for on and off, the face shows the state and the Label moves to a
    // caption component; "plain" has no such texts and needs no caption.
    EXPECT_EQ (texts->getOffText(), "MANUAL");
    EXPECT_EQ (texts->getOnText(), "AUTO");
    auto* caption = ui->getChildComponentByID ("label_for_texts");
    ASSERT_NE (caption, nullptr);
    EXPECT_LT (caption->getBottom(), texts->getY() + 1); // above
    auto* shadow = shadowOf (*texts);
    ASSERT_NE (shadow, nullptr);
    // The Shadow attribute gives colour, radius 6 and offset (2, 2). The button at (100, 40, 40,
    // 40) moves to (102, 42) and grows by 6 on each side, which makes (96, 36, 52, 52).
    EXPECT_EQ (shadow->getBounds(), texts->getBounds().translated (2, 2).expanded (6));
    // The button is the transparent grey of a disabled one, and reports nothing.
    uitest::click (*texts);
    EXPECT_TRUE (reports.empty());

    auto* left = widget<VrnSquareButton2> (*ui, "left");
    ASSERT_NE (left, nullptr);
    auto* leftCaption = ui->getChildComponentByID ("label_for_left");
    ASSERT_NE (leftCaption, nullptr);
    // LabelPosition "Left" puts the caption beside the button, where the default used for "texts"
    // is above it.
    EXPECT_LE (leftCaption->getRight(), left->getX()); // to the left
    const auto painted = widgettest::paintToImage (*left);
    // The icon covers pixels 8 to 31 in each direction, since (40 - 24) / 2 = 8. Point (20, 20)
    // lies on it with 0.5 x 255, about 128, and (5, 20) lies outside.
    EXPECT_NEAR (painted.getPixelAt (20, 20).getAlpha(), 128, 2); // half-opaque icon, 24 x 24 centred
    EXPECT_TRUE (painted.getPixelAt (5, 20).isTransparent());     // transparent face outside it
}

TEST_F (PluginUIButtonTypes, ImgButtonIsMomentaryUnlessLatchAndNeedsItsImage)
{
    const auto ui = buildWith (
        R"(<Parameter ID="momentary" Type="ImgButton" PosX="0" PosY="0"><ImgButton ButtonImage="strip.png" Frames="3"/></Parameter>)"
        R"(<Parameter ID="latch" Type="ImgButton" PosX="50" PosY="0"><ImgButton ButtonImage="strip.png" Frames="3" ButtonType="Latch"/></Parameter>)"
        R"(<Parameter ID="lower" Type="ImgButton" PosX="100" PosY="0"><ImgButton ButtonImage="strip.png" ButtonType="latch" Action="Reversed"/></Parameter>)"
        R"(<Parameter ID="missing" Type="ImgButton"><ImgButton ButtonImage="nothing.png"/></Parameter>)"
        R"(<Parameter ID="noframes" Type="ImgButton" Width="40" Height="60"><ImgButton ButtonImage="strip.png" Frames="0" Mouse="false"/></Parameter>)");

    auto* momentary = widget<ImgToggleButton> (*ui, "momentary");
    auto* latch = widget<ImgToggleButton> (*ui, "latch");
    auto* lower = widget<ImgToggleButton> (*ui, "lower");
    ASSERT_TRUE (momentary != nullptr && latch != nullptr && lower != nullptr);
    // An image button without its image has nothing to show, so the parameter builds no component.
    EXPECT_EQ (ui->getChildComponentByID ("missing"), nullptr);

    EXPECT_FALSE (momentary->isToggleMode());
    // No size is given in the document, so the default 64 x 32 applies rather than the 40 x 20 of
    // a frame.
    EXPECT_EQ (momentary->getBounds(),
               juce::Rectangle<int> (0, 0, 64, 32)); // the document's bounds replace one frame's
    uitest::click (*momentary);
    uitest::click (*latch);
    uitest::click (*latch);
    uitest::click (*lower);
    EXPECT_EQ (
        reports,
        (Reports{
            { "Btn", "momentary", 0.0 }, { "Btn", "latch", 1.0 }, { "Btn", "latch", 0.0 }, { "Btn", "lower", 0.0 } }));
    // The word "latch" in lower case is not accepted here, so the button stays momentary and
    // reports its click as 0.
    EXPECT_FALSE (lower->isToggleMode());
    EXPECT_TRUE (lower->isReversed());

    auto* noFrames = widget<ImgToggleButton> (*ui, "noframes");
    ASSERT_NE (noFrames, nullptr);
    // Frames="0" is raised to 1, since the frame height is the image height divided by the count:
    // 60 / 1 = 60.
    EXPECT_EQ (noFrames->getNumFrames(), 1);
    EXPECT_EQ (noFrames->getFrameHeight(), 60);
    // Both flags start as true, so a false afterwards can only have come from the call.
    bool self = true, children = true;
    noFrames->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // Update switches a latching image button with a report when asked to.
    reports.clear();
    // The two clicks above left this button off, so setting 1 is a real change and gives one
    // report.
    ui->Update ("latch", 1.0, juce::sendNotification);
    EXPECT_EQ (reports, (Reports{ { "Btn", "latch", 1.0 } }));
}

// AutoRepeat was accepted and did nothing (the image button's own mouse
// handling never ran the framework's repeat). A held button now repeats its
// click: after 1000 ms, then every 500 ms getting faster to every 100 ms
// after 4 s; the release clicks as usual.
TEST_F (PluginUIButtonTypes, HeldImgButtonWithAutoRepeatRepeatsItsClick)
{
    // Declared before the UI and so destroyed after it; the buttons run on the test clock for
    // their whole life and no real waiting is needed.
    WidgetClock::ScopedTestClock clock;
    const auto ui = buildWith (
        R"(<Parameter ID="repeat" Type="ImgButton" PosX="0" PosY="0"><ImgButton ButtonImage="strip.png" Frames="3" AutoRepeat="1"/></Parameter>)"
        R"(<Parameter ID="plain" Type="ImgButton" PosX="50" PosY="0"><ImgButton ButtonImage="strip.png" Frames="3"/></Parameter>)");
    auto* repeat = widget<ImgToggleButton> (*ui, "repeat");
    auto* plain = widget<ImgToggleButton> (*ui, "plain");
    ASSERT_TRUE (repeat != nullptr && plain != nullptr);
    EXPECT_TRUE (repeat->isAutoRepeat());
    EXPECT_FALSE (plain->isAutoRepeat());

    const auto centre = repeat->getLocalBounds().getCentre().toFloat();
    // Press and release are sent separately, because the helper for a click leaves no time between
    // them for the button to be held.
    repeat->mouseDown (uitest::mouseEventAt (*repeat, centre));
    // Stops one millisecond short of the first repeat, and the next step reaches it exactly, which
    // pins the delay to 1000 ms.
    clock.advance (999);
    EXPECT_TRUE (reports.empty());
    clock.advance (1);
    EXPECT_EQ (reports.size(), 1u);
    clock.advance (500);
    EXPECT_EQ (reports.size(), 2u);

    // Held on to 6 s: the steps shrink towards 100 ms.
    clock.advance (4500);
    const auto countAt6s = reports.size();
    // At a steady 500 ms there would be 11 clicks by now, at 1000, 1500 and so on up to 6000. More
    // than 12 shows that the steps became shorter.
    EXPECT_GT (countAt6s, 12u);
    clock.advance (1000);
    // At full speed 1000 ms hold exactly ten steps of 100 ms.
    EXPECT_EQ (reports.size(), countAt6s + 10);

    repeat->mouseUp (uitest::mouseEventAt (*repeat, centre));
    EXPECT_EQ (reports.size(), countAt6s + 11) << "the release clicks once";
    clock.advance (5000);
    EXPECT_EQ (reports.size(), countAt6s + 11) << "nothing after the release";
    for (const auto& r : reports)
        EXPECT_EQ (r, (Report { "Btn", "repeat", 0.0 }));

    // Without AutoRepeat a held button clicks once, at its release.
    reports.clear();
    // The centre of the other button can be used again, as it is in local coordinates and both
    // buttons have the same size.
    plain->mouseDown (uitest::mouseEventAt (*plain, centre));
    clock.advance (3000);
    plain->mouseUp (uitest::mouseEventAt (*plain, centre));
    EXPECT_EQ (reports.size(), 1u);
}

TEST_F (PluginUIButtonTypes, SvgButtonLatchesByPrefixAndBuildsWithoutDrawing)
{
    const auto ui = buildWith (
        R"(<Parameter ID="lower" Type="SVGButton" Label="Snap" Width="40" Height="40"><SVGButton SVGFile="shape.svg" ButtonType="latch"/></Parameter>)"
        R"(<Parameter ID="momentary" Type="SVGButton" PosX="60" Width="40" Height="40" Shadow="0x80000000,4,0,0">)"
        R"(<SVGButton SVGFile="shape.svg" ButtonType="Momentary" FadeOutMs="0"/></Parameter>)"
        R"(<Parameter ID="nodrawing" Type="SVGButton" PosX="120"><SVGButton SVGFile="nothing.svg" TextOff="X"/></Parameter>)");

    auto* lower = widget<VrnSVGButton> (*ui, "lower");
    auto* momentary = widget<VrnSVGButton> (*ui, "momentary");
    auto* noDrawing = widget<VrnSVGButton> (*ui, "nodrawing");
    ASSERT_TRUE (lower != nullptr && momentary != nullptr && noDrawing != nullptr);

    // Unlike ImgButton, this type accepts "latch" in lower case.
    EXPECT_TRUE (lower->isToggleMode());
    EXPECT_TRUE (lower->hasDrawing());
    // The 10 x 20 drawing is enlarged by the smaller of 40 / 10 and 40 / 20, which is 2, so it
    // becomes 20 wide and 40 high.
    EXPECT_NEAR (lower->getOutline().getBounds().getWidth(), 20.0f, 0.01f); // fitted to 40 x 40
    EXPECT_NE (ui->getChildComponentByID ("label_for_lower"), nullptr);
    // A missing drawing still leaves a button in place, whereas the image buttons are not built
    // without their picture.
    EXPECT_FALSE (noDrawing->hasDrawing());
    EXPECT_GT (momentary->getFlashStep(), 0.0f); // a zero fade-out time is clamped

    auto* shadow = shadowOf (*momentary);
    ASSERT_NE (shadow, nullptr);
    // The shadow component reaches 4 pixels beyond the button on every side, so the button's
    // outline lies at (4, 4) further in within the shadow's own coordinates.
    EXPECT_EQ (shadow->getShape().getBounds(), momentary->getOutline().getBounds().translated (4.0f, 4.0f));

    uitest::click (*lower);
    uitest::click (*momentary);
    EXPECT_EQ (reports, (Reports{ { "Btn", "lower", 1.0 }, { "Btn", "momentary", 0.0 } }));
}

TEST_F (PluginUIButtonTypes, SingleImgButtonReportsClicks)
{
    const auto ui = buildWith (
        R"(<Parameter ID="del" Type="SingleImgButton" Width="25" Height="25"><SingleImgButton ButtonImage="icon.png" Opacity="0.5"/></Parameter>)"
        R"(<Parameter ID="missing" Type="SingleImgButton"><SingleImgButton ButtonImage="nothing.png"/></Parameter>)"
        R"(<Parameter ID="deaf" Type="SingleImgButton"><SingleImgButton ButtonImage="icon.png" Mouse="0" Opacity="7"/></Parameter>)");

    auto* del = widget<SingleFrameImgButton> (*ui, "del");
    ASSERT_NE (del, nullptr);
    // The framework keeps a component's opacity in 8 bits, so 0.5 is not stored exactly and needs
    // a tolerance.
    EXPECT_NEAR (del->getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (del->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (ui->getChildComponentByID ("missing"), nullptr);

    uitest::click (*del);
    uitest::click (*del);
    EXPECT_EQ (reports, (Reports{ { "Btn", "del", 0.0 }, { "Btn", "del", 0.0 } }));
    ui->Update ("del", 1.0, juce::sendNotification); // no value: Update passes it by
    EXPECT_EQ (reports.size(), 2u);

    auto* deaf = widget<SingleFrameImgButton> (*ui, "deaf");
    ASSERT_NE (deaf, nullptr);
    // An Opacity of 7 is limited to 1, fully opaque.
    EXPECT_EQ (deaf->getAlpha(), 1.0f);
    bool self = true, children = true;
    deaf->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (PluginUIButtonTypes, FrameworkButtons)
{
    const auto ui = buildWith (
        R"(<Parameter ID="toggle" Type="ToggleButton" Label="Loop" Default="1"/>)"
        R"(<Parameter ID="r0" Type="RadioButton" Label="0" Default="1"><RadioButton GroupID="7" Edge="LeftMost" OffColor="0xFF101010" OnColor="0xFFF0F0F0"/></Parameter>)"
        R"(<Parameter ID="r1" Type="RadioButton" Label="1"><RadioButton GroupID="7"/></Parameter>)"
        R"(<Parameter ID="r2" Type="RadioButton" Label="2"><RadioButton GroupID="7" Edge="right"/></Parameter>)"
        R"(<Parameter ID="text" Type="TextButton" Label="Go" Shadow="0x80000000,6,0,0"><TextButton/></Parameter>)");

    auto* toggle = widget<juce::ToggleButton> (*ui, "toggle");
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (toggle->getName(), "Loop");

    auto* r0 = widget<juce::TextButton> (*ui, "r0");
    auto* r1 = widget<juce::TextButton> (*ui, "r1");
    auto* r2 = widget<juce::TextButton> (*ui, "r2");
    ASSERT_TRUE (r0 != nullptr && r1 != nullptr && r2 != nullptr);
    EXPECT_TRUE (r0->getToggleState());
    // Edge names the side that stays free at the end of a row. "LeftMost" and the lower-case
    // "right" are both understood, and a button without Edge is joined on both sides.
    EXPECT_EQ (r0->getConnectedEdgeFlags(), juce::Button::ConnectedOnRight); // left side free
    EXPECT_EQ (r1->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (r2->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    EXPECT_EQ (r0->findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF101010));
    // No text colours are given, so they follow the backgrounds: white on the dark 0xFF101010,
    // black on the light 0xFFF0F0F0.
    EXPECT_EQ (r0->findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_EQ (r0->findColour (juce::TextButton::textColourOnId), juce::Colours::black);
    // Without colours in the document none is set on the button, which leaves the choice to its
    // look.
    EXPECT_FALSE (r1->isColourSpecified (juce::TextButton::buttonColourId));

    auto* text = widget<juce::TextButton> (*ui, "text");
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
    ASSERT_NE (shadowOf (*text), nullptr);
    EXPECT_EQ (shadowOf (*text)->getShape().getBounds(), text->getLocalBounds().toFloat().translated (6.0f, 6.0f));

    uitest::click (*toggle);
    // One click on r1 gives two reports, because r0 of the same group is switched off and reports
    // its 0 before r1 reports its 1.
    uitest::click (*r1);
    uitest::click (*text);
    EXPECT_EQ (reports, (Reports{ { "Btn", "toggle", 0.0 },
                                  { "Btn", "r0", 0.0 }, // switched off by its group
                                  { "Btn", "r1", 1.0 },
                                  { "Btn", "text", 0.0 } }));
    EXPECT_EQ (ui->getRadioButtonValue (7), 1);
}

TEST_F (PluginUIButtonTypes, RockerSwitchColoursStylesAndReports)
{
    const auto ui = buildWith (
        R"(<Parameter ID="solo" Type="RockerSwitch" Label="Solo mode" Width="120" Height="24" Default="1" Shadow="0x80000000,4,1,1">)"
        R"(<RockerSwitch SwitchColor="0xFF3060C0" BackgroundColor="0xFF101010" Style="Oval"/></Parameter>)"
        R"(<Parameter ID="sync" Type="RockerSwitch" Width="120" Height="24">)"
        R"(<RockerSwitch OnColor="0xFF20C020" Style="rounded" Version="2" FullSize="yes" OnLabel="SYNC" OffLabel="FREE"/></Parameter>)"
        R"(<Parameter ID="plain" Type="RockerSwitch" Width="120" Height="24"><RockerSwitch Style="Rounded"/></Parameter>)");

    auto* solo = widget<VrnRockerSwitch> (*ui, "solo");
    auto* sync = widget<VrnRockerSwitch> (*ui, "sync");
    auto* plain = widget<VrnRockerSwitch> (*ui, "plain");
    ASSERT_TRUE (solo != nullptr && sync != nullptr && plain != nullptr);

    EXPECT_TRUE (solo->getToggleState());
    // Style chooses the corner size: 15 for "Oval", 7 for "Rounded", and 0 for a word that does
    // not match, such as "rounded" below.
    EXPECT_EQ (solo->getCornerSize(), 15.0f);
    EXPECT_EQ (solo->getPaintVersion(), 1);
    EXPECT_FALSE (solo->isFullSize());
    EXPECT_NE (ui->getChildComponentByID ("label_for_solo"), nullptr);
    ASSERT_NE (shadowOf (*solo), nullptr);
    // The shadow begins 4 - 1 = 3 pixels left of and above the switch, radius less offset, so the
    // body starts at (3, 3) in its coordinates. It is 80 wide although the component has 120, as
    // the shadow follows the drawn body.
    EXPECT_EQ (shadowOf (*solo)->getShape().getBounds(), juce::Rectangle<float> (3, 3, 80, 24)); // the 80-pixel body
    // Without OnColor the on indication is the switch colour: the cap, over the right half.
    EXPECT_EQ (widgettest::paintToImage (*solo).getPixelAt (60, 12), juce::Colour (0xFF3060C0));

    EXPECT_EQ (sync->getCornerSize(), 0.0f); // style words are exact
    EXPECT_EQ (sync->getPaintVersion(), 2);
    EXPECT_TRUE (sync->isFullSize());
    EXPECT_EQ (sync->getOnLabel(), "SYNC");
    EXPECT_EQ (sync->getOffLabel(), "FREE");
    // This switch has no Label, so there is no caption; its texts are drawn by the switch itself.
    EXPECT_EQ (ui->getChildComponentByID ("label_for_sync"), nullptr);
    EXPECT_EQ (plain->getCornerSize(), 7.0f);

    widgettest::click (*solo);
    widgettest::click (*sync);
    // "solo" starts on through its Default and reports 0, while "sync" starts off and reports 1.
    EXPECT_EQ (reports, (Reports{ { "Btn", "solo", 0.0 }, { "Btn", "sync", 1.0 } }));
}

TEST_F (PluginUIButtonTypes, LedBrightnessFromUpdate)
{
    const auto ui =
        buildWith (R"(<Parameter ID="led" Type="LED" Width="30" Height="30"><LED Color="0xFF20FF20"/></Parameter>)"
                   R"(<Parameter ID="dark" Type="LED"><LED/></Parameter>)");
    auto* led = widget<VrnRealisticLED> (*ui, "led");
    ASSERT_NE (led, nullptr);
    EXPECT_EQ (led->ledColour, juce::Colour (0xFF20FF20));
    // Without a Color the lamp's colour is fully transparent, not some visible default.
    EXPECT_EQ (widget<VrnRealisticLED> (*ui, "dark")->ledColour, juce::Colour (0x00000000));

    // The brightness is the value kept between 0.4 and 1: 0 is raised to 0.4, 0.7 passes unchanged
    // and 3 is lowered to 1. A lamp that is off thus stays faintly visible.
    const std::pair<double, float> levels[] = { { 0.0, 0.4f }, { 0.7, 0.7f }, { 3.0, 1.0f } };
    for (const auto& [value, brightness] : levels)
    {
        ui->Update ("led", value, juce::sendNotification);
        EXPECT_FLOAT_EQ (led->brightness, brightness) << value;
    }
    // The last update was 3.0, yet 0 comes back, and none of the updates was reported even though
    // notification was asked for.
    EXPECT_EQ (ui->GetValue ("led"), 0.0); // a lamp has no value
    EXPECT_TRUE (reports.empty());
}
