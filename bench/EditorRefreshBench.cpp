#include "Bench.h"
#include "ScratchHome.h"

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
    const bench::ScratchHome home ("tovrana-bench-refresh");
    PluginProjectAudioProcessorEditor::makeTheMainEditor();

    auto processor = std::make_unique<PluginProjectAudioProcessor>();
    processor->addNewSetList ("Bench");
    TV2DataSets::SongStructure song;
    song.ID = 1;
    auto& stored = processor->setLists.getLast().songs.add (std::move (song));
    for (int i = 0; i < numStrips; ++i)
    {
        TV2DataSets::TrackStructure track;
        track.ID = i + 1;
        track.Position = i;
        stored.tracks.add (std::move (track));
    }
    processor->selectSongByID (1);

    std::unique_ptr<PluginProjectAudioProcessorEditor> editor (
        dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
    auto& mixer = *editor->pages().mixer;

    // The strips side by side in the mixer's row, as the mixer page lays them out.
    juce::Component row;
    row.setSize (numStrips * 100, 460);
    mixer.mixerViewport = std::make_unique<ViewportWithoutMouseWheel> ("vpMixer");
    mixer.mixerViewport->setBounds (0, 150, 1024, 484);
    mixer.mixerViewport->setViewedComponent (&row, false);
    editor->getMainUI().getTabContentComponentByTabID ("panel_mixer")->addAndMakeVisible (*mixer.mixerViewport);

    for (int i = 0; i < numStrips; ++i)
    {
        auto* core = processor->addChannelStrip (stored.tracks[i]);
        auto* strip = mixer.channelStrips.add (std::make_unique<TVChannelStrip> (*core));
        strip->setTopLeftPosition (i * 100, 0);
        row.addAndMakeVisible (strip);
    }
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
