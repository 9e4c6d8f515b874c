#include "Bench.h"
#include "ScratchHome.h"
#include "BenchAudio.h"
#include "BusyStrip.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"

#include <algorithm>
#include <cstdlib>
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
};

/** Plays the first numStems stems as one song through processBlock, as fast
    as it goes, every strip's dynamics and equaliser on, with the delay and
    the reverb. */
Run playSong (const std::vector<juce::File>& stems, int numStems, bool multithreaded)
{
    PluginProjectAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.numDeviceOutputs = deviceChannels;
    processor.useAudioMultithreading() = multithreaded;

    processor.addNewSetList ("Bench");
    TV2DataSets::SongStructure newSong;
    newSong.ID = 1;
    newSong.UUID = juce::Uuid().toString();
    auto& song = processor.setLists.getLast().songs.add (std::move (newSong));
    processor.selectSongByID (1);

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
        TV2DataSets::TrackStructure t;
        t.ID = i + 1;
        t.Position = i;
        t.UUID = juce::Uuid().toString();
        t.fileURL = juce::URL (stems[(size_t) i]);
        t.OutputSubGroup = { i % 8 };
        t.toggleDyn = t.toggleEq = true;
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
    // As the mixer page leaves it: positioned at the song's start, which
    // also sets the strips' streaming threads reading the second second.
    processor.setPlayPosition (0.0);
    processor.Transport (true);

    Run run;
    run.blockMs.reserve ((size_t) (songSeconds * rate / blockSize) + 1);
    juce::AudioBuffer<float> device (deviceChannels, blockSize);
    juce::MidiBuffer midi;

    const auto cpuStart = bench::processCpuSeconds();
    const auto audioCpuStart = bench::threadCpuSeconds();
    const auto start = juce::Time::getHighResolutionTicks();
    while (processor.playing.load())
    {
        const auto before = juce::Time::getHighResolutionTicks();
        processor.processBlock (device, midi);
        run.blockMs.push_back (1000.0 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - before));
    }
    run.seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    run.cpuSeconds = bench::processCpuSeconds() - cpuStart;
    run.audioCpuSeconds = bench::threadCpuSeconds() - audioCpuStart;

    for (auto* strip : processor.strips)
        run.lateRefills += strip->streamer.getLateRefills();
    return run;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const auto index = (size_t) juce::jlimit (0.0, (double) values.size() - 1.0, fraction * (double) (values.size() - 1));
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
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
// exchanges whose next second the streaming threads had not yet read.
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

    for (const auto numStems : { 8, 32, 128 })
    {
        double singleSeconds = 0.0;
        for (const auto multithreaded : { false, true })
        {
            const auto run = playSong (stems, numStems, multithreaded);
            const auto suffix = juce::String (multithreaded ? "mt_" : "st_") + juce::String (numStems);

            bench::report ("engine_rtf_" + suffix, run.seconds / songSeconds, "x");
            bench::report ("engine_cpu_rtf_" + suffix, run.cpuSeconds / songSeconds, "x");
            bench::report ("engine_audio_cpu_rtf_" + suffix, run.audioCpuSeconds / songSeconds, "x");
            bench::report ("engine_block_median_ms_" + suffix, percentile (run.blockMs, 0.5), "ms");
            bench::report ("engine_block_p99_ms_" + suffix, percentile (run.blockMs, 0.99), "ms");
            bench::report ("engine_block_max_ms_" + suffix, percentile (run.blockMs, 1.0), "ms");
            bench::report ("engine_late_refills_" + suffix, run.lateRefills, "refills");

            if (multithreaded)
                bench::report ("engine_mt_speedup_" + juce::String (numStems), singleSeconds / run.seconds, "x");
            else
                singleSeconds = run.seconds;
        }
    }

    bench::report ("engine_block_budget_ms", 1000.0 * blockSize / rate, "ms");
}
