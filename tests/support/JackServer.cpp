#include "support/JackServer.h"

#include "dsp/ToneProbe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testkit
{
namespace
{
bool onPath (const char* tool)
{
    juce::ChildProcess which;
    return which.start (juce::StringArray { "which", tool }) && which.readAllProcessOutput().trim().isNotEmpty();
}

/** The full path of a program found on PATH, or an empty string. */
std::string findOnPath (const juce::String& program)
{
    if (program.containsChar ('/'))
        return program.toStdString();

    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {});
    for (const auto& folder : folders)
    {
        const auto candidate = (folder.isEmpty() ? juce::String (".") : folder) + "/" + program;
        if (access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate.toStdString();
    }
    return {};
}

/** Starts a program (found on PATH) with its output going to a log file. The
    program gets SIGTERM when the thread that started it ends, so a test
    process that crashes or is killed for its time limit leaves no server
    running: an orphaned server would go on taking CPU time and keep one of
    the few places the JACK registry has for servers on the machine. */
pid_t spawnWithLog (const juce::StringArray& arguments, const juce::File& log)
{
    const auto path = findOnPath (arguments[0]);
    if (path.empty())
        return -1;

    // Everything the child uses is made before fork(): between fork() and
    // exec, a threaded process may only make async-signal-safe calls.
    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const auto logPath = log.getFullPathName().toStdString();
    const auto parent = getpid();

    const auto pid = fork();
    if (pid != 0)
        return pid > 0 ? pid : -1;

    // The child.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) // the parent ended before the line above
        _exit (127);

    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);

    const auto logFd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto nullFd = open ("/dev/null", O_RDONLY);
    if (logFd < 0 || nullFd < 0)
        _exit (127);
    dup2 (logFd, STDOUT_FILENO);
    dup2 (logFd, STDERR_FILENO);
    dup2 (nullFd, STDIN_FILENO);

    execve (path.c_str(), argv.data(), environ);
    _exit (127);
}

bool hasExited (pid_t pid)
{
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == pid;
}

std::atomic<int> serverCounter { 0 };
} // namespace

//==============================================================================
bool JackDummyServer::toolsInstalled()
{
    return onPath ("jackd") && onPath ("jack_lsp") && onPath ("jack_rec");
}

JackDummyServer::JackDummyServer (Options options)
{
    name = "tovrana-test-" + juce::String ((int) getpid()) + "-" + juce::String (++serverCounter);

    if (! toolsInstalled())
    {
        problem = "jackd, jack_lsp or jack_rec is not installed (Debian package jackd2)";
        return;
    }

    if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
    {
        hadPreviousServer = true;
        previousServer = previous;
    }
    setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);

    logFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".log");
    juce::StringArray command { "jackd", "--no-realtime" };
    if (options.synchronous)
        command.add ("--sync");
    command.addArray (juce::StringArray { "--timeout", juce::String (options.clientTimeoutMs),
                                          "-n", name, "-d", "dummy",
                                          "-r", juce::String (options.sampleRate), "-p", juce::String (options.periodFrames),
                                          "-P", juce::String (options.playbackPorts), "-C", juce::String (options.capturePorts) });

    // The machine runs at most a few JACK servers at once (tests run in
    // parallel, also other checkouts' tests): a server that ends at once is
    // started again for a while.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;

    // Ready once the last playback port is there: a client that came sooner
    // could see only some of them.
    const juce::String lastPort = "system:playback_" + juce::String (juce::jmax (1, options.playbackPorts));

    while (! running && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        if (! start (command, lastPort))
            juce::Thread::sleep (500);
    }
}

bool JackDummyServer::start (const juce::StringArray& command, const juce::String& lastPort)
{
    pid = spawnWithLog (command, logFile);
    if (pid <= 0)
    {
        problem = "jackd could not be started";
        return false;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (hasExited (pid))
        {
            pid = -1;
            problem = "jackd ended at once: " + logFile.loadFileAsString().trim();
            return false;
        }

        if (listPorts().contains (lastPort))
        {
            running = true;
            problem.clear();
            return true;
        }

        juce::Thread::sleep (50);
    }

    problem = "jackd did not answer within 10 s: " + logFile.loadFileAsString().trim();
    stop();
    return false;
}

JackDummyServer::~JackDummyServer()
{
    stop();

    if (hadPreviousServer)
        setenv ("JACK_DEFAULT_SERVER", previousServer.toRawUTF8(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");

    if (logFile != juce::File())
        logFile.deleteFile();
}

void JackDummyServer::stop()
{
    if (pid <= 0)
        return;

    // SIGTERM lets the server remove its sockets and shared memory, and
    // leave the machine's registry of servers: one killed before that keeps
    // its place there for good, and the registry has only a few. A loaded
    // machine gets a minute for it.
    kill (pid, SIGTERM);

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! hasExited (pid))
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            break;
        }
        juce::Thread::sleep (20);
    }

    pid = -1;
    running = false;
}

juce::StringArray JackDummyServer::listPorts() const
{
    juce::ChildProcess lsp;
    if (! lsp.start (juce::StringArray { "jack_lsp", "-s", name }))
        return {};

    juce::StringArray lines;
    lines.addLines (lsp.readAllProcessOutput());
    lines.trim();
    lines.removeEmptyStrings();

    // The client library's own complaints are not port names.
    juce::StringArray ports;
    for (const auto& line : lines)
        if (line.containsChar (':') && ! line.containsChar (' '))
            ports.add (line);
    return ports;
}

//==============================================================================
JackPortRecorder::~JackPortRecorder()
{
    if (process.isRunning())
        process.kill();
}

bool JackPortRecorder::start (const juce::File& wavFile, const juce::StringArray& ports, int seconds)
{
    file = wavFile;
    file.deleteFile();

    // A ring buffer for the whole recording, so that a busy machine delaying
    // the tool's disk thread loses nothing.
    const auto bufferFrames = juce::nextPowerOfTwo (juce::jmax (16384, (seconds + 1) * 48000));
    juce::StringArray arguments { "jack_rec", "-f", file.getFullPathName(), "-d", juce::String (seconds), "-b", "32",
                                  "-B", juce::String (bufferFrames) };
    arguments.addArray (ports);
    return process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
}

bool JackPortRecorder::waitUntilDone (int timeoutMs)
{
    if (! process.waitForProcessToFinish (timeoutMs))
        return false;

    output = process.readAllProcessOutput();
    return process.getExitCode() == 0 && file.existsAsFile();
}

juce::AudioBuffer<float> JackPortRecorder::read (double* sampleRate) const
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    return buffer;
}

//==============================================================================
int firstSoundingSample (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* data = buffer.getReadPointer (channel);
    int i = 0;
    while (i < buffer.getNumSamples() && data[i] == 0.0f)
        ++i;
    return i;
}

namespace
{
/** Whether a section holds a sine near hz without a break: no stretch of two
    periods falls below half the section's peak (a silent cycle), and every
    sample follows from the two around it as a sine's do (x[n-1] + x[n+1] =
    2 cos w x[n]; a lost or repeated cycle jumps in phase, which a slope
    change shows even where the values meet). A sine tens of hertz off hz
    still follows closely enough to count as whole. */
bool holdsWholeSine (const float* x, int length, double sampleRate, double hz)
{
    const auto peak = juce::FloatVectorOperations::findMaximum (x, length);
    const auto trough = juce::FloatVectorOperations::findMinimum (x, length);
    const auto magnitude = (double) juce::jmax (peak, -trough);
    if (magnitude < 1.0e-4)
        return false;

    const auto stretch = juce::jmin (length, (int) std::ceil (2.0 * sampleRate / hz));
    for (int i = 0; i < length; i += stretch)
    {
        const auto from = juce::jmin (i, length - stretch);
        const auto range = juce::FloatVectorOperations::findMinAndMax (x + from, stretch);
        if (juce::jmax (range.getEnd(), -range.getStart()) < 0.5 * magnitude)
            return false;
    }

    const auto twoCos = 2.0 * std::cos (juce::MathConstants<double>::twoPi * hz / sampleRate);
    for (int n = 1; n + 1 < length; ++n)
        if (std::abs ((double) x[n - 1] + (double) x[n + 1] - twoCos * (double) x[n]) > 0.05 * magnitude)
            return false;

    return true;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

RecordedTone measureRecordedTone (const juce::AudioBuffer<float>& buffer, int channel, int start, int length,
                                  double sampleRate, double expectedHz)
{
    RecordedTone tone;
    const auto quarter = (int) std::lround (sampleRate / 4.0);
    tone.quarters = juce::jmax (0, length / quarter);

    std::vector<double> frequencies, levels;
    for (int q = 0; q < tone.quarters; ++q)
    {
        const auto* x = buffer.getReadPointer (channel, start + q * quarter);
        if (! holdsWholeSine (x, quarter, sampleRate, expectedHz))
            continue;

        const std::vector<float> section (x, x + quarter);
        frequencies.push_back (toneprobe::peakFrequency (section, sampleRate, 20.0, 0.45 * sampleRate));
        levels.push_back (toneprobe::rms (x, (size_t) quarter));
    }

    tone.wholeQuarters = (int) frequencies.size();
    if (! frequencies.empty())
    {
        tone.frequency = median (frequencies);
        tone.rms = median (levels);
    }
    return tone;
}

std::string RecordedTone::describe() const
{
    return juce::String (frequency, 2).toStdString() + " Hz, RMS " + juce::String (rms, 4).toStdString() + ", "
           + std::to_string (wholeQuarters) + " of " + std::to_string (quarters) + " quarter seconds whole";
}
} // namespace testkit
