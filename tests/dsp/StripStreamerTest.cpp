#include "support/TestKit.h"

#include "dsp/TVStripStreamer.h"
#include "library/LocalMediaFile.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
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

// The basic formats open whatever their file names say, with the reader's
// facts; their first second plays the sine that was written.
TEST_F (StripStreamer, EveryBasicFormatStreams)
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
        EXPECT_EQ (streamer.getFilePosition(), c.frame);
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
