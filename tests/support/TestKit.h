#pragma once

// Shared helpers for the test suite: a fresh HOME per test, message-loop
// pumping, and generated audio fixtures.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace testkit
{
/** Gives each test its own empty HOME (and no XDG overrides), so the
    program's data folder under ~/.config is the test's own. Restores the
    previous environment and deletes the folder afterwards. */
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The test's HOME folder. */
    juce::File home;

    /** A scratch folder inside HOME for fixtures. */
    juce::File scratch() const { return home.getChildFile ("scratch"); }

private:
    juce::String previousHome, previousXdgConfig;
    bool hadXdgConfig = false;
};

/** Gives the test program a HOME and a temp folder (TMPDIR) of its own, new
    and empty, inside the temp folder it was started with, with no XDG folder
    variables, so that the framework and the libraries it loads (the web
    view's engine keeps its cache under ~/.cache and its data under
    ~/.local/share) derive theirs from that HOME; and, where no desktop
    session gives one, a runtime folder (XDG_RUNTIME_DIR, where the desktop's
    settings service keeps its 2-byte "dconf/user" file, otherwise under
    ~/.cache). No test reaches the HOME the program started with, and a
    program sees only its own files there, whatever runs beside it.

    A test leaves nothing behind: when the program ends, after the objects
    made since this call have gone (a fuzz target's folder that lives until
    then, say), whatever is still in that HOME or temp folder is listed on
    standard error and ends the program with exit code 1. Then all three
    folders are removed; a forked child that leaves through exit() leaves
    them alone. The program holds a lock on its folder while it lives, so
    that the test run's check (tests/support/outside_homes.py) can remove the
    folders of programs that crashed or were killed; that check also
    compares the homes outside, once for the whole run (some programs find
    the home by the account, as Mesa's shader cache does, which is turned
    off here). Called once, at the start of main. */
void runInFoldersOfItsOwn();

/** Registers the test program's fork handler for the web view's engine, at
    the start of main. Outside a standalone program the framework's fork
    that starts the engine runs it in place, in a child of the test program
    that keeps only the forking thread; that child alone lets SIGTERM end it
    normally (as the application's engine process does) and, in the
    sanitizer build, leaves without the leak check. */
void watchForTheWebEnginesFork();

/** True in the child of the fork that starts a web view's engine, from that
    fork's own handlers on (in the parent, to the fork handlers registered
    before the test program's, during that fork). Async-signal-safe. */
bool isTheWebEnginesFork() noexcept;

/** Runs the message loop until condition() holds or timeoutMs passes.
    Returns whether the condition held. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for a while. */
void pumpFor (int milliseconds);

/** Runs the message loop until every message posted to it before the call
    (action messages, asynchronous calls) has been delivered: the loop
    delivers them in order. Returns whether they were within timeoutMs. */
bool pumpPosted (int timeoutMs = 5000);

/** Whether an action makes a component on the desktop paint, where paints()
    counts its paints. The window's first paint (2 s at most) and the paints
    asked for before land first (a loaded machine paints a window late: the
    count must stay put for 100 ms, 2 s at most), then the action runs, then
    a paint has waitMs to come: a check that expects one gives a loaded
    machine a few seconds, as the wait ends with the paint. */
bool actionRepaints (const std::function<int()>& paints, const std::function<void()>& action, int waitMs = 400);

/** Whether a repeatable action leaves a component on the desktop unpainted.
    The window system paints a shown window of its own accord now and then
    (a late exposure on a loaded machine), while an action that asks for a
    paint does so every time: one of three tries without a paint shows that
    the action asks for none. */
bool actionLeavesUnpainted (const std::function<int()>& paints, const std::function<void()>& action);

/** Waits until condition() holds or timeoutMs passes, looking every 0.2 ms
    without running the message loop (for work of other threads that must
    not see the loop run meanwhile). Returns whether the condition held. */
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Makes a folder unwritable while it lives, also for root: read-only
    permissions first, then the immutable attribute when they are not enough.
    Undone on destruction. isLocked() is false where this machine cannot
    lock a folder for this user; such a test should skip. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folder);
    ~ReadOnlyFolder();

    bool isLocked() const noexcept { return locked; }

private:
    bool isWritable() const;
    bool runChattr (const char* flag) const;

    juce::File folder;
    bool locked = false, immutable = false;

    JUCE_DECLARE_NON_COPYABLE (ReadOnlyFolder)
};

/** Makes an empty folder the working folder while it lives, and the one
    before it again afterwards: a path meant to lie below another folder that
    came out relative lands here, where the test sees it. */
class ScratchWorkingFolder
{
public:
    explicit ScratchWorkingFolder (const juce::File& folder);
    ~ScratchWorkingFolder();

    /** What appeared in it, as paths relative to it. */
    juce::StringArray contents() const;

private:
    juce::File folder, previous;

    JUCE_DECLARE_NON_COPYABLE (ScratchWorkingFolder)
};

/** Names with a "~" that the framework's getChildFile would take for a home
    folder ("~" is the user's, "~root" root's) or, with no such user, for a
    path relative to the working folder. */
inline const juce::StringArray& namesWithATilde()
{
    static const juce::StringArray names { "~Intro", "~", "~root", "~ Interlude ~", "a~b" };
    return names;
}

/** The file name inside folder, joined as text (getChildFile would read a
    leading "~"). */
inline juce::File fileIn (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + "/" + name);
}

/** mp3 is encoded by the lame command (tools/setup.sh installs it for the
    tests) from a WAV file at 192 kbit/s, with its encoder delay and padding
    in the file's Info frame. */
enum class AudioFileKind { wav, aiff, flac, ogg, mp3 };

struct SineSpec
{
    double sampleRate = 48000.0;
    int numChannels = 2;
    double seconds = 1.0;
    double frequency = 1000.0;
    float amplitude = 0.5f;
    int bitsPerSample = 16;
};

/** The samples a SineSpec describes (channel c, sample i), for comparisons. */
float sineSample (const SineSpec& tone, int channel, juce::int64 index);

/** Writes a sine (the same on every channel) through the framework's writer
    for the kind. Returns the file, or fails the current test. */
juce::File writeSineFile (const juce::File& file, AudioFileKind kind, const SineSpec& tone = {});

/** Encodes a WAV file as MP3 with lame (extra arguments before the file
    names). Returns the MP3 file, or fails the current test. */
juce::File encodeMp3 (const juce::File& wav, const juce::File& mp3, const juce::StringArray& lameOptions = {});

/** Writes the given buffer as a WAV file. */
juce::File writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                         double sampleRate, int bitsPerSample = 24);

/** A program that tests start as a child process: the test executable run
    with "--child=<name>" followed by the arguments. Registered by a static
    ChildProgram in the test file that uses it. The child has the framework
    initialised and its message thread, and ends with the function's result. */
struct ChildProgram
{
    ChildProgram (const char* name, std::function<int (const juce::StringArray& arguments)> main);
};

/** Runs the child program registered under name; called by the test main. */
int runChildProgram (const juce::String& name, const juce::StringArray& arguments);

/** The test executable itself, for starting child programs. */
juce::File testExecutable();

/** A stereo 32-bit float WAV whose left channel counts its frames, (f + 1) /
    2^23 at frame f, and whose right channel holds level throughout. A gain
    that treats both sides alike keeps left / right, so countedFrame() names
    the frame that any output sample came from. */
juce::File writeCountingStem (const juce::File& file, double sampleRate, double seconds, float level);

/** The stem frame of an output sample of a counting stem (fractional for an
    interpolated one); -1 for silence. */
double countedFrame (float left, float right, float level);
} // namespace testkit
