#include "platform/JackAudioDevice.h"

#include <jack/jack.h>
#include <jack/thread.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <thread>
#include <type_traits>

namespace
{
/** The JACK library's functions, looked up once (the program runs without
    JACK installed; then nothing is found and the type lists no device). */
struct JackLibrary
{
    jack_client_t* (*client_open) (const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*client_close) (jack_client_t*) = nullptr;
    int (*activate) (jack_client_t*) = nullptr;
    int (*deactivate) (jack_client_t*) = nullptr;
    jack_native_thread_t (*client_thread_id) (jack_client_t*) = nullptr;
    int (*client_kill_thread) (jack_client_t*, jack_native_thread_t) = nullptr;
    jack_nframes_t (*get_buffer_size) (jack_client_t*) = nullptr;
    jack_nframes_t (*get_sample_rate) (jack_client_t*) = nullptr;
    void (*on_shutdown) (jack_client_t*, JackShutdownCallback, void*) = nullptr;
    void (*on_info_shutdown) (jack_client_t*, JackInfoShutdownCallback, void*) = nullptr;
    void* (*port_get_buffer) (jack_port_t*, jack_nframes_t) = nullptr;
    jack_nframes_t (*port_get_total_latency) (jack_client_t*, jack_port_t*) = nullptr;
    jack_port_t* (*port_register) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    void (*set_error_function) (void (*) (const char*)) = nullptr;
    int (*set_process_callback) (jack_client_t*, JackProcessCallback, void*) = nullptr;
    const char** (*get_ports) (jack_client_t*, const char*, const char*, unsigned long) = nullptr;
    int (*connect) (jack_client_t*, const char*, const char*) = nullptr;
    const char* (*port_name) (const jack_port_t*) = nullptr;
    int (*set_port_connect_callback) (jack_client_t*, JackPortConnectCallback, void*) = nullptr;
    int (*port_connected) (const jack_port_t*) = nullptr;
    int (*set_xrun_callback) (jack_client_t*, JackXRunCallback, void*) = nullptr;
    void (*free) (void*) = nullptr;

    bool loaded = false;

    static const JackLibrary& get()
    {
        static const JackLibrary library;
        return library;
    }

private:
    JackLibrary()
    {
        void* handle = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        loaded = true;
        const auto find = [&] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));
            loaded = loaded && function != nullptr;
        };

        find (client_open, "jack_client_open");
        find (client_close, "jack_client_close");
        find (activate, "jack_activate");
        find (deactivate, "jack_deactivate");
        find (client_thread_id, "jack_client_thread_id");
        find (client_kill_thread, "jack_client_kill_thread");
        find (get_buffer_size, "jack_get_buffer_size");
        find (get_sample_rate, "jack_get_sample_rate");
        find (on_shutdown, "jack_on_shutdown");
        find (on_info_shutdown, "jack_on_info_shutdown");
        find (port_get_buffer, "jack_port_get_buffer");
        find (port_get_total_latency, "jack_port_get_total_latency");
        find (port_register, "jack_port_register");
        find (set_error_function, "jack_set_error_function");
        find (set_process_callback, "jack_set_process_callback");
        find (get_ports, "jack_get_ports");
        find (connect, "jack_connect");
        find (port_name, "jack_port_name");
        find (set_port_connect_callback, "jack_set_port_connect_callback");
        find (port_connected, "jack_port_connected");
        find (set_xrun_callback, "jack_set_xrun_callback");
        find (free, "jack_free");

        // Older libraries without it start their threads themselves.
        if (auto* setThreadCreator = reinterpret_cast<void (*) (jack_thread_creator_t)> (dlsym (handle, "jack_set_thread_creator")))
            setThreadCreator (startJackClientThread);
    }
};

const JackLibrary& jack() { return JackLibrary::get(); }

struct ThreadStart
{
    void* (*routine) (void*);
    void* argument;
    std::atomic<bool> begun { false };
};

// The first code of each of the library's threads. The library may end the
// thread with an asynchronous cancel anywhere below this frame, so it holds
// nothing that unwinding would have to clean up.
void* beginJackThread (void* data)
{
    auto* start = static_cast<ThreadStart*> (data);
    const auto routine = start->routine;
    auto* const argument = start->argument;
    start->begun.store (true); // the starter's frame may be gone from here on
    return routine (argument);
}

void ignoreJackError (const char*) {}

/** The full names ("client:port") of the output ports when wantOutputs,
    else of the input ports: of every client, or of the one named. */
juce::StringArray portsOf (jack_client_t* client, std::optional<juce::String> clientName, bool wantOutputs)
{
    juce::StringArray names;
    if (client == nullptr)
        return names;

    const char** ports = jack().get_ports (client, nullptr, nullptr, wantOutputs ? JackPortIsOutput : JackPortIsInput);
    if (ports == nullptr)
        return names;

    for (int i = 0; ports[i] != nullptr; ++i)
    {
        const auto name = juce::String (juce::CharPointer_UTF8 (ports[i]));
        if (! clientName.has_value() || name.upToFirstOccurrenceOf (":", false, false) == *clientName)
            names.add (name);
    }

    jack().free (ports);
    return names;
}

/** Waits (on the message thread) until a count of callbacks under way on a
    JACK thread has fallen to zero. Such a callback lasts one block at most. */
void waitUntilNoneUnderWay (const std::atomic<int>& underWay)
{
    for (int spins = 0; underWay.load() != 0; ++spins)
    {
        if (spins < 64)
            std::this_thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

//==============================================================================
class JackAudioDevice final : public juce::AudioIODevice,
                              private juce::AsyncUpdater
{
public:
    JackAudioDevice (const juce::String& clientName, const juce::String& inName, const juce::String& outName,
                     std::function<void()> onChannelsChanged)
        : juce::AudioIODevice (outName.isEmpty() ? inName : outName, "JACK"),
          inputName (inName),
          outputName (outName),
          portBuffer (jack().port_get_buffer),
          notifyChannelsChanged (std::move (onChannelsChanged))
    {
        jack_status_t status {};
        client = jack().client_open (clientName.toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return;

        // As the framework does: the library's own complaints stay off the console.
        jack().set_error_function (ignoreJackError);

        for (int i = 0; i < getInputChannelNames().size(); ++i)
            inputPorts.add (jack().port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                                  JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

        for (int i = 0; i < getOutputChannelNames().size(); ++i)
            outputPorts.add (jack().port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

        inputBuffers.calloc ((size_t) inputPorts.size() + 1);
        outputBuffers.calloc ((size_t) outputPorts.size() + 1);
    }

    ~JackAudioDevice() override
    {
        close();
        cancelPendingUpdate();

        if (client != nullptr)
            jack().client_close (client);
    }

    //==============================================================================
    /** The names of the device's channels: its clients' port names without
        the client ("playback_1"). */
    juce::StringArray getOutputChannelNames() override { return channelNames (outputName, false); }
    juce::StringArray getInputChannelNames() override { return channelNames (inputName, true); }

    juce::Array<double> getAvailableSampleRates() override
    {
        if (client == nullptr)
            return {};
        return { (double) jack().get_sample_rate (client) };
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        if (client == nullptr)
            return {};
        return { (int) jack().get_buffer_size (client) };
    }

    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    int getCurrentBufferSizeSamples() override { return client != nullptr ? (int) jack().get_buffer_size (client) : 0; }
    double getCurrentSampleRate() override { return client != nullptr ? (double) jack().get_sample_rate (client) : 0.0; }
    int getCurrentBitDepth() override { return 32; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int) override
    {
        if (client == nullptr)
            return lastError = "No JACK client running";

        lastError.clear();
        close();

        xruns.store (0);
        jack().set_process_callback (client, processCallback, this);
        jack().set_port_connect_callback (client, portConnectCallback, this);
        jack().on_shutdown (client, shutdownCallback, this);
        jack().on_info_shutdown (client, infoShutdownCallback, this);
        jack().set_xrun_callback (client, xrunCallback, this);
        notificationsOpen.store (true);

        if (! activateClient())
        {
            notificationsOpen.store (false);
            waitUntilNoneUnderWay (notificationsUnderWay);
            return lastError = "JACK could not start the device's audio thread in time";
        }

        deviceIsOpen = true;

        connectChosenChannels (inputName, true, inputChannels, inputPorts);
        connectChosenChannels (outputName, false, outputChannels, outputPorts);
        updateActivePorts();
        return lastError;
    }

    void close() override
    {
        stop();

        // Port changes that deactivating brings are not the user's.
        notificationsOpen.store (false);
        waitUntilNoneUnderWay (notificationsUnderWay);

        if (client != nullptr && deviceIsOpen)
            jack().deactivate (client);

        // The process thread has ended with the deactivation: a count it
        // left behind when it was ended between its two steps means nothing.
        blocksUnderWay.store (0);
        deviceIsOpen = false;
    }

    bool isOpen() override { return deviceIsOpen; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! deviceIsOpen || newCallback == callback.load())
            return;

        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        auto* oldCallback = callback.exchange (newCallback);
        waitUntilNoneUnderWay (blocksUnderWay);

        if (oldCallback != nullptr)
            oldCallback->audioDeviceStopped();
    }

    void stop() override { start (nullptr); }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getXRunCount() const noexcept override { return xruns.load(); }

    juce::BigInteger getActiveOutputChannels() const override { return activeOutputChannels; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputChannels; }

    int getOutputLatencyInSamples() override { return latencyOf (outputPorts); }
    int getInputLatencyInSamples() override { return latencyOf (inputPorts); }

    const juce::String inputName, outputName;

private:
    juce::StringArray channelNames (const juce::String& deviceName, bool forInput) const
    {
        // The device's input channels come from its clients' output ports.
        auto names = portsOf (client, deviceName, forInput);
        for (auto& port : names)
            port = port.fromFirstOccurrenceOf (":", false, false);
        return names;
    }

    void connectChosenChannels (const juce::String& deviceName, bool forInput, const juce::BigInteger& chosen,
                                const juce::Array<jack_port_t*>& ownPorts)
    {
        const auto devicePorts = portsOf (client, deviceName, forInput);

        for (int i = 0; i < devicePorts.size() && i < ownPorts.size(); ++i)
        {
            if (! chosen[i] || ownPorts[i] == nullptr)
                continue;

            const auto* own = jack().port_name (ownPorts[i]);
            if (forInput)
                jack().connect (client, devicePorts[i].toRawUTF8(), own);
            else
                jack().connect (client, own, devicePorts[i].toRawUTF8());
        }
    }

    /** Activates the client, which starts its process thread. JACK waits
        a second for that thread to begin; startJackClientThread makes sure
        it has, but where the library starts the thread some other way and a
        busy machine runs it later, JACK gives up and leaves the thread behind, still to begin, with the
        client inactive. Neither deactivating nor closing the client ends
        such a thread, and once it begins on a closed client it ends the
        program: it is ended here, and the activation tried once more. */
    bool activateClient()
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            if (jack().activate (client) == 0)
                return true;

            // A client that the server refused after its thread had begun
            // counts as active: deactivating it ends that thread. A failure
            // within the second left no thread behind (the thread could not
            // be made): the client may still name one that has ended.
            const auto gaveUpWaiting = juce::Time::getMillisecondCounterHiRes() - started >= 1000.0;
            jack().deactivate (client);

            if (gaveUpWaiting)
                if (const auto leftBehind = jack().client_thread_id (client); leftBehind != jack_native_thread_t {})
                    jack().client_kill_thread (client, leftBehind);
        }

        return false;
    }

    int latencyOf (const juce::Array<jack_port_t*>& ports) const
    {
        int latency = 0;
        if (client != nullptr)
            for (auto* port : ports)
                if (port != nullptr)
                    latency = juce::jmax (latency, (int) jack().port_get_total_latency (client, port));
        return latency;
    }

    /** The channels whose ports are connected. A change is made with the
        callback detached, so no block sees it half done. */
    void updateActivePorts()
    {
        juce::BigInteger newInputs, newOutputs;

        for (int i = 0; i < inputPorts.size(); ++i)
            if (inputPorts[i] != nullptr && jack().port_connected (inputPorts[i]))
                newInputs.setBit (i);

        for (int i = 0; i < outputPorts.size(); ++i)
            if (outputPorts[i] != nullptr && jack().port_connected (outputPorts[i]))
                newOutputs.setBit (i);

        if (newInputs == activeInputChannels && newOutputs == activeOutputChannels)
            return;

        auto* running = callback.load();
        stop();
        activeInputChannels = newInputs;
        activeOutputChannels = newOutputs;
        if (running != nullptr)
            start (running);

        if (notifyChannelsChanged != nullptr)
            notifyChannelsChanged();
    }

    void handleAsyncUpdate() override
    {
        if (serverGone.exchange (false))
        {
            // The server has gone and the client with it: the device is
            // closed, and the dead client is never called again.
            stop();
            deviceIsOpen = false;
            client = nullptr;
            return;
        }

        if (deviceIsOpen)
            updateActivePorts();
    }

    //==============================================================================
    // What runs on the JACK client's threads. The library may end these
    // threads with an asynchronous cancel while they are here, so these
    // functions hold nothing that unwinding would have to clean up; work
    // that needs more happens in the functions they call, and only while
    // the device cannot be closed.

    static int processCallback (jack_nframes_t frames, void* arg)
    {
        auto& device = *static_cast<JackAudioDevice*> (arg);

        if (device.callback.load() != nullptr)
        {
            device.blocksUnderWay.fetch_add (1);
            // Attached now, the callback stays so until this block ends:
            // start() and stop() wait for it.
            if (auto* attached = device.callback.load())
            {
                device.renderBlock (*attached, (int) frames);
                device.blocksUnderWay.fetch_sub (1);
                return 0;
            }
            device.blocksUnderWay.fetch_sub (1);
        }

        for (int i = 0; i < device.outputPorts.size(); ++i)
            if (auto* port = device.outputPorts.getUnchecked (i))
                if (auto* buffer = device.portBuffer (port, frames))
                    std::memset (buffer, 0, sizeof (float) * frames);

        return 0;
    }

    [[gnu::noinline]] void renderBlock (juce::AudioIODeviceCallback& attached, int frames)
    {
        int numInputs = 0, numOutputs = 0;

        for (int i = 0; i < inputPorts.size(); ++i)
            if (activeInputChannels[i])
                if (auto* buffer = jack().port_get_buffer (inputPorts.getUnchecked (i), (jack_nframes_t) frames))
                    inputBuffers[numInputs++] = static_cast<const float*> (buffer);

        for (int i = 0; i < outputPorts.size(); ++i)
            if (activeOutputChannels[i])
                if (auto* buffer = jack().port_get_buffer (outputPorts.getUnchecked (i), (jack_nframes_t) frames))
                    outputBuffers[numOutputs++] = static_cast<float*> (buffer);

        if (numInputs + numOutputs > 0)
            attached.audioDeviceIOCallbackWithContext (inputBuffers.get(), numInputs, outputBuffers.get(), numOutputs,
                                                       frames, {});
    }

    static int xrunCallback (void* arg)
    {
        static_cast<JackAudioDevice*> (arg)->xruns.fetch_add (1);
        return 0;
    }

    static void portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* arg)
    {
        static_cast<JackAudioDevice*> (arg)->passToMessageThread();
    }

    static void shutdownCallback (void* arg)
    {
        auto& device = *static_cast<JackAudioDevice*> (arg);
        device.serverGone.store (true);
        device.passToMessageThread();
    }

    static void infoShutdownCallback (jack_status_t, const char*, void* arg) { shutdownCallback (arg); }

    void passToMessageThread()
    {
        if (! notificationsOpen.load())
            return;

        notificationsUnderWay.fetch_add (1);
        if (notificationsOpen.load())
            postUpdate();
        notificationsUnderWay.fetch_sub (1);
    }

    [[gnu::noinline]] void postUpdate() { triggerAsyncUpdate(); }

    //==============================================================================
    jack_client_t* client = nullptr;
    juce::String lastError;
    bool deviceIsOpen = false;

    juce::Array<jack_port_t*> inputPorts, outputPorts;
    juce::HeapBlock<const float*> inputBuffers;
    juce::HeapBlock<float*> outputBuffers;
    juce::BigInteger activeInputChannels, activeOutputChannels;

    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<int> blocksUnderWay { 0 };
    std::atomic<bool> notificationsOpen { false }, serverGone { false };
    std::atomic<int> notificationsUnderWay { 0 };
    std::atomic<int> xruns { 0 };

    // Looked up before the process thread needs it: that thread calls
    // nothing that could run the library's one-time set-up.
    decltype (JackLibrary::port_get_buffer) portBuffer;
    std::function<void()> notifyChannelsChanged;

    JUCE_DECLARE_NON_COPYABLE (JackAudioDevice)
};

//==============================================================================
class JackAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit JackAudioDeviceType (const juce::String& name) : juce::AudioIODeviceType ("JACK"), clientName (name) {}

    void scanForDevices() override
    {
        hasScanned = true;
        inputNames.clear();
        outputNames.clear();

        if (! jack().loaded)
            return;

        jack_status_t status {};
        auto* scanner = jack().client_open ((clientName + "Scan").toRawUTF8(), JackNoStartServer, &status);
        if (scanner == nullptr)
            return;

        // Input devices are the clients that send audio, output devices the
        // clients that take it; the program's own client is neither.
        const auto addClients = [&] (juce::StringArray& names, bool fromOutputs)
        {
            for (const auto& port : portsOf (scanner, std::nullopt, fromOutputs))
            {
                const auto owner = port.upToFirstOccurrenceOf (":", false, false);
                if (owner != clientName)
                    names.addIfNotAlreadyThere (owner);
            }
        };
        addClients (inputNames, true);
        addClients (outputNames, false);

        jack().client_close (scanner);
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        jassert (hasScanned);
        return wantInputNames ? inputNames : outputNames;
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (auto* jackDevice = dynamic_cast<JackAudioDevice*> (device))
            return asInput ? inputNames.indexOf (jackDevice->inputName) : outputNames.indexOf (jackDevice->outputName);
        return -1;
    }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        jassert (hasScanned);

        if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
            return nullptr;

        return new JackAudioDevice (clientName, inputDeviceName, outputDeviceName, [this] { callDeviceChangeListeners(); });
    }

private:
    const juce::String clientName;
    juce::StringArray inputNames, outputNames;
    bool hasScanned = false;
};
} // namespace

int startJackClientThread (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                           void* argument)
{
    ThreadStart start { routine, argument };
    const auto result = pthread_create (thread, attributes, beginJackThread, &start);
    if (result != 0)
        return result;

    for (int spins = 0; ! start.begun.load(); ++spins)
    {
        if (spins < 64)
            std::this_thread::yield();
        else
            juce::Thread::sleep (1);
    }
    return 0;
}

std::unique_ptr<juce::AudioIODeviceType> makeJackAudioDeviceType (const juce::String& clientName)
{
    // Loading the library now gives it the program's thread starter before
    // any client of this process (the framework's too) is opened.
    jack();
    return std::make_unique<JackAudioDeviceType> (clientName);
}
