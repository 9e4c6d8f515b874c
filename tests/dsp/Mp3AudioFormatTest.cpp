#include "support/TestKit.h"

#include "dsp/AudioFileFormats.h"

#include <cmath>
#include <random>

namespace
{
class Mp3Format : public testkit::TempHomeTest
{
protected:
    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        AudioFileFormats::registerAll (formats);
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    static juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, int extraFrames = 0)
    {
        juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples + extraFrames);
        EXPECT_TRUE (reader.read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0,
                                  buffer.getNumSamples()));
        return buffer;
    }
};
} // namespace

// The encoder's delay and padding are taken out: the decoded file is as long
// as what was encoded and lines up with it from the first sample (a decoder
// that keeps the delay starts with about 1,100 samples of silence).
TEST_F (Mp3Format, DecodesWhatWasEncodedSampleAligned)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int numChannels;
        double seconds;
        juce::StringArray lameOptions;
    };
    const Case cases[] {
        { "stereo48.mp3", 48000.0, 2, 1.5, {} },
        { "mono44.mp3", 44100.0, 1, 0.5, {} },
        { "mpeg2-22k.mp3", 22050.0, 2, 0.7, { "-b", "64" } }, // an MPEG-2 stream
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testkit::SineSpec tone;
        tone.sampleRate = c.sampleRate;
        tone.numChannels = c.numChannels;
        tone.seconds = c.seconds;
        tone.frequency = 441.0;

        const auto wav = testkit::writeSineFile (scratch().getChildFile ("source.wav"), testkit::AudioFileKind::wav, tone);
        const auto file = testkit::encodeMp3 (wav, scratch().getChildFile (c.name), c.lameOptions);

        auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "MP3 file");
        EXPECT_EQ (reader->sampleRate, c.sampleRate);
        EXPECT_EQ (reader->numChannels, (unsigned int) c.numChannels);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::llround (c.seconds * c.sampleRate));

        // The decoded sine lies on the encoded one: no lag near 0 fits it
        // better (away from the encoder's fade at the file's edges).
        const auto decoded = readAll (*reader);
        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            const auto mismatch = [&] (int lag)
            {
                double error = 0.0, signal = 0.0;
                for (int i = 2000; i < decoded.getNumSamples() - 2000; ++i)
                {
                    const auto expected = (double) testkit::sineSample (tone, ch, i + lag);
                    error += std::pow ((double) decoded.getSample (ch, i) - expected, 2.0);
                    signal += expected * expected;
                }
                return error / signal;
            };

            EXPECT_LT (mismatch (0), 0.005) << "channel " << ch; // within 23 dB
            for (int lag : { -2, -1, 1, 2 })
                EXPECT_GT (mismatch (lag), mismatch (0)) << "channel " << ch << ", lag " << lag;
        }
    }
}

// Reads that start anywhere (after a read that ended elsewhere, backwards,
// past the end) give the same samples as one read of the whole file, and
// zeros beyond its end.
TEST_F (Mp3Format, ReadsFromAnyPositionMatchOneReadOfTheWhole)
{
    testkit::SineSpec tone;
    tone.sampleRate = 44100.0;
    tone.seconds = 3.0;
    tone.frequency = 330.0;
    const auto file = testkit::writeSineFile (scratch().getChildFile ("long.mp3"), testkit::AudioFileKind::mp3, tone);

    auto reader = open (file);
    ASSERT_NE (reader, nullptr);
    const auto length = (int) reader->lengthInSamples;
    ASSERT_EQ (length, 132300);
    const auto whole = readAll (*open (file), 5000);

    struct Case
    {
        int start, count;
    };
    const Case cases[] {
        { 100000, 4000 }, // forwards, into a later frame
        { 1, 1151 },      // backwards, within the first frame
        { 1152, 1 },      // a frame boundary
        { 1153, 44100 },  // straight on from the last read
        { 65432, 30000 },
        { 7, 3 },
        { length - 1000, 4000 }, // over the end
        { length + 10, 500 },    // past it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        juce::AudioBuffer<float> part (2, c.count);
        part.applyGain (0.0f);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (part.getWritePointer (ch), 9.0f, c.count); // overwritten or failed

        ASSERT_TRUE (reader->read (part.getArrayOfWritePointers(), 2, c.start, c.count));

        int differences = 0;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.count; ++i)
            {
                const auto expected = c.start + i < length ? whole.getSample (ch, c.start + i) : 0.0f;
                const auto difference = std::abs (part.getSample (ch, i) - expected);
                worst = std::max (worst, difference);
                differences += difference > 1.0e-6f ? 1 : 0;
            }
        EXPECT_EQ (differences, 0) << "worst difference " << worst;
    }
}

// Whatever is not MPEG audio is refused, leaving the other formats' stream
// to the manager; damaged MPEG audio opens and reads as finite samples.
TEST_F (Mp3Format, RefusesWhatIsNotMpegAudioAndReadsDamagedFilesSafely)
{
    testkit::SineSpec tone;
    tone.seconds = 1.0;
    const auto good = testkit::writeSineFile (scratch().getChildFile ("good.mp3"), testkit::AudioFileKind::mp3, tone);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 10000u);

    std::mt19937 random (19);
    const auto noise = [&random] (size_t size)
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) (random() & 0xff);
        return block;
    };

    struct Refused
    {
        const char* name;
        juce::MemoryBlock data;
    };
    const Refused refused[] {
        { "empty.mp3", {} },
        { "text.mp3", juce::MemoryBlock ("just some words, no audio", 25) },
        { "noise.mp3", noise (65536) },
        { "header-only.mp3", juce::MemoryBlock (bytes.getData(), 4) },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        const auto file = scratch().getChildFile (r.name);
        ASSERT_TRUE (file.replaceWithData (r.data.getData(), r.data.getSize()));
        EXPECT_EQ (open (file), nullptr);
    }

    const auto readsFinite = [this] (const juce::File& file, juce::int64 minLength, juce::int64 maxLength)
    {
        auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_GE (reader->lengthInSamples, minLength);
        EXPECT_LE (reader->lengthInSamples, maxLength);
        const auto decoded = readAll (*reader, 1000);
        for (int ch = 0; ch < decoded.getNumChannels(); ++ch)
            for (int i = 0; i < decoded.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (decoded.getSample (ch, i))) << ch << ":" << i;
    };

    {
        SCOPED_TRACE ("the first half only");
        const auto file = scratch().getChildFile ("half.mp3");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize() / 2));
        readsFinite (file, 20000, 28000);
    }
    {
        SCOPED_TRACE ("noise over the middle third");
        auto damaged = bytes;
        const auto third = damaged.getSize() / 3;
        const auto middle = noise (third);
        damaged.copyFrom (middle.getData(), (int) third, third);
        const auto file = scratch().getChildFile ("damaged.mp3");
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
        readsFinite (file, 1, 48000 + 1152);
    }
}
