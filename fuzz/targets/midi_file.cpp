// The MIDI-file loader (a song's .mid or .kar file) and what the player then
// does with whatever it accepted: the lyrics, the chase after a move, and a
// stretch of playback with every output switched on; and the song made of
// the file (songs from MIDI files), whose fields lie within the library's
// ranges already.
#include "FuzzTarget.h"

#include "engine/MidiFileSong.h"
#include "engine/VrnMidiFilePlayer.h"
#include "library/RecordLimits.h"

TOVRANA_FUZZ_TARGET (midi_file)
{
    juce::String whyNot;
    auto parsed = VrnMidiFileData::fromBytes (data, size, &whyNot);
    if (parsed == nullptr)
    {
        TOVRANA_FUZZ_CHECK (whyNot.isNotEmpty()); // a refused file has a reason
        return 0;
    }

    {
        const auto song = MidiFileSong::fromMidiFile (*parsed, "fuzz.mid");
        auto checked = song;
        TV2DataSets::RecordLimits::checkSongBasics (checked);
        TOVRANA_FUZZ_CHECK (checked.Tempo == song.Tempo && checked.divBars == song.divBars
                            && checked.divBeats == song.divBeats && checked.maxLength == song.maxLength);
    }

    const auto length = parsed->getLengthInTicks();

    juce::CriticalSection lock;
    VrnMidiFilePlayer player (lock);
    size_t sent = 0;
    player.onMidiOut = [&sent] (const juce::uint8* bytes, int numBytes)
    {
        // Whatever a damaged file holds, only clean messages leave.
        if (bytes != nullptr && numBytes > 0 && bytes[0] >= 0x80 && bytes[0] < 0xf0)
            for (int i = 1; i < numBytes; ++i)
                if (bytes[i] >= 0x80)
                    __builtin_trap();
        sent += (size_t) numBytes;
    };
    player.onAllNotesOff = [] {};
    player.onTextEvent = [&sent] (juce::uint8, double, const juce::String& text) { sent += (size_t) text.length(); };
    player.onTempoChanged = [] (double) {};
    player.followTempoEvents = (size & 1) != 0;
    player.setTransposeForChannel (1, -7);

    if (! player.loadPrepared (std::move (parsed), {}))
        return 0;

    player.ExtractLyricsFromMidifile (true);
    player.ExtractLyricsFromMidifile (false);

    // A tick per sample, for a bounded number of ticks around the middle.
    player.prepare (player.getTempo() / 60.0 * player.getTicksPerQuarterNote());
    player.setPositionInTicks (length / 2);
    player.Play();
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < 4096 && player.isPlaying(); ++i)
        player.processSample (1.0);

    return 0;
}
