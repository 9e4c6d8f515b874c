// Transport and seeking: where every stem plays from after a seek, stop and
// play, the slow seek on its worker with its wait dialog, the requests of
// the audio thread, and the strips' lifetime under a seek.
#include "support/TestKit.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace TV2DataSets;

namespace
{
constexpr double rate = 44100.0; // the processor's rate until a device prepares it
constexpr int blockSize = 256;
constexpr double songSeconds = 12.0;
constexpr double markerSeconds = 7.25;
constexpr juce::int64 songFrames = (juce::int64) (songSeconds * rate);

// Every stem holds, at frame f, the value (f + 1) / 2^23 (32-bit float, so
// exactly), which names the frame it came from; silence reads as frame -1.
constexpr double frameScale = 8388608.0;

juce::int64 frameOf (float value)
{
    return (juce::int64) std::llround ((double) value * frameScale) - 1;
}

juce::File writeStem (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (1, (int) songFrames);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (float) ((double) (i + 1) / frameScale));
    return testkit::writeWavFile (file, buffer, rate, 32);
}

/** Collects the processor's action messages. */
struct MessageRecorder final : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Plays the part of the device and of block processing: one call is one
    device callback, made under the callback lock and skipped while
    processing is suspended; the strips are rendered unless isLoading is
    set, and the position moves while playing. Each call checks that every
    strip produced the very same block and that a sounding block starts at
    the play position. */
struct EngineDriver
{
    explicit EngineDriver (PluginProjectAudioProcessor& p) : processor (p) {}

    /** The frame the strips started the block at (-1: silence); -2 when
        nothing was rendered. */
    juce::int64 renderBlock()
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        if (processor.isSuspended())
            return -2;

        auto first = (juce::int64) -2;
        if (! processor.isLoading.load())
        {
            const auto position = (juce::int64) processor.playPosition.load();
            for (int s = 0; s < processor.strips.size(); ++s)
            {
                auto* block = s == 0 ? &reference : &other;
                processor.strips[s]->streamer.readBlock (block->getWritePointer (0), block->getWritePointer (1), blockSize);
                if (s > 0 && std::memcmp (reference.getReadPointer (0), other.getReadPointer (0), sizeof (float) * blockSize) != 0)
                    fail ("strip " + juce::String (s) + " is not aligned with strip 0");
            }

            if (processor.strips.size() > 0)
            {
                first = frameOf (reference.getSample (0, 0));
                if (first >= 0 && first != position)
                    fail ("strips at frame " + juce::String (first) + ", position " + juce::String (position));
            }
        }

        if (processor.playing.load())
            processor.playPosition = processor.playPosition.load() + blockSize;

        return first;
    }

    void fail (const juce::String& what)
    {
        if (failures++ == 0)
            firstFailure = what;
    }

    PluginProjectAudioProcessor& processor;
    juce::AudioBuffer<float> reference { 2, blockSize }, other { 2, blockSize };
    std::atomic<int> failures { 0 };
    juce::String firstFailure;
};

/** Runs an EngineDriver at the device's pace on a thread of its own. */
struct AudioThread
{
    explicit AudioThread (EngineDriver& d)
        : thread ([this, &d]
                  {
                      while (! stop.load())
                      {
                          if (d.renderBlock() >= 0)
                              ++soundingBlocks;
                          std::this_thread::sleep_for (std::chrono::microseconds (5800));
                      }
                  })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> soundingBlocks { 0 };
    std::thread thread;
};
} // namespace

class TransportTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        p = std::make_unique<PluginProjectAudioProcessor>();
        p->addNewSetList ("Set");

        SongStructure s;
        s.ID = 1;
        s.UUID = juce::Uuid().toString();
        s.maxLength = songSeconds;
        song = &p->setLists.getLast().songs.add (std::move (s));
        song->markers.add (MarkerEventStruct()).Time = markerSeconds;
        p->selectSongByID (1);
        ASSERT_EQ (p->getCurrentSong(), song);
    }

    void TearDown() override
    {
        p.reset();
        TempHomeTest::TearDown();
    }

    /** Adds numStems tracks of the generated stem and their strips. */
    void addStems (int numStems)
    {
        if (! stemFile.existsAsFile())
            stemFile = writeStem (scratch().getChildFile ("stem.wav"));

        for (int i = 0; i < numStems; ++i)
        {
            TrackStructure t;
            t.ID = i + 1;
            t.Position = i;
            t.fileURL = juce::URL (stemFile);
            p->addChannelStrip (song->tracks.add (std::move (t)));
        }
    }

    /** The frame each strip plays next (reads one block from each). */
    std::vector<juce::int64> nextFrames()
    {
        std::vector<juce::int64> frames;
        juce::AudioBuffer<float> block (2, blockSize);
        for (auto* strip : p->strips)
        {
            strip->streamer.readBlock (block.getWritePointer (0), block.getWritePointer (1), blockSize);
            frames.push_back (frameOf (block.getSample (0, 0)));
        }
        return frames;
    }

    std::unique_ptr<PluginProjectAudioProcessor> p;
    SongStructure* song = nullptr;
    juce::File stemFile;
};

//==============================================================================
TEST_F (TransportTest, EveryStemPlaysFromTheSeekTarget)
{
    addStems (4);
    p->Transport (true);

    struct Case
    {
        const char* name;
        double seconds, expectedSeconds;
        juce::int64 expectedFrame;
    };
    const Case cases[] = {
        { "start", 0.0, 0.0, 0 },
        { "middle", 6.0, 6.0, 264600 },
        { "between two samples", 2.00001, 2.00001, 88200 },
        { "exactly at the marker", markerSeconds, markerSeconds, 319725 },
        { "before the start", -3.0, 0.0, 0 },
        { "past the end", 50.0, songSeconds, -1 }, // the song's end: silence
        { "not a number", std::nan (""), 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        song->markers[0].fired = true;
        p->setPlayPosition (c.seconds);

        EXPECT_FALSE (p->isSeeking());
        EXPECT_FALSE (p->isLoading.load());
        EXPECT_TRUE (p->playing.load()) << "a seek leaves the transport as it was";
        EXPECT_DOUBLE_EQ (song->cursorPosition, c.expectedSeconds);
        EXPECT_DOUBLE_EQ (p->playPosition.load(), c.expectedSeconds * rate);
        EXPECT_FALSE (song->markers[0].fired) << "every marker fires again";
        EXPECT_EQ (song->markers[0].triggerSample, (juce::uint64) (markerSeconds * rate)) << "kept by a seek";

        const auto frames = nextFrames();
        for (size_t s = 0; s < frames.size(); ++s)
            EXPECT_EQ (frames[s], c.expectedFrame) << "strip " << s;
    }
}

TEST_F (TransportTest, StopThenPlayResumesWhereItStopped)
{
    addStems (3);
    EngineDriver driver (*p);

    p->setPlayPosition (2.0);
    p->Transport (true);
    for (int i = 0; i < 10; ++i)
        driver.renderBlock();

    p->Transport (false);
    EXPECT_FALSE (p->playing.load());
    for (auto* strip : p->strips)
        EXPECT_FALSE (strip->isRunning());
    EXPECT_EQ (driver.renderBlock(), -1) << "silent while stopped";
    EXPECT_EQ (driver.renderBlock(), -1);

    const auto stoppedAt = (juce::int64) (2.0 * rate) + 10 * blockSize;
    EXPECT_DOUBLE_EQ (p->playPosition.load(), (double) stoppedAt);

    p->Transport (true);
    EXPECT_FALSE (p->isLoading.load());
    EXPECT_EQ (driver.renderBlock(), stoppedAt);
    EXPECT_EQ (driver.renderBlock(), stoppedAt + blockSize);
    EXPECT_EQ (driver.failures.load(), 0) << driver.firstFailure;
}

// Seeks, stops and starts while a device plays: no block ever has one
// strip ahead of another, or the strips away from the play position.
TEST_F (TransportTest, StemsStayAlignedToTheSampleThroughSeeksWhilePlaying)
{
    addStems (8);
    EngineDriver driver (*p);
    int soundingBlocks = 0;

    {
        AudioThread audio (driver);
        p->Transport (true);

        const double targets[] = { 3.0, 0.5, 9.75, markerSeconds, 1.0 / 3.0, 11.0 };
        for (int round = 0; round < 2; ++round)
        {
            // The second round takes the slow path for the targets beyond 5 s.
            song->mp3TrackCount = round;
            for (auto seconds : targets)
            {
                p->setPlayPosition (seconds);
                ASSERT_TRUE (testkit::pumpUntil ([&] { return ! p->isSeeking(); }));
                testkit::pumpFor (40);
            }

            p->Transport (false);
            testkit::pumpFor (30);
            p->Transport (true);
            testkit::pumpFor (30);
        }
        soundingBlocks = audio.soundingBlocks.load();
    }

    EXPECT_GT (soundingBlocks, 30) << "the device played between the seeks";
    EXPECT_EQ (driver.failures.load(), 0) << driver.firstFailure;
    for (auto* strip : p->strips)
        EXPECT_EQ (strip->streamer.getLateRefills(), 0);
}

//==============================================================================
TEST_F (TransportTest, OnlySongsWithCompressedTracksSeekBeyondFiveSecondsOnTheWorker)
{
    addStems (2);

    struct Case
    {
        int mp3TrackCount;
        double seconds;
        bool slow;
    };
    const Case cases[] = { { 0, 11.0, false }, { 1, 5.0, false }, { 1, 5.01, true }, { 2, 11.0, true }, { 1, 1.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mp3 tracks " + juce::String (c.mp3TrackCount) + ", " + juce::String (c.seconds) + " s");
        song->mp3TrackCount = c.mp3TrackCount;
        p->setPlayPosition (c.seconds);

        EXPECT_EQ (p->isSeeking(), c.slow);
        EXPECT_EQ (p->isSuspended(), c.slow) << "the slow seek suspends processing";
        EXPECT_EQ (p->isLoading.load(), c.slow);
        EXPECT_DOUBLE_EQ (p->playPosition.load(), c.seconds * rate);

        ASSERT_TRUE (testkit::pumpUntil ([&] { return ! p->isSeeking(); }));
        EXPECT_FALSE (p->isSuspended());
        EXPECT_FALSE (p->isLoading.load());

        p->Transport (true);
        for (auto frame : nextFrames())
            EXPECT_EQ (frame, (juce::int64) (c.seconds * rate));
        p->Transport (false);
    }
}

TEST_F (TransportTest, SlowSeekAsksForTheWaitDialogOnlyWhenItLastsAndClosesItOnce)
{
    addStems (2);
    song->mp3TrackCount = 1;
    MessageRecorder recorder;
    p->addActionListener (&recorder);

    // A seek that ends before the timer's second tick closes a dialog it never opened.
    p->setPlayPosition (6.0);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! p->isSeeking(); }));
    testkit::pumpFor (50);
    EXPECT_EQ (recorder.messages, juce::StringArray ("CloseDialog"));

    // A slow reader: the first pass takes 400 ms, ten timer periods. A
    // second position asked for meanwhile is carried out by the same seek.
    recorder.messages.clear();
    p->waitDialogTimerPeriodMs = 40;
    std::atomic<int> passes { 0 };
    p->backgroundSeek.onPassStarting = [&] (double)
    {
        if (passes++ == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (400));
    };

    p->setPlayPosition (8.0);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return passes.load() == 1; }));
    p->setPlayPosition (10.5);
    EXPECT_DOUBLE_EQ (song->cursorPosition, 10.5);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! p->isSeeking(); }));
    testkit::pumpFor (200);

    EXPECT_EQ (passes.load(), 2);
    ASSERT_EQ (recorder.messages.size(), 2) << recorder.messages.joinIntoString (" | ");
    EXPECT_EQ (recorder.messages[0],
               "OpenWaitDialog=Please wait...;Indexing mp3 files is a slow operation.\n"
               "We recommend using uncompressed formats.\n"
               "Please wait while completing the requested task...");
    EXPECT_EQ (recorder.messages[1], "CloseDialog");

    p->Transport (true);
    for (auto frame : nextFrames())
        EXPECT_EQ (frame, (juce::int64) (10.5 * rate)) << "the last position asked for wins";

    p->removeActionListener (&recorder);
}

TEST_F (TransportTest, TransportDuringASlowSeekLeavesTheStripsToTheSeek)
{
    addStems (2);
    song->mp3TrackCount = 1;
    std::atomic<bool> release { false };
    p->backgroundSeek.onPassStarting = [&] (double)
    {
        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };

    p->setPlayPosition (9.0);
    p->Transport (true);
    EXPECT_TRUE (p->playing.load());
    EXPECT_TRUE (p->isLoading.load()) << "the strips are still being positioned";
    EXPECT_TRUE (p->isSuspended());

    release = true;
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! p->isSeeking(); }));
    EXPECT_FALSE (p->isLoading.load());
    EXPECT_TRUE (p->playing.load());
    for (auto frame : nextFrames())
        EXPECT_EQ (frame, (juce::int64) (9.0 * rate));
}

//==============================================================================
TEST_F (TransportTest, AudioThreadRequestsRunOnTheMessageThreadInOrder)
{
    addStems (2);
    p->Transport (true);
    MessageRecorder recorder;
    p->addActionListener (&recorder);

    std::thread audio ([this]
    {
        p->requestPlayPosition (1.0 / 3.0);
        p->sendMessageToEditor ("markerShowTextForIndex=0");
        p->requestTransport (false);
        p->sendMessageToEditor ("StopTransport");
    });
    audio.join();

    EXPECT_FALSE (p->playing.load()) << "a stop request halts the position at once";
    EXPECT_TRUE (p->strips[0]->isRunning()) << "the strips are left to the message thread";
    EXPECT_DOUBLE_EQ (song->cursorPosition, 0.0);

    ASSERT_TRUE (testkit::pumpUntil ([&] { return recorder.messages.size() == 2; }));
    EXPECT_EQ (recorder.messages, juce::StringArray ("markerShowTextForIndex=0", "StopTransport"));
    EXPECT_DOUBLE_EQ (song->cursorPosition, 1.0 / 3.0) << "the position arrives exactly";
    EXPECT_DOUBLE_EQ (p->playPosition.load(), rate / 3.0);
    for (auto* strip : p->strips)
        EXPECT_FALSE (strip->isRunning());

    std::thread restart ([this] { p->requestTransport (true); });
    restart.join();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return p->playing.load(); }));
    EXPECT_TRUE (p->strips[1]->isRunning());

    p->removeActionListener (&recorder);
}

TEST_F (TransportTest, WithoutASongOrLengthOnlyThePositionGoesToZero)
{
    addStems (1);
    p->Transport (true);
    p->setPlayPosition (4.0);
    ASSERT_EQ (nextFrames()[0], (juce::int64) (4.0 * rate));

    song->maxLength = 0.0;
    p->setPlayPosition (2.0);
    EXPECT_EQ (p->playPosition.load(), 0.0);
    EXPECT_DOUBLE_EQ (song->cursorPosition, 4.0);
    EXPECT_GT (nextFrames()[0], (juce::int64) (4.0 * rate)) << "the strips stay where they were";

    p->selectSongByID (99);
    ASSERT_EQ (p->getCurrentSong(), nullptr);
    p->playPosition = 500.0;
    p->setPlayPosition (2.0);
    EXPECT_EQ (p->playPosition.load(), 0.0);
}

//==============================================================================
// The strips a slow seek is moving stay until it has done; run under the
// address sanitizer, a strip deleted under the worker shows here.
TEST_F (TransportTest, StripsOutliveTheSlowSeekThatMovesThem)
{
    addStems (4);
    song->mp3TrackCount = 1;
    std::atomic<bool> passEnded { false };
    p->backgroundSeek.onPassStarting = [&] (double)
    {
        passEnded = false;
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        passEnded = true;
    };

    // A rebuild of the strip list waits for the worker.
    p->setPlayPosition (8.0);
    p->deleteChannelStrips();
    EXPECT_TRUE (passEnded.load());
    EXPECT_EQ (p->strips.size(), 0);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! p->isSeeking(); }));
    EXPECT_FALSE (p->isSuspended());

    // The processor goes while its seek runs: it waits for it first.
    song->tracks.clear();
    addStems (4);
    p->Transport (true);
    p->setPlayPosition (9.0);
    EXPECT_TRUE (p->isSeeking());
    p.reset();
    EXPECT_TRUE (passEnded.load());
    testkit::pumpFor (30);
}
