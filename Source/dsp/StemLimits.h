#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** What a track's audio file may claim before a strip reads it.

    The framework's readers trust their headers: a WAV whose channel count
    reads as 0xFA01 becomes 4294965761 channels and the reader writes before
    its destination; an AIFF frame bigger than the reader's buffer makes it
    read nothing for ever; a WAV channel mask with unknown speaker bits turns
    into invalid channel types; chunks the readers copy into memory are
    sized by what they claim. So the format chunks of WAV (RIFF, RF64, BW64)
    and AIFF (AIFF, AIFC) files, and the chunks read into memory, are checked
    here before the framework sees the file, and every reader's facts are
    checked after it opens. A file outside these limits gets the "no file"
    strip.

    A reader also believes the length its header claims and makes up silence
    for whatever the file does not hold: a FLAC file of 350 bytes may claim
    hundreds of hours. No stem may claim more than maxSeconds. */
namespace StemLimits
{
constexpr unsigned int maxChannels = 64;
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 768000.0;
constexpr double maxSeconds = 100.0 * 3600.0; // as long as a song may be

/** False when a WAV or AIFF format chunk of the stream claims channels,
    sample sizes, rates or speaker positions outside the limits. Other
    formats pass. Reads from the stream's start and leaves it there. */
bool headerIsReadable (juce::InputStream& stream);

/** False when an opened reader's channel count, rate or length lies outside
    the limits. */
bool readerIsReadable (const juce::AudioFormatReader& reader);

/** A reader of the file from the formats given (any of them, whatever the
    file's name says) when its header and the reader's facts are within the
    limits; nullptr otherwise, with the reason in whyNot when given. */
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                     juce::String* whyNot = nullptr);
} // namespace StemLimits
