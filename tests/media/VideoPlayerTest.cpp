// The video-only media component and the song's video player: frames shown
// in step with the clock after a start, a seek and a speed change; the end of
// the video; the player following the song position.
#include "media/TV2VideoPlayer.h"
#include "support/TestKit.h"
#include "support/VideoWriter.h"

#include <cmath>

namespace
{
using testkit::pumpFor;
using testkit::pumpUntil;

constexpr double fps = 25.0;

class VideoTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        scratch().createDirectory();
        clip = scratch().getChildFile ("clip.mp4");
        testvideo::Options options;
        options.frames = 100; // 4 seconds
        juce::String error;
        ASSERT_TRUE (testvideo::write (clip, options, &error)) << error;
    }

    static int shownNumber (juce::VideoComponent& video) { return testvideo::frameNumberIn (video.getCurrentFrame()); }

    // Loads the clip into the component; true when it loaded.
    bool load (juce::VideoComponent& video, const juce::URL& url, juce::Result* result = nullptr)
    {
        int calls = 0;
        auto outcome = juce::Result::fail ("never called");
        video.loadAsync (url, [&] (const juce::URL&, juce::Result r) { ++calls; outcome = r; });
        EXPECT_TRUE (pumpUntil ([&] { return calls > 0; }, 10000));
        pumpFor (50);
        EXPECT_EQ (calls, 1) << "the load ends exactly once";
        if (result != nullptr)
            *result = outcome;
        return outcome.wasOk();
    }

    juce::File clip;
};
} // namespace

TEST_F (VideoTest, ASeekShowsTheFrameAtItsTargetAndPlayingKeepsInStepWithTheClock)
{
    juce::VideoComponent video;
    video.setSize (320, 240);
    ASSERT_TRUE (load (video, juce::URL (clip)));
    EXPECT_TRUE (video.hasPlayer());
    EXPECT_NEAR (video.getDuration(), 4.0, 0.05);
    EXPECT_TRUE (pumpUntil ([&] { return shownNumber (video) == 0; })) << "the first frame after loading";

    // Paused seeks: exactly the frame at the target, and it stays.
    for (const auto& [seconds, frame] : { std::pair { 2.0, 50 }, { 0.7, 17 }, { 3.5, 87 } })
    {
        video.seekTo (seconds);
        EXPECT_TRUE (pumpUntil ([&, f = frame] { return shownNumber (video) == f; })) << seconds;
    }
    pumpFor (200);
    EXPECT_EQ (shownNumber (video), 87) << "paused";

    // Playing, at speed 1 and then 2: the frame drawn is the one due at the
    // clock (within a generous margin for a loaded machine), and the clock
    // runs at the speed.
    const auto inStep = [&]
    {
        const auto clock = video.getPlayPosition();
        const auto drawn = shownNumber (video) / fps;
        return drawn <= clock + 0.05 && drawn >= clock - 0.5;
    };

    video.seekTo (0.5);
    video.play();
    EXPECT_TRUE (video.isPlaying());
    EXPECT_TRUE (pumpUntil ([&] { const auto n = shownNumber (video); return n > 20 && n < 40; }));
    EXPECT_TRUE (inStep()) << shownNumber (video) << " at " << video.getPlayPosition();

    video.setSpeed (2.0);
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    const auto clockBefore = video.getPlayPosition();
    pumpFor (300);
    const auto ratio = (video.getPlayPosition() - clockBefore) / ((juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0);
    EXPECT_NEAR (ratio, 2.0, 0.4);
    EXPECT_TRUE (inStep()) << shownNumber (video) << " at " << video.getPlayPosition();

    video.pause();
    const auto stoppedAt = shownNumber (video);
    pumpFor (200);
    EXPECT_LE (std::abs (shownNumber (video) - stoppedAt), 1) << "paused: the picture holds";
}

// With a clock source (the sound as it is heard) the frame shown is the one
// at the source's time, never one ahead of it; a seek with a lag shows its
// frame once the source has moved on by the lag while playing, at once while
// paused; a seek a little ahead decodes on from the frames there.
TEST_F (VideoTest, WithAClockSourceTheFrameShownIsTheOneAtTheClock)
{
    juce::VideoComponent video;
    video.setSize (160, 96);
    double heard = 10.0; // the source's seconds; the video's clock starts where it is given
    video.setClockSource ([&heard] { return heard; });
    ASSERT_TRUE (load (video, juce::URL (clip)));
    ASSERT_TRUE (pumpUntil ([&] { return shownNumber (video) == 0; }));

    // Each step of the source, and nothing ahead of it while the picture catches up.
    const auto follows = [&] (double videoSeconds)
    {
        const auto due = (int) std::floor (videoSeconds * fps + 1e-6);
        bool ahead = false;
        const auto reached = pumpUntil ([&]
        {
            ahead = ahead || shownNumber (video) > due;
            return shownNumber (video) == due;
        });
        return reached && ! ahead;
    };

    video.play();
    for (const auto step : { 0.5, 0.53, 0.7, 1.04 })
    {
        heard += step;
        EXPECT_TRUE (follows (heard - 10.0)) << "at " << heard - 10.0 << " s the video shows " << shownNumber (video);
    }
    pumpFor (200);
    EXPECT_EQ (shownNumber (video), 69) << "the source stands: so does the picture";

    // Played at 2.77 s: a seek to 3.5 s whose sound is 0.4 s away.
    video.seekTo (3.5, 0.4);
    pumpFor (300);
    EXPECT_EQ (shownNumber (video), 69) << "the sound of the target is not heard yet";
    heard += 0.3;
    pumpFor (200);
    EXPECT_EQ (shownNumber (video), 69);
    heard += 0.1;
    EXPECT_TRUE (follows (3.5));
    heard += 0.25;
    EXPECT_TRUE (follows (3.75));

    // Paused, a seek shows its frame at once, lag or not.
    video.pause();
    video.seekTo (1.0, 0.4);
    EXPECT_TRUE (pumpUntil ([&] { return shownNumber (video) == 25; }));
    pumpFor (100);
    EXPECT_EQ (shownNumber (video), 25);
}

// A seek while playing leaves the picture where it is until the decoder has
// taken it: the frames drawn ahead of the old position never show on the
// way to the target, ahead of the sound still heard from there.
TEST_F (VideoTest, ASeekWhilePlayingShowsNoFrameDrawnAheadOfTheOldPosition)
{
    juce::VideoComponent video;
    video.setSize (160, 96);
    double heard = 10.0; // stands: the video's clock stays where each seek puts it
    video.setClockSource ([&heard] { return heard; });
    ASSERT_TRUE (load (video, juce::URL (clip)));
    video.play();

    for (const auto from : { 0.3, 1.1, 1.9, 2.7 })
    {
        const auto due = (int) std::floor (from * fps + 1e-6);
        video.seekTo (from);
        ASSERT_TRUE (pumpUntil ([&] { return shownNumber (video) == due; })) << "at " << from << " s";
        pumpFor (100); // the decoder draws the frames after it

        video.seekTo (from + 0.6);
        EXPECT_LE (shownNumber (video), due) << "a seek from " << from << " s";
        EXPECT_TRUE (pumpUntil ([&] { return shownNumber (video) == due + 15; }));
    }
}

namespace
{
/** The nice level of each thread of this process whose name is `name`. */
std::vector<int> niceLevelsOfThreads (const juce::String& name)
{
    std::vector<int> levels;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != name)
            continue;
        // After the command in brackets: state is field 3, nice field 19.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (fields.size() > 17)
            levels.push_back (fields[17].getIntValue());
    }
    return levels;
}
} // namespace

// Decoding yields to the audio engine: the decode thread, and the decoder's
// own threads it starts (which take its name), work at a lower priority than
// the threads that render the sound.
TEST_F (VideoTest, TheDecoderWorksBelowThePriorityOfTheSound)
{
    juce::VideoComponent video;
    video.setSize (160, 96);
    ASSERT_TRUE (load (video, juce::URL (clip)));
    video.play();
    pumpFor (100);

    const auto normal = niceLevelsOfThreads ("tovrana_tests");
    ASSERT_FALSE (normal.empty());
    const auto decoders = niceLevelsOfThreads ("Video decoder");
    ASSERT_GE (decoders.size(), 2u) << "the decode thread and the decoder's threads";
    for (const auto level : decoders)
        EXPECT_GE (level, juce::jmin (19, normal.front() + 10));
}

TEST_F (VideoTest, AtTheEndTheVideoPausesGoesBackToItsStartAndReportsOneStop)
{
    juce::VideoComponent video;
    video.setSize (160, 96);
    ASSERT_TRUE (load (video, juce::URL (clip)));

    int starts = 0, stops = 0;
    video.onStarted = [&] { ++starts; };
    video.onStopped = [&] { ++stops; };

    video.seekTo (3.7);
    video.play();
    EXPECT_TRUE (pumpUntil ([&] { return stops > 0; }, 5000));
    pumpFor (200);
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (stops, 1);
    EXPECT_FALSE (video.isPlaying());
    EXPECT_TRUE (pumpUntil ([&] { return shownNumber (video) == 0; })) << "back at the start";
}

TEST_F (VideoTest, ALoadThatFailsSaysWhyAndAttachesNothing)
{
    scratch().getChildFile ("notes.mp4").replaceWithText ("not a video");
    const std::pair<const char*, juce::URL> cases[] = {
        { "text named .mp4", juce::URL (scratch().getChildFile ("notes.mp4")) },
        { "missing", juce::URL (scratch().getChildFile ("gone.mp4")) },
        { "on the network", juce::URL ("http://127.0.0.1:9/clip.mp4") },
    };
    for (const auto& [what, url] : cases)
    {
        SCOPED_TRACE (what);
        juce::VideoComponent video;
        auto result = juce::Result::ok();
        EXPECT_FALSE (load (video, url, &result));
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        EXPECT_FALSE (video.hasPlayer());
        EXPECT_EQ (video.getDuration(), 0.0);
        video.play();
        video.seekTo (1.0); // nothing to do, and nothing breaks
    }
}

TEST_F (VideoTest, TheVideoIsLetterboxedInsideItsComponent)
{
    juce::VideoComponent video;
    video.setSize (400, 400);
    EXPECT_EQ (video.getVideoBounds(), juce::Rectangle<int> (0, 0, 400, 400)) << "no video: the whole component";
    ASSERT_TRUE (load (video, juce::URL (clip))); // 160 x 96
    EXPECT_EQ (video.getVideoBounds(), juce::Rectangle<int> (0, 80, 400, 240));
    video.setSize (300, 96);
    EXPECT_EQ (video.getVideoBounds(), juce::Rectangle<int> (70, 0, 160, 96));
}

//==============================================================================
namespace
{
class VideoPlayerTest : public VideoTest
{
protected:
    double songPosition = 0.0;
    TV2VideoPlayer::PositionSource position = [this] { return songPosition; };

    bool loadIntoPlayer (bool playing, double rate = 1.0)
    {
        player.setSize (320, 240);
        player.LoadSetPlay (juce::URL (clip), position, [=] (double& r, bool& p) { r = rate; p = playing; });
        return pumpUntil ([&] { return player.getInfoText() != TV2VideoPlayer::noVideoText; }, 10000);
    }

    int shown() { return shownNumber (player.getVideoComponent()); }
    bool videoVisible() { return player.getVideoComponent().isVisible(); }

    TV2VideoPlayer player;
};
} // namespace

TEST_F (VideoPlayerTest, ALoadedVideoNamesItselfAndShowsTheFrameAtTheSongPosition)
{
    juce::StringArray texts;
    player.onInfoText = [&] (const juce::String& t) { texts.add (t); };
    songPosition = 1.2;
    ASSERT_TRUE (loadIntoPlayer (false));
    EXPECT_EQ (texts.joinIntoString ("|"), "No Video.|clip.mp4 (00:00:04.00)");
    EXPECT_TRUE (pumpUntil ([&] { return shown() == 30; }));
    EXPECT_TRUE (videoVisible());
    EXPECT_FALSE (player.getVideoComponent().isPlaying());

    // A seek while stopped shows the frame there and stays paused.
    songPosition = 2.4;
    player.setPlayPosition (position);
    pumpFor (600);
    EXPECT_EQ (shown(), 60);
    EXPECT_FALSE (player.getVideoComponent().isPlaying());

    player.Unload();
    EXPECT_EQ (player.getInfoText(), "No Video.");
    EXPECT_FALSE (player.getVideoComponent().hasPlayer());
}

// The first seek of a burst is applied at once; the others only replace
// the position, which one more synchronisation reads when the timer fires.
TEST_F (VideoPlayerTest, ABurstOfSeeksCostsTwoSynchronisations)
{
    ASSERT_TRUE (loadIntoPlayer (false));
    pumpFor (700); // the load's own synchronisation and its timer
    const auto before = player.getSyncCount();

    for (int i = 0; i < 10; ++i)
    {
        songPosition = 0.4 * i;
        player.setPlayPosition (position);
    }
    EXPECT_EQ (player.getSyncCount(), before + 1);
    songPosition = 3.0;
    EXPECT_TRUE (pumpUntil ([&] { return player.getSyncCount() == before + 2; }));
    EXPECT_TRUE (pumpUntil ([&] { return shown() == 75; })) << "the position when the timer fired";
    pumpFor (600);
    EXPECT_EQ (player.getSyncCount(), before + 2);
}

TEST_F (VideoPlayerTest, PastItsEndTheVideoHidesOrWithLoopStartsAgain)
{
    ASSERT_TRUE (loadIntoPlayer (false));
    pumpFor (700);

    // Loop off: hidden past the end, and shown again back before it.
    songPosition = 6.0;
    player.setPlayPosition (position);
    EXPECT_FALSE (videoVisible());
    pumpFor (600);
    songPosition = 7.0;
    player.setPlayPosition (position);
    EXPECT_FALSE (videoVisible());
    pumpFor (600);
    songPosition = 1.0;
    player.setPlayPosition (position);
    EXPECT_TRUE (videoVisible());
    EXPECT_TRUE (pumpUntil ([&] { return shown() == 25; }));
    pumpFor (600);

    // Loop on: a position past the end starts the video from its start.
    player.loopVideo = true;
    songPosition = 6.0;
    player.setPlayPosition (position);
    EXPECT_TRUE (videoVisible());
    EXPECT_TRUE (pumpUntil ([&] { return shown() == 0; }));
}

TEST_F (VideoPlayerTest, PlayingTheVideoRunsToItsEndAndLoopsWhenAsked)
{
    ASSERT_TRUE (loadIntoPlayer (false));
    pumpFor (700);

    // Loop off: the video ends while the song plays on, and is hidden.
    songPosition = 3.6;
    player.Transport (true, 1.0, position);
    EXPECT_TRUE (player.getVideoComponent().isPlaying());
    EXPECT_TRUE (pumpUntil ([&] { return ! videoVisible(); }, 5000));

    // Loop on: it starts again from its start.
    player.Transport (false, 1.0, position);
    pumpFor (600);
    player.loopVideo = true;
    songPosition = 3.6;
    player.Transport (true, 2.0, position);
    EXPECT_TRUE (pumpUntil ([&] { const auto n = shown(); return n >= 0 && n < 20 && videoVisible(); }, 5000));
    EXPECT_EQ (player.getVideoComponent().getSpeed(), 2.0);

    // A stop pauses and changes nothing else.
    player.Transport (false, 1.0, position);
    pumpFor (100);
    EXPECT_FALSE (player.getVideoComponent().isPlaying());
    EXPECT_TRUE (videoVisible());
}

TEST_F (VideoPlayerTest, AVideoThatCannotBeOpenedLeavesAPlaceholderAndKeepsTheSong)
{
    bool errorReported = false;
    player.onError = [&] (const juce::String&) { errorReported = true; };
    player.setSize (320, 240);
    player.LoadSetPlay (juce::URL (scratch().getChildFile ("gone.mp4")), position, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return player.getLoadError().isNotEmpty(); }));
    EXPECT_TRUE (player.getLoadError().contains ("gone.mp4"));
    EXPECT_EQ (player.getInfoText(), "No Video.");
    EXPECT_FALSE (errorReported) << "not a playback failure: the song keeps its video";

    // It draws its message over black.
    const auto picture = player.createComponentSnapshot (player.getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (2, 2), juce::Colours::black);

    player.Unload();
    EXPECT_TRUE (player.getLoadError().isEmpty());
}
