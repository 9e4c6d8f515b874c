#pragma once

#include "library/SubtitleReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A karaoke MIDI file made from subtitles: a standard MIDI file (format 1,
    480 ticks per quarter note) with one track that holds a tempo event of
    120 quarter notes per minute at tick 0 and one lyric event per subtitle at
    the subtitle's start. Each lyric is the subtitle's text followed by "\r\n",
    which ends a line for the lyric reader.

    Pure functions; any thread. */
namespace KaraokeMidi
{
constexpr int ticksPerQuarterNote = 480;
constexpr int microsecondsPerQuarterNote = 500000; // 120 per minute

/** The tick of a time at 120 quarter notes per minute (960 ticks a second),
    to the nearest tick; negative or non-finite times give 0. */
juce::int64 tickOf (double seconds) noexcept;

/** The track of the subtitles, in time order (subtitles of the same start in
    file order, the tempo after any lyric at tick 0). */
juce::MidiMessageSequence trackOf (const std::vector<SubtitleReader::Cue>& cues);

/** The bytes of the MIDI file (the end-of-track event added). */
juce::MemoryBlock fileBytes (const std::vector<SubtitleReader::Cue>& cues);
} // namespace KaraokeMidi
