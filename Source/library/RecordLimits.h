#pragma once

#include "library/TV2DataSets.h"

/** The ranges of the stored record fields, and the one place where values read
    from a file (the library, song and set-list packages) are brought into them.

    Each range is the one the user interface can set. A value that is not a
    finite number takes the field's new-record default; a finite value outside
    its range is clamped, except where clamping would itself make a wrong value
    (a tempo or a division of zero or below takes the new-record default, a
    muted-MIDI-channel entry outside 1..16 becomes 0, which mutes nothing).
    A file written by the program itself always reads back unchanged.

    The checks touch only fields that files store; run-time fields keep their
    values. Message thread, like the records.
*/
namespace TV2DataSets::RecordLimits
{
constexpr int numSubGroups = 8;          // subgroup indices 0..7
constexpr int maxOutputChannel = 255;    // output channels 0..255 of the audio interface
constexpr int maxDisplayIndex = 63;      // displays 0..63
constexpr int numMidiPorts = 8;          // MIDI output ports 0..7
constexpr int maxCountInBars = 8;
constexpr int maxTranspose = 7;          // semitones, -7..+7
constexpr int maxDivision = 64;          // bars and beats of a time signature: 1..64
constexpr double minTempo = 1.0;         // the song page sets 20..360; MIDI files may carry others
constexpr double maxTempo = 1000.0;
constexpr double maxSeconds = 360000.0;  // positions, lengths and durations: 0..100 hours
constexpr float minTextHeight = 24.0f;
constexpr float maxTextHeight = 100.0f;

/** The eight basic song fields: Tempo, divBars, divBeats, maxLength. */
void checkSongBasics (SongStructure& song);

/** Every other stored song field, with its subgroups, markers, tracks and
    effect blocks. */
void checkSongSettings (SongStructure& song);

void checkSubGroup (SubGroupStructure& group);
void checkMarker (MarkerEventStruct& marker);
void checkTrack (TrackStructure& track);
void checkDelay (DelayBlock& delay);
void checkReverb (ReverbBlock& reverb);
void checkDynamics (DynamicsBlock& dynamics);

/** Subgroup routing lists: entries clamped to 0..7; an empty list becomes {0}. */
void checkSubGroupList (juce::Array<int>& groups);
} // namespace TV2DataSets::RecordLimits
