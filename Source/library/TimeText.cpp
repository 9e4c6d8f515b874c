#include "library/TimeText.h"

#include <cmath>

namespace TimeText
{
juce::String secondsToTimecode (double seconds)
{
    // Hundredths are cut; the small lift keeps 0.29 s from reading 0.28 s.
    const auto limited = std::isfinite (seconds) ? juce::jlimit (0.0, 359999.99, seconds) : 0.0;
    const auto hundredths = (juce::int64) std::floor (limited * 100.0 + 1.0e-6);
    const auto totalSeconds = hundredths / 100;

    return juce::String::formatted ("%02d:%02d:%02d.%02d", (int) (totalSeconds / 3600), (int) (totalSeconds / 60 % 60),
                                    (int) (totalSeconds % 60), (int) (hundredths % 100));
}
} // namespace TimeText
