#pragma once

// A real audio device for tests on a machine without a sound card: a JACK
// server with the dummy backend, started and stopped by the test, and a
// recorder of its ports.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace testkit
{
/** A JACK server with the dummy backend under a name of its own. While it
    runs, this process's JACK clients (the framework's "JACK" device type) and
    the JACK tools it starts reach it, because JACK_DEFAULT_SERVER names it;
    the previous environment comes back when the object goes, after the
    server has been stopped. One at a time per process, made on a thread that
    outlives it (the server ends with the thread that started it). */
class JackDummyServer
{
public:
    struct Options
    {
        int sampleRate = 48000;
        int periodFrames = 256;
        int playbackPorts = 128;
        int capturePorts = 0;
    };

    explicit JackDummyServer (Options options);
    JackDummyServer() : JackDummyServer (Options {}) {}
    ~JackDummyServer();

    /** True once the server answers with its playback ports. */
    bool isRunning() const noexcept { return running; }

    /** Why the server is not running (for a skip or failure message). */
    const juce::String& getProblem() const noexcept { return problem; }

    const juce::String& getName() const noexcept { return name; }

    /** The full names of the server's ports ("client:port"), from jack_lsp. */
    juce::StringArray listPorts() const;

    /** True when jackd and the JACK tools are installed. */
    static bool toolsInstalled();

private:
    bool start (const juce::StringArray& command, const juce::String& lastPort);
    void stop();

    juce::String name, problem, previousServer;
    bool hadPreviousServer = false;
    bool running = false;
    pid_t pid = -1;
    juce::File logFile;
};

/** Records JACK ports into a WAV file with the jack_rec tool. The recording
    starts about when start() returns and lasts the given time. */
class JackPortRecorder
{
public:
    ~JackPortRecorder();

    /** Starts recording the ports (one channel each, in order) for whole
        seconds (the tool takes no fractions). */
    bool start (const juce::File& wavFile, const juce::StringArray& ports, int seconds);

    /** True while jack_rec runs. */
    bool isRecording() const { return process.isRunning(); }

    /** Waits for the recording to end; false on a time-out or a failure. */
    bool waitUntilDone (int timeoutMs);

    /** The recorded channels, or an empty buffer when none could be read. */
    juce::AudioBuffer<float> read (double* sampleRate = nullptr) const;

    /** What the tool said, once it is done (it reports lost blocks there). */
    const juce::String& getOutput() const noexcept { return output; }

private:
    juce::ChildProcess process;
    juce::File file;
    juce::String output;
};

/** The dominant frequency of a channel section, from its rising zero crossings. */
double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int length,
                              double sampleRate);
} // namespace testkit
