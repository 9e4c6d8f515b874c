#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reads the sample data of a 16 or 24-bit integer or 32-bit float PCM WAV
    file straight into float channels: large reads from the file, each turned
    into floats while it is still in the cache, with SIMD where the processor
    has it. The framework's WAV reader reads a few kilobytes per call of the
    system and converts them to integers first; for a strip's one-second
    refill this takes about a quarter of the work. The floats are stored past
    the processor's caches where the channels' alignment allows (they are
    played long after they would have left them), so a refill's floats do
    not push out of the caches what the rendering threads keep there.

    It gives the same samples as the framework's WAV reader, to the bit:
    integers scaled by 2^-15 or 2^-23, floats as they are, zeros beyond the
    end of the file or of its data. It delivers floats whatever the file
    holds (usesFloatingPointData is set for that); bitsPerSample is the
    file's. Other encodings and formats keep the framework's readers. */
class PcmWavReader : public juce::AudioFormatReader
{
public:
    /** A reader of the file whose checked reader (from StemLimits::openReader)
        is the framework's WAV reader of one of the encodings above; nullptr
        otherwise, or when the file's header is not within StemLimits' limits
        or no longer says what the checked reader found. */
    static std::unique_ptr<PcmWavReader> open (const juce::File& file, const juce::AudioFormatReader& checked);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The floats go past the caches only where both channels' destinations
        lie a whole number of these bytes apart (the widest vector's size);
        buffers that want it make their channels' lengths a multiple. */
    static constexpr int streamingStoreAlignment = 64;

private:
    enum class Encoding
    {
        int16,
        int24,
        float32
    };

    PcmWavReader (std::unique_ptr<juce::FileInputStream> stream, const juce::AudioFormatReader& facts,
                  Encoding encoding, juce::int64 dataStart);

    const Encoding encoding;
    const juce::int64 dataStart;
    const int bytesPerFrame;
    const int framesPerRead;
    std::vector<juce::uint8> scratch;
};
