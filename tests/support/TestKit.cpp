/*
 * Gives tests controlled surroundings and generated audio. runInFoldersOfItsOwn() moves the
 * program's HOME and TMPDIR into a new folder and registers the exit handler that checks and
 * removes it; TempHomeTest then swaps in a further HOME for each test. The paint and
 * posted-message checks are built on pumpUntil(), which runs the message loop, whereas waitFor()
 * only sleeps. The sine, WAV and counting-stem writers meet in writeBuffer(). Child programs
 * register themselves in a map during static initialisation and are looked up by name later.
 */
#include "support/TestKit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit
{
namespace
{
    // present tells an unset variable from an empty one, which the returned string alone cannot,
    // so that restoring does not set what was never there.
    juce::String getEnv (const char* name, bool& present)
    {
        const char* value = std::getenv (name);
        present = value != nullptr;
        return present ? juce::String (value) : juce::String();
    }

    struct OwnFolders
    {
        // The process that made the folders. A forked child inherits this value but has another
        // getpid(), which is how the exit handler tells them apart.
        pid_t program = 0;
        juce::File folder;
    };

    OwnFolders ownFolders;

    /** Every file and folder inside the program's HOME and temp folder, as
        "HOME/..." or "TMPDIR/..." with its size in bytes. */
    juce::StringArray leftBehind()
    {
        juce::StringArray found;
        // The runtime folder is not searched, so files there are removed without failing the
        // program. An entry reads like "HOME/.cache/" for a folder or "TMPDIR/left.txt (4 bytes)"
        // for a file.
        for (const auto& [name, inside] : { std::pair { "HOME", ownFolders.folder.getChildFile ("home") },
                                            std::pair { "TMPDIR", ownFolders.folder.getChildFile ("tmp") } })
            for (const auto& entry : juce::RangedDirectoryIterator (inside, true, "*", juce::File::findFilesAndDirectories,
                                                                    juce::File::FollowSymlinks::no))
                found.add (juce::String (name) + "/" + entry.getFile().getRelativePathFrom (inside)
                           + (entry.isDirectory() ? "/" : " (" + juce::String (entry.getFileSize()) + " bytes)"));
        // Directory order is unspecified; sorting gives the same report for the same files.
        found.sort (false);
        return found;
    }

    void checkAndRemoveOwnFolders()
    {
        // A forked child that leaves through exit() (the web engine's) runs
        // this too: the folders are the program's.
        if (getpid() != ownFolders.program)
            return;

        // Listed before the removal, which would leave nothing to name.
        const auto left = leftBehind();
        ownFolders.folder.deleteRecursively();
        if (left.isEmpty())
            return;

        std::fprintf (stderr, "Left behind by the tests (removed now):\n");
        for (const auto& entry : left)
            std::fprintf (stderr, "  %s\n", entry.toRawUTF8());

        // Leaving from inside exit() takes _exit(); the buffered output first.
        std::fflush (nullptr);
        // Replaces the exit code main returned. Exit handlers and static destructors still waiting
        // their turn do not run.
        _exit (1);
    }

    // Call it straight after the failing step, as perror() adds the text of the current errno.
    // abort() skips the exit handlers, so the folder check does not run either.
    [[noreturn]] void giveUp (const char* what)
    {
        std::perror (what);
        std::abort();
    }
} // namespace

void runInFoldersOfItsOwn()
{
    // mkdtemp() fills in the X's in place, so this must be a writable string, and afterwards it
    // holds the real path. The temp folder is looked up here while TMPDIR still has its starting
    // value.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tovrana_tests-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        giveUp ("tovrana_tests: a folder of its own in the temp folder");

    // Locked while the program (or a fork of it) lives: the test run's
    // check removes the folders it finds unlocked, which programs that
    // crashed or were killed left (tests/support/outside_homes.py). The
    // programs it starts do not hold the lock.
    const auto lock = open (pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The descriptor is not closed anywhere here, since closing its last copy would release the
    // lock. LOCK_NB makes a lock held elsewhere an error instead of a wait.
    if (lock < 0 || flock (lock, LOCK_EX | LOCK_NB) != 0)
        giveUp ("tovrana_tests: a lock on its folder");

    ownFolders.program = getpid();
    ownFolders.folder = juce::File (juce::String (pattern.c_str()));

    const auto home = ownFolders.folder.getChildFile ("home"), temp = ownFolders.folder.getChildFile ("tmp"),
               runtime = ownFolders.folder.getChildFile ("runtime");
    if (! home.createDirectory().wasOk() || ! temp.createDirectory().wasOk()
        || mkdir (runtime.getFullPathName().toRawUTF8(), 0700) != 0)
        giveUp ("tovrana_tests: a HOME, temp and runtime folder of its own");

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
    // The final 0 keeps a runtime folder that is already set, unlike the 1 that overwrites HOME
    // and TMPDIR.
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 0);
    for (auto* name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        unsetenv (name);

    // The software renderer that the web views' engine draws with keeps a
    // shader cache below the account's home, whatever HOME says.
    setenv ("MESA_SHADER_CACHE_DISABLE", "true", 1);

    // Handlers registered at exit run in reverse order, interleaved with the
    // destructors of static objects: this one runs after the destructors of
    // the static objects made after it.
    std::atexit (checkAndRemoveOwnFolders);
}

void TempHomeTest::SetUp()
{
    bool hadHome = false;
    previousHome = getEnv ("HOME", hadHome);
    previousXdgConfig = getEnv ("XDG_CONFIG_HOME", hadXdgConfig);

    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("tovrana-test-" + juce::Uuid().toString());
    // These assertions return from SetUp() on failure, so they come before the environment
    // changes: HOME never names a folder that could not be made.
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_TRUE (scratch().createDirectory().wasOk());

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
}

void TempHomeTest::TearDown()
{
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    if (hadXdgConfig)
        setenv ("XDG_CONFIG_HOME", previousXdgConfig.toRawUTF8(), 1);

    if (home.isDirectory())
        home.deleteRecursively();
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        // The condition gets one last look after the deadline, as it may have come true between
        // the look above and the reading of the clock. It is also asked before the clock at first,
        // so one that already holds succeeds even with a time-out of 0.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    auto* mm = juce::MessageManager::getInstance();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();
        // Short slices let the condition be looked at about every 5 ms while messages are
        // delivered. This has to run on the message thread.
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

bool actionRepaints (const std::function<int()>& paints, const std::function<void()>& action, int waitMs)
{
    // A window just shown paints once by itself, late on a loaded machine:
    // that paint must land before the action, not be taken for its own.
    pumpUntil ([&paints] { return paints() > 0; }, 2000);

    // Starting last at -1, which no count equals, forces at least one round. With a count of 1
    // that becomes 2 during the first 100 ms, a second round records 2, and the loop ends once a
    // round passes without a change, or after 20 rounds.
    for (int waited = 0, last = -1; waited < 2000 && paints() != last; waited += 100)
    {
        last = paints();
        pumpFor (100);
    }

    const auto before = paints();
    action();
    return pumpUntil ([&] { return paints() > before; }, waitMs);
}

bool actionLeavesUnpainted (const std::function<int()>& paints, const std::function<void()>& action)
{
    // The action may run three times, and a try without a paint takes the full default wait of
    // actionRepaints().
    for (int tries = 0; tries < 3; ++tries)
        if (! actionRepaints (paints, action))
            return true;
    return false;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpPosted (int timeoutMs)
{
    // Shared, so that a marker delivered after a time-out writes nowhere stale.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([delivered] { return *delivered; }, timeoutMs);
}

ReadOnlyFolder::ReadOnlyFolder (const juce::File& f) : folder (f)
{
    folder.setReadOnly (true);
    // Permission bits do not stop root, so a real attempt to write decides whether the attribute
    // is needed.
    if (isWritable())
        immutable = runChattr ("+i");

    // Probed again instead of relying on the result of chattr, so locked states what a test would
    // really meet.
    locked = ! isWritable();
}

ScratchWorkingFolder::ScratchWorkingFolder (const juce::File& f)
    : folder (f), previous (juce::File::getCurrentWorkingDirectory())
{
    // Whatever the folder held before is deleted, so pass one that is the test's own. It stays on
    // disk after the destructor, which only switches the working folder back.
    folder.deleteRecursively();
    folder.createDirectory();
    folder.setAsCurrentWorkingDirectory();
}

ScratchWorkingFolder::~ScratchWorkingFolder()
{
    previous.setAsCurrentWorkingDirectory();
}

juce::StringArray ScratchWorkingFolder::contents() const
{
    juce::StringArray found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        found.add (entry.getFile().getRelativePathFrom (folder));
    found.sort (false);
    return found;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // The attribute goes first, because an immutable folder refuses a change of its permissions
    // too.
    if (immutable)
        runChattr ("-i");

    folder.setReadOnly (false);
}

bool ReadOnlyFolder::isWritable() const
{
    // The folder must not hold a file of this name already: it would count as created and then be
    // deleted.
    const auto probe = folder.getChildFile ("probe");
    const auto created = probe.create().wasOk();
    probe.deleteFile();
    return created;
}

bool ReadOnlyFolder::runChattr (const char* flag) const
{
    juce::ChildProcess chattr;
    // A command that cannot be run, one still busy after 5 s and one that ends with an error all
    // count as false.
    return chattr.start (juce::StringArray { "chattr", flag, folder.getFullPathName() })
           && chattr.waitForProcessToFinish (5000) && chattr.getExitCode() == 0;
}

float sineSample (const SineSpec& tone, int /*channel*/, juce::int64 index)
{
    // The phase comes from the index in double precision, so no error builds up along the file. At
    // 1000 Hz and 48000 samples a second, sample 12 is a quarter period in and equals the
    // amplitude.
    return tone.amplitude
         * (float) std::sin (juce::MathConstants<double>::twoPi * tone.frequency * (double) index / tone.sampleRate);
}

namespace
{
    std::unique_ptr<juce::AudioFormat> formatFor (AudioFileKind kind)
    {
        switch (kind)
        {
            case AudioFileKind::wav:  return std::make_unique<juce::WavAudioFormat>();
            case AudioFileKind::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case AudioFileKind::flac: return std::make_unique<juce::FlacAudioFormat>();
            case AudioFileKind::ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
            case AudioFileKind::mp3:  return std::make_unique<juce::WavAudioFormat>(); // then encoded
        }
        // Reached only by a value outside the enumeration, for which there is no format.
        return {};
    }

    juce::File writeBuffer (const juce::File& file, juce::AudioFormat& format,
                            const juce::AudioBuffer<float>& buffer, double sampleRate,
                            int bitsPerSample, int quality)
    {
        // FileOutputStream appends to an existing file, so an old one has to go first.
        file.deleteFile();
        file.getParentDirectory().createDirectory();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        EXPECT_TRUE (stream->openedOk()) << file.getFullPathName();

        // The writer takes over the stream only when it could be created. Until then the
        // unique_ptr keeps it, so a failure here still frees it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(),
                                    bitsPerSample, {}, quality));
        EXPECT_NE (writer, nullptr) << "no writer for " << file.getFullPathName();
        if (writer == nullptr)
            return file;

        stream.release(); // the writer owns it now
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        // Destroying the writer completes and closes the file, which callers read or encode as
        // soon as they get it back.
        writer.reset();
        return file;
    }
} // namespace

juce::File writeSineFile (const juce::File& file, AudioFileKind kind, const SineSpec& tone)
{
    // Rounded, so that a product just below a whole number does not lose a frame: 0.5 s at 44100
    // gives 22050.
    const auto numSamples = (int) std::llround (tone.seconds * tone.sampleRate);
    juce::AudioBuffer<float> buffer (tone.numChannels, numSamples);

    for (int c = 0; c < tone.numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, sineSample (tone, c, i));

    auto format = formatFor (kind);
    const auto bits = kind == AudioFileKind::ogg ? 16 : tone.bitsPerSample;
    const auto quality = kind == AudioFileKind::ogg ? 8 : 0;

    if (kind != AudioFileKind::mp3)
        return writeBuffer (file, *format, buffer, tone.sampleRate, bits, quality);

    // For "tone.mp3" this is "tone-source.wav" beside it; a file of that name is overwritten and
    // then deleted.
    const auto wav = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    writeBuffer (wav, *format, buffer, tone.sampleRate, 16, 0);
    encodeMp3 (wav, file);
    wav.deleteFile();
    return file;
}

juce::File encodeMp3 (const juce::File& wav, const juce::File& mp3, const juce::StringArray& lameOptions)
{
    // With the old file gone, the existence check at the end can only be met by this run.
    mp3.deleteFile();
    juce::StringArray command { "lame", "--quiet", "-b", "192" };
    command.addArray (lameOptions);
    command.add (wav.getFullPathName());
    command.add (mp3.getFullPathName());

    juce::ChildProcess lame;
    if (! lame.start (command, juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "the lame command is missing (tools/setup.sh test installs it)";
        return mp3;
    }
    // Read to its end before the wait, so that lame cannot stall on a full pipe. The 60 s
    // therefore start only once its output has closed.
    const auto messages = lame.readAllProcessOutput();
    EXPECT_TRUE (lame.waitForProcessToFinish (60000));
    EXPECT_EQ (lame.getExitCode(), 0u) << messages;
    EXPECT_TRUE (mp3.existsAsFile()) << mp3.getFullPathName();
    return mp3;
}

juce::File writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                         double sampleRate, int bitsPerSample)
{
    juce::WavAudioFormat wav;
    return writeBuffer (file, wav, buffer, sampleRate, bitsPerSample, 0);
}

//==============================================================================
namespace
{
    std::map<juce::String, std::function<int (const juce::StringArray&)>>& childPrograms()
    {
        // Made on first use: ChildProgram objects in other source files register during static
        // initialisation, whose order between files is unspecified.
        static std::map<juce::String, std::function<int (const juce::StringArray&)>> programs;
        return programs;
    }
} // namespace

ChildProgram::ChildProgram (const char* name, std::function<int (const juce::StringArray&)> main)
{
    // A second registration under the same name replaces the first.
    childPrograms()[name] = std::move (main);
}

int runChildProgram (const juce::String& name, const juce::StringArray& arguments)
{
    const auto found = childPrograms().find (name);
    // 127 is what a shell returns for a command it cannot find.
    return found != childPrograms().end() ? found->second (arguments) : 127;
}

juce::File testExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

namespace
{
    constexpr double countingScale = 8388608.0; // 2^23: frames stay exact up to 2^24
}

juce::File writeCountingStem (const juce::File& file, double sampleRate, double seconds, float level)
{
    juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Counting from 1 keeps frame 0 apart from silence. The file is written as 32-bit float
        // because an integer format could not hold the values above 1 that follow after 2^23
        // frames.
        buffer.setSample (0, i, (float) ((double) (i + 1) / countingScale));
        buffer.setSample (1, i, level);
    }
    return writeWavFile (file, buffer, sampleRate, 32);
}

// Dividing by right cancels the gain. Frame 99 at level 0.5 and gain 0.5 arrives as left 50 / 2^23
// and right 0.25; the quotient 200 / 2^23 times the level is 100 / 2^23, which scales to 100, less
// 1 is 99. The level must be the one the stem was written with, and not 0, or every sample would
// read as silence.
double countedFrame (float left, float right, float level)
{
    if (right == 0.0f)
        return -1.0;
    return (double) left / (double) right * (double) level * countingScale - 1.0;
}
} // namespace testkit
