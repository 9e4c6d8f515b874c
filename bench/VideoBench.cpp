#include "Bench.h"
#include "BenchAudio.h"
#include "BenchSong.h"
#include "ScratchHome.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"
#include "media/VideoComponent.h"
#include "support/VideoWriter.h"

#include <functional>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int engineStems = 32;
constexpr double engineSeconds = 24.0;
constexpr double stretchSeconds = 2.0; // the video plays in every other stretch

/** The engine playing engineStems noise stems in real time (each block waits
    for its moment, as a device would call it) for engineSeconds, while
    `stretch` (called before each block with the seconds played) switches
    the video on and off: the blocks' times in ms, each with whether the
    video played during it. */
std::vector<std::pair<double, bool>> playInRealTime (const std::vector<juce::File>& stems,
                                                     const std::function<bool (double)>& stretch)
{
    PluginProjectAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.numDeviceOutputs = 2;

    auto& song = bench::addCurrentSong (processor);
    for (int i = 0; i < (int) stems.size(); ++i)
        processor.addChannelStrip (song.tracks.add (bench::stemTrack (stems[(size_t) i], i)))->Update (-1);
    song.maxLength = engineSeconds + 1.0;
    processor.songLengthSamples = (juce::uint64) (song.maxLength * rate);
    bench::playFromTheStart (processor);

    juce::AudioBuffer<float> device (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<std::pair<double, bool>> blockMs;
    const auto numBlocks = (int) (engineSeconds * rate / blockSize);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int b = 0; b < numBlocks; ++b)
    {
        const auto withVideo = stretch ((double) b * blockSize / rate);
        const auto due = start + 1000.0 * b * blockSize / rate;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        const auto before = juce::Time::getHighResolutionTicks();
        processor.processBlock (device, midi);
        blockMs.push_back ({ 1000.0 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - before), withVideo });
    }
    return blockMs;
}

bool waitFor (const std::function<bool()>& condition, double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace

// A generated 1080p H.264 video of 8 s at 30 frames per second (moving
// detail over the whole picture), played by the video-only component:
// - video_decode_cpu_percent_1080p: CPU time of the whole process while the
//   video plays 5 s at its frame rate, in % of one core (decoding, scaling
//   to the shown picture, the decode thread's waits);
// - video_seek_ms: from a seek to the new frame handed over for drawing,
//   median and maximum of 20 seeks to scattered positions;
// - engine_block_max_ms, engine_block_p99_ms: the audio engine's block times
//   (32 stems, dynamics and equaliser on, real-time pacing, 24 s), without
//   and with the video playing meanwhile: the video plays in every other
//   stretch of 2 s of the one run.
// The video is shown in a component the size of the video page's box
// (848 x 477, not on screen), so frames are drawn at that size.
TOVRANA_BENCHMARK (video)
{
    const bench::ScratchHome home ("tovrana-bench-video");
    const auto clip = home.folder.getChildFile ("clip1080.mp4");

    testvideo::Options options;
    options.width = 1920;
    options.height = 1080;
    options.framesPerSecond = 30;
    options.frames = 240;
    options.keyFrameInterval = 60;
    options.busyPicture = true;
    options.encoder = "libx264";
    juce::String error;
    const auto writing = bench::timeSeconds ([&] { testvideo::write (clip, options, &error); });
    if (error.isNotEmpty())
    {
        std::printf ("video: cannot write the video (%s)\n", error.toRawUTF8());
        return;
    }
    bench::report ("video_writing_s", writing, "s");

    juce::VideoComponent video;
    video.setSize (848, 477);
    bool loaded = false;
    video.loadAsync (juce::URL (clip), [&] (const juce::URL&, juce::Result r) { loaded = r.wasOk(); });
    const auto pumpUntil = [] (const std::function<bool()>& condition, double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (! condition() && juce::Time::getMillisecondCounterHiRes() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return condition();
    };
    if (! pumpUntil ([&] { return loaded; }, 20.0))
    {
        std::printf ("video: the video did not load\n");
        return;
    }

    // Seeks.
    std::vector<double> seekMs;
    juce::Random random (7);
    for (int i = 0; i < 20; ++i)
    {
        const auto frame = random.nextInt (230);
        const auto target = frame / 30.0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        video.seekTo (target);
        if (waitFor ([&] { return std::abs (video.getCurrentFrameTime() - target) < 0.01; }, 5.0))
            seekMs.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    bench::report ("video_seek_ms", bench::median (seekMs), "ms");
    bench::report ("video_seek_max_ms", bench::maximum (seekMs), "ms");

    // Decoding at the frame rate.
    video.seekTo (0.0);
    waitFor ([&] { return video.getCurrentFrameTime() == 0.0; }, 5.0);
    const auto cpuStart = bench::processCpuSeconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    video.play();
    juce::Thread::sleep (5000);
    const auto cpu = bench::processCpuSeconds() - cpuStart;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const auto reached = video.getCurrentFrameTime();
    video.pause();
    bench::report ("video_decode_cpu_percent_1080p", 100.0 * cpu / wall, "%");
    bench::report ("video_decode_lag_ms", 1000.0 * (wall - reached), "ms");

    // The engine without and with the video playing, in stretches taking
    // turns within one run, so that both see the machine's other work alike.
    home.folder.getChildFile ("stems").createDirectory();
    const auto stems = bench::writeNoiseStems (home.folder.getChildFile ("stems"), engineStems, rate, engineSeconds + 2.0, 5);
    video.seekTo (0.0);
    bool videoOn = false;
    const auto blocks = playInRealTime (stems, [&] (double seconds)
    {
        const auto wanted = ((int) (seconds / stretchSeconds)) % 2 == 1;
        if (wanted != videoOn)
        {
            videoOn = wanted;
            if (videoOn)
            {
                if (video.getPlayPosition() > video.getDuration() - stretchSeconds)
                    video.seekTo (0.0);
                video.play();
            }
            else
            {
                video.pause();
            }
        }
        return videoOn;
    });
    video.pause();

    for (const auto withVideo : { false, true })
    {
        std::vector<double> times;
        for (const auto& [ms, on] : blocks)
            if (on == withVideo)
                times.push_back (ms);
        const auto suffix = juce::String (withVideo ? "with_video" : "without_video");
        bench::report ("engine_block_max_ms_" + suffix, bench::maximum (times), "ms");
        bench::report ("engine_block_p99_ms_" + suffix, bench::percentile (times, 0.99), "ms");
    }
}
