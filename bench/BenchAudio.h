#pragma once

// Audio files that benchmarks generate for themselves.

#include <juce_core/juce_core.h>

#include <vector>

namespace bench
{
/** numSamples of noise at half of full scale (the same for the same seed). */
std::vector<float> noiseSamples (int numSamples, juce::int64 seed);

/** Writes count stereo 16-bit WAV files "stem<n>.wav" into folder, each
    of the given length and filled with noise at a quarter of full scale
    (the same noise for the same seed). Returns the files in order. */
std::vector<juce::File> writeNoiseStems (const juce::File& folder, int count, double sampleRate, double seconds,
                                         juce::int64 seed);
} // namespace bench
