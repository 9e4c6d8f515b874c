#include "widgets/WidgetClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace WidgetClock
{
namespace
{
    bool testClockInUse = false;
    double testNow = 0.0;
    std::vector<Wait*> waits; // every live wait, for the test clock
} // namespace

double nowMs()
{
    return testClockInUse ? testNow : juce::Time::getMillisecondCounterHiRes();
}

Wait::Wait (std::function<void()> actionToRun) : action (std::move (actionToRun))
{
    waits.push_back (this);
}

Wait::~Wait()
{
    stopTimer();
    waits.erase (std::remove (waits.begin(), waits.end(), this), waits.end());
}

void Wait::start (double delayMs)
{
    deadline = nowMs() + delayMs;
    waiting = true;
    startTimer (juce::jmax (1, (int) std::ceil (delayMs)));
}

void Wait::stop()
{
    waiting = false;
    stopTimer();
}

void Wait::check()
{
    if (! waiting)
    {
        stopTimer();
        return;
    }

    if (const auto left = deadline - nowMs(); left > 0.0)
    {
        // Early: wait for the rest.
        startTimer (juce::jmax (1, (int) std::ceil (left)));
        return;
    }

    stop();

    // A copy runs: the action may delete this wait (its owner may go away).
    if (auto run = action)
        run();
}

ScopedTestClock::ScopedTestClock()
{
    jassert (! testClockInUse);
    testClockInUse = true;
    testNow = 0.0;
}

ScopedTestClock::~ScopedTestClock()
{
    testClockInUse = false;
}

void ScopedTestClock::advance (double ms)
{
    const auto target = testNow + ms;

    // Step from deadline to deadline so waits run in order, each seeing the
    // clock at its own time (an action may start another wait).
    for (;;)
    {
        Wait* next = nullptr;
        for (auto* w : waits)
            if (w->waiting && w->deadline <= target && (next == nullptr || w->deadline < next->deadline))
                next = w;

        if (next == nullptr)
            break;

        testNow = juce::jmax (testNow, next->deadline);
        next->check();
    }

    testNow = target;
}

double ScopedTestClock::now() const noexcept { return testNow; }
} // namespace WidgetClock
