#pragma once

#include "dsp/MixerLaws.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The rules the level meters share: where a decibel value lies on a meter's
    scale, the level a meter shows for a linear amplitude, the peak-hold time
    and the frame colour. Pure functions; any thread. */
namespace MeterScale
{
/** The proportion of the scale dbMin ... dbMax at db, not limited. A scale
    whose top is not above its bottom has no extent to divide by: there every
    value at or above dbMax lies at the top (1), every other at the bottom. */
inline float proportion (float db, float dbMin, float dbMax) noexcept
{
    if (! (dbMax > dbMin))
        return db >= dbMax ? 1.0f : 0.0f;

    return (db - dbMin) / (dbMax - dbMin);
}

/** The level 0 ... 1 a meter shows for a linear amplitude a: a itself on a
    linear meter, otherwise the place of 20 log10 (a), limited to the scale,
    on the scale (silence at the bottom). Not a number shows 0. */
inline float levelFromAmplitude (double amplitude, bool linearScale, float dbMin, float dbMax) noexcept
{
    if (! std::isfinite (amplitude))
        return 0.0f;

    float level = 0.0f;

    if (linearScale)
    {
        level = (float) amplitude;
    }
    else
    {
        // Beyond the float range any amplitude lies far above every scale.
        const auto db = amplitude > 0.0 ? MixerLaws::gainToDb ((float) juce::jmin (amplitude, 1.0e30)) : dbMin;
        const auto finiteDb = std::isfinite (db) ? db : dbMin;
        level = proportion (dbMax > dbMin ? juce::jlimit (dbMin, dbMax, finiteDb) : finiteDb, dbMin, dbMax);
    }

    return juce::jlimit (0.0f, 1.0f, level);
}

/** Repaints a peak is held, from a hold time in seconds limited to 1 ... 10. */
inline int holdTicksFor (int seconds, int refreshRate) noexcept
{
    return juce::jlimit (1, 10, seconds) * refreshRate;
}

/** The frame drawn around a meter: each colour channel x of the background
    becomes 255 - (255 - x) x 5/7, truncated; alpha kept. */
inline juce::Colour frameColourFor (juce::Colour background) noexcept
{
    const auto lighten = [] (juce::uint8 x) { return (juce::uint8) (255.0f - (float) (255 - x) * 0.71428573f); };
    return juce::Colour (lighten (background.getRed()), lighten (background.getGreen()), lighten (background.getBlue()),
                         background.getAlpha());
}
} // namespace MeterScale
