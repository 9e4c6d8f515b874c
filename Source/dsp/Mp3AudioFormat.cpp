#include "dsp/Mp3AudioFormat.h"

#include <mpg123.h>

#include <cstdio>
#include <limits>
#include <vector>

#if JUCE_USE_MP3AUDIOFORMAT
 #error "The framework's MP3 decoder must stay out of the build: Mp3AudioFormat decodes MP3"
#endif

namespace
{
const char* const mp3FormatName = "MP3 file";

/** The reader's input as libmpg123 sees it: offsets count from where the
    stream stood when the reader was made. */
struct StreamSource
{
    juce::InputStream& stream;
    juce::int64 start;
};

mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
{
    auto& source = *static_cast<StreamSource*> (handle);
    const auto wanted = (int) juce::jmin (bytes, (size_t) std::numeric_limits<int>::max());
    const auto got = source.stream.read (buffer, wanted);
    return got < 0 ? -1 : (mpg123_ssize_t) got;
}

off_t seekInStream (void* handle, off_t offset, int whence)
{
    auto& source = *static_cast<StreamSource*> (handle);
    juce::int64 base = 0;

    switch (whence)
    {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = source.stream.getPosition() - source.start; break;
        case SEEK_END:
        {
            const auto total = source.stream.getTotalLength();
            if (total < 0)
                return -1;
            base = total - source.start;
            break;
        }
        default: return -1;
    }

    juce::int64 target = 0;
    if (__builtin_add_overflow (base, (juce::int64) offset, &target) || target < 0
        || target > std::numeric_limits<juce::int64>::max() - source.start
        || ! source.stream.setPosition (source.start + target))
        return -1;

    return (off_t) (source.stream.getPosition() - source.start);
}

class Mp3Reader : public juce::AudioFormatReader
{
public:
    explicit Mp3Reader (juce::InputStream* in)
        : juce::AudioFormatReader (in, mp3FormatName),
          source { *in, in->getPosition() }
    {
        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);
        if (handle == nullptr || ! open())
            lengthInSamples = 0;
    }

    ~Mp3Reader() override
    {
        // Closes the stream's use here; the base class deletes the stream after.
        if (handle != nullptr)
            mpg123_delete (handle);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        const auto dest = reinterpret_cast<float* const*> (destChannels);
        const auto channelsToFill = juce::jmin (numDestChannels, (int) numChannels);
        int done = 0;

        // The decoder's seek is sample-exact: it starts at the frame the
        // index names and decodes up to the sample asked for.
        if (startSampleInFile != position && startSampleInFile < lengthInSamples)
        {
            const auto reached = mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET);
            position = reached == (off_t) startSampleInFile ? startSampleInFile : -1;
        }

        while (position >= 0 && done < numSamples)
        {
            const auto wanted = juce::jmin (numSamples - done, scratchFrames);
            size_t bytes = 0;
            const auto result = mpg123_read (handle, scratch.data(),
                                             (size_t) wanted * numChannels * sizeof (float), &bytes);
            const auto frames = juce::jmin (wanted, (int) (bytes / (numChannels * sizeof (float))));

            for (int c = 0; c < channelsToFill; ++c)
                if (auto* d = dest[c])
                    for (int i = 0; i < frames; ++i)
                        d[startOffsetInDestBuffer + done + i] = scratch[(size_t) (i * (int) numChannels + c)];

            done += frames;
            position += frames;

            // The format was fixed when the file opened, so a new one only
            // announces what the decoder converts to it.
            if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && frames > 0))
                continue;

            // The end of the stream, or nothing more that can be decoded.
            position = -1;
        }

        // What could not be decoded plays as silence.
        for (int c = 0; c < channelsToFill; ++c)
            if (auto* d = dest[c])
                juce::FloatVectorOperations::clear (d + startOffsetInDestBuffer + done, numSamples - done);

        return true;
    }

private:
    bool open()
    {
        // Quiet; gapless; the frame index grows with the file, so seeks start
        // from the frame they need; the tag's pictures and text are skipped,
        // not read; a second stream glued behind the first one ends it.
        mpg123_param (handle, MPG123_ADD_FLAGS,
                      MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN, 0.0);
        mpg123_param (handle, MPG123_INDEX_SIZE, -1000, 0.0);

        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates (&rates, &numRates);
        mpg123_format_none (handle);
        for (size_t i = 0; i < numRates; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, &source) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK
            || encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0)
            return false;

        // Keep the first frame's format for the whole file.
        mpg123_format_none (handle);
        if (mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;

        // One pass over the frame headers: the exact length and a full index.
        if (mpg123_scan (handle) != MPG123_OK)
            return false;

        const auto length = mpg123_length (handle);
        if (length <= 0)
            return false;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = (juce::int64) length;

        position = (juce::int64) mpg123_tell (handle);
        scratch.resize ((size_t) (scratchFrames * channels));
        return true;
    }

    static constexpr int scratchFrames = 4096;

    StreamSource source;
    mpg123_handle* handle = nullptr;
    juce::int64 position = -1; // the decoder's next sample; -1 when unknown
    std::vector<float> scratch;

    JUCE_DECLARE_NON_COPYABLE (Mp3Reader)
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() : juce::AudioFormat (mp3FormatName, ".mp3") {}

Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates() { return {}; }

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return {}; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mp3Reader> (sourceStream);
    if (reader->lengthInSamples > 0)
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}
