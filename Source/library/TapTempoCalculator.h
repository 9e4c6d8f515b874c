#pragma once

#include <cstdint>
#include <functional>

/** Tap tempo: the mean of the last one to four intervals between taps,
    as a fraction of a time-out.

    A gap longer than the time-out starts over: that tap and the next give 0
    (the next stores the first interval), the tap after them the first mean.
    The delay's TAP button uses a time-out of 5000 ms, so the result is the
    delay time as the delay stores it; the song page's uses 1000 ms.

    Message thread. The clock (steady, nanoseconds) can be replaced for tests.
*/
class TapTempoCalculator
{
public:
    using Clock = std::function<std::int64_t()>;

    explicit TapTempoCalculator (float timeoutMs = 1000.0f, Clock clock = {});

    /** Takes a tap now; returns the mean interval / timeoutMs, or 0. */
    float Tap();

    float timeoutMs;

private:
    Clock now;
    int index = 0;
    float intervalsMs[4] {};
    bool full = false;
    float meanMs = 0.0f;
    std::int64_t lastTapNs = 0;
};
