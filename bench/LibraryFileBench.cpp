#include "Bench.h"

#include "library/TV2FileManager.h"

// The library file of a large library: 1,000 songs in 40 set lists, each song
// with 16 tracks and 10 markers. Times the start-up load, a whole save and the
// save of one song's section (both with their backup copy).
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

    TV2FileManager writer (&setLists, folder, query);
    currentSetList = &setLists[numSetLists / 2];
    currentSong = &currentSetList->songs[songsPerList / 2];
    const auto songUuid = currentSong->UUID;

    writer.SaveAll(); // the previous file, so the timed save also makes its backup
    const auto saveAllSeconds = bench::timeSeconds ([&] { writer.SaveAll(); });

    currentSong->Name = "Renamed song";
    const auto saveSongSeconds = bench::timeSeconds ([&] { writer.SaveSection (4, 0, songUuid); });

    currentSetList = nullptr;
    currentSong = nullptr;
    setLists.clear();
    TV2FileManager reader (&setLists, folder, query);
    const auto loadSeconds = bench::timeSeconds ([&] { reader.LoadLibrary(); });

    int songs = 0;
    for (const auto& setList : setLists)
        songs += setList.songs.size();

    bench::report ("library_load_s", loadSeconds, "s");
    bench::report ("library_save_all_s", saveAllSeconds, "s");
    bench::report ("library_save_song_s", saveSongSeconds, "s");
    bench::report ("library_file_songs_loaded", songs, "count");
    bench::report ("library_file_size_mb", (double) reader.libraryFile.getSize() / (1024.0 * 1024.0), "MB");

    folder.deleteRecursively();
}
