// Input that the X library read from the display while the program made a
// round trip to the server: a real click through the server (as xdotool
// makes one) reaches the window once, also when nothing else follows it.
// These tests move the display's real pointer: CTest runs them alone.
#include <gtest/gtest.h>

#include "platform/QueuedDisplayInput.h"
#include "support/DisplayPointer.h"
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkred);
        ++paints;
    }

    int presses = 0, releases = 0, paints = 0;
};

/** Puts the display's pointer over the shown window and waits until the
    window knows it: a window the server maps late (a slow start) can miss
    a move made before, so the pointer is moved again until it counts. */
::testing::AssertionResult pointAt (testkit::DisplayPointer& pointer, ClickCounter& window)
{
    const auto centre = window.getScreenBounds().getCentre();
    int moves = 0;
    const auto over = testkit::pumpUntil ([&]
    {
        if (window.paints > 0 && window.isMouseOver())
            return true;
        pointer.moveTo (centre + juce::Point<int> (moves++ % 2, 0));
        return false;
    }, 20000);
    if (over)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window never had the pointer over it (" << moves << " moves, "
                                         << window.paints << " paints)";
}
} // namespace

TEST (QueuedDisplayInputRealPointer, AClickThroughTheDisplayIsHandledOnceWhateverTheProgramWasDoing)
{
    testkit::DisplayPointer pointer;
    if (! pointer.isAvailable())
        GTEST_SKIP() << "no X test extension or display";

    // Whether the program made a round trip to the display (as painting
    // through shared memory or a pointer query does) after the click had
    // reached its connection and before its event loop looked.
    for (const bool roundTrip : { true, false })
    {
        SCOPED_TRACE (roundTrip ? "round trip after the click" : "no round trip");

        ClickCounter window;
        window.setBounds (100, 100, 200, 150);
        testkit::ScopedWindow shown (window);
        ASSERT_TRUE (pointAt (pointer, window));

        pointer.click();
        if (roundTrip)
        {
            // The reply comes after the click's events, which the X library
            // keeps; the connection has nothing more to read.
            juce::Desktop::getInstance().getMousePosition();
            EXPECT_GT (QueuedDisplayInput::dispatchWaitingEvents(), 0);
            EXPECT_EQ (window.presses, 1);
            EXPECT_EQ (window.releases, 1);
        }

        EXPECT_TRUE (testkit::pumpUntil ([&window] { return window.releases > 0; }, 3000));
        testkit::pumpFor (100);
        EXPECT_EQ (window.presses, 1);
        EXPECT_EQ (window.releases, 1);
    }
}

// The watch the application keeps looks by itself.
TEST (QueuedDisplayInputRealPointer, TheWatchLooksEveryFewMilliseconds)
{
    testkit::DisplayPointer pointer;
    if (! pointer.isAvailable())
        GTEST_SKIP() << "no X test extension or display";

    ClickCounter window;
    window.setBounds (100, 100, 200, 150);
    testkit::ScopedWindow shown (window);
    ASSERT_TRUE (pointAt (pointer, window));

    const QueuedDisplayInput watch;
    pointer.click();
    juce::Desktop::getInstance().getMousePosition();
    EXPECT_TRUE (testkit::pumpUntil ([&window] { return window.releases > 0; }, 3000));
}
