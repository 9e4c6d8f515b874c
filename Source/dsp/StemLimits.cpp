#include "dsp/StemLimits.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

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

    bool isOneOf (juce::uint32 id, std::initializer_list<const char*> names, bool bigEndian) noexcept
    {
        for (auto* name : names)
            if (id == (bigEndian ? juce::ByteOrder::bigEndianInt (name) : juce::ByteOrder::littleEndianInt (name)))
                return true;
        return false;
    }

    /** The chunks whose bodies the readers copy into memory or walk, sized by
        the chunk's own length: one claiming more than the file holds had a
        WAV reader walk millions of sample loops (or an AIFF reader allocate
        4 GB), and a WAV label list running past the file's end loops for
        ever. */
    bool isReadIntoMemory (juce::uint32 id, bool bigEndian) noexcept
    {
        return bigEndian ? isOneOf (id, { "MARK", "COMT", "INST", "basc", "cate" }, true)
                         : isOneOf (id, { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" }, false);
    }

    /** The framework decodes the texts of a WAV LIST INFO chunk with a
        decoder that reads one byte past a text that is only a UTF-8
        byte-order mark. Such a text has a length of 3 and the mark, or the
        chunk's end leaves it 3 bytes (then it stands 4 bytes past that end,
        where the reader takes it from). Any such bytes in reach refuse the
        file: the reader's own walk depends on the names it knows. */
    bool infoTextsAreReadable (juce::InputStream& in, juce::int64 start, juce::int64 chunkEnd)
    {
        constexpr juce::uint8 lengthThenMark[] = { 3, 0, 0, 0, 0xef, 0xbb, 0xbf };
        constexpr int keep = (int) sizeof (lengthThenMark) - 1;
        juce::uint8 block[8192];
        int held = 0;

        // The chunk and the 8 bytes after it, a block at a time; each block
        // keeps the end of the last one in front, for a pattern across them.
        if (! in.setPosition (start))
            return true;
        for (auto left = chunkEnd + 8 - start; left > 0;)
        {
            const auto got = in.read (block + held, (int) juce::jmin ((juce::int64) sizeof (block) - held, left));
            if (got <= 0)
                break;
            left -= got;
            held += got;
            for (int i = 0; i + (int) sizeof (lengthThenMark) <= held; ++i)
                if (std::memcmp (block + i, lengthThenMark, sizeof (lengthThenMark)) == 0)
                    return false;
            const auto moved = juce::jmin (keep, held);
            std::memmove (block, block + held - moved, (size_t) moved);
            held = moved;
        }

        juce::uint8 cut[3] = {};
        return ! (in.setPosition (chunkEnd + 1) && in.read (cut, 3) == 3 && cut[0] == 0xef && cut[1] == 0xbb && cut[2] == 0xbf);
    }

    /** Walks the chunks as the readers do (to the end of the stream, so no
        chunk a reader might reach is missed) and checks each format chunk
        and each chunk a reader copies into memory. */
    bool chunksAreReadable (juce::InputStream& in, bool bigEndian, bool rf64)
    {
        const juce::uint32 formatId = bigEndian ? juce::ByteOrder::bigEndianInt ("COMM")
                                                : juce::ByteOrder::littleEndianInt ("fmt ");
        const auto total = in.getTotalLength();

        // An RF64 file's sizes past 4 GB are in its first chunk; the reader
        // steps over the audio data by the size given there.
        juce::int64 rf64DataSize = 0;

        for (int chunks = 0; chunks < 100000 && ! in.isExhausted(); ++chunks)
        {
            juce::uint8 header[8];
            if (in.read (header, 8) != 8)
                break;

            const auto id = bigEndian ? juce::ByteOrder::bigEndianInt (header) : juce::ByteOrder::littleEndianInt (header);
            const auto size = bigEndian ? juce::ByteOrder::bigEndianInt (header + 4)
                                        : juce::ByteOrder::littleEndianInt (header + 4);
            const auto start = in.getPosition();
            auto stepSize = (juce::int64) size;

            if (isReadIntoMemory (id, bigEndian) && total >= 0 && start + (juce::int64) size > total)
                return false;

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

            else if (! bigEndian && id == juce::ByteOrder::littleEndianInt ("LIST"))
            {
                const auto kind = (juce::uint32) in.readInt();
                if ((kind == juce::ByteOrder::littleEndianInt ("INFO") || kind == juce::ByteOrder::littleEndianInt ("info"))
                    && ! infoTextsAreReadable (in, start, start + (juce::int64) size + (juce::int64) (size & 1)))
                    return false;
            }

            else if (rf64 && chunks == 0 && id == juce::ByteOrder::littleEndianInt ("ds64") && size >= 28)
            {
                in.skipNextBytes (8);
                rf64DataSize = in.readInt64();
            }

            else if (rf64 && id == juce::ByteOrder::littleEndianInt ("data") && rf64DataSize > 0)
            {
                stepSize = rf64DataSize;
            }

            // As the readers step: a WAV chunk padded to an even size, an AIFF
            // chunk to an even position.
            if (stepSize < 0 || (total >= 0 && stepSize > total))
                break;
            auto next = start + stepSize;
            next += bigEndian ? (next & 1) : (stepSize & 1);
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
            readable = chunksAreReadable (in, false, riff == "RF64");
        else if (riff == "FORM" && (kind == "AIFF" || kind == "AIFC"))
            readable = chunksAreReadable (in, true, false);
    }

    in.setPosition (origin);
    return readable;
}

namespace
{
    bool lengthIsReadable (const juce::AudioFormatReader& reader) noexcept
    {
        return reader.lengthInSamples >= 0 && (double) reader.lengthInSamples <= maxSeconds * reader.sampleRate;
    }
} // namespace

bool readerIsReadable (const juce::AudioFormatReader& reader)
{
    return channelsAreReadable (reader.numChannels) && rateIsReadable (reader.sampleRate)
        && rateIsReadable ((double) (float) reader.sampleRate) && lengthIsReadable (reader);
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                     juce::String* whyNot)
{
    const auto refuse = [whyNot] (const char* why) -> std::unique_ptr<juce::AudioFormatReader>
    {
        if (whyNot != nullptr)
            *whyNot = why;
        return {};
    };

    if (! file.existsAsFile())
        return refuse ("the file does not exist");

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return refuse ("the file cannot be read");
    if (! headerIsReadable (*stream))
        return refuse ("its header claims channels, a rate or a sample size that cannot be played");

    // Every registered format is tried on the stream; it goes back to its
    // start between attempts.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return refuse ("it is not an audio file of a known format");
    if (! readerIsReadable (*reader))
        return refuse (rateIsReadable (reader->sampleRate) && channelsAreReadable (reader->numChannels) && ! lengthIsReadable (*reader)
                           ? "it claims to last longer than 100 hours"
                           : "it claims channels or a rate that cannot be played");
    return reader;
}
} // namespace StemLimits
