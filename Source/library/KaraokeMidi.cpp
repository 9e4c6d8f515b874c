#include "library/KaraokeMidi.h"

#include <cmath>

namespace KaraokeMidi
{
namespace
{
    double usableTempo (double tempoBpm) noexcept
    {
        return std::isfinite (tempoBpm) && tempoBpm > 0.0 ? tempoBpm : 120.0;
    }

    juce::String timeText (double seconds)
    {
        const auto ms = (juce::int64) std::llround (seconds * 1000.0);
        return juce::String::formatted ("%d:%02d:%02d,%03d", (int) (ms / 3600000), (int) (ms / 60000 % 60),
                                        (int) (ms / 1000 % 60), (int) (ms % 1000));
    }
} // namespace

juce::int64 tickOf (double seconds, double tempoBpm) noexcept
{
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;

    return (juce::int64) (seconds * usableTempo (tempoBpm) / 60.0 * ticksPerQuarterNote + 0.5);
}

juce::String lyricTextOf (const juce::String& subtitleText)
{
    auto text = subtitleText.trim()
                    .replaceCharacter ('/', (juce::juce_wchar) 0x2215)
                    .replaceCharacter ('\\', (juce::juce_wchar) 0x2216);
    if (text.startsWithChar ('@'))
        text = " " + text;
    return text + "\r\n";
}

juce::String whyNotWritable (const std::vector<SubtitleReader::Cue>& cues, double tempoBpm)
{
    // The end of the track comes a tick after the latest start at least.
    for (const auto& cue : cues)
        if (tickOf (cue.start, tempoBpm) >= maxTick)
            return "The subtitle at " + timeText (cue.start) + " starts later than a MIDI file at this song's tempo ("
                   + juce::String (usableTempo (tempoBpm), 2) + " BPM) can hold (" + timeText ((double) (maxTick - 1) * 60.0 / usableTempo (tempoBpm) / ticksPerQuarterNote)
                   + "); the song's MIDI file was not changed.";
    return {};
}

juce::MidiMessageSequence trackOf (const std::vector<SubtitleReader::Cue>& cues, double tempoBpm)
{
    juce::MidiMessageSequence track;
    juce::int64 last = 0;
    for (const auto& cue : cues)
    {
        // addEvent keeps events of one time in the order they were added.
        const auto tick = juce::jmin (tickOf (cue.start, tempoBpm), maxTick - 1);
        track.addEvent (juce::MidiMessage::textMetaEvent (5, lyricTextOf (cue.text)), (double) tick);
        last = juce::jmax (last, tick, juce::jmin (tickOf (cue.end, tempoBpm), maxTick - 1));
    }

    // The event's tempo as its 24 bits can hold it (slower than 3.6 quarter
    // notes a minute is not).
    const auto micros = juce::jlimit (1.0, (double) 0xffffff, std::round (60000000.0 / usableTempo (tempoBpm)));
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) micros), 0.0);

    // The track lasts past the last subtitle's end: a file whose events are
    // all at tick 0 has no length, and a reader refuses it.
    track.addEvent (juce::MidiMessage::endOfTrack(), (double) (last + 1));
    return track;
}

juce::MemoryBlock fileBytes (const std::vector<SubtitleReader::Cue>& cues, double tempoBpm)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (trackOf (cues, tempoBpm));

    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}
} // namespace KaraokeMidi
