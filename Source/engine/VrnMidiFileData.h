#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** A standard MIDI file as the MIDI-file player plays it: parsed once on the
    message thread and never changed afterwards, so the audio thread can read
    it while the message thread prepares the next one.

    Timestamps are in ticks of ticksPerQuarterNote. A file whose time
    division counts SMPTE frames is converted to 480 ticks per quarter note
    at 120 quarter notes per minute (960 ticks per second), so it keeps its
    real timing when played at 120; its tempo events mean nothing and are
    ignored. Note-offs are paired as the framework pairs them: a note that
    starts again before it was released is released first.
*/
class VrnMidiFileData
{
public:
    /** Files larger than this are not read: no MIDI file comes near it. */
    static constexpr size_t maxFileBytes = 64 * 1024 * 1024;

    static constexpr int timecodeTicksPerQuarterNote = 480;

    /** Parses the bytes of a MIDI file. Bytes after the last track chunk (by
        the chunks' own lengths) and events after a track's end-of-track event
        are ignored; a file whose chunks do not add up is cut after its last
        end-of-track event instead. nullptr when the bytes are not a MIDI
        file, have no track, no event after tick 0 or an unusable time
        division; whyNot (when given) then says which, in words for the user,
        for instance "track 3 runs past the end of the file". */
    static std::unique_ptr<const VrnMidiFileData> fromBytes (const void* data, size_t numBytes, juce::String* whyNot = nullptr);

    /** Reads and parses a local file; nullptr as above, or when the file
        cannot be read or is larger than maxFileBytes. */
    static std::unique_ptr<const VrnMidiFileData> fromFile (const juce::File& file, juce::String* whyNot = nullptr);

    /** The tracks, timestamps in ticks. */
    const juce::MidiFile& getMidiFile() const noexcept { return midiFile; }
    int getNumTracks() const noexcept { return midiFile.getNumTracks(); }
    const juce::MidiMessageSequence& getTrack (int index) const noexcept { return *midiFile.getTrack (index); }

    int getTicksPerQuarterNote() const noexcept { return ticksPerQuarterNote; }

    /** The latest event timestamp, above 0. */
    juce::int64 getLengthInTicks() const noexcept { return lengthInTicks; }

    /** The tempo of the first tempo event in time order, in quarter notes
        per minute; -1 without one; 120 for a converted SMPTE file. */
    double getFirstTempo() const noexcept { return firstTempo; }

    bool wasTimecode() const noexcept { return fromTimecode; }

    /** The index of the first event of the track whose timestamp is tick or
        later (the track's event count when there is none). */
    int firstEventAtOrAfter (int track, juce::int64 tick) const noexcept;

    /** What a player must send before it starts at tick so that the
        instruments are set as they would be had it played from the start:
        the last program change of each channel and the last value of each
        controller of each channel (except the momentary all-sound-off and
        all-notes-off), and the last pitch-wheel position, all before tick, in
        the order they happened. */
    std::vector<juce::MidiMessage> chaseBefore (juce::int64 tick) const;

    /** The text of a text or lyric meta event: UTF-8 when it is valid UTF-8,
        otherwise Latin-1 (karaoke files are usually Latin-1). */
    static juce::String textOf (const juce::MidiMessage& metaEvent);

private:
    VrnMidiFileData() = default;

    juce::MidiFile midiFile;
    int ticksPerQuarterNote = 480;
    juce::int64 lengthInTicks = 1;
    double firstTempo = -1.0;
    bool fromTimecode = false;
};
