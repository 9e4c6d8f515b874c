#include "Bench.h"
#include "BenchEditor.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

// Building the set-list page for a set list of 200 songs: every card made
// from its UI document, numbered, placed and shown, the song lists filled
// and the page scrolled to the current song. Milliseconds, the median and
// the largest of 10 builds, in the card view and in the list view; and the
// median time of one frame of scrolling (move and paint the visible page).
TOVRANA_BENCHMARK (setlist_build_ms_200)
{
    constexpr int numSongs = 200, builds = 10;
    bench::EditorBench setup ("tovrana-bench-setlist");
    for (int i = 0; i < numSongs; ++i)
    {
        TV2DataSets::SongStructure song;
        song.ID = i + 1;
        song.Position = numSongs - i;
        song.UUID = juce::Uuid().toString();
        song.Name = "Song " + juce::String (i + 1);
        song.Notes = "Notes of song " + juce::String (i + 1);
        song.maxLength = 200.0 + i;
        setup.setList().songs.add (std::move (song));
    }
    setup.processor->selectSongByID (150);
    auto& page = *setup.openEditor().pages().setList;

    for (int viewType : { 0, 1 })
    {
        page.setListViewType = viewType;
        std::vector<double> times;
        for (int run = 0; run <= builds; ++run)
        {
            const auto ms = bench::timeSeconds ([&] { page.CreateSetListPage(); }) * 1000.0;
            if (run > 0)
                times.push_back (ms);
        }

        std::sort (times.begin(), times.end());
        const juce::String suffix = viewType == 0 ? "" : "_rows";
        bench::report ("setlist_build_ms_200" + suffix, times[times.size() / 2], "ms");
        bench::report ("setlist_build_max_ms_200" + suffix, times.back(), "ms");

        // One frame of scrolling: the view moves by 40 pixels and the
        // visible part of the page is painted again.
        auto& viewport = *page.setListViewport;
        std::vector<double> frames;
        for (int y = 0; y < 2000; y += 40)
            frames.push_back (bench::timeSeconds ([&]
            {
                viewport.setViewPosition (0, y);
                juce::Image image (juce::Image::ARGB, viewport.getWidth(), viewport.getHeight(), true);
                juce::Graphics g (image);
                viewport.paintEntireComponent (g, false);
            }) * 1000.0);

        std::sort (frames.begin(), frames.end());
        bench::report ("setlist_scroll_frame_ms_200" + suffix, frames[frames.size() / 2], "ms");
    }

    setup.editor.reset();
}
