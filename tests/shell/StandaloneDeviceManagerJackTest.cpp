// The holder's JACK device on a real JACK server: closing it (quitting,
// choosing another device) while its process thread is still in a cycle,
// stopping it while a block is under way, and what its device type lists and
// connects next to the framework's type.
#include "shell/ShellTestSupport.h"
#include "support/ThreadHold.h"

#include "platform/JackAudioDevice.h"
#include "shell/Vrn_StandalonePluginHolder.h"

#include <atomic>
#include <map>

using VrnStandalone::StandalonePluginHolder;

namespace
{
/** Next to the holder on the device: notes the thread that calls it and
    counts blocks; a block can be made to last until it is let go. */
struct BlockProbe final : public juce::AudioIODeviceCallback
{
    std::atomic<pthread_t> thread {};
    std::atomic<bool> seen { false };
    std::atomic<int> blocks { 0 };

    std::atomic<bool> holdNextBlock { false }, blockHeld { false }, letBlockGo { false }, heldBlockEnded { false };

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        thread.store (pthread_self());
        seen.store (true);
        blocks.fetch_add (1);

        if (holdNextBlock.exchange (false))
        {
            blockHeld.store (true);
            while (! letBlockGo.load())
                juce::Thread::sleep (1);
            heldBlockEnded.store (true);
        }
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};
} // namespace

class StandaloneDeviceManagerJackTest : public shelltest::ShellJackTest
{
protected:
    // The server as a user's machine runs it: only there does taking the
    // client out of the cycle cancel a process thread that is still in one.
    testkit::JackDummyServer::Options serverOptions() const override
    {
        testkit::JackDummyServer::Options options;
        options.synchronous = false;
        return options;
    }

    void SetUp() override
    {
        shelltest::ShellJackTest::SetUp();
        if (HasFatalFailure())
            return;

        holder = std::make_unique<StandalonePluginHolder> (nullptr, false);
        ASSERT_EQ (chooseJack (holder->deviceManager), "");
        holder->deviceManager.addAudioCallback (&probe);
        ASSERT_TRUE (testkit::pumpUntil ([&] { return probe.seen.load(); }, 5000)) << "blocks reach the device's callbacks";
    }

    void TearDown() override
    {
        if (holder != nullptr)
            holder->deviceManager.removeAudioCallback (&probe);
        holder = nullptr;
        shelltest::ShellJackTest::TearDown();
    }

    BlockProbe probe;
    std::unique_ptr<StandalonePluginHolder> holder;
};

/*  The JACK client library ends the process thread with an asynchronous
    cancel as soon as the server has taken the client out of its cycle; on a
    busy machine the thread can still be running its last cycle then. Here
    that last cycle is held where the device clears its outputs after it has
    stopped, and the device is closed: the thread must end there without
    taking the program with it, and the device must open and run again. */
TEST_F (StandaloneDeviceManagerJackTest, ClosingWhileTheProcessThreadIsStillInACycleEndsOnlyThatThread)
{
    auto& dm = holder->deviceManager;
    auto* device = dm.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    device->stop();
    {
        testkit::MemsetHold hold (probe.thread.load());
        ASSERT_TRUE (hold.waitUntilHeld (5000)) << "a stopped device still clears its outputs every cycle";

        dm.closeAudioDevice();
        EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
        EXPECT_FALSE (hold.threadCameBack()) << "the thread was ended where it was held";
    }

    probe.seen.store (false);
    dm.restartLastAudioDevice();
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return probe.seen.load(); }, 5000)) << "the device runs again";
}

/*  stop() returns only once the block under way has ended, and no block
    reaches the callback after it: the holder may then change or delete what
    its callback uses. */
TEST_F (StandaloneDeviceManagerJackTest, StopWaitsForTheBlockUnderWayAndEndsTheBlocks)
{
    auto* device = holder->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    probe.holdNextBlock.store (true);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return probe.blockHeld.load(); }, 5000));

    std::atomic<bool> stopped { false };
    juce::Thread::launch ([&]
    {
        juce::Thread::sleep (100);
        EXPECT_FALSE (stopped.load()) << "stop() is still waiting for the held block";
        probe.letBlockGo.store (true);
    });

    device->stop();
    stopped.store (true);
    EXPECT_TRUE (probe.heldBlockEnded.load());

    const auto blocksAtStop = probe.blocks.load();
    testkit::pumpFor (100);
    EXPECT_EQ (probe.blocks.load(), blocksAtStop);
    EXPECT_FALSE (device->isPlaying());
}

//==============================================================================
/*  The program's JACK device type against the framework's, on a server with
    inputs and outputs: what the settings panel and the holder read from a
    type and its devices. The framework's devices are only made here, never
    opened: closing an open one is what can end the program. */
class JackDeviceTypeTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        // Asynchronous as on a user's machine, where the latencies below
        // are what JACK reports for the dummy backend.
        testkit::JackDummyServer::Options options { 48000, 256, 4, 2 };
        options.synchronous = false;
        server = std::make_unique<testkit::JackDummyServer> (options);
        ASSERT_TRUE (server->isRunning()) << server->getProblem().toStdString();
    }

    void TearDown() override
    {
        server = nullptr;
        testkit::TempHomeTest::TearDown();
    }

    /** Each port of the server with the ports it is connected to, from jack_lsp -c. */
    std::map<juce::String, juce::StringArray> connections() const
    {
        juce::ChildProcess lsp;
        if (! lsp.start (juce::StringArray { "jack_lsp", "-s", server->getName(), "-c" }))
            return {};

        std::map<juce::String, juce::StringArray> result;
        juce::String port;
        juce::StringArray lines;
        lines.addLines (lsp.readAllProcessOutput());
        for (const auto& line : lines)
        {
            if (! line.containsChar (':') || line.trim().containsChar (' '))
                continue; // the client library's own complaints
            if (line.startsWithChar (' ') || line.startsWithChar ('\t'))
                result[port].add (line.trim());
            else
                result[port = line.trim()];
        }
        return result;
    }

    std::unique_ptr<testkit::JackDummyServer> server;
};

TEST_F (JackDeviceTypeTest, ListsAndDescribesTheDevicesAsTheFrameworksTypeDoes)
{
    // Made first, so that the JACK library starts the threads of every
    // client here, the framework's too, through the program's starter.
    const auto own = makeJackAudioDeviceType (VrnStandalone::StandaloneDeviceManager::jackClientName);
    const std::unique_ptr<juce::AudioIODeviceType> framework (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE (framework, nullptr);

    own->scanForDevices();
    framework->scanForDevices();
    EXPECT_EQ (own->getTypeName(), framework->getTypeName());
    for (const bool inputs : { true, false })
    {
        EXPECT_EQ (own->getDeviceNames (inputs), juce::StringArray ("system")) << "inputs " << inputs;
        EXPECT_EQ (own->getDeviceNames (inputs), framework->getDeviceNames (inputs)) << "inputs " << inputs;
        EXPECT_EQ (own->getDefaultDeviceIndex (inputs), framework->getDefaultDeviceIndex (inputs));
    }
    EXPECT_EQ (own->hasSeparateInputsAndOutputs(), framework->hasSeparateInputsAndOutputs());

    // A device of outputs and inputs, of outputs only, of inputs only.
    const std::vector<std::pair<juce::String, juce::String>> choices { { "system", "system" }, { "system", "" }, { "", "system" } };
    for (const auto& [output, input] : choices)
    {
        SCOPED_TRACE ("output \"" + output.toStdString() + "\", input \"" + input.toStdString() + "\"");
        const std::unique_ptr<juce::AudioIODevice> ours (own->createDevice (output, input));
        const std::unique_ptr<juce::AudioIODevice> theirs (framework->createDevice (output, input));
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (theirs, nullptr);

        EXPECT_EQ (ours->getName(), theirs->getName());
        EXPECT_EQ (ours->getTypeName(), theirs->getTypeName());
        EXPECT_EQ (ours->getOutputChannelNames(), theirs->getOutputChannelNames());
        EXPECT_EQ (ours->getInputChannelNames(), theirs->getInputChannelNames());
        EXPECT_EQ (ours->getAvailableSampleRates(), theirs->getAvailableSampleRates());
        EXPECT_EQ (ours->getAvailableBufferSizes(), theirs->getAvailableBufferSizes());
        EXPECT_EQ (ours->getDefaultBufferSize(), theirs->getDefaultBufferSize());
        EXPECT_EQ (ours->getCurrentSampleRate(), theirs->getCurrentSampleRate());
        EXPECT_EQ (ours->getCurrentBufferSizeSamples(), theirs->getCurrentBufferSizeSamples());
        EXPECT_EQ (ours->getCurrentBitDepth(), theirs->getCurrentBitDepth());
        EXPECT_EQ (ours->isOpen(), theirs->isOpen());
        for (const bool asInput : { true, false })
            EXPECT_EQ (own->getIndexOfDevice (ours.get(), asInput), framework->getIndexOfDevice (theirs.get(), asInput));
    }

    const std::unique_ptr<juce::AudioIODevice> device (own->createDevice ("system", "system"));
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ({ "playback_1", "playback_2", "playback_3", "playback_4" }));
    EXPECT_EQ (device->getInputChannelNames(), juce::StringArray ({ "capture_1", "capture_2" }));
    EXPECT_EQ (own->createDevice ("nowhere", "nowhere"), nullptr);

    // The program's own client, with its ports, is no device of its own list.
    ASSERT_EQ (device->open (3, 3, 48000, 256), "");
    own->scanForDevices();
    EXPECT_EQ (own->getDeviceNames (false), juce::StringArray ("system"));
    EXPECT_EQ (own->getDeviceNames (true), juce::StringArray ("system"));
}

TEST_F (JackDeviceTypeTest, AnOpenDeviceConnectsTheChosenChannelsAndReportsTheirLatency)
{
    const auto own = makeJackAudioDeviceType (VrnStandalone::StandaloneDeviceManager::jackClientName);
    own->scanForDevices();
    const std::unique_ptr<juce::AudioIODevice> device (own->createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);

    ASSERT_EQ (device->open (0b10, 0b0101, 48000, 256), "");
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (0b0101));
    EXPECT_EQ (device->getActiveInputChannels(), juce::BigInteger (0b10));

    auto ports = connections();
    EXPECT_EQ (ports["Tovrana2:out_1"], juce::StringArray ("system:playback_1"));
    EXPECT_EQ (ports["Tovrana2:out_2"], juce::StringArray());
    EXPECT_EQ (ports["Tovrana2:out_3"], juce::StringArray ("system:playback_3"));
    EXPECT_EQ (ports["Tovrana2:out_4"], juce::StringArray());
    EXPECT_EQ (ports["Tovrana2:in_1"], juce::StringArray());
    EXPECT_EQ (ports["Tovrana2:in_2"], juce::StringArray ("system:capture_2"));

    // The dummy server's playback ports lie two periods behind, its capture
    // ports one: the latency of the connected ports, as JACK gives it.
    EXPECT_TRUE (testkit::pumpUntil ([&] { return device->getOutputLatencyInSamples() == 512; }, 2000))
        << device->getOutputLatencyInSamples();
    EXPECT_TRUE (testkit::pumpUntil ([&] { return device->getInputLatencyInSamples() == 256; }, 2000))
        << device->getInputLatencyInSamples();

    // A connection made elsewhere (a patchbay) becomes an active channel.
    juce::ChildProcess connect;
    ASSERT_TRUE (connect.start (juce::StringArray { "jack_connect", "-s", server->getName(), "Tovrana2:out_2", "system:playback_2" }));
    connect.waitForProcessToFinish (5000);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return device->getActiveOutputChannels() == juce::BigInteger (0b0111); }, 5000));

    device->close();
    EXPECT_FALSE (device->isOpen());
    ports = connections();
    EXPECT_EQ (ports["Tovrana2:out_1"], juce::StringArray()) << "closing lets go of the connections";
}

/*  Activating a client, the JACK library starts its process thread and
    waits about a second for it to begin; on a busy machine the thread may
    begin later. The library then gives up: the client is not active, and
    the thread is left behind, still to begin, where neither deactivating
    nor closing the client ends it, to run later on a closed client. Here
    the process threads are held until after the library gave up: the device
    must end each thread left behind, and play when a later one begins in
    time or else report that it could not start. */
TEST_F (JackDeviceTypeTest, AProcessThreadThatBeginsTooLateIsEndedAndTheDeviceStartsAgain)
{
    const auto type = makeJackAudioDeviceType (VrnStandalone::StandaloneDeviceManager::jackClientName);
    type->scanForDevices();

    for (const int lateThreads : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (lateThreads) + " late threads");
        std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("system", "system"));
        ASSERT_NE (device, nullptr);

        BlockProbe probe;
        testkit::JackThreadStartHold hold (lateThreads);
        const auto error = device->open (0b11, 0b1111, 48000.0, 256);
        ASSERT_EQ (hold.threadsHeld(), lateThreads);
        EXPECT_EQ (hold.threadsEnded(), lateThreads) << "each thread left behind was ended";

        if (lateThreads == 1)
        {
            EXPECT_EQ (error, "");
            device->start (&probe);
            EXPECT_TRUE (testkit::pumpUntil ([&] { return probe.seen.load(); }, 5000)) << "the device plays";
        }
        else
        {
            EXPECT_EQ (error, "JACK could not start the device's audio thread in time");
            EXPECT_FALSE (device->isOpen());
        }

        device = nullptr;
        EXPECT_EQ (hold.release (false), 0) << "no thread was left to run on the closed client";
    }
}

/*  Opening a client, the JACK library starts threads of its own (one that
    writes its log, one for the server's notifications) and waits about a
    second for each to begin; activating it starts the process thread the
    same way. On a busy machine a thread may begin later: the library then
    gives up on it, and a log thread left behind runs on what the library
    has freed by then, which hangs or crashes the program. Here every
    thread begins well after that second: scanning, making a device,
    opening it, playing and closing still work, and again after the
    library's own threads have gone with the last client. */
TEST_F (JackDeviceTypeTest, ThreadsThatBeginLateLeaveTheDevicesWorking)
{
    const auto type = makeJackAudioDeviceType (VrnStandalone::StandaloneDeviceManager::jackClientName);
    testkit::LateThreadStarts late (1500);

    type->scanForDevices();
    EXPECT_EQ (type->getDeviceNames (false), juce::StringArray ("system"));
    EXPECT_EQ (type->getDeviceNames (true), juce::StringArray ("system"));

    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getOutputChannelNames().size(), 4);

    BlockProbe probe;
    ASSERT_EQ (device->open (0b11, 0b1111, 48000.0, 256), "");
    device->start (&probe);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return probe.seen.load(); }, 10000)) << "the device plays";
    device = nullptr;

    EXPECT_GE (late.threadsDelayed(), 5) << "the library's threads were the ones started late";
}
