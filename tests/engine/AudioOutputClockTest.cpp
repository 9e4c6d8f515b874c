// The song time the listener hears: the output clock's totals, and the
// engine's play position less its lead against the sound that really leaves
// the device (stems that count their own frames), at speed 1 and 1.5 and
// after a marker's jump, with a device that reports its output latency.
#include "support/EngineFixture.h"

#include "engine/AudioOutputClock.h"

#include <cmath>
#include <thread>
#include <vector>

// Blocks of 480 samples at 48 kHz (10 ms) asked for every 10 ms, played
// 10 ms later; each carries what the block before it produced.
TEST (AudioOutputClock, TheSoundHeardIsThePreviousBlocksPlayedAfterTheLatency)
{
    AudioOutputClock clock;
    clock.setOutputLatency (480);
    clock.blockRendered (0.000, 480, 48000.0, 0.010);
    clock.blockRendered (0.010, 480, 48000.0, 0.010);
    clock.blockRendered (0.020, 480, 48000.0, 0.015); // at speed 1.5
    clock.blockRendered (0.030, 480, 48000.0, 0.0);   // the transport stands
    EXPECT_DOUBLE_EQ (clock.getProduced(), 0.035);

    const struct
    {
        double when, heard;
    } cases[] = {
        { 0.005, 0.0 },    // nothing plays yet
        { 0.015, 0.0 },    // the first block plays what came before it: nothing
        { 0.025, 0.005 },  // the first block's sound, half way
        { 0.035, 0.015 },
        { 0.045, 0.0275 }, // the block at speed 1.5, half way
        { 0.080, 0.035 },  // the device asked for no more: what it played last holds
    };
    for (const auto& c : cases)
        EXPECT_NEAR (clock.getHeardAt (c.when), c.heard, 1e-9) << c.when;
}

namespace
{
using testkit::waitFor;

class HeardPosition : public testkit::TempHomeTest
{
};
} // namespace

// The play position less the lead of the engine is the song position of the
// sample the device plays at that moment.
TEST_F (HeardPosition, ThePlayPositionLessItsLeadIsTheSoundPlayingNow)
{
    constexpr double rate = 48000.0;
    constexpr float level = 0.5f;
    const struct
    {
        const char* name;
        int block, latency;
        double speed, jumpAt, jumpTo; // no jump when jumpAt is 0
    } cases[] = {
        { "256-sample blocks, two blocks' latency", 256, 512, 1.0, 0.0, 0.0 },
        { "480-sample blocks at speed 1.5", 480, 1024, 1.5, 0.0, 0.0 },
        { "after a marker's jump back", 256, 768, 1.0, 0.9, 0.2 },
    };

    const auto stem = testkit::writeCountingStem (scratch().getChildFile ("count.wav"), rate, 4.0, level);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testkit::Engine engine (c.block);
        auto& processor = *engine.processor;
        double now = 50.0;
        processor.outputClock.setTimeSource ([&now] { return now; });
        processor.setDeviceOutputLatency (c.latency);
        engine.addTrack (stem, { 0 });
        engine.setGroup (0, 0, 1, 1.0f);
        processor.setPlaySpeed (c.speed);
        if (c.jumpAt > 0.0)
        {
            TV2DataSets::MarkerEventStruct marker;
            marker.Time = c.jumpAt;
            marker.jumpEvent = true;
            marker.jumpToWhat = 0;
            marker.jumpToSeconds = c.jumpTo;
            engine.song->markers.add (std::move (marker));
        }
        engine.start (4.0);
        auto& strip = *processor.strips[0];
        ASSERT_TRUE (waitFor ([&] { return strip.streamer.arePreReadsReady(); }));

        // 1.2 s of blocks, each asked for at its moment; the stem frame of
        // every sample played, and when it plays.
        std::vector<double> frames, heardAt;
        const auto numBlocks = (int) (1.2 * rate / c.block);
        const auto start = now;
        for (int k = 0; k < numBlocks; ++k)
        {
            ASSERT_TRUE (waitFor ([&] { return strip.streamer.isBackBufferReady(); }));
            now = start + (double) k * c.block / rate;
            const auto out = engine.render (c.block);
            for (int i = 0; i < c.block; ++i)
            {
                frames.push_back (testkit::countedFrame (out.getSample (0, i), out.getSample (1, i), level));
                heardAt.push_back (now + (double) (c.latency + i) / rate);
            }
        }

        // Moments after the last block, while the sound of the blocks before
        // it plays.
        for (const auto after : { 0.0007, 0.0031, 0.0052 })
        {
            now = start + (double) numBlocks * c.block / rate + after;
            const auto playing = (size_t) (std::upper_bound (heardAt.begin(), heardAt.end(), now) - heardAt.begin()) - 1;
            ASSERT_GE (frames[playing], 0.0) << "sound plays";

            double position = 0.0;
            const auto lead = processor.playPositionLeadAround ([&] { position = processor.getPlayPositionSeconds(); });
            EXPECT_NEAR ((position - lead) * rate, frames[playing], 1.5 * c.speed) << "at " << after;
        }
    }
}
