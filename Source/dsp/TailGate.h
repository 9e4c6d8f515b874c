#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Lets an effect with a tail (a delay, a reverb, a chorus) rest while it
    would only turn silence into silence: once its input has been silent and
    its output below the floor for longer than its longest memory, whatever
    is left inside it lies below the floor too, and its blocks need not run
    until sound comes in again. Resting leaves the effect's state as it was
    (below the floor), so it goes on from there.

    Audio thread only; one per effect. */
class TailGate
{
public:
    /** Levels at or below this (-180 dB) count as silence. */
    static constexpr float silenceFloor = 1.0e-9f;

    /** memorySeconds: the longest time the effect holds a sound. */
    TailGate (double sampleRate, double memorySeconds) noexcept
        : restAfterSamples ((juce::int64) std::ceil (juce::jmax (0.0, sampleRate * memorySeconds)))
    {
    }

    /** Whether a block with this input (right may be nullptr) must run; when
        it does, noteOutput() follows with what it gave. */
    bool mustRun (const float* left, const float* right, int numSamples) noexcept
    {
        inputSilent = isSilent (left, numSamples) && (right == nullptr || isSilent (right, numSamples));
        if (! inputSilent)
            quietSamples = 0;
        return ! isResting();
    }

    /** The output of a block that ran. */
    void noteOutput (const float* left, const float* right, int numSamples) noexcept
    {
        if (inputSilent && isSilent (left, numSamples) && isSilent (right, numSamples))
            quietSamples += numSamples;
        else
            quietSamples = 0;
    }

    /** Watches afresh (the effect was emptied, rebuilt or switched). */
    void reset() noexcept { quietSamples = 0; }

    bool isResting() const noexcept { return quietSamples > restAfterSamples; }

    static bool isSilent (const float* samples, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return true;
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
        return range.getStart() >= -silenceFloor && range.getEnd() <= silenceFloor; // false for a NaN
    }

private:
    juce::int64 restAfterSamples;
    juce::int64 quietSamples = 0;
    bool inputSilent = false;
};
