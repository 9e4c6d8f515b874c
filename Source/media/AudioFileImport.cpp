#include "media/AudioFileImport.h"

#include "dsp/AudioFileFormats.h"
#include "dsp/StemLimits.h"
#include "library/MediaFolders.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace AudioFileImport
{
namespace
{
    using Kind = Outcome::Kind;

    Outcome outcome (Kind kind, const juce::File& file, const juce::String& why = {}) { return { kind, file, why }; }

    std::unique_ptr<juce::AudioFormatReader> openChecked (const juce::File& source, juce::String& whyNot)
    {
        juce::AudioFormatManager formats;
        AudioFileFormats::registerAll (formats);
        return StemLimits::openReader (formats, source, &whyNot);
    }

    /** What a file of this many bytes needs on the folder's disk: itself,
        and room to spare for the file system. */
    bool fitsOnDisk (const juce::File& folder, double bytes)
    {
        constexpr double spare = 16.0 * 1024 * 1024;
        return bytes + spare <= (double) folder.getBytesFreeOnVolume();
    }

    juce::String noRoomText (const juce::File& folder, double bytes)
    {
        return "there is not enough free space in " + folder.getFullPathName() + " ("
               + juce::String (std::ceil (bytes / (1024.0 * 1024.0))) + " MB needed)";
    }

    /** All channels' block, as the reader leaves it, is silence (every
        sample's bits zero, float or integer). */
    bool allZero (int* const* channels, int numChannels, int numFrames) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                if (channels[c][i] != 0)
                    return false;
        return true;
    }

    // As the framework's writers take a float reader's samples.
    void floatsToInts (int* dest, const float* source, int numFrames) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const double sample = source[i];
            dest[i] = sample <= -1.0 ? std::numeric_limits<int>::min()
                    : sample >= 1.0  ? std::numeric_limits<int>::max()
                                     : juce::roundToInt (std::numeric_limits<int>::max() * sample);
        }
    }

    /** The sample size the WAV file takes: the source's when WAV has it. */
    int wavBitsFor (const juce::AudioFormatReader& reader)
    {
        const auto bits = (int) reader.bitsPerSample;
        if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
            return bits;
        return bits < 16 ? 16 : (bits <= 24 ? 24 : 32);
    }

    enum class Written
    {
        complete,
        failed,
        abandoned
    };

    Written copyBytes (const juce::File& source, const juce::File& target, const Progress& progress)
    {
        juce::FileInputStream in (source);
        juce::FileOutputStream out (target);
        if (! in.openedOk() || ! out.openedOk())
            return Written::failed;

        const auto total = in.getTotalLength();
        juce::HeapBlock<char> chunk (1 << 20);
        for (juce::int64 done = 0; done < total;)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) (1 << 20), total - done);
            const auto got = in.read (chunk.get(), wanted);
            if (got <= 0 || ! out.write (chunk.get(), (size_t) got))
                return Written::failed;

            done += got;
            if (progress && ! progress ((double) done / (double) total))
                return Written::abandoned;
        }

        out.flush();
        return out.getStatus().wasOk() && target.getSize() == total ? Written::complete : Written::failed;
    }

    /** Decodes the reader into a WAV file, as far as the file holds audio:
        the framework's readers make up silence for every frame a header
        claims beyond the data (a FLAC file of 350 bytes may claim hundreds
        of hours), so a stretch of silence read while the stream, at its end,
        gives nothing more is held back, and dropped when no audio follows. */
    Written writeWav (juce::AudioFormatReader& reader, const juce::File& target, const Progress& progress)
    {
        const auto bits = wavBitsFor (reader);
        const auto numChannels = (int) reader.numChannels;
        const auto length = reader.lengthInSamples;
        juce::int64 framesWritten = 0;

        {
            auto out = std::make_unique<juce::FileOutputStream> (target, 1 << 16);
            if (! out->openedOk())
                return Written::failed;

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (out.get(), reader.sampleRate, (unsigned int) numChannels, bits, {}, 0));
            if (writer == nullptr)
                return Written::failed;
            out.release(); // the writer owns the stream now

            juce::AudioBuffer<float> block (numChannels, blockFrames), silence; // silence: made when needed
            std::vector<int*> channels ((size_t) numChannels + 1, nullptr), zeros ((size_t) numChannels + 1, nullptr);
            for (int c = 0; c < numChannels; ++c)
                channels[(size_t) c] = reinterpret_cast<int*> (block.getWritePointer (c));

            const auto write = [&] (int* const* data, int n)
            {
                if (reader.usesFloatingPointData != writer->isFloatingPoint())
                    for (int c = 0; c < numChannels; ++c)
                    {
                        if (writer->isFloatingPoint())
                            juce::FloatVectorOperations::convertFixedToFloat ((float*) data[c], data[c], 1.0f / (float) 0x7fffffff, n);
                        else
                            floatsToInts (data[c], (const float*) data[c], n);
                    }
                if (! writer->write (const_cast<const int**> (data), n))
                    return false;
                framesWritten += n;
                return true;
            };

            // Held-back silence past the end of the stream, and how much of
            // it is given up on: no decoder keeps minutes of audio in hand.
            juce::int64 heldBack = 0;
            constexpr juce::int64 maxHeldBack = 1 << 22;
            auto* stream = reader.input;

            for (juce::int64 done = 0; done < length;)
            {
                const auto n = (int) juce::jmin ((juce::int64) blockFrames, length - done);
                const auto before = stream != nullptr ? stream->getPosition() : -1;
                if (! reader.read (channels.data(), numChannels, done, n, false))
                    return Written::failed;

                const bool madeUp = stream != nullptr && stream->getPosition() == before && stream->isExhausted()
                                    && allZero (channels.data(), numChannels, n);
                if (madeUp)
                {
                    heldBack += n;
                    if (heldBack > maxHeldBack)
                        break;
                }
                else
                {
                    if (heldBack > 0 && silence.getNumSamples() == 0)
                    {
                        silence.setSize (numChannels, blockFrames);
                        silence.clear();
                        for (int c = 0; c < numChannels; ++c)
                            zeros[(size_t) c] = reinterpret_cast<int*> (silence.getWritePointer (c));
                    }
                    for (; heldBack > 0; heldBack -= juce::jmin (heldBack, (juce::int64) blockFrames))
                        if (! write (zeros.data(), (int) juce::jmin (heldBack, (juce::int64) blockFrames)))
                            return Written::failed;
                    if (! write (channels.data(), n))
                        return Written::failed;
                }

                done += n;
                if (progress && ! progress ((double) done / (double) length))
                    return Written::abandoned;
            }
        } // the writer completes the header and closes the file

        if (progress && framesWritten < length)
            progress (1.0); // the rest was made-up silence

        // A full disk shows as a file shorter than what was written.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (new juce::FileInputStream (target), true));
        const bool complete = check != nullptr && check->lengthInSamples == framesWritten
                              && (int) check->numChannels == numChannels;
        return complete ? Written::complete : Written::failed;
    }

    /** Renames without replacing: 0 done, EEXIST taken, other errno failed. */
    int renameNoReplace (const juce::File& from, const juce::File& to)
    {
        const auto fromPath = from.getFullPathName().toRawUTF8();
        const auto toPath = to.getFullPathName().toRawUTF8();

        if (::renameat2 (AT_FDCWD, fromPath, AT_FDCWD, toPath, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EEXIST)
            return EEXIST;

        // File systems without the no-replace rename: a hard link fails
        // when the name is taken, just as well.
        if (::link (fromPath, toPath) == 0)
        {
            ::unlink (fromPath);
            return 0;
        }
        if (errno == EEXIST)
            return EEXIST;

        // No hard links either (FAT): check, then move.
        if (to.exists())
            return EEXIST;
        return from.moveFileTo (to) ? 0 : EIO;
    }
} // namespace

juce::File firstFreeName (const juce::File& wanted)
{
    if (! wanted.exists())
        return wanted;

    const auto folder = wanted.getParentDirectory();
    const auto base = wanted.getFileNameWithoutExtension();
    const auto extension = wanted.getFileExtension();
    for (int n = 2;; ++n)
    {
        const auto sibling = MediaFolders::childFile (folder, base + " (" + juce::String (n) + ")" + extension);
        if (sibling == juce::File() || ! sibling.exists())
            return sibling;
    }
}

juce::File moveToFreeName (const juce::File& temporary, const juce::File& target)
{
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto name = firstFreeName (target);
        if (name == juce::File())
            return {};
        const auto result = renameNoReplace (temporary, name);
        if (result == 0)
            return name;
        if (result != EEXIST)
            return {};
    }
    return {};
}

namespace
{
    /** Writes into a hidden temporary file beside wanted, which takes the
        first free name from wanted on once complete; removed otherwise. */
    Written writeAsNewFile (const juce::File& wanted, juce::File& named,
                            const std::function<Written (const juce::File&)>& write)
    {
        // No usable name in the folder: nothing is written anywhere else.
        if (wanted == juce::File())
            return Written::failed;

        juce::TemporaryFile temp (wanted, juce::TemporaryFile::useHiddenFile);
        auto written = write (temp.getFile());
        if (written == Written::complete)
        {
            named = moveToFreeName (temp.getFile(), wanted);
            if (named == juce::File())
                written = Written::failed;
        }
        return written;
    }
} // namespace

Outcome reference (const juce::File& source)
{
    juce::String whyNot;
    if (openChecked (source, whyNot) == nullptr)
        return outcome (Kind::unreadable, source, whyNot);
    return outcome (Kind::imported, source);
}

juce::File copyInto (const juce::File& source, const juce::File& folder, const Progress& progress)
{
    if (! folder.createDirectory().wasOk() || ! fitsOnDisk (folder, (double) source.getSize()))
        return {};

    juce::File named;
    const auto written = writeAsNewFile (MediaFolders::childFile (folder, source.getFileName()), named,
                                         [&] (const juce::File& temp) { return copyBytes (source, temp, progress); });
    return written == Written::complete ? named : juce::File();
}

Outcome convertInto (const juce::File& source, const juce::File& folder, const Progress& progress)
{
    juce::String whyNot;
    auto reader = openChecked (source, whyNot);
    if (reader == nullptr)
        return outcome (Kind::unreadable, source, whyNot);

    if (! folder.createDirectory().wasOk())
        return outcome (Kind::failed, source, "the folder " + folder.getFullPathName() + " could not be made");

    const bool isWav = reader->getFormatName().containsIgnoreCase ("WAV");

    // What the header claims (the most it could take) must fit on the disk.
    const auto bytes = isWav ? (double) source.getSize()
                             : (double) reader->lengthInSamples * reader->numChannels * (wavBitsFor (*reader) / 8);
    if (! fitsOnDisk (folder, bytes))
        return outcome (Kind::failed, source, noRoomText (folder, bytes));

    const auto wanted = MediaFolders::childFile (folder, isWav && source.hasFileExtension ("wav")
                                                             ? source.getFileName()
                                                             : source.getFileNameWithoutExtension() + ".wav");
    if (wanted == juce::File())
        return outcome (Kind::failed, source, "its name cannot be a file name in " + folder.getFullPathName());

    juce::File named;
    const auto written = writeAsNewFile (wanted, named, [&] (const juce::File& temp)
    {
        return isWav ? copyBytes (source, temp, progress) : writeWav (*reader, temp, progress);
    });
    reader.reset();

    if (written == Written::abandoned)
        return outcome (Kind::abandoned, source);
    if (written == Written::failed)
        return outcome (Kind::failed, source, "it could not be written into " + folder.getFullPathName());


    return outcome (Kind::imported, named);
}
} // namespace AudioFileImport
