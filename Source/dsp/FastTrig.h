#pragma once

#include <algorithm>
#include <cmath>

/** atan2, sine and cosine for the pitch shifters' per-bin and per-sample
    work: as precise as single precision needs, without branches (so the
    compiler can work on several values at once) and several times faster
    than the library's. */
namespace FastTrig
{
/** atan2 (y, x) within 3e-7 radians (about the precision of a float), without
    branches, so that the compiler can work on several bins at once. */
inline float atan2 (float y, float x) noexcept
{
    const auto ax = std::abs (x), ay = std::abs (y);
    const auto larger = std::max (ax, ay), smaller = std::min (ax, ay);
    const auto a = larger > 0.0f ? smaller / larger : 0.0f;
    const auto s = a * a;
    auto r = a * (0.99999611f + s * (-0.33317368f + s * (0.19807813f + s * (-0.13233332f
                 + s * (0.07962349f + s * (-0.03360407f + s * 0.00681174f))))));
    r = ay > ax ? 1.57079633f - r : r;
    r = x < 0.0f ? 3.14159265f - r : r;
    return std::copysign (r, y);
}

/** Sine and cosine of a phase in (-2 pi, 2 pi), within 1e-7, without branches:
    the quadrant is taken out and short series do the rest. */
inline void sinCos (float x, float& sine, float& cosine) noexcept
{
    constexpr float twoOverPi = 0.63661977f;
    const auto quadrant = (int) (x * twoOverPi + (x >= 0.0f ? 0.5f : -0.5f));
    const auto q = (float) quadrant;
    const auto r = (x - q * 1.5703125f) - q * 4.8382679e-4f; // pi/2 in two parts
    const auto r2 = r * r;
    const auto s = r * (1.0f + r2 * (-1.6666667e-1f + r2 * (8.3333333e-3f + r2 * (-1.9841270e-4f + r2 * 2.7557319e-6f))));
    const auto c = 1.0f + r2 * (-0.5f + r2 * (4.1666667e-2f + r2 * (-1.3888889e-3f + r2 * 2.4801587e-5f)));

    const auto turn = quadrant & 3;
    const auto swapped = (turn & 1) != 0;
    const auto sinNegative = (turn & 2) != 0;
    const auto cosNegative = turn == 1 || turn == 2;
    const auto sv = swapped ? c : s;
    const auto cv = swapped ? s : c;
    sine = sinNegative ? -sv : sv;
    cosine = cosNegative ? -cv : cv;
}
} // namespace FastTrig
