#include "Bench.h"
#include "ScratchHome.h"
#include "BenchAudio.h"
#include "BenchSong.h"
#include "BusyStrip.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int songSeconds = 60;
constexpr int maxStems = 128;
constexpr int deviceChannels = 16;

struct Run
{
    double seconds = 0.0;
    double cpuSeconds = 0.0;      // every thread of the process: audio, pools, streaming
    double audioCpuSeconds = 0.0; // the thread that calls processBlock
    std::vector<double> blockMs;
    int lateRefills = 0;
    int refills = 0, streamingWakeUps = 0;
    int jumps = 0;
    std::vector<double> jumpBlockMs; // the blocks in which playback jumped
};

/** Four jump markers: a loop from 15 s back to 3 s that skips forward three
    times on each pass (5 to 7 s, 9 to 11 s, 13 to 14 s), so playback jumps
    four times every 7 s of song. */
void addJumpMarkers (TV2DataSets::SongStructure& song)
{
    const std::pair<double, double> jumps[] { { 15.0, 3.0 }, { 5.0, 7.0 }, { 9.0, 11.0 }, { 13.0, 14.0 } };
    for (const auto& [at, to] : jumps)
    {
        TV2DataSets::MarkerEventStruct marker;
        marker.ID = song.markers.size();
        marker.Time = at;
        marker.jumpEvent = true;
        marker.jumpToWhat = 0;
        marker.jumpToSeconds = to;
        song.markers.add (std::move (marker));
    }
}

/** Plays the first numStems stems as one song through processBlock, as fast
    as it goes, every strip's dynamics and equaliser on, with the delay and
    the reverb: 60 s of audio (the whole song, or 60 s of jumping around
    with the jump markers). */
Run playSong (const std::vector<juce::File>& stems, int numStems, bool multithreaded, bool withJumps = false)
{
    PluginProjectAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.numDeviceOutputs = deviceChannels;
    processor.useAudioMultithreading() = multithreaded;

    auto& song = bench::addCurrentSong (processor);

    // Both effects on, fed by every strip's sends, returning to subgroup 0.
    song.FX1Data.on = true;
    song.FX2Data.on = true;
    song.FX1toFX2 = 0.3f;
    processor.restoreDelayFromSong();
    processor.restoreReverbFromSong();

    for (int g = 0; g < 8; ++g)
    {
        auto& record = song.subGroups[(size_t) g];
        record.ID = g;
        record.Channel1 = 2 * g;
        record.Channel2 = 2 * g + 1;
        processor.groups[g]->UpdateGroupData (&record);
    }

    for (int i = 0; i < numStems; ++i)
    {
        auto t = bench::stemTrack (stems[(size_t) i], i);
        t.OutputSubGroup = { i % 8 };
        t.pan = 0.3f + 0.4f * (float) (i % 3) / 2.0f;
        t.sendA = 0.2f;
        t.sendB = 0.2f;
        auto& track = song.tracks.add (std::move (t));

        auto* strip = processor.addChannelStrip (track);
        bench::makeChainBusy (strip->chain, i);
        strip->Update (-1);
    }

    song.maxLength = songSeconds;
    processor.songLengthSamples = (juce::uint64) (songSeconds * rate);
    if (withJumps)
        addJumpMarkers (song);

    bench::playFromTheStart (processor);

    Run run;
    const auto numBlocks = (int) (songSeconds * rate / blockSize) + 1;
    run.blockMs.reserve ((size_t) numBlocks);
    juce::AudioBuffer<float> device (deviceChannels, blockSize);
    juce::MidiBuffer midi;

    const auto cpuStart = bench::processCpuSeconds();
    const auto audioCpuStart = bench::threadCpuSeconds();
    const auto start = juce::Time::getHighResolutionTicks();
    for (int b = 0; b < numBlocks && processor.playing.load(); ++b)
    {
        const auto jumpsBefore = processor.getMarkerJumpsOnTheSample();
        const auto before = juce::Time::getHighResolutionTicks();
        processor.processBlock (device, midi);
        run.blockMs.push_back (1000.0 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - before));
        if (processor.getMarkerJumpsOnTheSample() != jumpsBefore)
            run.jumpBlockMs.push_back (run.blockMs.back());
    }
    run.seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    run.cpuSeconds = bench::processCpuSeconds() - cpuStart;
    run.audioCpuSeconds = bench::threadCpuSeconds() - audioCpuStart;

    for (auto* strip : processor.strips)
    {
        run.lateRefills += strip->streamer.getLateRefills();
        run.refills += strip->streamer.getRefillCount();
        run.streamingWakeUps += strip->streamer.getStreamingWakeUps();
    }
    run.jumps = processor.getMarkerJumpsOnTheSample();
    return run;
}
} // namespace

// A generated song of N stereo 48 kHz 16-bit WAV stems of noise, 60 s long, played
// through processBlock in 256-sample blocks as fast as it goes, with every
// strip's dynamics and equaliser on and the delay and reverb running;
// single-threaded, then with the two worker pools. Real-time factor: time
// taken per second of song (below 1 keeps up); the CPU one counts the CPU
// time of every thread of the process meanwhile (the audio thread, the
// pools' workers and the strips' streaming threads), the audio one only the
// thread that calls processBlock. Block times against the block's 5.33 ms; late refills: buffer
// exchanges whose next second the streaming threads had not yet read; wake-ups
// per refill: how often the streaming threads woke for each second they read
// (one is the least, a thread that polled or spun would show more).
TOVRANA_BENCHMARK (engine)
{
    const bench::ScratchHome home ("tovrana-bench-home");
    const auto folder = home.folder.getChildFile ("stems");
    folder.createDirectory();

    std::vector<juce::File> stems;
    const auto writeSeconds = bench::timeSeconds ([&] { stems = bench::writeNoiseStems (folder, maxStems, rate, songSeconds, 13); });
    bench::report ("engine_stem_writing_s", writeSeconds, "s");

    juce::int64 bytes = 0;
    for (const auto& f : stems)
        bytes += f.getSize();
    bench::report ("engine_stems_mb", (double) bytes / (1024.0 * 1024.0), "MiB");

    // For profiling and repeated measurement: TOVRANA_ENGINE_STEMS=128 plays
    // only that song size (and no jumps), TOVRANA_ENGINE_ONLY=st or mt only
    // that way, TOVRANA_ENGINE_REPEATS=N each pair N times.
    const auto only = juce::SystemStats::getEnvironmentVariable ("TOVRANA_ENGINE_ONLY", {});
    const auto onlyStems = juce::SystemStats::getEnvironmentVariable ("TOVRANA_ENGINE_STEMS", {}).getIntValue();
    const auto repeats = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("TOVRANA_ENGINE_REPEATS", "1").getIntValue());

    for (const auto numStems : { 8, 32, 128 })
    {
        if (onlyStems > 0 && numStems != onlyStems)
            continue;

        double singleSeconds = 0.0;
        for (int pass = 0; pass < 2 * repeats; ++pass)
        {
            const auto multithreaded = pass % 2 == 1;
            if (only.isNotEmpty() && only != (multithreaded ? "mt" : "st"))
                continue;

            const auto run = playSong (stems, numStems, multithreaded);
            const auto suffix = juce::String (multithreaded ? "mt_" : "st_") + juce::String (numStems);

            bench::report ("engine_rtf_" + suffix, run.seconds / songSeconds, "x");
            bench::report ("engine_cpu_rtf_" + suffix, run.cpuSeconds / songSeconds, "x");
            bench::report ("engine_audio_cpu_rtf_" + suffix, run.audioCpuSeconds / songSeconds, "x");
            bench::report ("engine_block_median_ms_" + suffix, bench::percentile (run.blockMs, 0.5), "ms");
            bench::report ("engine_block_p99_ms_" + suffix, bench::percentile (run.blockMs, 0.99), "ms");
            bench::report ("engine_block_max_ms_" + suffix, bench::percentile (run.blockMs, 1.0), "ms");
            bench::report ("engine_late_refills_" + suffix, run.lateRefills, "refills");
            bench::report ("engine_streaming_wakeups_per_refill_" + suffix,
                           (double) run.streamingWakeUps / juce::jmax (1, run.refills), "x");

            if (multithreaded && singleSeconds > 0.0)
                bench::report ("engine_mt_speedup_" + juce::String (numStems), singleSeconds / run.seconds, "x");
            else if (! multithreaded)
                singleSeconds = run.seconds;
        }
    }

    bench::report ("engine_block_budget_ms", 1000.0 * blockSize / rate, "ms");
    if (onlyStems > 0)
        return;

    // The same 128 stems with four jump markers: the blocks that jump cost no
    // more than the others (the strips switch to their pre-reads).
    for (const auto multithreaded : { false, true })
    {
        const auto run = playSong (stems, maxStems, multithreaded, true);
        const auto suffix = juce::String (multithreaded ? "mt_" : "st_") + juce::String (maxStems) + "_jumps";
        bench::report ("engine_block_median_ms_" + suffix, bench::percentile (run.blockMs, 0.5), "ms");
        bench::report ("engine_block_p99_ms_" + suffix, bench::percentile (run.blockMs, 0.99), "ms");
        bench::report ("engine_block_max_ms_" + suffix, bench::percentile (run.blockMs, 1.0), "ms");
        bench::report ("engine_jump_block_median_ms_" + suffix, bench::percentile (run.jumpBlockMs, 0.5), "ms");
        bench::report ("engine_jump_block_max_ms_" + suffix, bench::percentile (run.jumpBlockMs, 1.0), "ms");
        bench::report ("engine_jumps_" + suffix, run.jumps, "jumps");
        bench::report ("engine_late_refills_" + suffix, run.lateRefills, "refills");
    }
}
