#pragma once

// MIDI files made by the tests through the framework's writer.

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>

namespace testkit
{
/** A track of messages whose timestamps are ticks. */
inline juce::MidiMessageSequence midiTrack (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiMessageSequence track;
    for (const auto& m : messages)
        track.addEvent (m);
    track.updateMatchedPairs();
    return track;
}

inline juce::MidiMessage at (juce::MidiMessage message, double tick) { return message.withTimeStamp (tick); }

/** The bytes of a standard MIDI file with these tracks. */
inline juce::MemoryBlock midiFileBytes (std::initializer_list<juce::MidiMessageSequence> tracks, int ticksPerQuarterNote = 480)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    for (const auto& track : tracks)
        file.addTrack (track);

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

inline juce::File writeMidiFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    target.getParentDirectory().createDirectory();
    target.replaceWithData (bytes.getData(), bytes.getSize());
    return target;
}
} // namespace testkit
