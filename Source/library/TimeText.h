#pragma once

#include <juce_core/juce_core.h>

/** Song positions as text. Pure functions; any thread. */
namespace TimeText
{
/** "%02d:%02d:%02d.%02d": hours, minutes, seconds and hundredths of a
    position in seconds (hundredths cut, not rounded); positions below 0 or
    not finite read as 0. */
juce::String secondsToTimecode (double seconds);
} // namespace TimeText
