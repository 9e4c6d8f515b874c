// The holder's JACK device on a real JACK server: closing it (quitting,
// choosing another device) while its process thread is still in a cycle,
// and stopping it while a block is under way.
#include "shell/ShellTestSupport.h"
#include "support/ThreadHold.h"

#include <atomic>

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
