/*
 * Checks what a song gets when it joins a set list: its ID, its position and its UUIDs. ID and
 * position are each worked out from the highest in the list, while giveFreshUUIDs is a separate
 * step before add, which keeps the UUIDs it is handed. Place decides whether the song's own
 * Position stands or the next one replaces it.
 */
#include <gtest/gtest.h>

#include "library/NewSongs.h"

using TV2DataSets::SetListStructure;
using TV2DataSets::SongStructure;

namespace
{
SetListStructure setListWith (std::initializer_list<std::pair<int, int>> idsAndPositions)
{
    SetListStructure setList;
    for (const auto& [id, position] : idsAndPositions)
    {
        SongStructure song;
        song.ID = id;
        song.Position = position;
        setList.songs.add (std::move (song));
    }
    return setList;
}
} // namespace

// IDs are compared as unsigned numbers: one stored above 2^31 still counts
// as the highest.
TEST (NewSongsTest, TheNextIDAndPositionAreOneAboveTheHighest)
{
    struct Case
    {
        const char* what;
        SetListStructure setList;
        int id, position;
    };
    // The two maxima may come from different songs: in the second case ID 5 gives 6 and position
    // 7, of another song, gives 8. 0x80000000 is negative as an int, so a signed comparison would
    // pick 7 and give 8.
    const Case cases[] = {
        { "empty", setListWith ({}), 1, 1 },
        { "out of order", setListWith ({ { 1, 0 }, { 5, 4 }, { 2, 7 } }), 6, 8 },
        { "ID beyond 2^31", setListWith ({ { (int) 0x80000000u, 2 }, { 7, 3 } }), (int) 0x80000001u, 4 },
        { "positions below 1", setListWith ({ { 3, -4 }, { 4, 0 } }), 5, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (NewSongs::nextID (c.setList), c.id);
        EXPECT_EQ (NewSongs::nextPosition (c.setList), c.position);
    }
}

TEST (NewSongsTest, AnAddedSongTakesTheNextIDAndKeepsItsUUIDsAndARecordedPosition)
{
    auto setList = setListWith ({ { 2, 9 } });
    SongStructure song;
    song.tracks.add (TV2DataSets::TrackStructure());
    song.tracks.add (TV2DataSets::TrackStructure());
    NewSongs::giveFreshUUIDs (song, true);
    juce::StringArray uuids;
    uuids.add (song.UUID);
    uuids.add (song.tracks[0].UUID);
    uuids.add (song.tracks[1].UUID);
    // A copy, since removeDuplicates works in place and the UUIDs are compared by index further
    // down.
    auto distinct = uuids;
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), 3);
    EXPECT_EQ (song.UUID.length(), 32);

    song.Position = 4;
    const auto& recorded = NewSongs::add (setList, song, NewSongs::Place::asRecorded);
    EXPECT_EQ (recorded.ID, 3);
    EXPECT_EQ (recorded.Position, 4);
    EXPECT_EQ (recorded.UUID, uuids[0]);
    EXPECT_EQ (recorded.tracks[0].UUID, uuids[1]);
    EXPECT_EQ (recorded.tracks[1].UUID, uuids[2]);

    // The song's own Position of 4 is passed over: the highest in the list is still 9, so it gets
    // 10.
    const auto& atTheEnd = NewSongs::add (setList, song, NewSongs::Place::atTheEnd);
    EXPECT_EQ (atTheEnd.ID, 4);
    EXPECT_EQ (atTheEnd.Position, 10);

    NewSongs::giveFreshUUIDs (song, false);
    EXPECT_NE (song.UUID, uuids[0]);
    EXPECT_EQ (song.tracks[0].UUID, uuids[1]) << "the tracks keep theirs";
}
