/*
 * Times two steps on one nested library of set lists, songs, tracks and markers: filling it record
 * by record, then copying it whole. The build has to come first, since the copy takes what it left
 * behind. The songs counted in the copy are reported beside the times, 40 * 25 = 1000 when none is
 * lost.
 */
#include "Bench.h"

#include "library/TV2DataSets.h"

// Builds a large library in memory and copies it: the cost of records alone,
// before any file work.
TOVRANA_BENCHMARK (library_records)
{
    using namespace TV2DataSets;
    constexpr int numSetLists = 40, songsPerList = 25, tracksPerSong = 16, markersPerSong = 10;

    StableArray<SetListStructure> library;
    const auto buildSeconds = bench::timeSeconds ([&] {
        for (int l = 0; l < numSetLists; ++l)
        {
            auto& setList = library.add (SetListStructure());
            setList.UUID = juce::Uuid().toString();
            for (int s = 0; s < songsPerList; ++s)
            {
                auto& song = setList.songs.add (SongStructure());
                song.UUID = juce::Uuid().toString();
                for (int t = 0; t < tracksPerSong; ++t)
                    song.tracks.add (TrackStructure()).UUID = juce::Uuid().toString();
                for (int m = 0; m < markersPerSong; ++m)
                    song.markers.add (MarkerEventStruct()).Time = m * 10.0;
            }
        }
    });

    int copiedSongs = 0;
    const auto copySeconds = bench::timeSeconds ([&] {
        // The copy lives inside the timed lambda, so the walk over its set lists and its
        // destruction count towards the copy time.
        const auto copy = library;
        for (const auto& setList : copy)
            copiedSongs += setList.songs.size();
    });

    bench::report ("library_records_build_1000_songs_s", buildSeconds, "s");
    bench::report ("library_records_copy_1000_songs_s", copySeconds, "s");
    bench::report ("library_records_copied_songs", copiedSongs, "count");
}
