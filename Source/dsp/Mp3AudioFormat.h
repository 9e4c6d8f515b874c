#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** MPEG audio files (Layer III, and Layers I and II) decoded by libmpg123.

    Registered instead of the framework's own MP3 decoder, which is left out
    of the build: that one reads past its arrays on crafted files, and every
    track file that no other format accepts is tried as MP3.

    The reader decodes to 32-bit floats with the encoder's delay and padding
    removed (gapless), so a track's samples line up with the same audio
    stored as WAV. The file is scanned once when it opens: the length is
    exact and seeking lands on the sample asked for. A stream that changes
    its sample rate or channel count half-way is converted to the first
    frame's. Damaged frames are skipped; what cannot be decoded reads as
    silence.

    A reader is used by one thread at a time, like the framework's. Only
    reading is supported; createWriterFor() returns nullptr. */
class Mp3AudioFormat : public juce::AudioFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;
};
