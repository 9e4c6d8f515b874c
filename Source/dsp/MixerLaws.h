#pragma once

#include <algorithm>
#include <cmath>

/** The formulas of the mixer that more than one place needs: the fader scale,
    decibels and gains, the pan law and the time constant of the envelope
    followers.

    The channel strips and subgroups compute their gains with these, and the
    value bubbles and typed value entry of the user interface show and read
    the same numbers, so a fader reads the gain it applies. Pure functions;
    any thread.
*/
namespace MixerLaws
{
/** The fader scale runs from silence at 0 through about 0 dB at 0.757 to +6 dB
    at 1: d = 78 x position^(2/7) - 72. */
static constexpr float faderRangeDb = 78.0f;
static constexpr float faderFloorDb = -72.0f;
static constexpr float faderExponent = 0.2857143f;

/** The decibel value of a fader position, without a lower limit (0 reads -72). */
inline float faderPositionToDb (float position) noexcept
{
    return faderRangeDb * std::pow (position, faderExponent) + faderFloorDb;
}

inline float dbToGain (float db) noexcept { return std::pow (10.0f, db * 0.05f); }

inline float gainToDb (float gain) noexcept { return 20.0f * std::log10 (gain); }

/** The gain a fader position applies: 0 at and below the floor of -72 dB. */
inline float faderPositionToGain (float position) noexcept
{
    const auto db = faderPositionToDb (position);
    return db > faderFloorDb ? dbToGain (db) : 0.0f;
}

/** The fader position that shows a decibel value, limited to the fader's 0..1. */
inline float faderDbToPosition (float db) noexcept
{
    const auto ratio = std::clamp ((db - faderFloorDb) / faderRangeDb, 0.0f, 1.0f);
    return std::pow (ratio, 1.0f / faderExponent);
}

/** Left and right gains of a pan position. */
struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

/** The pan law: the centre passes both sides at unity; turning towards one side
    attenuates only the other side, linearly, down to 0 at the end. */
inline PanGains panLaw (float pan) noexcept
{
    const auto p = std::clamp (pan, 0.0f, 1.0f);
    return { std::min (1.0f, 2.0f - 2.0f * p), std::min (1.0f, 2.0f * p) };
}

/** The coefficient of a one-pole follower that covers 99 % of a step in the
    given time: exp(-ln(100) / (rate x seconds)). */
inline float followerCoefficient (float sampleRate, float milliseconds) noexcept
{
    return std::exp (-4.6051702f / (sampleRate * milliseconds * 0.001f));
}
} // namespace MixerLaws
