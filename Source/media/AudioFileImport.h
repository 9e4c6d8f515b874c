#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** Brings one audio file into a song: checks that it can be played, and for
    a converted import writes it into the song's media folder as a WAV file
    (a WAV file is copied byte for byte, anything else decoded and written as
    WAV at its own rate, channel count and sample size).

    The file is streamed in blocks, so an hour of audio takes no more memory
    than a few seconds of it. What is written goes to a hidden temporary file
    first and takes its name only once complete: a failed or abandoned import
    leaves nothing behind, and a file that exists is never replaced (the
    name becomes "name (2).wav", "name (3).wav", ...).

    No user interface and no library records: any thread. */
namespace AudioFileImport
{
/** How far the file in work has got (0..1). Returns false to abandon it. */
using Progress = std::function<bool (double fraction)>;

struct Outcome
{
    enum class Kind
    {
        imported,   // file is the track's file
        unreadable, // no format reads it within the stems' limits
        failed,     // reading or writing went wrong (why says what)
        abandoned   // progress asked to stop; nothing was written
    };

    Kind kind = Kind::failed;
    juce::File file;
    juce::String why;

    bool ok() const noexcept { return kind == Kind::imported; }
};

/** A file that the engine can play, referenced where it lies. */
Outcome reference (const juce::File& source);

/** The file converted (or copied) into folder, which is created when
    missing. */
Outcome convertInto (const juce::File& source, const juce::File& folder, const Progress& progress = {});

/** wanted when no file or folder has its name, otherwise the first of
    "name (2).ext", "name (3).ext", ... that is free. */
juce::File firstFreeName (const juce::File& wanted);

/** Gives temporary the name target (or, when that is taken, the next free
    one after it) without ever replacing a file; the name it took, or an
    invalid File when it could not be moved. */
juce::File moveToFreeName (const juce::File& temporary, const juce::File& target);

/** Copies source into folder under its own name (the next free one when
    taken), through a temporary file; the file written, or an invalid File. */
juce::File copyInto (const juce::File& source, const juce::File& folder, const Progress& progress = {});

/** The number of frames read and written at a time. */
constexpr int blockFrames = 1 << 16;
} // namespace AudioFileImport
