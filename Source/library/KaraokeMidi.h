#pragma once

#include "library/SubtitleReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A karaoke MIDI file made from subtitles for one song: a standard MIDI file
    (format 1, 480 ticks per quarter note) with one track that holds a tempo
    event of the song's tempo at tick 0, one lyric event per subtitle at the
    subtitle's start, and the end of the track just after the last subtitle
    ends. Ticks count at the song's tempo, the one the player runs at, so the
    lyrics come at the subtitles' times; at 120 quarter notes a minute a
    second is 960 ticks.

    Each lyric is the subtitle's text followed by "\r\n", which ends a line for
    the lyric reader. That reader takes "/" and "\" as line marks and skips a
    text that starts with "@" (a karaoke tag), so a subtitle's slashes are
    written as the look-alike characters U+2215 and U+2216, and a leading "@"
    after a space: the karaoke view shows them as they were.

    Pure functions; any thread. */
namespace KaraokeMidi
{
constexpr int ticksPerQuarterNote = 480;

/** The most ticks a file can place an event at: a delta time of the format
    holds 28 bits, and the track starts at tick 0. */
constexpr juce::int64 maxTick = (1 << 28) - 1;

/** The tick of a time at the tempo (quarter notes a minute), to the nearest
    tick; negative or non-finite times give 0. */
juce::int64 tickOf (double seconds, double tempoBpm = 120.0) noexcept;

/** The subtitle's text as the lyric event holds it ("\r\n" added). */
juce::String lyricTextOf (const juce::String& subtitleText);

/** Empty when a file at this tempo can hold every subtitle's start;
    otherwise why not, naming the first subtitle that lies too late. */
juce::String whyNotWritable (const std::vector<SubtitleReader::Cue>& cues, double tempoBpm);

/** The track of the subtitles, in time order (subtitles of the same start in
    file order, the tempo after any lyric at tick 0, the end of the track last). */
juce::MidiMessageSequence trackOf (const std::vector<SubtitleReader::Cue>& cues, double tempoBpm = 120.0);

/** The bytes of the MIDI file. */
juce::MemoryBlock fileBytes (const std::vector<SubtitleReader::Cue>& cues, double tempoBpm = 120.0);
} // namespace KaraokeMidi
