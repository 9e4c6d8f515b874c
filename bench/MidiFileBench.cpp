// The MIDI-file player: the clock's cost per sample while a dense file plays
// (16 tracks of sixteenth notes with controllers), and the time to parse it.
#include "Bench.h"

#include "engine/VrnMidiFilePlayer.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int numTracks = 16;
constexpr int ppq = 960;
constexpr double seconds = 120.0;

juce::MemoryBlock denseFile()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ppq);
    const auto sixteenth = ppq / 4;
    // 120 s * 2 quarter notes * 4 sixteenths = 960 notes a track. The file gets no tempo event, so
    // the length rests on the 120 per minute that standard MIDI files have by default.
    const auto numNotes = (int) (seconds * 2.0 * 4.0); // at 120 quarter notes per minute

    for (int t = 0; t < numTracks; ++t)
    {
        juce::MidiMessageSequence track;
        const auto channel = t + 1;
        for (int n = 0; n < numNotes; ++n)
        {
            const double tick = (double) n * sixteenth;
            track.addEvent (juce::MidiMessage::controllerEvent (channel, 11, n % 128), tick);
            // The modulo keeps notes within 40 to 87, shifted by one per track: the first note is
            // 40 on the first track and 55 on the last.
            track.addEvent (juce::MidiMessage::noteOn (channel, 40 + (n + t) % 48, (juce::uint8) 100), tick);
            track.addEvent (juce::MidiMessage::noteOff (channel, 40 + (n + t) % 48), tick + sixteenth / 2);
        }
        file.addTrack (track);
    }

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}
} // namespace

TOVRANA_BENCHMARK (midi_file)
{
    const auto bytes = denseFile();

    std::unique_ptr<const VrnMidiFileData> parsed;
    const auto parseSeconds = bench::timeSeconds ([&] { parsed = VrnMidiFileData::fromBytes (bytes.getData(), bytes.getSize()); });
    // 16 tracks * 960 notes * 3 events (controller, note-on, note-off) put 46080 in the name.
    bench::report ("midi_file_parse_ms_" + juce::String (numTracks * (int) (seconds * 8.0) * 3) + "_events", parseSeconds * 1000.0, "ms");

    juce::CriticalSection lock;
    VrnMidiFilePlayer player (lock);
    int sent = 0;
    player.onMidiOut = [&sent] (const juce::uint8*, int) { ++sent; };
    player.onAllNotesOff = [] {};
    player.prepare (rate);
    // Hands the parsed file over to the player; parsed must not be used after this.
    player.loadPrepared (std::move (parsed), {});
    player.Play();

    const auto numSamples = (juce::int64) (seconds * rate);
    const auto playSeconds = bench::timeSeconds ([&]
    {
        // Taken once around the whole loop, so this lock is not paid for again with each sample.
        const juce::ScopedLock sl (lock);
        for (juce::int64 i = 0; i < numSamples; ++i)
            player.processSample (1.0);
    });

    bench::report ("midi_file_clock_ns_per_sample", playSeconds * 1.0e9 / (double) numSamples, "ns");
    // The share of real time: 1.2 s of work for the 120 s played would give 0.01.
    bench::report ("midi_file_clock_rtf", playSeconds / seconds, "x");
    bench::report ("midi_file_events_sent", sent, "events");
}
