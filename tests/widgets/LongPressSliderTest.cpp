#include "support/TestKit.h"
#include "widgets/ImgRotaryKnob.h"
#include "widgets/ImgVerticalSlider.h"
#include "widgets/VrnCustomKnob.h"
#include "widgets/VrnCustomSlider.h"
#include "widgets/TestPictures.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
/** A fader 40 x 212 with a 40 x 64 knob: 148 pixels of travel. */
std::unique_ptr<ImgVerticalSlider> makeFader (bool lock)
{
    auto fader = std::make_unique<ImgVerticalSlider> (lock);
    fader->setBounds (0, 0, 40, 212);
    fader->setKnobImage (solidImage (40, 64, juce::Colours::red));
    return fader;
}

std::unique_ptr<VrnCustomSlider> makeHorizontal (bool lock)
{
    auto slider = std::make_unique<VrnCustomSlider> (210, 30, lock);
    slider->setRange (0.0, 1.0, 0.0);
    slider->setMouseDragSensitivity (128);
    return slider;
}

std::unique_ptr<VrnCustomKnob> makeKnob (bool lock)
{
    auto knob = std::make_unique<VrnCustomKnob> (4.0f, lock);
    knob->setBounds (0, 0, 60, 60);
    knob->setRange (0.0, 1.0, 0.0);
    return knob;
}

/** A knob strip of 20 x 20 frames whose red channel is 50 x frame. */
juce::Image greyStrip (int frames)
{
    return numberedStrip (20, 20, frames, 50);
}

/** Presses at the centre, moves through the offsets (from the press point)
    and leaves the press held. */
void pressAndMove (juce::Component& c, std::initializer_list<juce::Point<float>> offsets,
                   juce::ModifierKeys mods = leftButton)
{
    const auto centre = c.getLocalBounds().toFloat().getCentre();
    c.mouseDown (mouseEvent (c, centre, centre, mods));
    for (auto offset : offsets)
        c.mouseDrag (mouseEvent (c, centre + offset, centre, mods, true));
}

void releaseAt (juce::Component& c, juce::Point<float> offset, juce::ModifierKeys mods = leftButton)
{
    const auto centre = c.getLocalBounds().toFloat().getCentre();
    c.mouseUp (mouseEvent (c, centre + offset, centre, mods, offset != juce::Point<float>()));
}
} // namespace

TEST (VrnLongPressSlider, ValueFollowsTheDragAlongTheControlsOwnDirection)
{
    // Value starts at 0.25 (0.75 for the reversed knob); each control turns
    // pixels into value by its drag sensitivity.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Slider>()> make;
        std::vector<juce::Point<float>> moves;
        double expected;
    };
    const Case cases[] = {
        // Fader: 148 pixels of travel for the full range; up raises, sideways does nothing.
        { "fader up 74", [] { return makeFader (false); }, { { 0, -74 } }, 0.75 },
        { "fader down far", [] { return makeFader (false); }, { { 0, 300 } }, 0.0 },
        { "fader sideways", [] { return makeFader (false); }, { { 60, 0 } }, 0.25 },
        // Horizontal slider: 128 pixels; right raises, vertical does nothing.
        { "slider right 32", [] { return makeHorizontal (false); }, { { 32, 0 } }, 0.5 },
        { "slider left far", [] { return makeHorizontal (false); }, { { -200, 0 } }, 0.0 },
        { "slider vertical", [] { return makeHorizontal (false); }, { { 0, -50 } }, 0.25 },
        // Knob: 256 pixels; right and up both raise, left and down lower.
        { "knob right and up", [] { return makeKnob (false); }, { { 32, -32 } }, 0.5 },
        { "knob up only", [] { return makeKnob (false); }, { { 0, -64 } }, 0.5 },
        { "knob right, down", [] { return makeKnob (false); }, { { 64, 64 } }, 0.25 },
        { "knob left", [] { return makeKnob (false); }, { { -64, 0 } }, 0.0 },
        // A reversed image knob: dragging up lowers its value (128 pixels).
        { "reversed knob up",
          []
          {
              auto k = std::make_unique<ImgRotaryKnob> (greyStrip (5), 5, true, false);
              k->setBounds (0, 0, 20, 20);
              return k;
          },
          { { 0, -32 } },
          0.5 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slider = c.make();
        slider->setValue (std::string (c.name).rfind ("reversed", 0) == 0 ? 0.75 : 0.25);

        const auto centre = slider->getLocalBounds().toFloat().getCentre();
        slider->mouseDown (mouseEvent (*slider, centre, centre));
        for (auto m : c.moves)
            slider->mouseDrag (mouseEvent (*slider, centre + m, centre, leftButton, true));
        releaseAt (*slider, c.moves.back());

        EXPECT_NEAR (slider->getValue(), c.expected, 1.0e-9);
    }
}

TEST (VrnLongPressSlider, DirectionLockLeavesCrossDragsToTheEnclosingView)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<VrnLongPressSlider>()> make;
        std::vector<juce::Point<float>> moves;
        bool moved;       // the value changed
        int axis;         // dragAxis before the release
        bool ignoresDrag; // viewport-ignore-drag flag before the release
    };
    const Case cases[] = {
        { "fader: 2 pixels decide nothing", [] { return makeFader (true); }, { { 2, -2 } }, false, 0, false },
        { "fader: vertical first", [] { return makeFader (true); }, { { 0, -3 }, { 40, -40 } }, true, 1, true },
        { "fader: sideways first",
          [] { return makeFader (true); },
          { { -3, 0 }, { -3, -40 }, { 0, -80 } },
          false,
          2,
          false },
        { "slider: horizontal first", [] { return makeHorizontal (true); }, { { 3, 0 }, { 30, 20 } }, true, 2, true },
        { "slider: vertical first", [] { return makeHorizontal (true); }, { { 0, 3 }, { 40, 3 } }, false, 1, false },
        // A knob always drags; past 2 pixels the flag keeps the view still.
        { "knob: small move", [] { return makeKnob (true); }, { { 1, -1 } }, true, 0, false },
        { "knob: past the threshold", [] { return makeKnob (true); }, { { 3, 0 }, { 0, -40 } }, true, 1, true },
        // Without the lock a fader is a framework slider: sideways first still moves it.
        { "fader without lock", [] { return makeFader (false); }, { { -3, 0 }, { -3, -40 } }, true, 0, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slider = c.make();
        slider->setValue (0.5);

        const auto centre = slider->getLocalBounds().toFloat().getCentre();
        slider->mouseDown (mouseEvent (*slider, centre, centre));
        for (auto m : c.moves)
            slider->mouseDrag (mouseEvent (*slider, centre + m, centre, leftButton, true));

        EXPECT_EQ (slider->getValue() != 0.5, c.moved);
        EXPECT_EQ (slider->dragAxis, c.axis);
        EXPECT_EQ (slider->getViewportIgnoreDragFlag(), c.ignoresDrag);

        // The release ends the lock.
        releaseAt (*slider, c.moves.back());
        EXPECT_EQ (slider->dragAxis, 0);
        EXPECT_FALSE (slider->getViewportIgnoreDragFlag());
    }
}

TEST (VrnLongPressSlider, LongPressFiresAfterOneSecondUnlessTheDragHasBegun)
{
    WidgetClock::ScopedTestClock clock;
    auto held = makeFader (true);
    auto dragged = makeFader (true);
    auto withoutCallback = makeFader (true);
    int heldPresses = 0, draggedPresses = 0;
    held->onLongPress = [&] { ++heldPresses; };
    dragged->onLongPress = [&] { ++draggedPresses; };

    pressAndMove (*held, {});
    pressAndMove (*dragged, { { 0, -1 } });
    pressAndMove (*withoutCallback, {});
    EXPECT_FALSE (withoutCallback->isLongPressPending());

    // The framework's timer fires on real time, which may be early: with the
    // widgets' clock standing still it does nothing.
    testkit::pumpFor (1200);
    EXPECT_EQ (heldPresses, 0);

    clock.advance (999);
    EXPECT_EQ (heldPresses, 0) << "not before 1000 ms";
    clock.advance (1);
    EXPECT_EQ (heldPresses, 1);
    clock.advance (5000);
    EXPECT_EQ (heldPresses, 1) << "once per press";
    EXPECT_EQ (draggedPresses, 0);

    // The press goes on as an ordinary slider press after the long press.
    held->mouseDrag (mouseEvent (*held, { 20.0f, 106.0f - 74.0f }, { 20.0f, 106.0f }, leftButton, true));
    EXPECT_GT (held->getValue(), 0.0);
}

TEST (VrnLongPressSlider, RightOrCtrlReleaseIsARightClick)
{
    auto slider = makeHorizontal (false);
    int rightClicks = 0;
    slider->onRightClick = [&] { ++rightClicks; };

    click (*slider);
    EXPECT_EQ (rightClicks, 0);
    click (*slider, rightButton);
    EXPECT_EQ (rightClicks, 1);
    click (*slider, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (rightClicks, 2);
}

//==============================================================================
namespace
{
/** Sends pointer events through the window's peer, as the windowing system
    would: the component under the pointer gets them, and so do the mouse
    listeners (the viewport's drag-to-scroll listener among them). */
class PointerOnWindow
{
public:
    explicit PointerOnWindow (juce::Component& window) : peer (*window.getPeer()) {}

    void down (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void move (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void up (juce::Point<float> p) { send (p, 0); }

    /** Lets time pass between gestures, so that two presses are no double click. */
    void pause() { time += 2000; }

private:
    void send (juce::Point<float> p, int buttons)
    {
        time += 20;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys (buttons),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
    }

    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** A mixer-like view: eight faders side by side on a strip 8 x 100 pixels
    wide, inside a 300-pixel viewport that scrolls sideways by dragging. */
struct ScrollingMixer
{
    ScrollingMixer()
    {
        strip.setSize (800, 240);
        for (int i = 0; i < 8; ++i)
        {
            auto fader = makeFader (true);
            fader->setTopLeftPosition (30 + 100 * i, 10);
            fader->setValue (0.5);
            strip.addAndMakeVisible (*fader);
            faders.push_back (std::move (fader));
        }

        viewport.setViewedComponent (&strip, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        viewport.setScrollBarsShown (false, true);
        viewport.setBounds (0, 0, 300, 240);

        window.setSize (300, 240);
        window.addAndMakeVisible (viewport);
        showOnDesktop (window);
        testkit::pumpFor (50);
    }

    ~ScrollingMixer()
    {
        viewport.setViewedComponent (nullptr, false);
        window.removeFromDesktop();
    }

    juce::Component window;
    juce::Viewport viewport;
    juce::Component strip;
    std::vector<std::unique_ptr<ImgVerticalSlider>> faders;
};
} // namespace

TEST (VrnLongPressSlider, FaderInsideSidewaysScrollingViewportMovesAndTheViewStaysOnceLockedVertical)
{
    ScrollingMixer mixer;
    ASSERT_NE (mixer.window.getPeer(), nullptr);
    PointerOnWindow pointer (mixer.window);
    auto& fader = *mixer.faders[1]; // at x 130 ... 170 of the strip
    const juce::Point<float> onFader (150.0f, 116.0f);

    // Vertical first: the fader follows the finger, the view does not
    // scroll although the finger then also moves 60 pixels sideways.
    pointer.down (onFader);
    pointer.move (onFader + juce::Point<float> (0, -3));
    pointer.move (onFader + juce::Point<float> (-60, -40));
    EXPECT_EQ (fader.dragAxis, VrnLongPressSlider::verticalAxis);
    EXPECT_EQ (mixer.viewport.getViewPositionX(), 0);
    EXPECT_GT (fader.getValue(), 0.7);
    pointer.up (onFader + juce::Point<float> (-60, -40));
    testkit::pumpFor (300);
    EXPECT_EQ (mixer.viewport.getViewPositionX(), 0);
    const auto afterVerticalDrag = fader.getValue();
    pointer.pause();

    // Sideways first: the gesture belongs to the view, which scrolls, and
    // the fader stays where it was for the rest of the press.
    pointer.down (onFader);
    pointer.move (onFader + juce::Point<float> (-3, 0));
    pointer.move (onFader + juce::Point<float> (-60, -40));
    EXPECT_EQ (fader.dragAxis, VrnLongPressSlider::horizontalAxis);
    EXPECT_GE (mixer.viewport.getViewPositionX(), 50);
    EXPECT_EQ (fader.getValue(), afterVerticalDrag);
    pointer.up (onFader + juce::Point<float> (-60, -40));
    testkit::pumpFor (300);
    EXPECT_EQ (fader.getValue(), afterVerticalDrag);
}

//==============================================================================
TEST (ImgVerticalSlider, KnobRunsFromBottomToTopAndDoubleClickReturnsAsynchronously)
{
    ImgVerticalSlider fader (false);
    fader.setBounds (0, 0, 40, 100);
    fader.setBackgroundImage (solidImage (40, 100, juce::Colours::blue));
    fader.setKnobImage (solidImage (40, 20, juce::Colours::red));
    EXPECT_EQ (fader.knobTravel, 80);

    fader.setValue (0.0);
    auto image = paintToImage (fader);
    EXPECT_EQ (image.getPixelAt (20, 90), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (20, 70), juce::Colours::blue);

    fader.setValue (1.0);
    image = paintToImage (fader);
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (20, 90), juce::Colours::blue);

    // The shadow follows the knob, 6 pixels lower.
    fader.knobShadow = juce::DropShadow (juce::Colours::black, 2, { 0, 6 });
    fader.knobShadowBaseY = 6;
    fader.knobShadowOn = true;
    fader.setValue (0.5);
    image = paintToImage (fader);
    EXPECT_EQ (image.getPixelAt (20, 50), juce::Colours::red);                          // knob at 40 ... 60
    EXPECT_LT (image.getPixelAt (20, 63).getBlue(), juce::Colours::blue.getBlue() / 2); // shadow below it
    EXPECT_EQ (image.getPixelAt (20, 30), juce::Colours::blue);

    struct Counter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++changes; }
        int changes = 0;
    } counter;
    fader.addListener (&counter);
    fader.setDoubleClickReturnValue (true, 0.25);
    fader.mouseDoubleClick (mouseEvent (fader, { 20, 50 }, { 20, 50 }));
    EXPECT_EQ (fader.getValue(), 0.25);
    EXPECT_EQ (counter.changes, 0) << "reported asynchronously";
    EXPECT_TRUE (testkit::pumpUntil ([&] { return counter.changes == 1; }, 1000));
    fader.removeListener (&counter);

    EXPECT_EQ (fader.getTextFromValue (0.25), "");
    fader.setTextValueSuffix (" dB");
    EXPECT_EQ (fader.getTextFromValue (0.25), " dB");
}

TEST (ImgRotaryKnob, FrameFollowsTheValueForwardsOrReversedInAnyRange)
{
    struct Case
    {
        bool reversed;
        double value;
        int frame;
    };
    const Case cases[] = { { false, 10.0, 0 }, { false, 15.0, 2 }, { false, 20.0, 4 }, { false, 19.9, 3 },
                           { true, 10.0, 4 },  { true, 15.0, 2 },  { true, 20.0, 0 },  { true, 10.1, 3 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + (c.reversed ? " reversed" : ""));
        ImgRotaryKnob knob (greyStrip (5), 5, c.reversed, false);
        knob.setBounds (0, 0, 20, 20);
        knob.setRange (10.0, 20.0, 0.0);
        knob.setValue (c.value);

        const auto pixel = paintToImage (knob).getPixelAt (10, 10);
        EXPECT_EQ (knob.currentFrame, c.frame);
        EXPECT_EQ (pixel.getRed(), 50 * c.frame);
    }

    // Disabled: drawn at opacity 0.2. No frames: one frame, the whole strip.
    ImgRotaryKnob knob (greyStrip (1), 0, false, false);
    knob.setBounds (0, 0, 20, 20);
    EXPECT_EQ (knob.frames, 1);
    EXPECT_EQ (knob.frameHeight, 20);
    knob.setEnabled (false);
    knob.setValue (1.0);
    EXPECT_NEAR (paintToImage (knob).getPixelAt (10, 10).getAlpha(), 51, 2);
}

TEST (VrnCustomSlider, ThumbTravelsBetweenTheInsetEnds)
{
    VrnCustomSlider slider (210, 30, false);
    slider.setRange (0.0, 1.0, 0.0);
    slider.sliderColour = juce::Colour (0xFFA0A0A0);
    const auto track = juce::Colour (0xFF282828); // each channel quartered

    slider.setValue (0.0);
    EXPECT_EQ (slider.getThumbArea(), juce::Rectangle<float> (2.5f, 2.5f, 25.0f, 25.0f));
    auto image = paintToImage (slider);
    EXPECT_EQ (image.getPixelAt (15, 15), slider.sliderColour);
    EXPECT_EQ (image.getPixelAt (195, 15), track);

    slider.setValue (1.0);
    EXPECT_FLOAT_EQ (slider.getThumbArea().getX(), 182.5f);
    image = paintToImage (slider);
    EXPECT_EQ (image.getPixelAt (15, 15), track);
    EXPECT_EQ (image.getPixelAt (195, 15), slider.sliderColour);
}

TEST (VrnCustomKnob, DrawsFaceRimAndNotchInItsOwnColours)
{
    auto knob = makeKnob (false);
    const juce::Colour face (0xFF404040), notch (0xFFABAB2A);

    // Radius 30 - 4 = 26; the notch points straight up halfway through the
    // default rotary range (1.2 pi ... 2.8 pi) and reaches 7.8 pixels in.
    EXPECT_EQ (knob->getKnobShape().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 52.0f, 52.0f));
    knob->setValue (0.5);
    auto image = paintToImage (*knob);
    EXPECT_EQ (image.getPixelAt (30, 7), notch);
    EXPECT_EQ (image.getPixelAt (30, 10), notch);
    EXPECT_EQ (image.getPixelAt (30, 14), face);
    EXPECT_EQ (image.getPixelAt (30, 40), face);
    EXPECT_TRUE (image.getPixelAt (30, 2).isTransparent());

    // At the minimum the notch has turned to the start angle, away from twelve o'clock.
    knob->setValue (0.0);
    EXPECT_EQ (paintToImage (*knob).getPixelAt (30, 8), face);

    // Colours of the knob's own look; the component's colour table stays unused.
    knob->juce::LookAndFeel_V4::setColour (juce::Slider::backgroundColourId, juce::Colours::navy);
    EXPECT_EQ (paintToImage (*knob).getPixelAt (30, 40), juce::Colours::navy);
    EXPECT_EQ (&knob->getLookAndFeel(), knob.get());
}
