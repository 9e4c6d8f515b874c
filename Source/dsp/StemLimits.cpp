#include "dsp/StemLimits.h"

#include <cmath>

namespace StemLimits
{
namespace
{
    bool rateIsReadable (double rate) noexcept
    {
        return std::isfinite (rate) && rate >= minSampleRate && rate <= maxSampleRate;
    }

    bool channelsAreReadable (unsigned int channels) noexcept
    {
        return channels >= 1 && channels <= maxChannels;
    }

    bool sampleSizeIsReadable (unsigned int bits) noexcept
    {
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    // The speaker positions a WAV channel mask defines (bits 0..17).
    constexpr juce::uint32 knownSpeakers = (1u << 18) - 1;

    /** The format chunk of a WAV file, little-endian: 40 bytes from its
        start, as the reader takes them whatever the chunk's size. */
    bool wavFormatIsReadable (const juce::uint8* c, juce::uint32 size) noexcept
    {
        const auto format = juce::ByteOrder::littleEndianShort (c);
        const auto channels = (unsigned int) juce::ByteOrder::littleEndianShort (c + 2);
        const auto rate = (double) juce::ByteOrder::littleEndianInt (c + 4);
        const auto bits = (unsigned int) juce::ByteOrder::littleEndianShort (c + 14);

        if (! channelsAreReadable (channels) || ! rateIsReadable (rate) || ! sampleSizeIsReadable (bits))
            return false;

        if (format == 0xfffe && size >= 40)
        {
            const auto mask = (juce::uint32) juce::ByteOrder::littleEndianInt (c + 20);
            if ((mask & ~knownSpeakers) != 0)
                return false;
        }

        return true;
    }

    /** The COMM chunk of an AIFF file, big-endian; the rate is an 80-bit
        float. Its first 18 bytes, as the reader takes them. */
    bool aiffCommonIsReadable (const juce::uint8* c) noexcept
    {
        const auto channels = (unsigned int) juce::ByteOrder::bigEndianShort (c);
        const auto bits = (unsigned int) juce::ByteOrder::bigEndianShort (c + 6);
        const auto exponent = (int) (juce::ByteOrder::bigEndianShort (c + 8) & 0x7fff) - 16383;
        const auto mantissa = (double) juce::ByteOrder::bigEndianInt (c + 10);
        const auto rate = (c[8] & 0x80) != 0 || exponent > 64 ? 0.0 : std::ldexp (mantissa, exponent - 31);

        return channelsAreReadable (channels) && sampleSizeIsReadable (bits) && rateIsReadable (rate);
    }

    /** An AIFF marker or comment chunk whose count of entries (each at least
        8 bytes) fits in the chunk and in the file. The reader makes texts for
        as many entries as the count claims, reading zeros past the file's
        end: 50,000 markers claimed by a file of 109 bytes took seconds. */
    bool aiffListFits (juce::InputStream& in, juce::uint32 size)
    {
        const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
        const auto total = in.getTotalLength();
        const auto room = juce::jmin ((juce::int64) size, total < 0 ? (juce::int64) size : total - in.getPosition() + 2) - 2;
        return count == 0 || count * 8 <= room;
    }

    /** Walks the chunks as the readers do (to the end of the stream, so no
        chunk a reader might reach is missed) and checks each format chunk. */
    bool chunksAreReadable (juce::InputStream& in, bool bigEndian)
    {
        const juce::uint32 formatId = bigEndian ? juce::ByteOrder::bigEndianInt ("COMM")
                                                : juce::ByteOrder::littleEndianInt ("fmt ");

        for (int chunks = 0; chunks < 100000 && ! in.isExhausted(); ++chunks)
        {
            juce::uint8 header[8];
            if (in.read (header, 8) != 8)
                break;

            const auto id = bigEndian ? juce::ByteOrder::bigEndianInt (header) : juce::ByteOrder::littleEndianInt (header);
            const auto size = bigEndian ? juce::ByteOrder::bigEndianInt (header + 4)
                                        : juce::ByteOrder::littleEndianInt (header + 4);
            const auto start = in.getPosition();

            if (id == formatId)
            {
                // The readers take their fields whatever the chunk's size
                // says (from the chunks after a short one, zeros past the
                // file's end), and so are they checked.
                juce::uint8 body[40] = {};
                in.read (body, (int) sizeof (body));
                const auto readable = bigEndian ? aiffCommonIsReadable (body) : wavFormatIsReadable (body, size);
                if (! readable)
                    return false;
            }

            else if (bigEndian && (id == juce::ByteOrder::bigEndianInt ("MARK") || id == juce::ByteOrder::bigEndianInt ("COMT")))
            {
                if (! aiffListFits (in, size))
                    return false;
            }

            // As the readers step: a WAV chunk padded to an even size, an AIFF
            // chunk to an even position.
            auto next = start + (juce::int64) size;
            next += bigEndian ? (next & 1) : (juce::int64) (size & 1);
            if (next <= start - 8 || ! in.setPosition (next))
                break;
        }

        return true;
    }
} // namespace

bool headerIsReadable (juce::InputStream& in)
{
    const auto origin = in.getPosition();
    juce::uint8 head[12];
    bool readable = true;

    if (in.read (head, 12) == 12)
    {
        const juce::String riff ((const char*) head, 4), kind ((const char*) head + 8, 4);

        if ((riff == "RIFF" || riff == "RF64" || riff == "BW64") && kind == "WAVE")
            readable = chunksAreReadable (in, false);
        else if (riff == "FORM" && (kind == "AIFF" || kind == "AIFC"))
            readable = chunksAreReadable (in, true);
    }

    in.setPosition (origin);
    return readable;
}

bool readerIsReadable (const juce::AudioFormatReader& reader)
{
    return channelsAreReadable (reader.numChannels) && rateIsReadable (reader.sampleRate)
        && rateIsReadable ((double) (float) reader.sampleRate) && reader.lengthInSamples >= 0;
}
} // namespace StemLimits
