#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A one-shot delayed action: started with a period, it lets ticksToSkip
    ticks pass and runs onTimeout on the next one, then stops. Stopping it
    (or destroying it) before then cancels the action.

    The slow seek uses it to ask for its wait dialog only when the seek
    lasts. Message thread only: created, started, stopped and destroyed
    there, and the action runs there.
*/
class TimeoutManager : public juce::Timer
{
public:
    explicit TimeoutManager (std::function<void()> action);
    ~TimeoutManager() override;

    void timerCallback() override;

    std::function<void()> onTimeout;
    int tickCount = 0;
    int ticksToSkip = 1;

private:
    JUCE_DECLARE_NON_COPYABLE (TimeoutManager)
};
