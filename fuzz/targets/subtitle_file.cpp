// The subtitle reader, on a subtitle file's bytes as they come from outside,
// and the karaoke MIDI file made of what it read: at any song tempo, a file
// that is written at all is one the MIDI-file loader accepts.
//
// It needs Source/ on the include path and links the library layer's
// SubtitleReader and KaraokeMidi and the engine's VrnMidiFileData.
#include "FuzzTarget.h"

#include "engine/VrnMidiFileData.h"
#include "library/KaraokeMidi.h"
#include "library/SubtitleReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
void expect (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "subtitle_file: %s\n", what);
        std::abort();
    }
}
} // namespace

TOVRANA_FUZZ_TARGET (subtitle_file)
{
    const auto result = SubtitleReader::parse (data, size);
    expect (result.skippedBlocks >= 0, "the skipped count is not negative");

    if (result.failed())
    {
        expect (result.cues.empty(), "a refused file gives no subtitle");
        return 0;
    }

    expect (! result.cues.empty(), "a file that is read gives a subtitle");
    expect ((int) result.cues.size() <= SubtitleReader::maxCues, "at most maxCues subtitles");

    for (const auto& cue : result.cues)
    {
        for (const auto t : { cue.start, cue.end })
            expect (std::isfinite (t) && t >= 0.0 && t < 100.0 * 3600.0, "times lie within 100 hours");
        expect (cue.text.length() <= SubtitleReader::maxTextLength, "the text is cut to its limit");
        expect (! cue.text.containsAnyOf ("\r\n"), "the text is one line");
    }

    for (const auto tempo : { 120.0, 1.0 + (double) (size % 1000) })
    {
        if (KaraokeMidi::whyNotWritable (result.cues, tempo).isNotEmpty())
            continue;
        const auto bytes = KaraokeMidi::fileBytes (result.cues, tempo);
        expect (VrnMidiFileData::fromBytes (bytes.getData(), bytes.getSize()) != nullptr, "a karaoke file written is one the loader reads");
    }
    return 0;
}
