/*
 * Tests the slider, knob, pad, meter, animation and shadow widgets that the UI engine builds from
 * XML. The fixture first registers generated pictures as resources, because the documents refer to
 * pictures by name while they are being built. A test then builds a UI, finds widgets by ID and
 * checks their state directly, or drives them with Update and hand-made mouse events. Value
 * reports are gathered in a local vector that the UI's callback refers to, so a test clears it
 * between steps to see just the latest ones.
 */
#include "PluginUITestSupport.h"

#include "widgets/ImgAnimation.h"
#include "widgets/TestPictures.h"
#include "widgets/ImgRotaryKnob.h"
#include "widgets/ImgVerticalSlider.h"
#include "widgets/MeterScale.h"
#include "widgets/NeedleVuMeter.h"
#include "widgets/VrnCustomKnob.h"
#include "widgets/VrnCustomSlider.h"
#include "widgets/VrnDropShadower.h"
#include "widgets/VrnPadXY.h"
#include "widgets/VrnVuMeter2.h"
#include "widgets/VrnVuMeter3.h"

using uitest::PluginUITest;
using uitest::Report;
using List = PluginUIWidgetList;

namespace
{
class SliderTypesTest : public PluginUITest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it prepares the temporary home, the test types and the
        // example documents.
        PluginUITest::SetUp();
        // The sizes matter to the tests below: five frames of 20 pixels are read back from the
        // image knob, and the 50 frames of the needle strip make 49 the last frame index.
        addImage ("knobstrip_png", widgettest::numberedStrip (20, 20, 5));
        addImage ("padknob_png", widgettest::solidImage (40, 40, juce::Colours::orange));
        addImage ("padbackground_png", widgettest::solidImage (200, 200, juce::Colours::orange));
        addImage ("needle_png", widgettest::numberedStrip (10, 10, 50));
    }

    // Encodes the picture as PNG, so the engine receives bytes as it would for an embedded
    // resource. Going through addResource also records the name, which lets TearDown remove it
    // again.
    void addImage (const juce::String& resourceName, const juce::Image& image)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        addResource (resourceName, png.getMemoryBlock());
    }

    // Gives null both for an unknown ID and for a widget of another class, so one null check
    // covers presence and type. The UI keeps ownership, so the pointer must not be used after the
    // UI is gone.
    template <typename Widget> static Widget* find (const PluginUI& ui, const juce::String& id)
    {
        return dynamic_cast<Widget*> (ui.getChildComponentByID (id));
    }
};

// Makes a single-click event whose position is also its press position, with the drag flag off.
// Unlike the shared mouseEventAt it takes modifiers, which the alt-click test needs. A drag has to
// build its own event.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}
} // namespace

// Checks one document that holds all the types, first by the number of widgets in each list and
// then by the properties of individual widgets.
TEST_F (SliderTypesTest, EveryTypeBuildsItsWidgetAndMissingPicturesBuildNothing)
{
    const auto ui = build (fixtureText ("SliderTypes.xml"));

    const struct
    {
        List list;
        int count;
    } lists[] = { { List::imageKnobs, 2 }, { List::imageSliders, 2 }, { List::sliders, 5 },
                  { List::pads, 1 },       { List::needleMeters, 1 }, { List::vuMeters, 2 },
                  { List::vuMeters3, 1 },  { List::animations, 1 },   { List::shadows, 3 } };
    for (auto& l : lists)
        EXPECT_EQ (ui->getNumWidgets (l.list), l.count) << (int) l.list;

    // These parameters must add no component at all, not even an empty one.
    for (auto id : { "knb_Missing", "pad_Missing", "vu_Missing", "anim_Missing" })
        EXPECT_EQ (ui->getChildComponentByID (id), nullptr) << id;

    // A parameter that built nothing still moved "last".
    auto* wide = find<ImgRotaryKnob> (*ui, "knb_Wide");
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->getBounds(), juce::Rectangle<int> (60, 60, 300, 40));
    EXPECT_FALSE (wide->isEnabled());
    EXPECT_FALSE (wide->reversed) << "only exactly \"Reversed\" reverses";

    auto* knob = find<ImgRotaryKnob> (*ui, "knb_Img");
    ASSERT_NE (knob, nullptr);
    EXPECT_TRUE (knob->reversed);
    EXPECT_EQ (knob->frames, 5);
    EXPECT_EQ (knob->frameHeight, 20);
    EXPECT_TRUE (knob->noDragConflict);
    EXPECT_FALSE (knob->getRotaryParameters().stopAtEnd) << "Endless";
    EXPECT_TRUE (wide->getRotaryParameters().stopAtEnd);
    EXPECT_EQ (knob->getValue(), 5.0);
    EXPECT_EQ (knob->getMaximum(), 10.0);

    // Drag sensitivity: the larger side, at least 128 for knobs and sliders,
    // at most 128 for the image fader.
    const struct
    {
        // sld_Plain expects 300 although its final bounds are only 100 by 30, as the layout test
        // shows, so its sensitivity does not follow the width left after the caption. sld_Short
        // stays at 100 because the image fader has an upper limit and no lower one.
        const char* id;
        int pixels;
    } sensitivities[] = { { "knb_Img", 128 },   { "knb_Wide", 300 },  { "sld_Fader", 128 },
                          { "sld_Short", 100 }, { "sld_Plain", 300 }, { "sld_Pan", 128 } };
    for (auto& s : sensitivities)
    {
        auto* slider = ui->getSlider (s.id);
        ASSERT_NE (slider, nullptr) << s.id;
        EXPECT_EQ (slider->getMouseDragSensitivity(), s.pixels) << s.id;
    }

    // The fader: its own knob shadow, fully opaque, following the knob.
    auto* fader = find<ImgVerticalSlider> (*ui, "sld_Fader");
    ASSERT_NE (fader, nullptr);
    // The travel is what remains after taking 64 from 212, so 148 pixels.
    EXPECT_EQ (fader->knobTravel, 212 - 64);
    EXPECT_TRUE (fader->backgroundImage.isValid());
    EXPECT_TRUE (fader->knobShadowOn);
    // The document gives the colour as 0x80000000, and the half-transparent alpha is replaced by a
    // full one. The 4 and the 3 checked next come from the same attribute, as blur radius and
    // vertical offset.
    EXPECT_EQ (fader->knobShadow.colour, juce::Colour (0xFF000000));
    EXPECT_EQ (fader->knobShadow.radius, 4);
    EXPECT_EQ (fader->knobShadowBaseY, 3);
    EXPECT_NEAR (fader->getValue(), 0.757, 1.0e-12);
    EXPECT_TRUE (fader->noDragConflict);
    EXPECT_FALSE (find<ImgVerticalSlider> (*ui, "sld_Short")->backgroundImage.isValid());
    EXPECT_FALSE (find<ImgVerticalSlider> (*ui, "sld_Short")->knobShadowOn);

    // The pad starts in the middle; the needle and the animation at frame 0.
    auto* pad = find<VrnPadXY> (*ui, "pad_XY");
    ASSERT_NE (pad, nullptr);
    // The travel runs from 10 to 160 on both axes, and its midpoint is (10 + 160) / 2 = 85.
    EXPECT_EQ (pad->knobPosition, juce::Point<int> (85, 85));
    EXPECT_FALSE (pad->backgroundImage.isValid());
    EXPECT_EQ (find<NeedleVuMeter> (*ui, "vu_Needle")->currentFrame, 0);
    EXPECT_EQ (find<ImgAnimation> (*ui, "anim_Wait")->frames, 50);

    // Meters: hold times from seconds (0 counts as 1, 15 as 10), scales, colours.
    auto* dyn = find<VrnVuMeter2> (*ui, "vu_Dyn");
    auto* bare = find<VrnVuMeter2> (*ui, "vu_Bare");
    auto* channel = find<VrnVuMeter3> (*ui, "vu_Channel");
    ASSERT_TRUE (dyn != nullptr && bare != nullptr && channel != nullptr);
    // Holds are counted at 30 ticks per second, so the limit of 10 seconds gives 300. In the same
    // way 1 second gives the 30 of vu_Bare, and the 90 of vu_Channel stands for 3 seconds.
    EXPECT_EQ (dyn->holdTicks, 300);
    EXPECT_EQ (dyn->getNumSegments(), 10);
    EXPECT_TRUE (dyn->holdPeak);
    EXPECT_EQ (dyn->dbMin, -60.0f);
    EXPECT_EQ (bare->holdTicks, 30);
    EXPECT_EQ (bare->getNumSegments(), 0);
    EXPECT_TRUE (bare->backgroundColour.isTransparent());
    EXPECT_EQ (channel->holdTicks, 90);
    EXPECT_TRUE (channel->holdPeak);
    EXPECT_FALSE (channel->drawGradients);
    EXPECT_EQ (channel->scaleImage.getBounds(), juce::Rectangle<int> (0, 0, 20, 210))
        << "rendered once the meter has its bounds";
    // Gradients are off for this meter, so the zone has one flat colour and the pixel can be
    // compared exactly.
    EXPECT_EQ (channel->scaleImage.getPixelAt (10, 100), juce::Colour (0xFF008000));
    EXPECT_NE (ui->getLabel ("label_for_vu_Channel"), nullptr);
    EXPECT_EQ (ui->getLabel ("label_for_vu_Dyn"), nullptr);
}

TEST_F (SliderTypesTest, ShadowSizesFromTheDocumentStayBounded)
{
    // A radius or offset of 9999999999 overflowed the shadow's arithmetic;
    // they are limited to 100 pixels.
    const auto text = fixtureText ("SliderTypes.xml")
                          .replace ("Shadow=\"0x80000000,4,0,3\"", "Shadow=\"0x80000000,9999999999,-9999999999,9999999999\"");
    // If the Shadow attribute in the fixture changes, the replacement above finds nothing and the
    // old sizes stay. The checks for 100 then fail, so the two texts have to be kept in step.
    auto ui = build (text);
    auto* fader = find<ImgVerticalSlider> (*ui, "sld_Fader");
    ASSERT_NE (fader, nullptr);
    EXPECT_EQ (fader->knobShadow.radius, 100);
    EXPECT_EQ (fader->knobShadowBaseY, 100);
    // The limit keeps the sign, so a huge negative offset becomes -100 and not 100.
    EXPECT_EQ (fader->knobShadow.offset.x, -100);
    // Painting the whole UI takes the limited sizes through the real drawing code.
    EXPECT_TRUE (ui->createComponentSnapshot (ui->getLocalBounds()).isValid());
}

TEST_F (SliderTypesTest, MeterScalesFromTheDocumentStayFiniteAndOrdered)
{
    // A scale reaching -1e39 dB became infinite in single precision and its
    // zones fell at places that are not numbers; a yellow level of
    // -1866666633 dB put a zone billions of pixels away. Both reached the
    // framework's gradient, which turns them into pixel positions.
    const struct
    {
        // Each row gives the attributes and the values expected after limiting. Without attributes
        // the scale is -64 to 6, with red at 0 and yellow at -12. Range ends are held within -200
        // and 200, and an empty or inverted range falls back to the default one. Red is then held
        // inside the range, and yellow inside it and no higher than red: red at -20 with yellow at
        // -10 gives -20 for both.
        const char* attributes;
        float dbMin, dbMax, red, yellow;
    } cases[] = {
        { R"(Orientation="1" dbMin="-60" dbMax="6" YellowLevel="-18" RedLevel="-3")", -60.0f, 6.0f, -3.0f, -18.0f },
        { R"(dbMin="-1e39")", -200.0f, 6.0f, 0.0f, -12.0f },
        { R"(Orientation="2" dbMin="-1e39" dbMax="1e39" RedLevel="-1e300")", -200.0f, 200.0f, -200.0f, -200.0f },
        { R"(YellowLevel="-1866666633")", -64.0f, 6.0f, 0.0f, -64.0f },
        { R"(Orientation="3" RedLevel="1866666633" YellowLevel="1e300")", -64.0f, 6.0f, 6.0f, 6.0f },
        { R"(dbMin="10" dbMax="-10")", -64.0f, 6.0f, 0.0f, -12.0f },
        { R"(Orientation="1" dbMin="0" dbMax="0")", -64.0f, 6.0f, 0.0f, -12.0f },
        { R"(RedLevel="-20" YellowLevel="-10")", -64.0f, 6.0f, -20.0f, -20.0f },
        { R"(dbMin="0" dbMax="1e-7" RedLevel="200")", 0.0f, 1.0e-7f, 1.0e-7f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        // The document holds a single meter, so whatever a row leaves out takes its default.
        const auto text = juce::String (R"(<Product Width="100" Height="300"><MainWindow><Panel ID="p" Name="P">)"
                                        R"(<Parameter ID="vu" Type="vuMeter3" PosX="10" PosY="10" Width="20" Height="210">)"
                                        "<vuMeter3 ")
                          + c.attributes + "/></Parameter></Panel></MainWindow></Product>";
        const auto ui = build (text);
        auto* meter = find<VrnVuMeter3> (*ui, "vu");
        ASSERT_NE (meter, nullptr);

        EXPECT_EQ (meter->dbMin, c.dbMin);
        EXPECT_EQ (meter->dbMax, c.dbMax);
        EXPECT_EQ (meter->redLevel, c.red);
        EXPECT_EQ (meter->yellowLevel, c.yellow);
        for (const auto db : { meter->yellowLevel, meter->redLevel })
        {
            // The check is written as a range test because a value that is not a number fails both
            // comparisons and so fails the test.
            const auto place = MeterScale::proportion (db, meter->dbMin, meter->dbMax);
            EXPECT_TRUE (place >= 0.0f && place <= 1.0f) << place;
        }

        ASSERT_TRUE (meter->scaleImage.isValid());
        // These amplitudes are 0, -40 and -600 dB. The last lies far below even the widest scale,
        // and the level must still stay between 0 and 1.
        for (const auto amplitude : { 1.0, 0.01, 1.0e-30 })
        {
            ui->Update ("vu", amplitude);
            EXPECT_TRUE (meter->level >= 0.0f && meter->level <= 1.0f) << meter->level;
            EXPECT_TRUE (meter->createComponentSnapshot (meter->getLocalBounds()).isValid());
        }
    }
}

TEST_F (SliderTypesTest, PlainAndVectorSlidersTakeTheirLayoutTextBoxesAndColours)
{
    const auto ui = build (fixtureText ("SliderTypes.xml"));

    // A horizontal slider leaves LabelWidth at its left for the caption and
    // shows a 50-pixel text box on its right with three decimals for Step 0.
    auto* plain = ui->getSlider ("sld_Plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getBounds(), juce::Rectangle<int> (300, 400, 100, 30));
    EXPECT_EQ (plain->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (plain->getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (plain->getTextBoxWidth(), 50);
    EXPECT_TRUE (plain->isTextBoxEditable());
    EXPECT_EQ (plain->getTextFromValue (1.0), "1.000");
    EXPECT_EQ (plain->findColour (juce::Slider::thumbColourId), juce::Colours::white);
    EXPECT_EQ (plain->findColour (juce::Slider::trackColourId), juce::Colour (0xFF555555));
    // Compares addresses, since the slider must use the look owned by this UI and not an equal
    // copy or the global default.
    EXPECT_EQ (&plain->getLookAndFeel(), &ui->lookAndFeel);
    auto* caption = ui->getLabel ("label_for_sld_Plain");
    ASSERT_NE (caption, nullptr);
    EXPECT_TRUE (caption->isAttachedOnLeft());
    // The caption ends exactly where the slider begins, at x = 300.
    EXPECT_EQ (caption->getRight(), 300);
    EXPECT_GE (caption->getX(), 100);

    // "vertical" in lower case is no orientation word: a horizontal slider.
    auto* fine = ui->getSlider ("sld_Fine");
    ASSERT_NE (fine, nullptr);
    EXPECT_EQ (fine->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (fine->getTextBoxWidth(), 60);
    EXPECT_FALSE (fine->isTextBoxEditable());
    EXPECT_EQ (fine->getTextFromValue (0.5), "0.50");
    EXPECT_EQ (fine->getSkewFactor(), 1.0) << "a skew that is not positive is refused";
    EXPECT_FALSE (ui->getLabel ("label_for_sld_Fine")->isAttachedOnLeft());

    auto* upright = ui->getSlider ("sld_Upright");
    ASSERT_NE (upright, nullptr);
    EXPECT_EQ (upright->getBounds(), juce::Rectangle<int> (420, 300, 40, 150));
    EXPECT_EQ (upright->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (upright->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (upright->getSkewFactor(), 0.5);
    EXPECT_FALSE (ui->getLabel ("label_for_sld_Upright")->isAttachedOnLeft()) << "made without a Label, above";

    auto* pitch = find<VrnCustomSlider> (*ui, "sld_Pitch");
    ASSERT_NE (pitch, nullptr);
    EXPECT_EQ (pitch->getBounds(), juce::Rectangle<int> (200, 10, 210, 30));
    EXPECT_EQ (pitch->sliderColour, juce::Colour (0xFF20A0F0));
    EXPECT_EQ (pitch->cornerSize, 4.0f);
    EXPECT_EQ (pitch->getMinimum(), -12.0);
    EXPECT_TRUE (pitch->noDragConflict);
    EXPECT_FALSE (ui->getLabel ("label_for_sld_Pitch")->isAttachedOnLeft());

    // The knob's colours are in its own look; unset ones keep their defaults.
    auto* pan = find<VrnCustomKnob> (*ui, "sld_Pan");
    ASSERT_NE (pan, nullptr);
    // Through the base type, findColour is the JUCE function itself, whatever the knob class
    // declares under that name.
    const juce::Slider& panSlider = *pan;
    EXPECT_EQ (panSlider.findColour (juce::Slider::backgroundColourId), juce::Colour (0xFF404040));
    EXPECT_EQ (panSlider.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xFF112233));
    EXPECT_EQ (panSlider.findColour (juce::Slider::thumbColourId), juce::Colour (0xFFABAB2A));
    EXPECT_EQ (pan->innerLabel, "PAN");
    EXPECT_EQ (pan->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (pan->getTextBoxWidth(), 60);
    EXPECT_EQ (ui->getLabel ("label_for_sld_Pan")->getJustificationType(),
               juce::Justification (juce::Justification::centred));

    // Shadows: a rectangle for the slider, the knob's own round outline for the knob.
    for (int i = 0; i < ui->getNumWidgets (List::shadows); ++i)
    {
        auto* shadow = dynamic_cast<VrnDropShadower*> (ui->getWidget (List::shadows, i));
        ASSERT_NE (shadow, nullptr);
        // The circle has a diameter of 2 * 26 = 52, and with its corner at (9, 7) its centre lies
        // at (35, 33).
        if (shadow->getTarget() == pan)
            EXPECT_EQ (shadow->getShape().getBounds(), juce::Rectangle<float> (9.0f, 7.0f, 52.0f, 52.0f))
                << "radius 26 around the centre, moved by the blur radius less the offset";
    }
}

TEST_F (SliderTypesTest, SlidersReportTheirValuesAndDoubleClickReturnsToDefault)
{
    const auto ui = build (fixtureText ("SliderTypes.xml"));
    std::vector<Report> reports;
    collectReports (*ui, reports);

    // Each moved value differs from the default, so both the move and the return to default are
    // real changes that cause a report.
    const struct
    {
        const char* id;
        double moved, defaultValue;
    } sliders[] = { { "knb_Img", 2.0, 5.0 },
                    { "sld_Fader", 0.1, 0.757 },
                    { "sld_Plain", 0.4, 1.0 },
                    { "sld_Pitch", 3.0, 0.0 },
                    { "sld_Pan", 0.9, 0.5 } };

    for (auto& s : sliders)
    {
        SCOPED_TRACE (s.id);
        auto* slider = ui->getSlider (s.id);
        ASSERT_NE (slider, nullptr);

        reports.clear();
        // Synchronous notification delivers the report before Update returns, so exactly one can
        // be expected without running the message loop.
        ui->Update (s.id, s.moved, juce::sendNotificationSync);
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_NEAR (reports[0].value, s.moved, 1.0e-12);
        EXPECT_NEAR (ui->GetValue (s.id), s.moved, 1.0e-12);

        reports.clear();
        slider->mouseDoubleClick (eventAt (*slider, slider->getLocalBounds().getCentre().toFloat()));
        // The report of a double click may need the message loop, so the test pumps until one has
        // arrived or the time is up.
        ASSERT_TRUE (testkit::pumpUntil ([&] { return ! reports.empty(); }, 1000));
        EXPECT_EQ (reports.back().code, "Mix");
        EXPECT_EQ (reports.back().id, s.id);
        EXPECT_NEAR (reports.back().value, s.defaultValue, 1.0e-12);
    }

    // An alt-click returns to the default as well.
    auto* pan = ui->getSlider ("sld_Pan");
    ui->Update ("sld_Pan", 0.2);
    const auto centre = pan->getLocalBounds().getCentre().toFloat();
    // The alt key is held on the press alone, which is where JUCE's slider checks it. The value
    // was moved to 0.2 just before, so that 0.5 proves the reset.
    pan->mouseDown (eventAt (
        *pan, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
    pan->mouseUp (eventAt (*pan, centre));
    EXPECT_EQ (pan->getValue(), 0.5);

    // Dragging the image knob reports as it goes: up lowers the reversed knob.
    auto* knob = ui->getSlider ("knb_Img");
    reports.clear();
    const auto knobCentre = knob->getLocalBounds().getCentre().toFloat();
    // The knob is at 5 again after the loop above. Dragging 32 of 128 pixels covers a quarter of
    // the range of 10, which is 2.5, and the reversed direction takes it off: 5 - 2.5 = 2.5.
    knob->mouseDown (eventAt (*knob, knobCentre));
    // The current position lies 32 pixels above the press position and the drag flag is set,
    // neither of which eventAt can express.
    knob->mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                       knobCentre.translated (0, -32), juce::ModifierKeys::leftButtonModifier, 0.0f,
                                       0.0f, 0.0f, 0.0f, 0.0f, knob, knob, juce::Time::getCurrentTime(), knobCentre,
                                       juce::Time::getCurrentTime(), 1, true));
    knob->mouseUp (eventAt (*knob, knobCentre.translated (0, -32)));
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back(), (Report{ "Mix", "knb_Img", 2.5 }));
}

TEST_F (SliderTypesTest, PadReportsBothAxesXFirst)
{
    const auto ui = build (fixtureText ("SliderTypes.xml"));
    std::vector<Report> reports;
    collectReports (*ui, reports);

    auto* pad = find<VrnPadXY> (*ui, "pad_XY");
    ASSERT_NE (pad, nullptr);
    // The knob is 40 pixels wide, so centring it on (60, 150) puts its corner 20 pixels up and
    // left of the pointer.
    pad->mouseDown (eventAt (*pad, { 60.0f, 150.0f }));

    // The knob's centre follows the pointer: top-left (40, 130) of a travel
    // from 10 to 160.
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].id, "sld_PadX");
    // The value is the place within the travel of 150 pixels: (40 - 10) / 150 = 0.2, and for Y
    // (130 - 10) / 150 = 0.8. Y therefore grows downwards.
    EXPECT_NEAR (reports[0].value, 0.2, 1.0e-6);
    EXPECT_EQ (reports[1].id, "sld_PadY");
    EXPECT_NEAR (reports[1].value, 0.8, 1.0e-6);

    // Update does not touch pads.
    ui->Update ("pad_XY", 1.0, juce::sendNotificationSync);
    // Neither the position nor the number of reports may change, even with synchronous
    // notification requested.
    EXPECT_EQ (pad->knobPosition, juce::Point<int> (40, 130));
    EXPECT_EQ (reports.size(), 2u);
}

TEST_F (SliderTypesTest, UpdateFeedsMetersNeedleAndAnimationWithoutReports)
{
    const auto ui = build (fixtureText ("SliderTypes.xml"));
    std::vector<Report> reports;
    collectReports (*ui, reports);

    auto* dyn = find<VrnVuMeter2> (*ui, "vu_Dyn");
    auto* channel = find<VrnVuMeter3> (*ui, "vu_Channel");
    auto* needle = find<NeedleVuMeter> (*ui, "vu_Needle");
    auto* animation = find<ImgAnimation> (*ui, "anim_Wait");
    auto* bare = find<VrnVuMeter2> (*ui, "vu_Bare");
    ASSERT_TRUE (dyn != nullptr && channel != nullptr && needle != nullptr && animation != nullptr);

    const struct
    {
        // Amplitudes become decibels and then a share of each meter's range, -60 to 0 for vu_Dyn
        // and -64 to 6 for vu_Channel. An amplitude of 0.1 is -20 dB, giving 40/60 and 44/70.
        // Silence has no finite decibel value and must give 0, as must 1.0e-5, which at -100 dB is
        // below both ranges.
        double amplitude;
        float dynLevel, channelLevel;
    } levels[] = {
        { 1.0, 1.0f, 64.0f / 70.0f }, { 0.1, 40.0f / 60.0f, 44.0f / 70.0f }, { 0.0, 0.0f, 0.0f }, { 1.0e-5, 0.0f, 0.0f }
    };
    for (auto& l : levels)
    {
        SCOPED_TRACE (l.amplitude);
        ui->Update ("vu_Dyn", l.amplitude, juce::sendNotificationSync);
        ui->Update ("vu_Channel", l.amplitude, juce::sendNotificationSync);
        EXPECT_NEAR (dyn->level, l.dynLevel, 1.0e-5);
        EXPECT_NEAR (channel->level, l.channelLevel, 1.0e-5);
    }

    // A meter declared without a dB range (0 ... 0) shows full or nothing.
    ui->Update ("vu_Bare", 1.0);
    // Amplitude 1 is 0 dB and reaches the single point of the range, while 0.5 is about -6 dB and
    // falls below it.
    EXPECT_EQ (bare->level, 1.0f);
    ui->Update ("vu_Bare", 0.5);
    EXPECT_EQ (bare->level, 0.0f);

    ui->Update ("vu_Needle", 0.5);
    // Half of the last index 49 is 24.5, which comes out as frame 24.
    EXPECT_EQ (needle->currentFrame, 24);
    ui->Update ("vu_Needle", 1.0);
    EXPECT_EQ (needle->currentFrame, 49);

    ui->Update ("anim_Wait", 1.0, juce::sendNotificationSync);
    EXPECT_EQ (animation->currentFrame, 49);
    EXPECT_EQ (animation->value, 1.0f);
    // A negative value must stop at the first frame and not produce a negative index.
    ui->Update ("anim_Wait", -3.0);
    EXPECT_EQ (animation->currentFrame, 0);

    // Several of the updates above asked for synchronous notification, yet display widgets must
    // stay silent.
    EXPECT_TRUE (reports.empty());
    // These widgets give 0 whatever they show: the needle still stands on its last frame here.
    for (auto id : { "vu_Dyn", "vu_Channel", "vu_Needle", "anim_Wait", "pad_XY" })
        EXPECT_EQ (ui->GetValue (id), 0.0) << id;
}
