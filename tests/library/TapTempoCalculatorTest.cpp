// Tap tempo: the mean of the last intervals, starting over after a pause.
#include <gtest/gtest.h>

#include "library/TapTempoCalculator.h"

#include <vector>

// Taps at given times (ms after construction) with a 5000 ms time-out, as
// the delay's TAP button uses it: a pause starts over, the tap after it
// stores the first interval, and from the third tap the mean of up to the
// last four intervals is given as a fraction of the time-out.
TEST (TapTempo, MeanOfTheLastIntervals)
{
    std::int64_t nowMs = 0;
    TapTempoCalculator tap (5000.0f, [&] { return nowMs * 1000000; });

    struct Step
    {
        std::int64_t at;
        float expected;
    };
    const std::vector<Step> steps {
        { 6000, 0.0f },                              // longer than the time-out: starts over
        { 6400, 0.0f },                              // first interval stored
        { 6900, 500.0f / 5000.0f },                  // 500
        { 7500, 550.0f / 5000.0f },                  // 500, 600
        { 8200, 600.0f / 5000.0f },                  // 500, 600, 700
        { 8500, (300.0f + 500 + 600 + 700) / 4 / 5000.0f }, // four places full: the mean of all four
        { 8700, (300.0f + 200 + 600 + 700) / 4 / 5000.0f }, // the oldest replaced
        { 14000, 0.0f },                             // a pause again
        { 14100, 0.0f },
        { 14300, 200.0f / 5000.0f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.at);
        nowMs = s.at;
        EXPECT_NEAR (tap.Tap(), s.expected, 1e-6f);
    }
}
