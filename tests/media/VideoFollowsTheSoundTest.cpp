// The song's video in step with what the listener hears: the engine plays a
// stem that counts its own frames to a device that plays each block after
// its output latency, on a clock the test moves; the video player shows a
// video whose frames carry their number. At moments after blocks, after a
// seek while playing and after a marker's jump, the frame shown is the one
// for the song position of the sound playing then, and never one ahead.
#include "support/EngineFixture.h"
#include "support/VideoWriter.h"

#include "media/TV2VideoPlayer.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256, latency = 3 * block;
constexpr double fps = 25.0;
constexpr float level = 0.5f;

using testkit::waitFor;

class VideoFollowsTheSound : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        scratch().createDirectory();
        clip = scratch().getChildFile ("numbered.mp4");
        testvideo::Options options;
        options.framesPerSecond = (int) fps;
        options.frames = 150; // 6 s
        juce::String error;
        ASSERT_TRUE (testvideo::write (clip, options, &error)) << error;
        stem = testkit::writeCountingStem (scratch().getChildFile ("count.wav"), rate, 6.0, level);
    }

    /** Blocks for `seconds`, each asked for at its moment on the test's
        clock; every sample's stem frame is kept with the moment it plays. */
    void play (testkit::Engine& engine, double seconds)
    {
        auto& strip = *engine.processor->strips[0];
        for (int k = 0; k < (int) (seconds * rate / block); ++k)
        {
            ASSERT_TRUE (waitFor ([&] { return strip.streamer.isBackBufferReady(); }));
            const auto out = engine.render (block); // the requests it queued are carried out after it
            for (int i = 0; i < block; ++i)
            {
                frames.push_back (testkit::countedFrame (out.getSample (0, i), out.getSample (1, i), level));
                heardAt.push_back (now + (double) (latency + i) / rate);
            }
            now += block / rate;
        }
    }

    /** The song position of the sound playing at the test clock's moment. */
    double positionHeard() const
    {
        const auto playing = (size_t) (std::upper_bound (heardAt.begin(), heardAt.end(), now) - heardAt.begin()) - 1;
        return frames[playing] / rate;
    }

    static int shownNumber (TV2VideoPlayer& player)
    {
        return testvideo::frameNumberIn (player.getVideoComponent().getCurrentFrame());
    }

    /** The frame at the position heard comes, and none ahead of it. Moments
        close to a frame's edge are moved on a little, so that a rounding
        cannot choose between two frames. The test's clock runs faster than
        the decoder's thread may: after a jump back the frame from before the
        jump can still be up, so the picture must first come back to the
        sound, and from then on never run ahead of it. */
    void expectTheFrameHeard (TV2VideoPlayer& player, const char* when)
    {
        SCOPED_TRACE (when);
        for (int tries = 0; tries < 20; ++tries)
        {
            const auto f = positionHeard() * fps;
            if (f - std::floor (f) > 0.05 && f - std::floor (f) < 0.95)
                break;
            now += 0.003;
        }
        const auto due = (int) std::floor (positionHeard() * fps);
        EXPECT_TRUE (testkit::pumpUntil ([&] { return shownNumber (player) <= due; }))
            << "the sound heard is at " << positionHeard() << " s, the video stays at frame " << shownNumber (player);
        bool ahead = false;
        EXPECT_TRUE (testkit::pumpUntil ([&]
        {
            ahead = ahead || shownNumber (player) > due;
            return shownNumber (player) == due;
        })) << "the sound heard is at " << positionHeard() << " s, the video shows frame " << shownNumber (player);
        EXPECT_FALSE (ahead);
    }

    juce::File clip, stem;
    double now = 20.0;
    std::vector<double> frames, heardAt;
};
} // namespace

TEST_F (VideoFollowsTheSound, TheFrameShownIsTheOneForTheSoundPlaying)
{
    testkit::Engine engine (block);
    auto& processor = *engine.processor;
    processor.outputClock.setTimeSource ([this] { return now; });
    processor.setDeviceOutputLatency (latency);
    engine.addTrack (stem, { 0 });
    engine.setGroup (0, 0, 1, 1.0f);

    TV2DataSets::MarkerEventStruct marker;
    marker.Time = 4.1;
    marker.jumpEvent = true;
    marker.jumpToWhat = 0;
    marker.jumpToSeconds = 1.3;
    engine.song->markers.add (std::move (marker));

    auto& player = *processor.videoPlayer;
    player.setSize (320, 240);
    bool loaded = false;
    player.LoadSetPlay (juce::URL (clip), [&processor] { return processor.getPlayPositionSeconds(); },
                        [&] (double& r, bool& p)
                        {
                            r = processor.getPlaySpeed();
                            p = processor.isPlaying();
                            loaded = true;
                        });
    ASSERT_TRUE (testkit::pumpUntil ([&] { return loaded; }, 10000));

    // Started right after a seek: the seek's second synchronisation is still due.
    engine.song->maxLength = 6.0;
    processor.setPlayPosition (0.5);
    engine.start (6.0);
    ASSERT_TRUE (waitFor ([&] { return processor.strips[0]->streamer.arePreReadsReady(); }));

    play (engine, 0.6);
    expectTheFrameHeard (player, "playing from 0.5 s");
    play (engine, 0.37);
    expectTheFrameHeard (player, "playing on");

    // The test's blocks come faster than real time: the player's half-second
    // timer runs here, as it would have by now.
    testkit::pumpFor (600);
    processor.setPlayPosition (3.0);
    play (engine, 0.25);
    expectTheFrameHeard (player, "after a seek while playing");

    testkit::pumpFor (600);
    play (engine, 1.0); // the marker at 4.1 s jumps back to 1.3 s on the way
    ASSERT_LT (positionHeard(), 2.0) << "the jump is heard";
    expectTheFrameHeard (player, "after the marker's jump");
}
