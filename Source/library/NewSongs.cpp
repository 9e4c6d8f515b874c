/*
 * Numbers a song record from the highest ID and position already in the set list, then stores it
 * there; UUIDs are renewed by a separate call.
 */
#include "library/NewSongs.h"

namespace NewSongs
{
int nextID (const TV2DataSets::SetListStructure& setList)
{
    // Unsigned comparison ranks a negative ID above the positive ones: 5 and -10 give -9.
    juce::uint32 highest = 0;
    for (const auto& song : setList.songs)
        highest = juce::jmax (highest, (juce::uint32) song.ID);
    return (int) (highest + 1);
}

int nextPosition (const TV2DataSets::SetListStructure& setList)
{
    int highest = 0;
    for (const auto& song : setList.songs)
        highest = juce::jmax (highest, song.Position);
    return highest + 1;
}

void giveFreshUUIDs (TV2DataSets::SongStructure& song, bool withTracks)
{
    song.UUID = juce::Uuid().toString();
    if (withTracks)
        for (auto& track : song.tracks)
            track.UUID = juce::Uuid().toString();
}

TV2DataSets::SongStructure& add (TV2DataSets::SetListStructure& setList, TV2DataSets::SongStructure song, Place place)
{
    // Both numbers are taken before the song joins the list, so its own old values do not count.
    song.ID = nextID (setList);
    if (place == Place::atTheEnd)
        song.Position = nextPosition (setList);
    return setList.songs.add (std::move (song));
}
} // namespace NewSongs
