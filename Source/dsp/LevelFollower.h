#pragma once

#include <cmath>

/** A peak meter: a value above the level replaces it at once; otherwise the
    level falls towards the value by 40 dB per second.

    Audio thread only; the owner publishes the level for the display.
*/
struct LevelFollower
{
    explicit LevelFollower (float rate) noexcept
        : sampleRate (rate), releaseCoefficient (std::exp (std::log (0.01f) / rate))
    {
    }

    float sampleRate;
    float level = 0.0f;
    float releaseCoefficient;

    float process (float value) noexcept
    {
        level = value > level ? value : value + (level - value) * releaseCoefficient;
        return level;
    }
};
