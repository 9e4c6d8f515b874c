#pragma once

#include "engine/VrnMidiFileData.h"
#include "library/TV2DataSets.h"

/** A new song made from a MIDI or karaoke file: its name and notes from the
    karaoke tags ("@T" title, "@A" artist, "@E" author, in text and lyric
    events; the first of each wins; the file's name when there is no title),
    the tempo of the file's first tempo event (120 without one), the metre of
    its first time signature (4/4 without one) and its length in seconds at
    that tempo, each within the range the library keeps for it. The song
    follows the file's tempo. ID, position, UUID, colour and the MIDI file's
    place are the caller's. Any thread. */
namespace MidiFileSong
{
TV2DataSets::SongStructure fromMidiFile (const VrnMidiFileData& data, const juce::String& fileName);
} // namespace MidiFileSong
