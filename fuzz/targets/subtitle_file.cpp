// The subtitle reader, on a subtitle file's bytes as they come from outside.
//
// It needs Source/ on the include path and links the library layer's
// SubtitleReader with juce_core.
#include "FuzzTarget.h"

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
    return 0;
}
