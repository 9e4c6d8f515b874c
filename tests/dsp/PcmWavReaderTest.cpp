#include "support/TestKit.h"

#include "dsp/AudioFileFormats.h"
#include "dsp/PcmWavReader.h"
#include "dsp/StemLimits.h"
#include "dsp/TVStripStreamer.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace
{
class PcmWavReading : public testkit::TempHomeTest
{
protected:
    std::unique_ptr<juce::AudioFormatReader> checkedReader (const juce::File& file)
    {
        AudioFileFormats::registerAll (formats);
        return StemLimits::openReader (formats, file);
    }

    juce::AudioFormatManager formats;
};

/** Noise over the whole range, full scale and a little beyond (kept by float
    files, clipped by integer ones) included. */
juce::AudioBuffer<float> noise (int numChannels, int numFrames, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-1.05f, 1.05f);
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (c, i, i == c ? -1.0f : (i == c + 1 ? 1.0f : sample (random)));
    return buffer;
}

/** A WAV file of the buffer whose data chunk follows a two-byte chunk, so
    that the samples start at 2 mod 4 in the file. */
juce::File writeShiftedWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bits)
{
    const auto plain = testkit::writeWavFile (file.getSiblingFile ("plain-" + file.getFileName()), buffer, 48000.0, bits);
    juce::MemoryBlock bytes;
    plain.loadFileAsData (bytes);
    const auto* p = static_cast<const char*> (bytes.getData());

    // RIFF size WAVE, then the chunks up to "data".
    int dataAt = 12;
    while (std::memcmp (p + dataAt, "data", 4) != 0)
        dataAt += 8 + (int) juce::ByteOrder::littleEndianInt (p + dataAt + 4);

    juce::MemoryOutputStream out;
    out.write (p, (size_t) dataAt);
    out.write ("junk", 4);
    out.writeInt (2);
    out.writeShort (0);
    out.write (p + dataAt, bytes.getSize() - (size_t) dataAt);
    auto result = out.getMemoryBlock();
    const auto riffSize = (juce::uint32) (result.getSize() - 8);
    std::memcpy (static_cast<char*> (result.getData()) + 4, &riffSize, 4);
    file.replaceWithData (result.getData(), result.getSize());
    return file;
}

/** Reads frames [start, start + numFrames) of the first numDest channels
    through reader, into buffers set to a pattern first. */
std::vector<std::vector<float>> readFrom (juce::AudioFormatReader& reader, int numDest, juce::int64 start, int numFrames)
{
    std::vector<std::vector<float>> channels ((size_t) numDest, std::vector<float> ((size_t) numFrames, 123.0f));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    EXPECT_TRUE (reader.read (pointers.data(), numDest, start, numFrames));
    return channels;
}

int countDifferences (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    int differences = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp (&a[c][i], &b[c][i], sizeof (float)) != 0)
                ++differences;
    return differences;
}
} // namespace

// Every encoding it takes, for one to three channels, gives the framework
// reader's samples to the bit: from the start, from odd frames across its
// blocks of reading, across and past the file's end, before its start, into
// one channel or two, with the samples at 2 mod 4 in the file.
TEST_F (PcmWavReading, GivesTheFrameworkReadersSamples)
{
    constexpr int numFrames = 20011; // several of the reader's blocks, none whole
    struct Read
    {
        juce::int64 start;
        int frames;
    };
    const Read reads[] { { 0, numFrames }, { 7, 1001 }, { 8190, 8200 }, { numFrames - 5, 64 },
                         { numFrames + 3, 16 }, { -9, 40 }, { 3, 1 } };

    for (const int bits : { 16, 24, 32 })
    {
        for (const int numChannels : { 1, 2, 3 })
        {
            for (const bool shifted : { false, true })
            {
                SCOPED_TRACE (juce::String (bits) + " bits, " + juce::String (numChannels) + " channels"
                              + (shifted ? ", shifted" : ""));
                const auto buffer = noise (numChannels, numFrames, (unsigned) (bits * 10 + numChannels));
                const auto file = scratch().getChildFile ("n" + juce::String (bits) + "_" + juce::String (numChannels)
                                                          + (shifted ? "s" : "") + ".wav");
                if (shifted)
                    writeShiftedWav (file, buffer, bits);
                else
                    testkit::writeWavFile (file, buffer, 48000.0, bits);

                auto framework = checkedReader (file);
                ASSERT_NE (framework, nullptr);
                auto direct = PcmWavReader::open (file, *framework);
                ASSERT_NE (direct, nullptr);
                EXPECT_EQ (direct->lengthInSamples, numFrames);
                EXPECT_EQ (direct->bitsPerSample, (unsigned int) bits);
                EXPECT_EQ (direct->numChannels, (unsigned int) numChannels);

                for (const int numDest : { 1, 2 })
                    for (const auto& r : reads)
                        EXPECT_EQ (countDifferences (readFrom (*direct, numDest, r.start, r.frames),
                                                     readFrom (*framework, numDest, r.start, r.frames)), 0)
                            << numDest << " channels read from " << r.start << ", " << r.frames << " frames";
            }
        }
    }
}

// A file cut short (in the middle of a frame) of what its data chunk claims
// reads as silence from the cut, as with the framework's reader; so does a
// file cut after it was opened.
TEST_F (PcmWavReading, AFileCutShortReadsAsSilenceFromTheCut)
{
    const auto file = testkit::writeWavFile (scratch().getChildFile ("cut.wav"), noise (2, 30000, 5), 48000.0, 24);
    const auto cutAt = file.getSize() - 6 * 10000 - 4;

    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.replaceWithData (bytes.getData(), (size_t) cutAt);
    }

    auto framework = checkedReader (file);
    ASSERT_NE (framework, nullptr);
    auto direct = PcmWavReader::open (file, *framework);
    ASSERT_NE (direct, nullptr);
    EXPECT_EQ (direct->lengthInSamples, 30000);

    const auto a = readFrom (*direct, 2, 15000, 15000);
    EXPECT_EQ (countDifferences (a, readFrom (*framework, 2, 15000, 15000)), 0);
    EXPECT_EQ (a[0].back(), 0.0f);
    EXPECT_NE (a[0].front(), 0.0f);

    // Cut again in place while open: the frames past the new end are silent.
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (cutAt - 6 * 10000);
        ASSERT_TRUE (out.truncate().wasOk());
    }
    const auto b = readFrom (*direct, 2, 0, 30000);
    EXPECT_NE (b[1][9000], 0.0f);
    EXPECT_EQ (b[1][11000], 0.0f);
    EXPECT_EQ (b[0][29999], 0.0f);
}

// The floats land the same wherever the channels' buffers start: at every
// offset within the widest vector, with both channels equally or differently
// aligned, for reads shorter and longer than a vector.
TEST_F (PcmWavReading, EveryPlaceInMemoryGetsTheSameSamples)
{
    constexpr int numFrames = 3000, stride = 4096;
    for (const int bits : { 16, 24, 32 })
    {
        for (const int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (bits) + " bits, " + juce::String (numChannels) + " channels");
            const auto file = testkit::writeWavFile (scratch().getChildFile ("a" + juce::String (bits) + "_" + juce::String (numChannels) + ".wav"),
                                                     noise (numChannels, numFrames, (unsigned) bits), 48000.0, bits);
            auto framework = checkedReader (file);
            ASSERT_NE (framework, nullptr);
            auto direct = PcmWavReader::open (file, *framework);
            ASSERT_NE (direct, nullptr);

            const auto expected = readFrom (*framework, numChannels, 0, numFrames);
            const std::pair<int, int> reads[] { { 0, numFrames }, { 11, 7 }, { 2000, 37 } };
            juce::HeapBlock<float> memory ((size_t) (2 * stride + 64), true);
            auto* base = memory.get() + (16 - ((juce::pointer_sized_uint) memory.get() / sizeof (float)) % 16);

            for (const int offset : { 0, 1, 3, 15, 16 })
            {
                for (const int rightShift : { 0, 5 })
                {
                    for (const auto& [start, frames] : reads)
                    {
                        float* channels[] { base + offset, base + stride + offset + rightShift };
                        std::fill (memory.get(), memory.get() + 2 * stride + 64, 123.0f);
                        ASSERT_TRUE (direct->read (channels, numChannels, start, frames));

                        // The right samples, and nothing written around them.
                        int differences = 0;
                        for (int c = 0; c < numChannels; ++c)
                        {
                            for (int i = 0; i < frames; ++i)
                                if (std::memcmp (&channels[c][i], &expected[(size_t) c][(size_t) (start + i)], sizeof (float)) != 0)
                                    ++differences;
                            if (channels[c][-1] != 123.0f || channels[c][frames] != 123.0f)
                                ++differences;
                        }
                        EXPECT_EQ (differences, 0) << "offset " << offset << ", right shifted " << rightShift << ", from " << start;
                    }
                }
            }
        }
    }
}

// Only the framework's WAV reader of 16 or 24-bit integers or 32-bit floats
// is replaced; other WAV encodings and other formats keep their readers, and
// a header that changed to one outside the limits since it was checked is
// refused.
TEST_F (PcmWavReading, TakesOnlyTheEncodingsItReads)
{
    const auto buffer = noise (2, 4800, 9);

    struct Case
    {
        const char* name;
        testkit::AudioFileKind kind;
        int bits;
        bool direct;
    };
    const Case cases[] { { "16-bit WAV", testkit::AudioFileKind::wav, 16, true },
                         { "24-bit WAV", testkit::AudioFileKind::wav, 24, true },
                         { "float WAV", testkit::AudioFileKind::wav, 32, true },
                         { "8-bit WAV", testkit::AudioFileKind::wav, 8, false },
                         { "16-bit AIFF", testkit::AudioFileKind::aiff, 16, false },
                         { "FLAC", testkit::AudioFileKind::flac, 16, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testkit::SineSpec tone;
        tone.bitsPerSample = c.bits;
        const auto extension = c.kind == testkit::AudioFileKind::wav ? ".wav" : (c.kind == testkit::AudioFileKind::aiff ? ".aif" : ".flac");
        const auto file = testkit::writeSineFile (scratch().getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + extension),
                                                  c.kind, tone);

        auto framework = checkedReader (file);
        ASSERT_NE (framework, nullptr);
        EXPECT_EQ (PcmWavReader::open (file, *framework) != nullptr, c.direct);

        TVStripStreamer streamer (juce::URL (file), 48000.0f, "t");
        ASSERT_TRUE (streamer.isLoaded());
        EXPECT_EQ (streamer.readsPcmDirectly(), c.direct);
    }

    // Checked as a stereo 16-bit file, then rewritten with 0xFA01 channels.
    const auto file = testkit::writeWavFile (scratch().getChildFile ("changed.wav"), buffer, 48000.0, 16);
    auto framework = checkedReader (file);
    ASSERT_NE (framework, nullptr);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    const char fmtId[] = "fmt ";
    const auto fmt = std::search (p, p + bytes.getSize(), fmtId, fmtId + 4) - p;
    ASSERT_LT (fmt + 12, (std::ptrdiff_t) bytes.getSize());
    p[fmt + 10] = 0x01;
    p[fmt + 11] = 0xfa;
    file.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (PcmWavReader::open (file, *framework), nullptr);
}
