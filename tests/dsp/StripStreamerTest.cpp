#include "support/TestKit.h"

#include "dsp/TVStripStreamer.h"
#include "library/LocalMediaFile.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <variant>
#include <vector>

namespace
{
constexpr float deviceRate = 48000.0f;

struct Rendered
{
    std::vector<float> left, right;
};

/** Waits (a few seconds at most) until the streaming thread has refilled the
    back buffer. */
bool waitForRefill (const TVStripStreamer& streamer)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    while (! streamer.isBackBufferReady())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

/** Waits (a few seconds at most) until condition holds. */
bool waitUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

/** Renders frames in device blocks, as the engine does, giving the streaming
    thread time to refill before each block (a disk that keeps up). */
Rendered render (TVStripStreamer& streamer, int numFrames, bool waitForDisk = true, int blockSize = 480)
{
    Rendered out;
    out.left.resize ((size_t) numFrames);
    out.right.resize ((size_t) numFrames);

    for (int done = 0; done < numFrames; done += blockSize)
    {
        if (waitForDisk)
            EXPECT_TRUE (waitForRefill (streamer)) << "no refill at frame " << done;
        const auto n = std::min (blockSize, numFrames - done);
        streamer.readBlock (out.left.data() + done, out.right.data() + done, n);
    }
    return out;
}

/** The file's own frames, read by a separate reader: channel c from frame
    start on (zeros past the end). */
std::vector<float> referenceFrames (const juce::File& file, int channel, juce::int64 start, int numFrames)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    EXPECT_NE (reader, nullptr);

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, numFrames);
    buffer.clear();
    reader->read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, numFrames);
    const auto* samples = buffer.getReadPointer (channel);
    return { samples, samples + numFrames };
}

int countDifferences (const std::vector<float>& a, const std::vector<float>& b, size_t offsetInA = 0)
{
    int differences = 0;
    for (size_t i = 0; i < b.size(); ++i)
        if (std::memcmp (&a[offsetInA + i], &b[i], sizeof (float)) != 0)
            ++differences;
    return differences;
}

/** Channel c of a test file: a sine of (c + 1) x 500 Hz whose level rises
    through the file, so that no two seconds hold the same samples. */
float distinctSample (int channel, int index, int numFrames, double rate)
{
    const auto level = (0.5f / (float) (channel + 1)) * (0.25f + 0.75f * (float) index / (float) numFrames);
    return level * (float) std::sin (juce::MathConstants<double>::twoPi * 500.0 * (channel + 1) * index / rate);
}

juce::File writeDistinctChannels (const juce::File& file, int numChannels, double seconds, double rate)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) (seconds * rate));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, distinctSample (c, i, buffer.getNumSamples(), rate));
    return testkit::writeWavFile (file, buffer, rate, 24);
}

juce::URL urlOf (const juce::File& file)
{
    return juce::URL (file);
}

class StripStreamer : public testkit::TempHomeTest
{
};
} // namespace

//==============================================================================
// A file at the device rate plays sample for sample, across both buffer
// exchanges: channel 0 on both sides, except that a two-channel file plays
// its channel 1 on the right.
TEST_F (StripStreamer, FileAtTheDeviceRatePlaysSampleExact)
{
    for (const int numChannels : { 1, 2, 3 })
    {
        SCOPED_TRACE (numChannels);
        const auto file = writeDistinctChannels (scratch().getChildFile ("ch" + juce::String (numChannels) + ".wav"),
                                                 numChannels, 3.0, 48000.0);

        TVStripStreamer streamer (urlOf (file), deviceRate, "t");
        ASSERT_TRUE (streamer.isLoaded());
        EXPECT_FALSE (streamer.isInterpolating());
        EXPECT_EQ (streamer.getRateRatio(), 1.0);
        EXPECT_EQ (streamer.getHalfBufferFrames(), 48000);
        EXPECT_EQ (streamer.getLengthInDeviceFrames(), 144000u);

        streamer.setSamplePositionInSeconds (0.0);
        streamer.setRunning (true);
        const auto frames = 120000; // two exchanges
        const auto out = render (streamer, frames);

        EXPECT_EQ (countDifferences (out.left, referenceFrames (file, 0, 0, frames)), 0);
        EXPECT_EQ (countDifferences (out.right, referenceFrames (file, numChannels == 2 ? 1 : 0, 0, frames)), 0);
        EXPECT_NEAR (out.left[100012], distinctSample (0, 100012, 144000, 48000.0), 1e-6f);
        EXPECT_EQ (streamer.getLateRefills(), 0);
    }
}

// A 44.1 kHz file on a 48 kHz device is interpolated: the sine keeps its
// frequency and level, and every output sample is the linear interpolation of
// the file's frames at (sample x the single-precision rate ratio), across the
// buffer boundaries as well.
TEST_F (StripStreamer, FileAtAnotherRateIsInterpolatedToTheDeviceRate)
{
    testkit::SineSpec tone;
    tone.sampleRate = 44100.0;
    tone.numChannels = 1;
    tone.seconds = 3.0;
    tone.frequency = 1000.0;
    tone.amplitude = 0.5f;
    const auto file = testkit::writeSineFile (scratch().getChildFile ("s44.wav"), testkit::AudioFileKind::wav, tone);

    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    ASSERT_TRUE (streamer.isLoaded());
    EXPECT_TRUE (streamer.isInterpolating());
    EXPECT_EQ (streamer.getRateRatio(), (double) (44100.0f / 48000.0f));
    EXPECT_EQ (streamer.getFileFacts().lengthInFrames, 132300);
    EXPECT_EQ (streamer.getLengthInDeviceFrames(), 144000u);

    streamer.setSamplePositionInSeconds (0.0);
    streamer.setRunning (true);
    const auto frames = 130000; // the file's frames 0 to about 119400: two exchanges
    const auto out = render (streamer, frames);
    const auto file0 = referenceFrames (file, 0, 0, 132300);

    const auto ratio = streamer.getRateRatio();
    double index = 0.0;
    juce::int64 base = 0;
    int wrong = 0;
    double worstSineError = 0.0;
    for (int k = 0; k < frames; ++k)
    {
        const auto i = (int) index;
        const auto f = index - i;
        const auto a = (double) file0[(size_t) (base + i)], b = (double) file0[(size_t) (base + i + 1)];
        if (std::abs (out.left[(size_t) k] - (float) (a + (b - a) * f)) > 1e-7f || out.right[(size_t) k] != out.left[(size_t) k])
            ++wrong;

        const auto sine = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * ((double) base + index) / 44100.0);
        worstSineError = std::max (worstSineError, std::abs (out.left[(size_t) k] - sine));

        index += ratio;
        if (index >= 48000.0)
        {
            index -= 48000.0;
            base += 48000;
        }
    }
    EXPECT_EQ (wrong, 0);

    // Linear interpolation of 1 kHz at 44.1 kHz is off by at most about 1.3e-3.
    EXPECT_LT (worstSineError, 2e-3);

    // One song second spans 48000 device samples: the output's phase matches a
    // 1 kHz sine at 48 kHz.
    const auto phaseAt = [&] (int k) { return 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * k / 48000.0); };
    EXPECT_NEAR (out.left[120007], phaseAt (120007), 2e-3);
    EXPECT_EQ (streamer.getLateRefills(), 0);
}

// Every format opens whatever its file's name says, with the reader's facts;
// its first second plays the sine that was written.
TEST_F (StripStreamer, EveryFormatStreams)
{
    struct Case
    {
        testkit::AudioFileKind kind;
        const char* name;
        float tolerance;
    };
    const Case cases[] {
        { testkit::AudioFileKind::wav, "a.aif", 1e-4f }, // a WAV file under another name
        { testkit::AudioFileKind::aiff, "b.aiff", 1e-4f },
        { testkit::AudioFileKind::flac, "c.flac", 1e-4f },
        { testkit::AudioFileKind::ogg, "d.ogg", 0.03f },
        { testkit::AudioFileKind::mp3, "e.mp3", 0.03f },
        { testkit::AudioFileKind::mp3, "f.wav", 0.03f }, // an MP3 file under another name
    };

    testkit::SineSpec tone;
    tone.seconds = 1.5;
    tone.frequency = 440.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = testkit::writeSineFile (scratch().getChildFile (c.name), c.kind, tone);

        TVStripStreamer streamer (urlOf (file), deviceRate, "t");
        ASSERT_TRUE (streamer.isLoaded());
        EXPECT_EQ (streamer.getFileFacts().sampleRate, 48000.0f);
        EXPECT_EQ (streamer.getFileFacts().numChannels, 2);
        EXPECT_EQ (streamer.getFileFacts().lengthInFrames, 72000);

        streamer.setSamplePositionInSeconds (0.0);
        streamer.setRunning (true);
        const auto out = render (streamer, 4800);
        float worst = 0.0f;
        for (int i = 0; i < 4800; ++i)
            worst = std::max (worst, std::abs (out.left[(size_t) i] - testkit::sineSample (tone, 0, i)));
        EXPECT_LT (worst, c.tolerance);
    }
}

// Positioning reads the front buffer from the song position (the fraction of
// a frame dropped) and plays on from there through the next buffers; past the
// file's end the strip plays silence.
TEST_F (StripStreamer, PositioningPlaysFromThere)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("pos.wav"), 2, 4.0, 48000.0);

    struct Case
    {
        double seconds;
        juce::int64 frame;
    };
    const Case cases[] {
        { 0.0, 0 },
        { 1.7, 81600 },                // middle
        { 1.0000104, 48000 },          // half a frame past a second: dropped
        { 3.75, 180000 },              // near the end: the file's last quarter second, then silence
        { 5.0, 192000 },               // past the end
        { -2.0, 0 },
    };

    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    ASSERT_TRUE (streamer.isLoaded());
    streamer.setRunning (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        streamer.setSamplePositionInSeconds (c.seconds);
        // The streaming thread, woken at once, may already be reading the
        // next buffer: the frame played next is the one to look at.
        EXPECT_EQ (streamer.getPlayFrame(), c.frame);
        EXPECT_EQ (streamer.getReadIndex(), 0.0);

        const auto frames = 60000; // past the next exchange
        const auto out = render (streamer, frames);
        EXPECT_EQ (countDifferences (out.left, referenceFrames (file, 0, c.frame, frames)), 0);
        EXPECT_EQ (countDifferences (out.right, referenceFrames (file, 1, c.frame, frames)), 0);
    }

    // The fraction is dropped on a 44.1 kHz file too.
    testkit::SineSpec tone;
    tone.sampleRate = 44100.0;
    tone.seconds = 3.0;
    const auto file44 = testkit::writeSineFile (scratch().getChildFile ("pos44.flac"), testkit::AudioFileKind::flac, tone);
    TVStripStreamer streamer44 (urlOf (file44), deviceRate, "t44");
    streamer44.setSamplePositionInSeconds (2.5);
    EXPECT_EQ (streamer44.getFilePosition(), 110250);
    EXPECT_EQ (streamer44.getReadIndex(), 0.0);
    EXPECT_EQ (streamer.getLateRefills(), 0);
}

// Only local files open: every other reference is a missing file, which
// renders silence, never starts a thread and ignores positioning.
TEST_F (StripStreamer, MissingOrNonLocalFileGivesSilence)
{
    const auto good = testkit::writeSineFile (scratch().getChildFile ("good.wav"), testkit::AudioFileKind::wav);
    const auto text = scratch().getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("this is not audio"));

    EXPECT_EQ (localMediaFile (juce::URL (good)), good);
    EXPECT_EQ (localMediaFile (juce::URL (good.getFullPathName())), good); // a plain path
    EXPECT_EQ (localMediaFile (juce::URL ("/tmp/odd?name.wav")), juce::File ("/tmp/odd?name.wav"));

    const juce::URL references[] {
        juce::URL (scratch().getChildFile ("gone.wav")),
        juce::URL ("http://127.0.0.1:9/good.wav"),
        juce::URL ("https://example.com/good.wav"),
        juce::URL ("ftp://example.com/good.wav"),
        juce::URL ("good.wav"), // relative
        juce::URL(),
        juce::URL (text),
        juce::URL (scratch()), // a folder
    };

    for (const auto& reference : references)
    {
        SCOPED_TRACE (reference.toString (true));
        TVStripStreamer streamer (reference, deviceRate, "t");
        EXPECT_FALSE (streamer.isLoaded());
        EXPECT_FALSE (streamer.setRunning (true));
        EXPECT_FALSE (streamer.isRunning());
        EXPECT_FALSE (streamer.hasStreamingThread());

        streamer.setSamplePositionInSeconds (0.5);
        EXPECT_EQ (streamer.getFilePosition(), 0);

        std::vector<float> left (256, 1.0f), right (256, 1.0f);
        streamer.readBlock (left.data(), right.data(), 256);
        float l = 1.0f, r = 1.0f;
        streamer.readFrame (l, r);
        EXPECT_EQ (std::count (left.begin(), left.end(), 0.0f) + std::count (right.begin(), right.end(), 0.0f), 512);
        EXPECT_EQ (l, 0.0f);
        EXPECT_EQ (r, 0.0f);
    }
}

// A stopped streamer plays silence and keeps its position; started again, it
// plays on from where it stopped.
TEST_F (StripStreamer, StoppedStreamerHoldsItsPosition)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("stop.wav"), 1, 2.0, 48000.0);
    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    streamer.setSamplePositionInSeconds (0.0);

    streamer.setRunning (true);
    const auto first = render (streamer, 1000);
    EXPECT_TRUE (streamer.setRunning (false));
    const auto silent = render (streamer, 1000, false);
    EXPECT_EQ (std::count (silent.left.begin(), silent.left.end(), 0.0f), 1000);

    EXPECT_FALSE (streamer.setRunning (true));
    const auto second = render (streamer, 1000);
    EXPECT_EQ (countDifferences (second.left, referenceFrames (file, 0, 1000, 1000)), 0);
    EXPECT_EQ (countDifferences (first.left, referenceFrames (file, 0, 0, 1000)), 0);
}

// A refill that comes too late leaves stale audio for one buffer, is counted,
// and the next refill brings the strip back to the song position (instead of
// one buffer behind for the rest of the song).
TEST_F (StripStreamer, LateRefillCatchesUpAtTheNextRefill)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("late.wav"), 1, 6.0, 48000.0);
    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    streamer.setSamplePositionInSeconds (0.0);
    streamer.setRunning (true);

    ASSERT_TRUE (waitForRefill (streamer));
    streamer.holdRefills (true); // the disk stops answering
    render (streamer, 96000, false);
    EXPECT_EQ (streamer.getLateRefills(), 1);

    streamer.holdRefills (false);
    const auto out = render (streamer, 96000);
    EXPECT_EQ (streamer.getLateRefills(), 1);

    // Song frames 96000 to 143999 came from a stale buffer; from 144000 on the
    // strip plays the song position again.
    EXPECT_EQ (countDifferences (out.left, referenceFrames (file, 0, 144000, 48000), 48000), 0);
    EXPECT_NE (countDifferences (out.left, referenceFrames (file, 0, 96000, 48000), 0), 0);
}

// Stopping and at once starting again while the thread of the last run is
// on its way out (here a thread slow to end) leaves a streaming thread that
// refills, every time.
TEST_F (StripStreamer, QuickStopAndStartKeepsTheStreamingThread)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("quick.wav"), 1, 2.0, 48000.0);
    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    std::atomic<int> threadsEnded { 0 };
    streamer.onStreamingThreadEnding = [&]
    {
        ++threadsEnded;
        juce::Thread::sleep (10);
    };
    streamer.setRunning (true);

    int lost = 0;
    for (int i = 0; i < 20; ++i)
    {
        streamer.setRunning (false);
        juce::Thread::sleep (3); // the thread notices within about a millisecond
        streamer.setRunning (true);
        juce::Thread::sleep (15);
        if (! streamer.hasStreamingThread())
            ++lost;
    }
    EXPECT_EQ (lost, 0);
    EXPECT_GT (threadsEnded.load(), 0);

    streamer.setSamplePositionInSeconds (0.5);
    EXPECT_TRUE (waitForRefill (streamer));
}

// A new streamer is ready to play from its start: started without being
// positioned it plays the whole file (its second buffer used to be asked for
// only by positioning, so the second second was silence).
// Positioning a strip where it was opened or last positioned, with nothing
// played since, keeps the frames it holds; anything played or exchanged
// since (even a buffer exchange that left it exactly at a buffer's start,
// after a refill that never came) makes it read there again.
TEST_F (StripStreamer, PositioningReadsAgainOnlyWhenSomethingPlayedSince)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("again.wav"), 2, 3.0, deviceRate);

    struct Case
    {
        const char* name;
        int framesPlayedFirst; // refills held meanwhile
        double seconds;
    };
    for (const auto& c : { Case { "fresh, at its start", 0, 0.0 },
                           Case { "played, back to its start", 1000, 0.0 },
                           Case { "one whole buffer played, at the stale buffer's start", 48000, 1.0 } })
    {
        SCOPED_TRACE (c.name);
        TVStripStreamer streamer (urlOf (file), deviceRate, "t");
        ASSERT_TRUE (streamer.isLoaded());

        streamer.holdRefills (true);
        streamer.setRunning (true);
        render (streamer, c.framesPlayedFirst, false);
        streamer.setRunning (false);

        streamer.setSamplePositionInSeconds (c.seconds);
        streamer.setRunning (true);
        const auto out = render (streamer, 2000, false);
        const auto start = (juce::int64) (c.seconds * deviceRate);
        EXPECT_EQ (countDifferences (out.left, referenceFrames (file, 0, start, 2000)), 0);
        EXPECT_EQ (countDifferences (out.right, referenceFrames (file, 1, start, 2000)), 0);

        streamer.holdRefills (false);
        const auto more = render (streamer, 60000);
        EXPECT_EQ (countDifferences (more.left, referenceFrames (file, 0, start + 2000, 60000)), 0);
        streamer.setRunning (false);
    }
}

TEST_F (StripStreamer, NewStreamerPlaysFromItsStartWithoutPositioning)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("distinct.wav"), 2, 3.0, deviceRate);
    TVStripStreamer streamer (juce::URL (file), deviceRate, "t");
    ASSERT_TRUE (streamer.isLoaded());
    streamer.setRunning (true);

    const auto frames = (int) (2.5 * deviceRate);
    const auto out = render (streamer, frames);
    EXPECT_EQ (countDifferences (out.left, referenceFrames (file, 0, 0, frames)), 0);
    EXPECT_EQ (countDifferences (out.right, referenceFrames (file, 1, 0, frames)), 0);
    streamer.setRunning (false);
}

namespace
{
void putLE (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xff));
}

/** A WAV file of 16 frames as its header claims them; mask > 0 makes it
    WAVE_FORMAT_EXTENSIBLE with that channel mask. */
juce::MemoryBlock wavBytes (juce::uint32 channels, juce::uint32 rate, juce::uint32 bits, int format = 1, juce::uint32 mask = 0)
{
    const auto frameBytes = channels * bits / 8;
    juce::MemoryOutputStream fmt;
    putLE (fmt, mask > 0 ? 0xfffe : (juce::uint32) format, 2);
    putLE (fmt, channels, 2);
    putLE (fmt, rate, 4);
    putLE (fmt, rate * frameBytes, 4);
    putLE (fmt, frameBytes, 2);
    putLE (fmt, bits, 2);
    if (mask > 0)
    {
        putLE (fmt, 22, 2);
        putLE (fmt, bits, 2);
        putLE (fmt, mask, 4);
        const juce::uint8 pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        fmt.write (pcm, 16);
    }

    juce::MemoryOutputStream out;
    const auto dataBytes = juce::jmin (4096u, 16 * frameBytes);
    out.write ("RIFF", 4);
    putLE (out, 4 + 8 + (juce::uint32) fmt.getDataSize() + 8 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    putLE (out, (juce::uint32) fmt.getDataSize(), 4);
    out << fmt;
    out.write ("data", 4);
    putLE (out, dataBytes, 4);
    out.writeRepeatedByte (0x11, dataBytes);
    return out.getMemoryBlock();
}

/** A mono 16-bit WAV file (RF64 when asked, its sizes in the first chunk)
    with the chunk given at the end: its id, body and the size it claims
    (the body's own when negative). */
juce::MemoryBlock wavWithChunk (const char* id, const juce::MemoryBlock& body, juce::int64 claimedSize = -1, bool rf64 = false)
{
    const auto plain = wavBytes (1, 48000, 16);
    const auto* p = static_cast<const char*> (plain.getData());
    const auto chunks = juce::MemoryBlock (p + 12, plain.getSize() - 12); // fmt and data
    const auto pad = body.getSize() & 1;
    const auto riffSize = (juce::uint32) (4 + (rf64 ? 36 : 0) + chunks.getSize() + 8 + body.getSize() + pad);

    juce::MemoryOutputStream out;
    out.write (rf64 ? "RF64" : "RIFF", 4);
    putLE (out, rf64 ? 0xffffffffu : riffSize, 4);
    out.write ("WAVE", 4);
    if (rf64)
    {
        out.write ("ds64", 4);
        putLE (out, 28, 4);
        out.writeInt64 (riffSize);
        out.writeInt64 (32); // the data chunk's size, which says -1 itself
        out.writeInt64 (16);
        putLE (out, 0, 4);
        out.write (p + 12, chunks.getSize() - 32 - 4);
        putLE (out, 0xffffffffu, 4);
        out.write (p + plain.getSize() - 32, 32);
    }
    else
    {
        out << chunks;
    }
    out.write (id, 4);
    putLE (out, claimedSize < 0 ? (juce::uint32) body.getSize() : (juce::uint32) claimedSize, 4);
    out << body;
    out.writeRepeatedByte (0, pad);
    return out.getMemoryBlock();
}

/** Bytes of a chunk body: texts as they stand, numbers as 4 bytes little-endian. */
juce::MemoryBlock bodyOf (std::initializer_list<std::variant<const char*, juce::uint32>> parts)
{
    juce::MemoryOutputStream out;
    for (const auto& part : parts)
    {
        if (std::holds_alternative<const char*> (part))
            out.write (std::get<const char*> (part), std::strlen (std::get<const char*> (part)));
        else
            putLE (out, std::get<juce::uint32> (part), 4);
    }
    return out.getMemoryBlock();
}

/** An AIFF file of 16 frames with a COMM chunk as given, and the chunk given
    (its id, body and the size it claims, the body's own when negative) at
    the end. */
juce::MemoryBlock aiffBytes (juce::uint32 channels, juce::uint32 rate, juce::uint32 bits,
                             const char* extraId = nullptr, const juce::MemoryBlock& extraBody = {},
                             juce::int64 claimedSize = -1)
{
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) channels);
    comm.writeIntBigEndian (16);
    comm.writeShortBigEndian ((short) bits);
    int exponent = 16383 + 31;
    auto mantissa = (juce::uint64) rate;
    while (mantissa != 0 && mantissa < 0x80000000ull)
    {
        mantissa <<= 1;
        --exponent;
    }
    comm.writeShortBigEndian ((short) exponent);
    comm.writeIntBigEndian ((int) mantissa);
    comm.writeIntBigEndian (0);

    const auto dataBytes = juce::jmin (4096u, 16 * channels * bits / 8);
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    const auto extraBytes = extraId != nullptr ? 8 + extraBody.getSize() : 0;
    out.writeIntBigEndian ((int) (4 + 8 + comm.getDataSize() + 8 + 8 + dataBytes + extraBytes));
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian ((int) comm.getDataSize());
    out << comm;
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) (8 + dataBytes));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.writeRepeatedByte (0x11, dataBytes);
    if (extraId != nullptr)
    {
        out.write (extraId, 4);
        out.writeIntBigEndian (claimedSize < 0 ? (int) extraBody.getSize() : (int) (juce::uint32) claimedSize);
        out << extraBody;
    }
    return out.getMemoryBlock();
}

/** The body of an AIFF MARK or COMT chunk: a count, then the entries given. */
juce::MemoryBlock aiffList (int count, std::initializer_list<juce::uint8> entries)
{
    juce::MemoryOutputStream body;
    body.writeShortBigEndian ((short) count);
    for (auto b : entries)
        body.writeByte ((char) b);
    return body.getMemoryBlock();
}
} // namespace

// The framework's readers trust their headers: a channel count of 0xFA01 read
// as 4294965761 channels made the reader write before its destination, an
// AIFF frame larger than the reader's buffer made it read nothing for ever, a
// channel mask with unknown speaker bits became invalid channel types. Files
// outside the limits are refused before any reader sees them.
TEST_F (StripStreamer, HeadersOutsideTheLimitsAreRefusedBeforeReading)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool loads;
    };
    const Case cases[] {
        { "mono 16-bit WAV", wavBytes (1, 48000, 16), true },
        { "64 channels at 8 kHz", wavBytes (64, 8000, 32), true },
        { "float WAV", wavBytes (2, 44100, 32, 3), true },
        { "stereo mask", wavBytes (2, 48000, 24, 1, 0x3), true },
        { "5.1 mask", wavBytes (6, 48000, 16, 1, 0x3f), true },
        { "16-bit AIFF", aiffBytes (2, 44100, 16), true },
        { "0xFA01 channels", wavBytes (0xfa01, 48000, 16), false },
        { "65 channels", wavBytes (65, 48000, 16), false },
        { "12 bits", wavBytes (1, 48000, 12), false },
        { "64-bit float", wavBytes (1, 48000, 64, 3), false },
        { "rate 0", wavBytes (1, 0, 16), false },
        { "rate 100 Hz", wavBytes (1, 100, 16), false },
        { "rate 4 GHz", wavBytes (1, 0xfffffff0u, 16), false },
        { "mask with an unknown speaker", wavBytes (2, 48000, 16, 1, 0x40001), false },
        { "AIFF of 4608 channels", aiffBytes (4608, 44100, 16), false },
        { "AIFF of 12 bits", aiffBytes (1, 44100, 12), false },
        // The reader takes the chunk's fields past the file's end (as zeros):
        // 563 channels and no speakers made channel types past the last one.
        { "AIFF with two markers", aiffBytes (1, 44100, 16, "MARK", aiffList (2, { 0, 1, 0, 0, 0, 0, 1, 'a', 0, 2, 0, 0, 0, 8, 1, 'b' })), true },
        // The reader makes texts for every entry a count claims: seconds for these.
        { "AIFF claiming 50,000 markers", aiffBytes (1, 44100, 16, "MARK", aiffList (50000, { 0, 1, 0, 0, 0, 0, 1, 'a' })), false },
        { "AIFF claiming 50,000 comments", aiffBytes (1, 44100, 16, "COMT", aiffList (50000, {})), false },
        { "extensible format cut at the file's end", juce::MemoryBlock (wavBytes (563, 48000, 16, 1, 0x3).getData(), 35), false },
        // Chunks the readers copy into memory, sized by what they claim: a
        // sample-loop chunk claiming 4 GB had the reader make texts for
        // millions of loops, a label list past the file's end looped for
        // ever, an AIFF instrument chunk of 4 GB was allocated whole.
        { "two sample loops", wavWithChunk ("smpl", bodyOf ({ "0123456789abcdefghijklmn", 0u, 2u, 0u, "0123456789abcdefghijklmn0123456789abcdefghijklmn" })), true },
        { "sample loops claiming 4 GB", wavWithChunk ("smpl", bodyOf ({ "0123456789abcdefghijklmn", 0u, 0x7f000000u, 0u }), 0xfffffff0), false },
        { "sample loops claiming 4 GB after RF64 data", wavWithChunk ("smpl", bodyOf ({ "0123456789abcdefghijklmn", 0u, 0x7f000000u, 0u }), 0xfffffff0, true), false },
        { "RF64 with a label", wavWithChunk ("LIST", bodyOf ({ "adtllabl", 6u, 1u, "ab" }), -1, true), true },
        { "label list past the file's end", wavWithChunk ("LIST", bodyOf ({ "adtl" }), 0x7ffffff0), false },
        { "AIFF instrument of 4 GB", aiffBytes (1, 44100, 16, "INST", bodyOf ({ "0123456789abcdefghij" }), 0xfffffff0), false },
        // The framework's decoder of RIFF INFO texts reads one byte past a
        // text that is only a byte-order mark.
        { "INFO title", wavWithChunk ("LIST", bodyOf ({ "INFOINAM", 4u, "Song" })), true },
        { "INFO title after a byte-order mark", wavWithChunk ("LIST", bodyOf ({ "INFOINAM", 7u, "\xef\xbb\xbfSong" })), true },
        { "INFO title only a byte-order mark", wavWithChunk ("LIST", bodyOf ({ "INFOINAM", 3u, "\xef\xbb\xbf" })), false },
        // The chunk's end leaves the second text 3 bytes, which the reader
        // takes from past that end.
        { "INFO title cut to a byte-order mark by the chunk's end",
          wavWithChunk ("LIST", bodyOf ({ "INFOINAM", 1u, "xICMT", 0x1000u, "\xef\xbb\xbf" }), 20), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch().getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".wav");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        TVStripStreamer streamer (juce::URL (file), deviceRate, "t");
        EXPECT_EQ (streamer.isLoaded(), c.loads);
        if (streamer.isLoaded())
        {
            streamer.setSamplePositionInSeconds (0.0001);
            EXPECT_GE (streamer.getFileFacts().numChannels, 1);
        }
    }
}

//==============================================================================
// A new play speed reaches the audio side only at the start of a block: the
// block under way keeps its routine. At speed 2 every output frame is the
// file's frame twice as far; back at speed 1 a file at the device rate plays
// its frames again without interpolation, from a whole frame.
TEST_F (StripStreamer, PlaySpeedIsTakenAtTheStartOfABlock)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("speed.wav"), 1, 3.0, 48000.0);
    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    ASSERT_TRUE (streamer.isLoaded());
    streamer.setSamplePositionInSeconds (0.0);
    streamer.setRunning (true);

    streamer.setPlaySpeed (2.0);
    EXPECT_FALSE (streamer.isInterpolating()); // no block has run since
    EXPECT_EQ (streamer.getPlaySpeed(), 2.0);

    const auto fast = render (streamer, 960);
    EXPECT_TRUE (streamer.isInterpolating());
    const auto reference = referenceFrames (file, 0, 0, 1920);
    for (int i = 0; i < 960; i += 97)
        EXPECT_FLOAT_EQ (fast.left[(size_t) i], reference[(size_t) (2 * i)]) << i;

    streamer.setPlaySpeed (1.5);
    (void) render (streamer, 1); // moves the read position to 1920 + 1.5
    streamer.setPlaySpeed (1.0);
    const auto normal = render (streamer, 480);
    EXPECT_FALSE (streamer.isInterpolating());
    const auto after = referenceFrames (file, 0, 1921, 480);
    EXPECT_EQ (countDifferences (normal.left, after), 0);

    // Nonsense speeds play at normal speed.
    for (const double bad : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        streamer.setPlaySpeed (bad);
        EXPECT_EQ (streamer.getPlaySpeed(), 1.0);
    }
}

//==============================================================================
// Jump targets: the streaming thread pre-reads them (also while stopped); a
// jump plays on from the target at once. New targets are taken over only at a
// block's start outside the pre-read being played, which stays whole until
// playback has left it.
TEST_F (StripStreamer, JumpsPlayFromPreReadsTakenOverOutsideTheOneInUse)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("jumps.wav"), 1, 4.0, 48000.0);
    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    streamer.setJumpTargets ({ 1.0 });
    ASSERT_TRUE (waitUntil ([&] { return streamer.arePreReadsReady(); }));
    EXPECT_TRUE (waitUntil ([&] { return ! streamer.hasStreamingThread(); })) << "the thread that read them while stopped ends";

    streamer.setSamplePositionInSeconds (0.0);
    streamer.setRunning (true);
    streamer.adoptPreReads();
    EXPECT_TRUE (streamer.canJumpTo (1.0));
    EXPECT_FALSE (streamer.canJumpTo (2.0));
    EXPECT_EQ (streamer.getPreReadBytes(), (size_t) (streamer.getPreReadFrames() + 1) * sizeof (float));

    std::vector<float> left (100), right (100);
    const TVStripStreamer::Jump toOneSecond { 40, 1.0 };
    streamer.readBlock (left.data(), right.data(), 100, &toOneSecond, 1);
    const std::vector<float> before (left.begin(), left.begin() + 40), after (left.begin() + 40, left.end());
    EXPECT_EQ (countDifferences (before, referenceFrames (file, 0, 0, 40)), 0);
    EXPECT_EQ (countDifferences (after, referenceFrames (file, 0, 48000, 60)), 0);
    EXPECT_TRUE (streamer.isPlayingPreRead());

    // New targets while the old pre-read plays: it stays, and plays on.
    streamer.setJumpTargets ({ 2.0 });
    ASSERT_TRUE (waitUntil ([&] { return streamer.arePreReadsReady(); }));
    streamer.adoptPreReads();
    EXPECT_TRUE (streamer.canJumpTo (1.0));
    EXPECT_FALSE (streamer.canJumpTo (2.0));

    const auto rest = render (streamer, 9600);
    EXPECT_EQ (countDifferences (rest.left, referenceFrames (file, 0, 48060, 9600)), 0);
    EXPECT_FALSE (streamer.isPlayingPreRead());
    EXPECT_EQ (streamer.getLateRefills(), 0);

    streamer.adoptPreReads();
    EXPECT_FALSE (streamer.canJumpTo (1.0));
    ASSERT_TRUE (streamer.canJumpTo (2.0));
    const TVStripStreamer::Jump toTwoSeconds { 0, 2.0 };
    streamer.readBlock (left.data(), right.data(), 100, &toTwoSeconds, 1);
    EXPECT_EQ (countDifferences (left, referenceFrames (file, 0, 96000, 100)), 0);
}

// Targets are kept as the frames they land on: repeats count once, a target
// past the file's end lands on its end, and at most maxJumpTargets frames are
// pre-read (a jump to any other goes the slow way).
TEST_F (StripStreamer, JumpTargetsAreDistinctFramesUpToTheLimit)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("many.wav"), 2, 3.0, 48000.0);
    TVStripStreamer streamer (urlOf (file), deviceRate, "t");

    std::vector<double> targets { 0.5, 0.5 + 0.1 / 48000.0, 99.0 };
    for (int i = 0; i < TVStripStreamer::maxJumpTargets; ++i)
        targets.push_back (0.1 * (i + 1) + 0.01);
    streamer.setJumpTargets (targets);
    ASSERT_TRUE (waitUntil ([&] { return streamer.arePreReadsReady(); }));
    streamer.adoptPreReads();

    EXPECT_TRUE (streamer.canJumpTo (0.5));
    EXPECT_TRUE (streamer.canJumpTo (3.0)) << "the file's end, where 99 s lands";
    EXPECT_TRUE (streamer.canJumpTo (0.1 * (TVStripStreamer::maxJumpTargets - 2) + 0.01));
    EXPECT_FALSE (streamer.canJumpTo (0.1 * (TVStripStreamer::maxJumpTargets - 1) + 0.01)) << "one too many";
    EXPECT_EQ (streamer.getPreReadBytes(),
               (size_t) TVStripStreamer::maxJumpTargets * 2 * (size_t) (streamer.getPreReadFrames() + 1) * sizeof (float));
}

//==============================================================================
// Reads in blocks of any size give the file's frames: runs copied up to a
// buffer's end go on in the next buffer, also when a block straddles the
// exchange, and the interpolated path gives what it gives frame by frame.
TEST_F (StripStreamer, BlocksOfAnySizeReadTheSameFrames)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("blocks.wav"), 2, 3.0, 48000.0);
    const auto slow = writeDistinctChannels (scratch().getChildFile ("blocks441.wav"), 2, 3.0, 44100.0);
    constexpr int frames = 100003; // two exchanges, and a part of a block at the end

    TVStripStreamer byFrame (urlOf (slow), deviceRate, "t");
    byFrame.setSamplePositionInSeconds (0.25);
    byFrame.setRunning (true);
    const auto interpolated = render (byFrame, frames, true, 1);

    for (const int blockSize : { 7, 256, 1031, 48001 })
    {
        SCOPED_TRACE (blockSize);
        TVStripStreamer streamer (urlOf (file), deviceRate, "t");
        streamer.setSamplePositionInSeconds (0.25);
        streamer.setRunning (true);
        const auto out = render (streamer, frames, true, blockSize);
        EXPECT_EQ (countDifferences (out.left, referenceFrames (file, 0, 12000, frames)), 0);
        EXPECT_EQ (countDifferences (out.right, referenceFrames (file, 1, 12000, frames)), 0);

        TVStripStreamer resampled (urlOf (slow), deviceRate, "t");
        resampled.setSamplePositionInSeconds (0.25);
        resampled.setRunning (true);
        const auto blocks = render (resampled, frames, true, blockSize);
        EXPECT_EQ (countDifferences (blocks.left, interpolated.left), 0);
        EXPECT_EQ (countDifferences (blocks.right, interpolated.right), 0);
    }
}

// A running streamer with nothing to read sleeps until it is asked: over a
// few hundred milliseconds its thread wakes only for the requests made (a
// thread that looked every 10 ms would wake dozens of times), and a refill
// asked for afterwards still comes.
TEST_F (StripStreamer, AnIdleStreamingThreadSleepsUntilAsked)
{
    const auto file = writeDistinctChannels (scratch().getChildFile ("idle.wav"), 1, 4.0, 48000.0);
    TVStripStreamer streamer (urlOf (file), deviceRate, "t");
    streamer.setSamplePositionInSeconds (0.0);
    streamer.setRunning (true);
    ASSERT_TRUE (waitForRefill (streamer));

    const auto before = streamer.getStreamingWakeUps();
    juce::Thread::sleep (400);
    EXPECT_LE (streamer.getStreamingWakeUps() - before, 2);

    render (streamer, 96000);
    EXPECT_TRUE (waitForRefill (streamer));
    EXPECT_EQ (streamer.getLateRefills(), 0);
}
