// libFuzzer target: the MIDI-file loader, and what the player then does with
// whatever it accepted (the lyrics, the chase after a move, a stretch of
// playback with every output switched on).
//
// Built as a fuzz target this file provides LLVMFuzzerTestOneInput; the
// corpus replay test includes it with TOVRANA_FUZZ_REPLAY defined and calls
// fuzzMidiFileLoader for every file of fuzz/corpus/midi_file_loader.
// It needs Source/ on the include path and links Source/engine/VrnMidiFileData.cpp,
// Source/engine/VrnMidiFilePlayer.cpp, Source/library/SafeFiles.cpp and
// Source/library/LocalMediaFile.cpp with the modules juce_core, juce_events
// and juce_audio_basics (clang, -fsanitize=fuzzer,address,undefined).

#include "engine/VrnMidiFilePlayer.h"

#include <cstddef>
#include <cstdint>

int fuzzMidiFileLoader (const uint8_t* data, size_t size)
{
    auto parsed = VrnMidiFileData::fromBytes (data, size);
    if (parsed == nullptr)
        return 0;

    const auto length = parsed->getLengthInTicks();

    juce::CriticalSection lock;
    VrnMidiFilePlayer player (lock);
    size_t sent = 0;
    player.onMidiOut = [&sent] (const juce::uint8* bytes, int numBytes)
    {
        if (bytes != nullptr && numBytes > 0)
            sent += bytes[numBytes - 1];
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

    return sent == 0xdeadbeef ? 1 : 0;
}

#ifndef TOVRANA_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzzMidiFileLoader (data, size);
}
#endif
