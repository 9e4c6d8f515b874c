/*
 * Converts between knob position, tempo division and stored delay time. Both directions go through
 * delayTimeForDivision(), so a stored time is recognised by recomputing every division at the
 * given tempo and comparing. Without sync, knob and stored time are the same number.
 */
#include "BPMSyncCalculator.h"

#include <algorithm>
#include <cmath>

namespace BPMSyncCalculator
{
namespace
{
constexpr float matchTolerance = 0.01f; // neighbouring divisions lie at least 12 % apart
}

int divisionForKnob (float knob) noexcept
{
    const auto v = std::isfinite (knob) ? std::min (std::max (knob, 0.0f), 1.0f) : 0.0f;
    // A knob at 0.5 gives 7; only a full 1 reaches 15.
    return std::min ((int) (15.0f * v), numDivisions - 1);
}

float divisionMs (int index, double tempo) noexcept
{
    const auto factor = TempoDivisions[(size_t) std::clamp (index, 0, numDivisions - 1)].factor;
    return 240.0f / ((float) tempo * factor) * 1000.0f;
}

float delayTimeForDivision (int index, double tempo) noexcept
{
    const auto ms = divisionMs (index, tempo);
    return ms <= maxDelayMs ? ms / maxDelayMs : 1.0f; // also 1 for a tempo of 0
}

float delayTimeForKnob (float knob, bool sync, double tempo) noexcept
{
    return sync ? delayTimeForDivision (divisionForKnob (knob), tempo) : knob;
}

int divisionForDelayTime (float storedTime, double tempo) noexcept
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int k = 0; k < numDivisions; ++k)
    {
        const auto candidate = delayTimeForDivision (k, tempo);
        const auto distance = std::abs (candidate - storedTime);
        // Written negated so that a NaN distance is rejected too. A quarter stored at 120 BPM is
        // 0.1; at 125 BPM it would be 0.096, too far off to match.
        if (! (distance <= matchTolerance * std::abs (candidate)))
            continue;
        if (best < 0 || distance < bestDistance)
        {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

float knobForDelayTime (float storedTime, bool sync, double tempo) noexcept
{
    if (! sync)
        return storedTime;
    const auto division = divisionForDelayTime (storedTime, tempo);
    return division > 0 ? (float) division / 15.0f : 0.0f;
}
} // namespace BPMSyncCalculator
