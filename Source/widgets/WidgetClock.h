#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The clock that widgets which wait (long presses, delayed callbacks,
    settling) read, and the wait they use.

    The framework's timers can fire early (a long press was seen after 871 ms
    of 1000, a 150 ms delay after 24 ms), so a wait does not trust its timer:
    when the timer fires it reads this clock and, if its time has not come,
    waits again for the rest. The clock is the real millisecond counter; a
    test replaces it with a ScopedTestClock and moves time by hand, which also
    runs every wait that has come due. Message thread only. */
namespace WidgetClock
{
/** Milliseconds on the widgets' clock. */
double nowMs();

/** A one-shot wait: runs its action once delayMs have passed on the clock. */
class Wait : private juce::Timer
{
public:
    explicit Wait (std::function<void()> action);
    ~Wait() override;

    /** (Re)starts the wait from now. */
    void start (double delayMs);
    void stop();
    bool isWaiting() const noexcept { return waiting; }

private:
    friend class ScopedTestClock;
    void timerCallback() override { check(); }
    void check();

    std::function<void()> action;
    double deadline = 0.0;
    bool waiting = false;
};

/** While it exists, the widgets' clock stands still at 0 until advance moves
    it; advance then runs the waits that have come due, in order. */
class ScopedTestClock
{
public:
    ScopedTestClock();
    ~ScopedTestClock();

    void advance (double ms);
    double now() const noexcept;
};
} // namespace WidgetClock
