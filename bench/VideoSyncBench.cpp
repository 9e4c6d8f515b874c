#include "Bench.h"
#include "BenchSong.h"
#include "ScratchHome.h"

#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"
#include "media/TV2VideoPlayer.h"
#include "support/VideoWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int deviceLatency = 2 * blockSize; // samples between the device taking a block and playing it
constexpr double fps = 30.0;
constexpr double songSeconds = 40.0;
constexpr double countingScale = 8388608.0; // 2^23

// The pace of the slower device's clock against the system's: the JACK
// server's dummy backend, asked for 256-sample periods at 48 kHz, gave
// 45,414 samples a second on this machine under load (95 %); a sound card's
// crystal is off by far less, but never by nothing.
constexpr double slowDevicePace = 0.95;

double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

/** A stem whose left channel counts its own frames (frame + 1 over
    2^23) and whose right channel holds a constant: their ratio after any
    gain gives the stem frame of every sample that comes out. */
juce::File writeCountingStem (const juce::File& file)
{
    const auto frames = (int) (songSeconds * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        buffer.setSample (0, i, (float) ((double) (i + 1) / countingScale));
        buffer.setSample (1, i, 0.5f);
    }

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

/** A device that asks for a block when its clock reaches it and plays it
    deviceLatency samples later; it keeps, for every sample it played, the
    song position (in stem frames, -1 for silence) that the samples carry.
    Its clock runs at `pace` times the system's: a sound card's crystal is
    never quite the computer's. A block asked for late (the machine is
    busy) plays late, and so does all that follows: the device runs dry and
    starts again, as a real one does after an underrun. */
struct SimulatedDevice : juce::Thread
{
    SimulatedDevice (PluginProjectAudioProcessor& p, int maxBlocks, double clockPace)
        : juce::Thread ("Simulated device"), processor (p), frames ((size_t) maxBlocks * blockSize),
          plays ((size_t) maxBlocks), pace (clockPace)
    {
    }

    ~SimulatedDevice() override { stopThread (10000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto due = nowSeconds();
        for (size_t k = 0; k < plays.size() && ! threadShouldExit(); ++k)
        {
            while (nowSeconds() < due && ! threadShouldExit())
                std::this_thread::sleep_for (std::chrono::microseconds (100));

            const auto asked = std::max (due, nowSeconds());
            processor.processBlock (buffer, midi);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto right = buffer.getSample (1, i);
                frames[k * blockSize + (size_t) i] = right == 0.0f ? -1.0
                                                                   : (double) buffer.getSample (0, i) / (double) right * 0.5 * countingScale - 1.0;
            }
            plays[k] = asked + seconds (deviceLatency);
            played.store (k + 1, std::memory_order_release);
            due = asked + seconds (blockSize);
        }
    }

    /** Wall seconds that `samples` of the device's clock take. */
    double seconds (double samples) const { return samples / (rate * pace); }

    /** The device sample heard at time t (-1 in silence: before the first
        block, after the last, or while the device ran dry). */
    juce::int64 sampleAt (double t) const
    {
        const auto count = played.load (std::memory_order_acquire);
        const auto next = std::upper_bound (plays.begin(), plays.begin() + (std::ptrdiff_t) count, t);
        if (next == plays.begin())
            return -1;
        const auto k = (size_t) (next - plays.begin()) - 1;
        const auto i = (juce::int64) std::floor ((t - plays[k]) * rate * pace);
        return i < blockSize ? (juce::int64) (k * blockSize) + i : -1;
    }

    double timeOf (juce::int64 sample) const
    {
        return plays[(size_t) sample / blockSize] + seconds ((double) (sample % blockSize));
    }

    /** The song position in seconds heard at time t; -1 when silence is heard or nothing yet. */
    double heardAt (double t) const
    {
        const auto sample = sampleAt (t);
        return sample < 0 || frames[(size_t) sample] < 0.0 ? -1.0 : frames[(size_t) sample] / rate;
    }

    /** When the song's stem frame `frame` was heard nearest to time t, within
        half a second either side; -1 when it was not heard then. */
    double whenHeard (juce::int64 frame, double t) const
    {
        const auto count = played.load (std::memory_order_acquire);
        const auto first = (size_t) (std::lower_bound (plays.begin(), plays.begin() + (std::ptrdiff_t) count, t - 0.6) - plays.begin());
        double best = -1.0;
        for (auto k = first; k < count && plays[k] < t + 0.5; ++k)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = (juce::int64) (k * blockSize) + i;
                const auto when = timeOf (sample);
                if (std::llround (frames[(size_t) sample]) == frame && std::abs (when - t) <= 0.5
                    && (best < 0.0 || std::abs (when - t) < std::abs (best - t)))
                    best = when;
            }
        return best;
    }

    PluginProjectAudioProcessor& processor;
    std::vector<double> frames, plays; // plays: when each block begins to be heard
    std::atomic<size_t> played { 0 };
    const double pace;
};

/** Holds the video player in a window and notes, at every paint, a frame that
    was not shown before: when, and its number. */
struct PaintWatch : juce::Component
{
    explicit PaintWatch (TV2VideoPlayer& p) : player (p)
    {
        setOpaque (true);
        addAndMakeVisible (player);
        setSize (848, 477);
        player.setBounds (getLocalBounds());
    }

    ~PaintWatch() override { removeChildComponent (&player); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void paintOverChildren (juce::Graphics&) override
    {
        if (! player.getVideoComponent().isVisible())
            return;
        const auto frame = testvideo::frameNumberIn (player.getVideoComponent().getCurrentFrame());
        if (frame >= 0 && frame != lastFrame)
            shown.push_back ({ nowSeconds(), frame });
        lastFrame = frame;
    }

    struct Shown
    {
        double when;
        int frame;
    };

    TV2VideoPlayer& player;
    std::vector<Shown> shown;
    int lastFrame = -1;
};

void pumpFor (double seconds)
{
    const auto end = nowSeconds() + seconds;
    while (nowSeconds() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

/** Plays the song's scenario on a device whose clock runs at `pace` times
    the system's, with the numbered video shown: the offsets of the frames
    shown (their sizes and the signed values). False when the video would
    not load. */
bool playAndWatch (const juce::File& clip, double pace, std::vector<double>& sizes, std::vector<double>& signedOffsets)
{
    const bench::ScratchHome home ("tovrana-bench-video-sync-run");
    PluginProjectAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.numDeviceOutputs = 2;
    processor.setDeviceOutputLatency (deviceLatency);

    auto& song = bench::addCurrentSong (processor);
    for (int g = 0; g < 8; ++g)
    {
        song.subGroups[(size_t) g].ID = g;
        processor.groups[g]->UpdateGroupData (&song.subGroups[(size_t) g]);
    }
    auto track = bench::stemTrack (writeCountingStem (home.folder.getChildFile ("count.wav")), 0);
    track.toggleDyn = track.toggleEq = false;
    track.OutputSubGroup = { 0 };
    processor.addChannelStrip (song.tracks.add (std::move (track)))->Update (-1);
    song.maxLength = songSeconds;
    processor.songLengthSamples = (juce::uint64) (songSeconds * rate);

    TV2DataSets::MarkerEventStruct marker;
    marker.ID = 0;
    marker.Time = 24.0;
    marker.jumpEvent = true;
    marker.jumpToWhat = 0;
    marker.jumpToSeconds = 8.0;
    song.markers.add (std::move (marker));

    auto& player = *processor.videoPlayer;
    PaintWatch watch (player);
    watch.addToDesktop (0);
    watch.setVisible (true);

    bool loaded = false;
    auto* engine = &processor;
    player.LoadSetPlay (juce::URL (clip), [engine] { return engine->getPlayPositionSeconds(); },
                        [engine, &loaded] (double& r, bool& play)
                        {
                            r = engine->getPlaySpeed();
                            play = engine->isPlaying();
                            loaded = true;
                        });
    const auto loadEnd = nowSeconds() + 20.0;
    while (! loaded && nowSeconds() < loadEnd)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    if (! loaded)
    {
        std::printf ("video_sync: the video did not load\n");
        return false;
    }

    SimulatedDevice device (processor, (int) (30.0 * rate / blockSize), pace);
    processor.setPlayPosition (0.0);
    device.startThread();
    pumpFor (0.5);

    processor.Transport (true);
    pumpFor (6.0);
    processor.setPlayPosition (18.0);
    pumpFor (10.0); // the marker at 24 s jumps back to 8 s on the way
    processor.Transport (false);
    pumpFor (0.5);
    processor.setPlayPosition (28.0);
    pumpFor (0.5);
    processor.Transport (true);
    pumpFor (6.0);
    processor.Transport (false);
    pumpFor (0.2);
    device.stopThread (10000);

    // A frame's offset: how long before the sound of its first instant is
    // heard it was shown (below 0: after). Around a jump that is the time
    // between the picture's jump and the sound's; a frame whose sound is not
    // heard within half a second counts by how far the positions differ.
    for (const auto& s : watch.shown)
    {
        const auto heard = device.heardAt (s.when);
        if (heard < 0.0)
            continue; // silence: the transport stands
        const auto stemFrame = (juce::int64) std::llround (s.frame / fps * rate);
        const auto heardWhen = device.whenHeard (stemFrame, s.when);
        const auto offsetMs = 1000.0 * (heardWhen >= 0.0 ? heardWhen - s.when : s.frame / fps - heard);
        signedOffsets.push_back (offsetMs);
        sizes.push_back (std::abs (offsetMs));
    }

    watch.removeFromDesktop();
    return true;
}
} // namespace

// The song's video in step with what the listener hears. The engine plays a
// 40 s song (one stem whose samples count their own position) to a device
// simulated in real time: it asks for a block of 256 samples at 48 kHz when
// its clock reaches it and plays the block 512 samples (two blocks) later, an
// output latency it reports to the engine. The video player shows a 30 fps
// 640 x 360 H.264 video (a key frame every 2 s) whose frames carry their own
// number, in an 848 x 477 window. Every paint that shows a new frame gives
// an offset: how long before the sound of the frame's first instant is heard
// the frame appears (read from the samples the device plays; in steady
// playing, the frame's time minus the song position heard as it appears;
// around a jump, the time between the picture's jump and the sound's).
// Frames shown while the transport stands are not counted. 22 s of playing:
// from the start, a seek while playing (6 s to 18 s), a marker at 24 s that
// jumps back to 8 s, a stop, a seek while stopped to 28 s and a new start.
// The scenario runs twice: with the device's clock on the system's, and with
// a device clock 5 % slow (as the JACK server's dummy backend runs here). A
// block the device asks for late (a busy machine) is heard late, with all
// that follows, as after a real device's underrun.
// - video_sync_offset_ms_p95 / _max: of the offsets' sizes, both runs;
// - per run (_system_clock, _slow_clock): the same, the middle offset with
//   its sign (_median; above 0: the picture is ahead of the music), and how
//   many frames were counted (video_sync_frames).
TOVRANA_BENCHMARK (video_sync)
{
    const bench::ScratchHome home ("tovrana-bench-video-sync");
    const auto clip = home.folder.getChildFile ("numbered.mp4");

    testvideo::Options options;
    options.width = 640;
    options.height = 360;
    options.framesPerSecond = (int) fps;
    options.frames = (int) (songSeconds * fps);
    options.keyFrameInterval = 60;
    options.encoder = "libx264";
    juce::String error;
    if (! testvideo::write (clip, options, &error))
    {
        std::printf ("video_sync: cannot write the video (%s)\n", error.toRawUTF8());
        return;
    }

    std::vector<double> allSizes;
    for (const auto& [name, pace] : { std::pair { "system_clock", 1.0 }, { "slow_clock", slowDevicePace } })
    {
        std::vector<double> sizes, signedOffsets;
        if (! playAndWatch (clip, pace, sizes, signedOffsets))
            return;
        const auto suffix = juce::String ("_") + name;
        bench::report ("video_sync_offset_ms_p95" + suffix, bench::percentile (sizes, 0.95), "ms");
        bench::report ("video_sync_offset_ms_max" + suffix, bench::maximum (sizes), "ms");
        bench::report ("video_sync_offset_ms_median" + suffix, bench::median (signedOffsets), "ms");
        bench::report ("video_sync_frames" + suffix, (double) sizes.size(), "frames");
        allSizes.insert (allSizes.end(), sizes.begin(), sizes.end());
    }
    bench::report ("video_sync_offset_ms_p95", bench::percentile (allSizes, 0.95), "ms");
    bench::report ("video_sync_offset_ms_max", bench::maximum (allSizes), "ms");
}
