#include "Bench.h"
#include "BenchEditor.h"

#include "editor/AllPages.h"
#include "editor/ChannelStrip.h"
#include "editor/PluginEditor.h"
#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"
#include "ui/PluginUI.h"

#include <algorithm>
#include <memory>
#include <vector>

// One run of the editor's frame refresh with the mixer page shown: 64
// channel strips in the mixer's scrolling row and the eight subgroups, every
// level moving between runs (the strips' files are missing, so no audio
// runs; the refresh reads only the levels). Milliseconds per run: the
// median and the 99th percentile of 600 runs. The editor is not on a display: the
// meters' repaints are only marked, and painting, which a window does later
// on its own, is not counted.
TOVRANA_BENCHMARK (refresh_frame_ms_64)
{
    constexpr int numStrips = 64, runs = 600;
    bench::EditorBench setup ("tovrana-bench-refresh");
    auto& processor = setup.processor;
    TV2DataSets::SongStructure song;
    song.ID = 1;
    auto& stored = setup.setList().songs.add (std::move (song));
    for (int i = 0; i < numStrips; ++i)
    {
        TV2DataSets::TrackStructure track;
        track.ID = i + 1;
        track.Position = i;
        stored.tracks.add (std::move (track));
    }
    processor->selectSongByID (1);

    setup.openEditor();
    auto& editor = setup.editor;
    auto& mixer = *editor->pages().mixer;

    // The editor built the mixer page for the current song: its 64 strips
    // stand in the mixer's scrolling row.
    if (mixer.channelStrips.size() != numStrips)
        return;

    editor->getMainUI().setCurrentTabByID ("panel_mixer");
    editor->setVisible (true);

    auto& refresh = editor->getFrameRefresh();
    juce::Random random (64);
    std::vector<double> times;
    double now = 1.0e6;

    for (int run = 0; run < runs; ++run)
    {
        for (auto* core : processor->strips)
            core->chain.currentLevel = random.nextFloat();
        for (auto* group : processor->groups)
            group->bus.currentLevel = random.nextFloat();
        processor->selectedTrackLevels[0] = random.nextFloat();

        now += 40.0;
        times.push_back (bench::timeSeconds ([&] { refresh.run (now); }) * 1000.0);
    }

    std::sort (times.begin(), times.end());
    bench::report ("refresh_frame_ms_64", times[times.size() / 2], "ms");
    bench::report ("refresh_frame_p99_ms_64", times[times.size() * 99 / 100], "ms");

    mixer.channelStrips.clear();
    mixer.mixerViewport.reset();
    editor.reset();
    processor->deleteChannelStrips();
}
