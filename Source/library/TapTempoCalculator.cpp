/*
 * Turns the time between successive taps into a running mean, given as a fraction of the time-out.
 * Each interval goes into one of four places; places 1 to 3 are averaged as they fill, then all
 * four in rotation. index and full carry that progress from call to call.
 */
#include "TapTempoCalculator.h"

#include <algorithm>
#include <chrono>

TapTempoCalculator::TapTempoCalculator (float timeout, Clock clock) : timeoutMs (timeout), now (std::move (clock))
{
    if (! now)
        now = []
        {
            const auto since = std::chrono::steady_clock::now().time_since_epoch();
            return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (since).count();
        };
    lastTapNs = now();
}

float TapTempoCalculator::Tap()
{
    const auto t = now();
    const auto elapsedMs = (float) ((double) (t - lastTapNs) / 1000000.0);
    // Moved on before the time-out check, so a tap that starts over still marks the beginning of
    // the next interval.
    lastTapNs = t;

    if (elapsedMs > timeoutMs)
    {
        index = 0;
        std::fill (std::begin (intervalsMs), std::end (intervalsMs), 0.0f);
        full = false;
        return 0.0f;
    }

    intervalsMs[index] = elapsedMs;

    if (full)
    {
        meanMs = (intervalsMs[0] + intervalsMs[1] + intervalsMs[2] + intervalsMs[3]) / 4.0f;
        index = (index + 1) % 4;
    }
    else
    {
        // The first interval after a start-over joins the mean only once all
        // four places are filled.
        switch (index)
        {
            case 0:
                index = 1;
                return 0.0f;
            case 1:
                meanMs = intervalsMs[1];
                index = 2;
                break;
            case 2:
                meanMs = (intervalsMs[1] + intervalsMs[2]) / 2.0f;
                index = 3;
                break;
            default:
                meanMs = (intervalsMs[1] + intervalsMs[2] + intervalsMs[3]) / 3.0f;
                // The next interval overwrites place 0 before the first mean of four is taken.
                index = 0;
                full = true;
                break;
        }
    }

    // Taps 500 ms apart with a 1000 ms time-out give 0.5.
    return meanMs / timeoutMs;
}
