#include "Bench.h"
#include "ScratchHome.h"
#include "BenchAudio.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 44100.0; // the processor's rate without a device
constexpr int numStems = 32, numSeeks = 20;
constexpr double stemSeconds = 12.0;
} // namespace

// setPlayPosition on a playing 32-stem song, as the timeline calls it: the
// median and the slowest of 20 seeks to spread positions. The files were
// just written, so they come from the page cache.
//
// The slow path (the worker that songs with compressed tracks use beyond
// 5 s) is timed on the same WAV files by marking the song as holding such
// tracks, from the call until the seek's end has reached the message thread
// (the queue that carries it is polled every 5 ms). No MP3 encoder is at
// hand to make MP3 stems, so the time of an MP3 song is not measured here.
TOVRANA_BENCHMARK (seek)
{
    const bench::ScratchHome home ("tovrana-bench-seek");
    const auto files = bench::writeNoiseStems (home.folder, numStems, rate, stemSeconds, 7);

    auto p = std::make_unique<PluginProjectAudioProcessor>();
    p->addNewSetList ("Bench");
    TV2DataSets::SongStructure s;
    s.ID = 1;
    s.maxLength = stemSeconds;
    auto& song = p->setLists.getLast().songs.add (std::move (s));
    p->selectSongByID (1);

    for (int i = 0; i < numStems; ++i)
    {
        TV2DataSets::TrackStructure t;
        t.ID = i + 1;
        t.Position = i;
        t.fileURL = juce::URL (files[(size_t) i]);
        p->addChannelStrip (song.tracks.add (std::move (t)));
    }
    p->Transport (true);

    juce::Random random (11);
    const auto nextTarget = [&random] { return 0.5 + random.nextDouble() * (stemSeconds - 1.0); };

    std::vector<double> fast, slow;
    for (int i = 0; i < numSeeks; ++i)
    {
        const auto target = nextTarget();
        fast.push_back (1000.0 * bench::timeSeconds ([&] { p->setPlayPosition (target); }));
    }

    song.mp3TrackCount = numStems;
    for (int i = 0; i < numSeeks; ++i)
    {
        const auto target = 5.5 + random.nextDouble() * (stemSeconds - 6.5);
        slow.push_back (1000.0 * bench::timeSeconds ([&]
        {
            p->setPlayPosition (target);
            while (p->isSeeking())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }));
    }

    p->Transport (false);
    p.reset();

    bench::report ("seek_wav32_ms", bench::median (fast), "ms");
    bench::report ("seek_wav32_max_ms", *std::max_element (fast.begin(), fast.end()), "ms");
    bench::report ("seek_slow_path_wav32_ms", bench::median (slow), "ms");
}
