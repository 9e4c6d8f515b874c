/*
 * Counts timer ticks past ticksToSkip, then stops the timer before the action, so a restart inside
 * it survives.
 */
#include "TimeoutManager.h"

TimeoutManager::TimeoutManager (std::function<void()> action)
    : onTimeout (std::move (action))
{
}

TimeoutManager::~TimeoutManager()
{
    stopTimer();
}

void TimeoutManager::timerCallback()
{
    const auto tick = tickCount++;
    if (tick < ticksToSkip)
        return;

    stopTimer();
    if (onTimeout != nullptr)
        onTimeout();
}
