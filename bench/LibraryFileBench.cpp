#include "Bench.h"

#include "library/TV2FileManager.h"

// The library file of a large library: 1,000 songs in 40 set lists, each song
// with 16 tracks and 10 markers. Times the start-up load, a whole save and the
// save of one song's section (both with their backup copy), as the message
// thread feels them and until the writer has finished.
TOVRANA_BENCHMARK (library_file)
{
    using namespace TV2DataSets;
    constexpr int numSetLists = 40, songsPerList = 25, tracksPerSong = 16, markersPerSong = 10;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tovrana-bench-library", {}, false);
    folder.createDirectory();

    // Only what saving and loading need of the processor's query function:
    // set lists appended on request, and a fixed current set list and song.
    TV2FileManager::SetListArray setLists;
    SetListStructure* currentSetList = nullptr;
    SongStructure* currentSong = nullptr;

    auto query = [&] (const juce::String& command) -> void* {
        if (command.startsWith ("addNewSetList="))
        {
            auto& setList = setLists.add (SetListStructure());
            setList.ID = setLists.size();
            setList.Name = command.fromFirstOccurrenceOf ("=", false, false);
        }
        return command == "getCurrentSetList" ? (void*) currentSetList
             : command == "getCurrentSong"    ? (void*) currentSong
                                              : nullptr;
    };

    for (int l = 0; l < numSetLists; ++l)
    {
        auto& setList = setLists.add (SetListStructure());
        setList.ID = l + 1;
        setList.UUID = juce::Uuid().toString();
        setList.Name = "Set list " + juce::String (l + 1);

        for (int s = 0; s < songsPerList; ++s)
        {
            auto& song = setList.songs.add (SongStructure());
            song.ID = s + 1;
            song.Position = s;
            song.UUID = juce::Uuid().toString();
            song.Name = "Song " + juce::String (l * songsPerList + s + 1);
            song.maxLength = 240.0 + s;

            for (int t = 0; t < tracksPerSong; ++t)
            {
                auto& track = song.tracks.add (TrackStructure());
                track.ID = t + 1;
                track.Position = t;
                track.UUID = juce::Uuid().toString();
                track.Name = "Stem " + juce::String (t + 1);
                track.fileURL = juce::URL (juce::File ("/home/user/Music/Stems/" + song.Name + "/stem " + juce::String (t + 1) + ".wav"));
                track.volume = 0.6f + 0.01f * (float) t;
                track.pan = 0.5f;
                track.EqualizerData = "80,0;250,0;1000,0;3000,0;8000,0;12000,0;";
            }

            for (int m = 0; m < markersPerSong; ++m)
            {
                auto& marker = song.markers.add (MarkerEventStruct());
                marker.ID = m;
                marker.Time = 12.5 * m;
                marker.Name = "Marker " + juce::String (m + 1);
                marker.text = "Text of marker " + juce::String (m + 1);
            }
        }
    }

    // Saving: how long the message thread is held by the call (the snapshot
    // and the hand-over to the writer), and how long until the file has been
    // written (the completion). Medians of several saves, one at a time.
    struct SaveTimes
    {
        std::vector<double> blockMs, totalSeconds;
    };

    auto timeSaves = [] (TV2FileManager& fileManager, int count, const std::function<void (int)>& change,
                         const std::function<void (TV2FileManager::SaveCompletion)>& save) {
        SaveTimes times;
        for (int i = 0; i < count; ++i)
        {
            change (i);
            double finished = 0.0;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            save ([&finished] (bool) { finished = juce::Time::getMillisecondCounterHiRes(); });
            times.blockMs.push_back (juce::Time::getMillisecondCounterHiRes() - start);
            fileManager.waitForPendingSaves();
            times.totalSeconds.push_back ((finished - start) / 1000.0);
        }
        return times;
    };

    TV2FileManager writer (&setLists, folder, query);
    currentSetList = &setLists[numSetLists / 2];
    currentSong = &currentSetList->songs[songsPerList / 2];
    const auto songUuid = currentSong->UUID;

    writer.SaveAll(); // the previous file, so the timed saves also make their backup
    writer.waitForPendingSaves();

    const auto whole = timeSaves (writer, 5, [&] (int i) { currentSetList->Notes = "Whole save " + juce::String (i); },
                                  [&] (auto done) { writer.SaveAll (std::move (done)); });
    const auto song = timeSaves (writer, 10, [&] (int i) { currentSong->Name = "Renamed song " + juce::String (i); },
                                 [&] (auto done) { writer.SaveSection (4, 0, songUuid, std::move (done)); });
    const auto mixer = timeSaves (writer, 10, [&] (int i) { currentSong->tracks[0].volume = 0.5f + 0.01f * (float) i; },
                                  [&] (auto done) { writer.SaveSection (12, 0, {}, std::move (done)); });

    currentSetList = nullptr;
    currentSong = nullptr;
    setLists.clear();
    TV2FileManager reader (&setLists, folder, query);
    const auto loadSeconds = bench::timeSeconds ([&] { reader.LoadLibrary(); });

    int songs = 0;
    for (const auto& setList : setLists)
        songs += setList.songs.size();

    // The first song save after start-up merges into the tree read at
    // start-up (the writer takes it over and makes its texts meanwhile).
    reader.waitForPendingSaves();
    currentSetList = &setLists[numSetLists / 2];
    currentSong = &currentSetList->songs[songsPerList / 2];
    const auto afterLoad = timeSaves (reader, 1, [&] (int) { currentSong->Notes = "After loading"; },
                                      [&] (auto done) { reader.SaveSection (4, 0, songUuid, std::move (done)); });

    bench::report ("library_load_s", loadSeconds, "s");
    bench::report ("library_save_all_block_ms", bench::median (whole.blockMs), "ms");
    bench::report ("library_save_all_block_max_ms", bench::maximum (whole.blockMs), "ms");
    bench::report ("library_save_all_s", bench::median (whole.totalSeconds), "s");
    bench::report ("library_save_song_block_ms", bench::median (song.blockMs), "ms");
    bench::report ("library_save_song_block_max_ms", bench::maximum (song.blockMs), "ms");
    bench::report ("library_save_song_s", bench::median (song.totalSeconds), "s");
    bench::report ("library_save_song_max_s", bench::maximum (song.totalSeconds), "s");
    bench::report ("library_save_mixer_s", bench::median (mixer.totalSeconds), "s");
    bench::report ("library_save_song_after_load_s", afterLoad.totalSeconds.front(), "s");
    bench::report ("library_file_songs_loaded", songs, "count");
    bench::report ("library_file_size_mb", (double) reader.libraryFile.getSize() / (1024.0 * 1024.0), "MB");

    folder.deleteRecursively();
}
