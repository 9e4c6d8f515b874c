#include "Bench.h"
#include "BenchAudio.h"
#include "ScratchHome.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

// Switching between two songs of 64 stereo WAV stems (48 kHz, 5 s each):
// from the selection of the song, through the mixer page's rebuild (every
// strip opens its file and fills its first second) and the start of the
// transport, to the end of the first block that plays. Milliseconds, the
// median and the largest of 10 switches, the files in the system's cache
// after the first.
TOVRANA_BENCHMARK (song_switch_ms_64)
{
    constexpr int numStems = 64, switches = 10, blockSize = 256;
    constexpr double rate = 48000.0;
    const bench::ScratchHome home ("tovrana-bench-switch");
    PluginProjectAudioProcessorEditor::makeTheMainEditor();

    const auto stems = bench::writeNoiseStems (home.folder, numStems, rate, 5.0, 64);

    auto processor = std::make_unique<PluginProjectAudioProcessor>();
    processor->prepareToPlay (rate, blockSize);
    processor->numDeviceOutputs = 8;
    processor->addNewSetList ("Bench");
    for (int songId = 1; songId <= 2; ++songId)
    {
        TV2DataSets::SongStructure song;
        song.ID = songId;
        song.UUID = juce::Uuid().toString();
        auto& stored = processor->setLists.getLast().songs.add (std::move (song));
        for (int i = 0; i < numStems; ++i)
        {
            TV2DataSets::TrackStructure track;
            track.ID = i + 1;
            track.Position = i;
            track.UUID = juce::Uuid().toString();
            track.fileURL = juce::URL (stems[(size_t) i]);
            stored.tracks.add (std::move (track));
        }
    }

    std::unique_ptr<PluginProjectAudioProcessorEditor> editor (
        dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
    auto& mixer = *editor->pages().mixer;

    juce::AudioBuffer<float> block (8, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> times;

    for (int run = 0; run <= switches; ++run)
    {
        const auto ms = bench::timeSeconds ([&]
        {
            processor->selectSongByID (1 + run % 2);
            mixer.CreateMixer();
            processor->Transport (true);
            processor->processBlock (block, midi);
        }) * 1000.0;

        processor->Transport (false);
        if (run > 0) // the first run reads the files from disk
            times.push_back (ms);
    }

    std::sort (times.begin(), times.end());
    bench::report ("song_switch_ms_64", times[times.size() / 2], "ms");
    bench::report ("song_switch_max_ms_64", times.back(), "ms");

    editor.reset();
    processor->deleteChannelStrips();
}
