#include "support/AudioThreadWatch.h"
#include "support/SpawnedProcess.h"
#include "support/TestKit.h"

#include "dsp/AudioFileFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <csignal>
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

// A test program in folders of its own. With "own" it leaves a file in the
// temp folder, one deep in the HOME, and one that a static object removes
// when the program ends; with "outside", a file in the cache folder of the
// HOME it started with (as a program that finds the home by the account does,
// or another program on the machine meanwhile).
const ChildProgram leavesFilesBehind ("leaves-files-behind", [] (const juce::StringArray& what)
{
    const juce::File startedIn (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    runInFoldersOfItsOwn();
    if (what.contains ("outside"))
        juce::File (startedIn.getFullPathName() + "/.cache/outside").create();
    if (! what.contains ("own"))
        return 0;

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
// fails the program; what is gone by the time it ends is not, nor what
// appeared in the HOME it started with; its folders go in any case, and the
// temp folder it started with stays as it was.
TEST_F (TestKitFixtures, WhatTheTestsLeaveBehindFailsTheirProgram)
{
    struct Case
    {
        juce::StringArray what;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        { { "own", "outside" }, 1,
          "Left behind by the tests (removed now):\n"
          "  HOME/.cache/\n"
          "  HOME/.cache/left/\n"
          "  HOME/.cache/left/empty (0 bytes)\n"
          "  TMPDIR/left.txt (4 bytes)\n" },
        { { "outside" }, 0, "" },
    };

    const auto temp = scratch().getChildFile ("temp"), log = scratch().getChildFile ("program.log");
    ASSERT_TRUE (temp.createDirectory().wasOk());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.joinIntoString (" "));
        std::vector<std::string> arguments { "--child=leaves-files-behind" };
        for (const auto& word : c.what)
            arguments.push_back (word.toStdString());
        {
            SpawnedProcess program (testExecutable().getFullPathName().toStdString(), arguments,
                                    { "TMPDIR=" + temp.getFullPathName().toStdString() }, log.getFullPathName().toStdString());
            ASSERT_TRUE (program.started());
            ASSERT_TRUE (program.waitForEnd (60000));
            EXPECT_FALSE (program.diedBySignal());
            EXPECT_EQ (program.exitCode(), c.exitCode);
        }

        const auto output = log.loadFileAsString();
        EXPECT_TRUE (output.contains (c.output)) << output;
        EXPECT_FALSE (output.contains ("outside")) << output;
        EXPECT_FALSE (output.contains ("removed-at-exit")) << output;
        EXPECT_EQ (temp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_TRUE (home.getChildFile (".cache/outside").existsAsFile());
        home.getChildFile (".cache").deleteRecursively();
    }
    log.deleteFile();
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // scratch only
}

namespace
{
struct HomesCheck
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the test run's check of the homes outside ("note" or "compare") with
    the state file and arguments given, and TMPDIR as temp. */
HomesCheck runHomesCheck (const juce::File& temp, const juce::File& state, const char* action,
                          const std::vector<std::string>& arguments)
{
    const auto log = state.getSiblingFile ("homes-check.log");
    std::vector<std::string> all { TOVRANA_OUTSIDE_HOMES, action, state.getFullPathName().toStdString() };
    all.insert (all.end(), arguments.begin(), arguments.end());

    HomesCheck result;
    {
        SpawnedProcess check ("/usr/bin/python3", all, { "TMPDIR=" + temp.getFullPathName().toStdString() },
                              log.getFullPathName().toStdString());
        if (! check.started() || ! check.waitForEnd (60000))
            return result;
        result.exitCode = check.exitCode();
    }
    result.output = log.loadFileAsString();
    log.deleteFile();
    return result;
}
} // namespace

// The run's check of the homes outside the tests' own names what a test
// program wrote into the home it started with, and leaves it there; with it
// gone, the check passes.
TEST_F (TestKitFixtures, TheRunsCheckNamesWhatAppearedInTheHomesOutside)
{
    const auto temp = scratch().getChildFile ("temp"), state = scratch().getChildFile ("homes.json");
    ASSERT_TRUE (temp.createDirectory().wasOk());
    const std::vector<std::string> theHome { "--home", home.getFullPathName().toStdString() };

    const auto noted = runHomesCheck (temp, state, "note", theHome);
    ASSERT_EQ (noted.exitCode, 0) << noted.output;
    {
        SpawnedProcess program (testExecutable().getFullPathName().toStdString(), { "--child=leaves-files-behind", "outside" },
                                { "TMPDIR=" + temp.getFullPathName().toStdString() });
        ASSERT_TRUE (program.started());
        ASSERT_TRUE (program.waitForEnd (60000));
        EXPECT_EQ (program.exitCode(), 0);
    }

    const auto compared = runHomesCheck (temp, state, "compare", { "--home", "/ignored: the noted homes count" });
    EXPECT_EQ (compared.exitCode, 1);
    EXPECT_TRUE (compared.output.endsWith (":\n"
                                          "  " + home.getFullPathName() + "/.cache\n"
                                          "  " + home.getFullPathName() + "/.cache/outside\n")) << compared.output;
    EXPECT_TRUE (home.getChildFile (".cache/outside").existsAsFile());

    home.getChildFile (".cache").deleteRecursively();
    const auto again = runHomesCheck (temp, state, "compare", {});
    EXPECT_EQ (again.exitCode, 0) << again.output;
    state.deleteFile();
    temp.deleteFile();
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // scratch only
}

// A test program in folders of its own that keeps a file in its temp folder
// and HOME until the file named by its argument appears.
const ChildProgram worksUntil ("works-until", [] (const juce::StringArray& arguments)
{
    runInFoldersOfItsOwn();
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("work");
    const auto data = juce::File ("~/data");
    work.create();
    data.create();
    const juce::File go (arguments[0]);
    waitFor ([&go] { return go.exists(); }, 120000);
    work.deleteFile();
    data.deleteFile();
    return 0;
});

// The run's check removes and names the folders of test programs that ended
// without their exit check (a killed one, an empty one made long ago), and
// leaves those of programs that still run or are just starting.
TEST_F (TestKitFixtures, TheRunsCheckRemovesTheFoldersThatEndedProgramsLeft)
{
    const auto temp = scratch().getChildFile ("temp"), go = scratch().getChildFile ("go");
    ASSERT_TRUE (temp.createDirectory().wasOk());
    const auto folders = [&temp]
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (temp, false, "*", juce::File::findDirectories))
            found.add (entry.getFile().getFileName());
        found.sort (false);
        return found;
    };
    const auto start = [&]
    {
        return std::make_unique<SpawnedProcess> (testExecutable().getFullPathName().toStdString(),
                                                 std::vector<std::string> { "--child=works-until", go.getFullPathName().toStdString() },
                                                 std::vector<std::string> { "TMPDIR=" + temp.getFullPathName().toStdString() });
    };
    const auto working = [&temp] (int programs)
    {
        return waitFor ([&]
                        {
                            int found = 0;
                            for (const auto& entry : juce::RangedDirectoryIterator (temp, false, "tovrana_tests-*", juce::File::findDirectories))
                                found += entry.getFile().getChildFile ("tmp/work").existsAsFile() ? 1 : 0;
                            return found == programs;
                        }, 60000);
    };

    auto killed = start();
    ASSERT_TRUE (working (1));
    const auto killedFolder = folders()[0];
    auto running = start();
    ASSERT_TRUE (working (2));
    ASSERT_TRUE (killed->signal (SIGKILL));
    ASSERT_TRUE (killed->waitForEnd (60000));
    EXPECT_TRUE (killed->diedBySignal());

    // One made long ago and one just made, both empty and unlocked.
    const auto old = temp.getChildFile ("tovrana_tests-OldOne"), starting = temp.getChildFile ("tovrana_tests-NewOne");
    ASSERT_TRUE (old.createDirectory().wasOk());
    ASSERT_TRUE (starting.createDirectory().wasOk());
    ASSERT_TRUE (old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));
    const auto afterStart = folders();

    const auto state = scratch().getChildFile ("homes.json");
    const auto check = runHomesCheck (temp, state, "note", { "--home", scratch().getChildFile ("no home").getFullPathName().toStdString() });
    EXPECT_EQ (check.exitCode, 0);
    const auto removed = [&temp] (const juce::String& name)
    {
        return "Removed the folder of a test program that did not end normally: " + temp.getChildFile (name).getFullPathName() + " (";
    };
    EXPECT_TRUE (check.output.contains (removed (killedFolder))) << check.output;
    EXPECT_TRUE (check.output.contains (removed ("tovrana_tests-OldOne") + "0 entries)\n")) << check.output;
    auto lines = juce::StringArray::fromLines (check.output);
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.size(), 3) << check.output; // the two removed, and the note

    auto left = afterStart;
    left.removeString (killedFolder);
    left.removeString ("tovrana_tests-OldOne");
    EXPECT_EQ (folders(), left);

    // The program that still ran ends well, and its folder goes with it.
    ASSERT_TRUE (go.create().wasOk());
    ASSERT_TRUE (running->waitForEnd (60000));
    EXPECT_EQ (running->exitCode(), 0);
    EXPECT_EQ (folders(), juce::StringArray { "tovrana_tests-NewOne" });
    temp.deleteRecursively();
    state.deleteFile();
    go.deleteFile();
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
