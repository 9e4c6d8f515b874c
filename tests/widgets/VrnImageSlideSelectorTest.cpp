/*
 * Checks a picture selector that shows one frame of a wide strip and slides between frames, driven
 * by hand-built mouse events. Each test builds a Selector, which puts the widget in a window and
 * logs what onChange delivers, while tapAt makes the events that go straight to the widget's mouse
 * handlers. The selected index changes at once but the pixels follow later, so tests pump messages
 * until the strip has settled before they check where it ended.
 */
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnImageSlideSelector.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
/** Four frames of 100 x 50, each its own colour. */
juce::Image makeStrip (int frames = 4)
{
    juce::Image strip (juce::Image::ARGB, 100 * frames, 50, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        // Hues are spread evenly, 0, 0.25, 0.5 and 0.75 for four frames. All are fully saturated,
        // so no frame contains white, which the arrow test relies on.
        g.setColour (juce::Colour::fromHSV ((float) i / (float) frames, 1.0f, 1.0f, 1.0f));
        g.fillRect (i * 100, 0, 100, 50);
    }
    return strip;
}

/** A mouse event on the selector's strip at x (selector coordinates). */
juce::MouseEvent tapAt (VrnImageSlideSelector& s, float x, int clicks, bool moved = false)
{
    auto& strip = s.getFilmstrip();
    // The event belongs to the strip, which lies shifted under the view, so the point must be
    // converted: with the view at 100, x = 95 becomes 195 on the strip.
    const auto pos = strip.getLocalPoint (&s, juce::Point<float> (x, 25.0f));
    const auto now = juce::Time::getCurrentTime();
    // Press position and time equal the event's own, so the distance moved is zero and only the
    // moved flag marks the event as part of a drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, leftButton,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &strip, &strip, now, pos, now, clicks, moved);
}

struct Selector
{
    explicit Selector (int frames = 4) : selector (makeStrip (frames), frames)
    {
        selector.onChange = [this] (int index) { reports.push_back (index); };
    }

    void tap (float x, int clicks = 1)
    {
        // With clicks = 2 this is one press and release carrying a click count of two; no single
        // tap comes before it.
        selector.mouseDown (tapAt (selector, x, clicks));
        selector.mouseUp (tapAt (selector, x, clicks));
    }

    bool settledAt (int x)
    {
        // Both conditions are needed: the strip may pass x while still sliding, and it may stand
        // still somewhere else.
        return testkit::pumpUntil ([&] { return ! selector.isSnapping() && selector.getViewPositionX() == x; }, 3000);
    }

    VrnImageSlideSelector selector;
    // Declared after the selector, so the window is taken down before the widget it shows.
    testkit::ScopedWindow window { selector };
    std::vector<int> reports;
};
} // namespace

TEST (VrnImageSlideSelector, ShowsOneFrameOfTheStrip)
{
    Selector s;
    EXPECT_EQ (s.selector.getFrameWidth(), 100);
    EXPECT_EQ (s.selector.getFrameHeight(), 50);
    EXPECT_EQ (s.selector.getWidth(), 100);
    EXPECT_EQ (s.selector.getHeight(), 50);
    EXPECT_EQ (s.selector.getFilmstrip().getBounds(), juce::Rectangle<int> (0, 0, 400, 50));
    EXPECT_FALSE (s.selector.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (s.selector.getHorizontalScrollBar().isVisible());

    // No frames or one frame: the whole image is the one frame, and the edge
    // zones never step.
    for (int frames : { 0, 1 })
    {
        SCOPED_TRACE (frames);
        VrnImageSlideSelector one (makeStrip (1), frames);
        EXPECT_EQ (one.getNumFrames(), 1);
        EXPECT_EQ (one.getFrameWidth(), 100);
        int reports = 0;
        one.onChange = [&] (int) { ++reports; };
        one.mouseUp (tapAt (one, 95.0f, 1));
        one.mouseUp (tapAt (one, 5.0f, 1));
        EXPECT_EQ (one.getCurrentIndex(), 0);
        EXPECT_EQ (reports, 0);
    }
}

TEST (VrnImageSlideSelector, DraggingReportsFramesPassedThenSnapsAfterTheStripRests)
{
    // From here the widgets' clock moves only through advance(), which makes the 300 ms rest
    // exact.
    WidgetClock::ScopedTestClock clock;
    Selector s;
    auto& sel = s.selector;
    sel.mouseDown (tapAt (sel, 50.0f, 1));

    // The nearest frame changes at 50 and 150: position 40 is still frame 0, 60 is frame 1, 140 is
    // still frame 1 and 160 is frame 2. That gives two reports for four moves.
    for (int x : { 40, 60, 140, 160 })
    {
        // The event marks the gesture as a drag without moving the pointer; the next line puts the
        // strip where a real drag would have taken it.
        sel.mouseDrag (tapAt (sel, 50.0f, 1, true));
        sel.setViewPosition (x, 0);
    }

    EXPECT_EQ (s.reports, (std::vector<int> { 1, 2 }));
    sel.mouseUp (tapAt (sel, 50.0f, 1, true));

    // The strip rests 300 ms on the widgets' clock (real timers firing early
    // change nothing), then slides to the nearest frame.
    testkit::pumpFor (400);
    clock.advance (299);
    EXPECT_EQ (sel.getViewPositionX(), 160);
    EXPECT_FALSE (sel.isSnapping());
    clock.advance (1);
    EXPECT_TRUE (sel.isSnapping());
    ASSERT_TRUE (s.settledAt (200));
    EXPECT_EQ (sel.getCurrentIndex(), 2);
    // The snap goes to frame 2, which was already reported while dragging, so nothing is added.
    EXPECT_EQ (s.reports, (std::vector<int> { 1, 2 }));
}

TEST (VrnImageSlideSelector, EdgeTapsStepAndReportDoubleTapsJumpSilently)
{
    Selector s;
    auto& sel = s.selector;
    int clicks = 0;

    // Frame 0: the left zone does nothing; without onClick a middle tap only settles.
    s.tap (10.0f);
    EXPECT_EQ (sel.getCurrentIndex(), 0);

    s.tap (95.0f);
    EXPECT_EQ (sel.getCurrentIndex(), 1);
    // The strip must settle before the next tap, because a press during a snap stops it where it
    // is.
    ASSERT_TRUE (s.settledAt (100));
    s.tap (95.0f);
    EXPECT_EQ (sel.getCurrentIndex(), 2);
    EXPECT_EQ (s.reports, (std::vector<int> { 1, 2 }));

    // The jump goes to the last frame, 3, and leaves the log as it was.
    s.tap (95.0f, 2);
    EXPECT_EQ (sel.getCurrentIndex(), 3);
    ASSERT_TRUE (s.settledAt (300));
    EXPECT_EQ (s.reports, (std::vector<int> { 1, 2 }));

    // The right zone ends at the last frame; a double tap left jumps to the first.
    s.tap (95.0f);
    EXPECT_EQ (sel.getCurrentIndex(), 3);
    s.tap (5.0f, 2);
    ASSERT_TRUE (s.settledAt (0));
    EXPECT_EQ (s.reports, (std::vector<int> { 1, 2 }));

    // Adding 10 + index checks the number of calls and the index together: two calls at frame 0
    // give 20, and a call with another index would give a different sum.
    sel.onClick = [&] (int index) { clicks += 10 + index; };
    s.tap (50.0f);
    s.tap (10.0f); // frame 0: the left zone falls through to onClick
    EXPECT_EQ (clicks, 20);
}

TEST (VrnImageSlideSelector, APressDuringTheSnapStopsTheStripWhereItIs)
{
    Selector s;
    s.selector.slideToIndex (3);
    EXPECT_EQ (s.selector.getCurrentIndex(), 3);
    // Waits until the strip has visibly left frame 0, so that the press falls in the middle of the
    // slide.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return s.selector.getViewPositionX() > 0; }, 2000));

    s.selector.mouseDown (tapAt (s.selector, 50.0f, 1));
    EXPECT_FALSE (s.selector.isSnapping());
    const auto stopped = s.selector.getViewPositionX();
    // Below 300 means the strip had not yet reached frame 3, so it was the press that ended the
    // slide.
    EXPECT_LT (stopped, 300);
    testkit::pumpFor (100);
    EXPECT_EQ (s.selector.getViewPositionX(), stopped);
    EXPECT_TRUE (s.reports.empty());
}

TEST (VrnImageSlideSelector, ArrowsShowWhereTheStripCanMove)
{
    Selector s;
    s.selector.showArrows = true;
    s.selector.arrowColour = juce::Colours::white;

    // At frame 0 the strip can only move on to later frames, so only the arrow on the right is
    // drawn.
    auto image = paintToImage (s.selector);
    EXPECT_EQ (image.getPixelAt (90, 25), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (10, 25), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (85, 10), juce::Colours::white); // h / 4 wide: ends 6 pixels off the middle

    // At the last frame the two sides change roles.
    s.selector.slideToIndex (3);
    ASSERT_TRUE (s.settledAt (300));
    image = paintToImage (s.selector);
    EXPECT_NE (image.getPixelAt (90, 25), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (10, 25), juce::Colours::white);
}
