/*
 * Generates repeatable white noise for the benchmarks, either in memory or as WAV files on disk.
 */
#include "BenchAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace bench
{
std::vector<float> noiseSamples (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);
    // nextFloat gives 0 up to 1, so a draw of 0.75 becomes 0.5 * 0.5 = 0.25.
    for (auto& s : samples)
        s = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
    return samples;
}

std::vector<juce::File> writeNoiseStems (const juce::File& folder, int count, double sampleRate, double seconds,
                                         juce::int64 seed)
{
    std::vector<juce::File> files;
    // One generator serves all stems: they differ from each other, yet the order of the draws
    // (file, channel, sample) fixes the whole set for a seed.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
    juce::WavAudioFormat wav;

    for (int f = 0; f < count; ++f)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        const auto file = folder.getChildFile ("stem" + juce::String (f) + ".wav");
        // The writer's destruction at the end of each pass completes the WAV header and closes the
        // file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        files.push_back (file);
    }
    return files;
}
} // namespace bench
