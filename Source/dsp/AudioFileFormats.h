#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The audio file formats Tovrana 2 reads: WAV (the default), AIFF, FLAC,
    Ogg Vorbis and MP3 (Mp3AudioFormat). Every format manager that opens
    files from outside is filled here, never by the framework's
    registerBasicFormats() alone, which knows no MP3 in this build. */
namespace AudioFileFormats
{
void registerAll (juce::AudioFormatManager& manager);
} // namespace AudioFileFormats
