#pragma once

// A real audio device for tests on a machine without a sound card: a JACK
// server with the dummy backend, started and stopped by the test, and a
// recorder of its ports.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>

namespace testkit
{
/** A JACK server with the dummy backend under a name of its own. While it
    runs, this process's JACK clients (the framework's "JACK" device type) and
    the JACK tools it starts reach it, because JACK_DEFAULT_SERVER names it;
    the previous environment comes back when the object goes, after the
    server has been stopped. One at a time per process, made on a thread that
    outlives it (the server ends with the thread that started it).

    The server runs synchronously: each cycle waits for every client, up to
    the client timeout, before the next begins. The dummy backend has no
    hardware clock to keep, so a client that a loaded machine holds up delays
    the cycle instead of losing it, and a recording holds every cycle the
    program played; a client late by more than the timeout still counts as
    an xrun. */
class JackDummyServer
{
public:
    struct Options
    {
        int sampleRate = 48000;
        int periodFrames = 256;
        int playbackPorts = 128;
        int capturePorts = 0;
        int clientTimeoutMs = 2000;
        /** False for a server as a user's machine runs it: a cycle does not
            wait for late clients, and taking a client out of the cycle
            cancels its process thread at once (the device type's tests). */
        bool synchronous = true;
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

/** The first sample of a channel that is not silent (the recorder's first
    cycles may come before it has connected its ports), or the channel's
    length when it is silent throughout. */
int firstSoundingSample (const juce::AudioBuffer<float>& buffer, int channel);

/** A steady sine as a recording of the device holds it. The take is cut into
    quarter seconds, and only those that hold the tone whole count: a cycle
    that the server, the program or the recorder lost, got twice or left
    silent breaks the sine, and a measure across the break would be off.
    Over the whole quarter seconds: the peak of a Hann-windowed spectrum,
    and the RMS level; the medians of both. */
struct RecordedTone
{
    double frequency = 0.0; // Hz; 0 when no quarter second holds the tone whole
    double rms = 0.0;
    int wholeQuarters = 0, quarters = 0;

    /** For failure messages: "1000.02 Hz, RMS 0.3536, 6 of 7 quarter seconds whole". */
    std::string describe() const;
};

/** Measures the tone of a channel section; expectedHz is the tone that was
    sent, against which a quarter second's sine is checked for breaks (a
    tone tens of hertz off still counts as whole, so the frequency measured
    says how far off it is). */
RecordedTone measureRecordedTone (const juce::AudioBuffer<float>& buffer, int channel, int start, int length,
                                  double sampleRate, double expectedHz);
} // namespace testkit
