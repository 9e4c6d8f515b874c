#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Reads subtitle files (".srt") from outside: blocks of an optional cue
    number, a timing line "HH:MM:SS,mmm --> HH:MM:SS,mmm" and text lines up
    to an empty line. The text may be UTF-8 (with or without a byte-order
    mark), UTF-16 with its byte-order mark (either byte order) or Latin-1,
    with any line ends.

    The reader is strict: a time needs hours (0..99), minutes and seconds
    (0..59) and milliseconds (one to three digits, "," or "." before them);
    a block whose timing line does not read so is skipped and counted.
    A file larger than maxFileBytes or with more than maxCues subtitles is
    refused whole. Pure functions; any thread. */
namespace SubtitleReader
{
constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
constexpr int maxCues = 5000;
constexpr int maxTextLength = 2000; // characters kept of one subtitle's text

struct Cue
{
    double start = 0.0, end = 0.0; // seconds
    juce::String text;             // the text lines joined by single spaces
};

struct Result
{
    std::vector<Cue> cues;    // in file order
    int skippedBlocks = 0;    // blocks whose timing line did not read
    juce::String error;       // why the whole file was refused; empty when read

    bool failed() const noexcept { return error.isNotEmpty(); }
};

/** The text of the bytes: UTF-16 when they start with its byte-order mark,
    otherwise UTF-8 (a leading byte-order mark dropped) when they are valid
    UTF-8, Latin-1 when not. A zero character ends a line. False, with text
    empty, when the bytes start as UTF-16 but do not read as such (an odd
    number of bytes, an unpaired surrogate). */
bool decodeText (const void* data, size_t size, juce::String& text);

/** Reads one time "H:MM:SS,mmm" into seconds; false when malformed or out of range. */
bool parseTime (juce::StringRef text, double& seconds);

/** Reads the subtitles of a file's bytes. */
Result parse (const void* data, size_t size);

/** Reads a file; a missing, unreadable or too large file is refused. */
Result readFile (const juce::File& file);

/** The error texts. */
constexpr auto unreadableText = "Unable to access the requested file.";
constexpr auto tooLargeText = "This subtitle file is too large (more than 4 MB).";
constexpr auto tooManyText = "This subtitle file holds more than 5000 subtitles.";
constexpr auto noneText = "No subtitle could be read from this file; nothing was changed.";
constexpr auto brokenUtf16Text = "This subtitle file starts as UTF-16 text but is not valid UTF-16; nothing was changed.";
} // namespace SubtitleReader
