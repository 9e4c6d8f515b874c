#include "library/KaraokeMidi.h"

#include <cmath>

namespace KaraokeMidi
{
juce::int64 tickOf (double seconds) noexcept
{
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;

    // The subtitle reader keeps times below 100 hours, far inside the range.
    return (juce::int64) (seconds * 2.0 * ticksPerQuarterNote + 0.5);
}

juce::MidiMessageSequence trackOf (const std::vector<SubtitleReader::Cue>& cues)
{
    juce::MidiMessageSequence track;
    for (const auto& cue : cues)
    {
        // addEvent keeps events of one time in the order they were added.
        const auto text = cue.text.trim() + "\r\n";
        track.addEvent (juce::MidiMessage::textMetaEvent (5, text), (double) tickOf (cue.start));
    }

    track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote), 0.0);
    return track;
}

juce::MemoryBlock fileBytes (const std::vector<SubtitleReader::Cue>& cues)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (trackOf (cues));

    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}
} // namespace KaraokeMidi
