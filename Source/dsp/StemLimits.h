#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** What a track's audio file may claim before a strip reads it.

    The framework's readers trust their headers: a WAV whose channel count
    reads as 0xFA01 becomes 4294965761 channels and the reader writes before
    its destination; an AIFF frame bigger than the reader's buffer makes it
    read nothing for ever; a WAV channel mask with unknown speaker bits turns
    into invalid channel types. So the format chunks of WAV (RIFF, RF64, BW64)
    and AIFF (AIFF, AIFC) files are checked here before the framework sees the
    file, and every reader's facts are checked after it opens. A file outside
    these limits gets the "no file" strip. */
namespace StemLimits
{
constexpr unsigned int maxChannels = 64;
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 768000.0;

/** False when a WAV or AIFF format chunk of the stream claims channels,
    sample sizes, rates or speaker positions outside the limits. Other
    formats pass. Reads from the stream's start and leaves it there. */
bool headerIsReadable (juce::InputStream& stream);

/** False when an opened reader's channel count, rate or length lies outside
    the limits. */
bool readerIsReadable (const juce::AudioFormatReader& reader);
} // namespace StemLimits
