#pragma once

#include "dsp/MixerLaws.h"

#include <atomic>

/** The fader of a channel strip or a subgroup: a position from 0 to 1, a mute
    factor and the smoothed gain that follows them (MixerLaws gives the scale).

    `volume` and `muteFactor` are written by the message thread and take effect
    at the next sample; nextGain() and reset() belong to the audio thread.
*/
class FaderGain
{
public:
    static constexpr float holdCoefficient = 0.99f;
    static constexpr float newCoefficient = 0.01f;

    std::atomic<float> volume { 0.757f };
    std::atomic<float> muteFactor { 1.0f };
    float smoothedGain = 0.0f;

    /** Advances the smoothing by one sample towards the gain of the current
        position and returns the smoothed gain. */
    float nextGain() noexcept
    {
        smoothedGain = currentTarget() * newCoefficient + smoothedGain * holdCoefficient;
        return smoothedGain;
    }

    /** The gain the smoothing heads for at the position as it is now (a run
        of samples that takes the position once applies this to every one of
        them as nextGain() would). */
    float currentTarget() noexcept
    {
        const auto position = volume.load (std::memory_order_relaxed) * muteFactor.load (std::memory_order_relaxed);

        // The scale needs a power and an exponential: work them out only when
        // the position moves, not for every sample.
        if (position != cachedPosition)
        {
            cachedPosition = position;
            cachedTarget = MixerLaws::faderPositionToGain (position);
        }
        return cachedTarget;
    }

    /** The gain the smoothing is heading for. */
    float targetGain() const noexcept
    {
        return MixerLaws::faderPositionToGain (volume.load (std::memory_order_relaxed)
                                               * muteFactor.load (std::memory_order_relaxed));
    }

    /** Fades in from silence again. */
    void reset() noexcept { smoothedGain = 0.0f; }

    /** Advances the smoothing by numSamples samples, exactly as that many
        calls of nextGain() would, for a block that is not rendered. Step by
        step, not in one closed form: the recursion settles a few ulps from
        its target, and a bus must sound the same whether or not it rested
        before (multithreaded and single-threaded renders are compared
        sample for sample). */
    void skip (int numSamples) noexcept
    {
        const auto target = currentTarget() * newCoefficient;
        auto gain = smoothedGain;
        for (int i = 0; i < numSamples; ++i)
            gain = target + gain * holdCoefficient;
        smoothedGain = gain;
    }

private:
    float cachedPosition = 0.757f;
    float cachedTarget = MixerLaws::faderPositionToGain (0.757f);
};
