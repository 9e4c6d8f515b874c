#include "support/AudioThreadWatch.h"
#include "support/SpawnedProcess.h"
#include "support/TestKit.h"

#include "dsp/AudioFileFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using namespace testkit;

class TestKitFixtures : public TempHomeTest {};

TEST_F (TestKitFixtures, HomeIsFreshAndOwnedByTheTest)
{
    EXPECT_EQ (juce::File ("~").getFullPathName(), home.getFullPathName());
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (home));
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // scratch only
}

// A test program in folders of its own that leaves a file in the temp
// folder, one deep in the HOME, one in the cache folder of the HOME it started
// with (as a program that finds the home by the account does), and one that
// a static object removes when the program ends.
const ChildProgram leavesFilesBehind ("leaves-files-behind", [] (const juce::StringArray&)
{
    const juce::File startedIn (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    runInFoldersOfItsOwn();
    juce::File (startedIn.getFullPathName() + "/.cache/outside").create();
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    temp.getChildFile ("left.txt").replaceWithText ("left");
    juce::File ("~/.cache/left").getChildFile ("empty").create();

    struct RemovedAtExit
    {
        juce::File file;
        ~RemovedAtExit() { file.deleteFile(); }
    };
    static const RemovedAtExit removed { temp.getChildFile ("removed-at-exit.txt") };
    removed.file.create();
    return 0;
});

// What the tests leave in the program's temp folder or HOME is listed and
// fails the program; what is gone by the time it ends is not; its folders
// go in any case, and the HOME and temp folder it started with stay as they
// were.
TEST_F (TestKitFixtures, WhatTheTestsLeaveBehindFailsTheirProgram)
{
    const auto temp = scratch().getChildFile ("temp"), log = scratch().getChildFile ("program.log");
    ASSERT_TRUE (temp.createDirectory().wasOk());
    {
        SpawnedProcess program (testExecutable().getFullPathName().toStdString(), { "--child=leaves-files-behind" },
                                { "TMPDIR=" + temp.getFullPathName().toStdString() }, log.getFullPathName().toStdString());
        ASSERT_TRUE (program.started());
        ASSERT_TRUE (program.waitForEnd (60000));
        EXPECT_FALSE (program.diedBySignal());
        EXPECT_EQ (program.exitCode(), 1);
    }

    const auto output = log.loadFileAsString();
    EXPECT_TRUE (output.contains ("Left behind by the tests (removed now):\n"
                                  "  HOME/.cache/\n"
                                  "  HOME/.cache/left/\n"
                                  "  HOME/.cache/left/empty (0 bytes)\n"
                                  "  TMPDIR/left.txt (4 bytes)\n")) << output;
    EXPECT_TRUE (output.contains ("Made in a home folder outside the tests' own since they started (left there):\n"
                                  "  " + home.getFullPathName() + "/.cache\n")) << output;
    EXPECT_FALSE (output.contains ("removed-at-exit")) << output;
    EXPECT_EQ (temp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (home.getChildFile (".cache/outside").existsAsFile());
    home.getChildFile (".cache").deleteRecursively();
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // scratch only
}

TEST_F (TestKitFixtures, GeneratedAudioFilesReadBackAsTheirSine)
{
    struct Case { AudioFileKind kind; const char* name; float tolerance; };
    const Case cases[] = {
        { AudioFileKind::wav, "tone.wav", 1.0e-4f },
        { AudioFileKind::aiff, "tone.aiff", 1.0e-4f },
        { AudioFileKind::flac, "tone.flac", 1.0e-4f },
        { AudioFileKind::ogg, "tone.ogg", 0.05f },
        { AudioFileKind::mp3, "tone.mp3", 0.05f },
    };

    juce::AudioFormatManager formats;
    AudioFileFormats::registerAll (formats);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SineSpec tone;
        tone.sampleRate = 44100.0;
        tone.seconds = 0.5;
        const auto file = writeSineFile (scratch().getChildFile (c.name), c.kind, tone);

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_NEAR ((double) reader->lengthInSamples, 22050.0, 2.0);

        juce::AudioBuffer<float> buffer (2, 4096);
        reader->read (&buffer, 0, 4096, 0, true, true);
        float worst = 0.0f;
        for (int i = 0; i < 4096; ++i)
            worst = std::max (worst, std::abs (buffer.getSample (1, i) - sineSample (tone, 1, i)));
        EXPECT_LT (worst, c.tolerance);
    }
}

TEST (TestKit, PumpUntilRunsPostedMessagesAndTimesOut)
{
    bool ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    EXPECT_TRUE (pumpUntil ([&ran] { return ran; }, 2000));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (pumpUntil ([] { return false; }, 100));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 100u);
}

// What was posted before pumpPosted has arrived when it returns: action
// messages of several broadcasters, in order.
TEST (TestKit, PumpPostedDeliversEverythingPostedBefore)
{
    struct Log final : public juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } log;
    juce::ActionBroadcaster a, b;
    a.addActionListener (&log);
    b.addActionListener (&log);
    for (int i = 0; i < 50; ++i)
        (i % 2 == 0 ? a : b).sendActionMessage (juce::String (i));

    EXPECT_TRUE (pumpPosted());
    ASSERT_EQ (log.messages.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (log.messages[i], juce::String (i));
}

// The watch of real-time code counts allocations (operator new and the C
// allocator) and mutex locks on the watched thread, and nothing that another
// thread does.
TEST (TestKit, AudioThreadWatchCountsAllocationsAndLocksOfItsThread)
{
    std::mutex mutex;
    std::atomic<bool> go { false };
    std::thread other ([&]
                       {
                           while (! go.load())
                               std::this_thread::yield();
                           std::vector<int> values (100);
                           const std::lock_guard<std::mutex> lock (mutex);
                       });

    const AudioThreadWatch watch;

    ::operator delete (::operator new (16));
    void* block = std::malloc (16);
    block = std::realloc (block, 64);
    std::free (block);
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    {
        const juce::CriticalSection section;
        const juce::ScopedLock sl (section);
    }

    go = true;
    other.join();

    EXPECT_EQ (watch.allocations(), 3);
    EXPECT_EQ (watch.mutexLocks(), 2);
}
