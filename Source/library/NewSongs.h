#pragma once

#include "library/TV2DataSets.h"

/** How a song record becomes a new song of a set list: the one place that
    decides its ID, its position and its fresh UUIDs. The song commands, the
    songs made from MIDI files and the imported packages all come here.

    Plain functions on records: a worker may call them on records of its own,
    the editor calls them on the library's records on the message thread.
*/
namespace NewSongs
{
/** One above the highest song ID of the set list, the IDs compared as
    unsigned 32-bit numbers; 1 for an empty set list. */
int nextID (const TV2DataSets::SetListStructure& setList);

/** One above the highest position of the set list's songs; 1 for an empty
    set list (or one whose positions are all below 1). */
int nextPosition (const TV2DataSets::SetListStructure& setList);

/** A fresh UUID for the song and, with withTracks, for each of its tracks. */
void giveFreshUUIDs (TV2DataSets::SongStructure& song, bool withTracks);

/** Where a new song stands in the set list: after the last one, or at the
    position its record already holds (an imported song document). */
enum class Place
{
    atTheEnd,
    asRecorded
};

/** Adds song to the set list with the next ID (and, atTheEnd, the next
    position); its UUIDs stay as they are. Returns the stored record. */
TV2DataSets::SongStructure& add (TV2DataSets::SetListStructure& setList, TV2DataSets::SongStructure song, Place place);
} // namespace NewSongs
