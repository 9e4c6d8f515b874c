// Audio files brought into a song's media folder: every format becomes a
// WAV file with the same audio, WAV files are copied as they are, names are
// never taken twice, and nothing half-written is ever left behind.
#include "support/TestKit.h"

#include "media/AudioFileImport.h"

using namespace testkit;
using Kind = AudioFileImport::Outcome::Kind;

namespace
{
class AudioFileImportTest : public TempHomeTest
{
protected:
    juce::File media() const { return home.getChildFile ("media/Song_1"); }

    /** Every file in the folder, hidden ones included, by name. */
    static juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    static std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
    }

    static juce::AudioBuffer<float> samplesOf (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
        reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }
};
} // namespace

// Each format read through the program's readers comes out as a WAV file of
// the same rate, channels and length, with the same samples for the lossless
// formats (a sine within a small error for the lossy ones). The file takes
// the source's name with ".wav", longer than a block to cross block edges.
TEST_F (AudioFileImportTest, EveryFormatBecomesAWavFileWithTheSameAudio)
{
    struct Case
    {
        AudioFileKind kind;
        const char* name;
        float tolerance; // 0: the same samples
    };
    const SineSpec tone { 44100.0, 2, 3.5, 440.0, 0.5f, 24 };

    for (const auto& c : { Case { AudioFileKind::aiff, "drums.aif", 0.0f }, Case { AudioFileKind::flac, "bass.flac", 0.0f },
                           Case { AudioFileKind::ogg, "keys.ogg", 0.05f }, Case { AudioFileKind::mp3, "vox.mp3", 0.05f } })
    {
        SCOPED_TRACE (c.name);
        auto sine = tone;
        if (c.kind == AudioFileKind::ogg || c.kind == AudioFileKind::mp3)
            sine.bitsPerSample = 16;
        const auto source = writeSineFile (scratch().getChildFile (c.name), c.kind, sine);

        const auto outcome = AudioFileImport::convertInto (source, media());
        ASSERT_EQ (outcome.kind, Kind::imported) << outcome.why;
        EXPECT_EQ (outcome.file, media().getChildFile (source.getFileNameWithoutExtension() + ".wav"));

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> original (formats.createReaderFor (source));
        auto converted = openWav (outcome.file);
        ASSERT_NE (converted, nullptr);
        if (c.kind == AudioFileKind::mp3)
        {
            EXPECT_EQ (converted->sampleRate, 44100.0);
            EXPECT_NEAR ((double) converted->lengthInSamples, 3.5 * 44100.0, 1.0);
            EXPECT_EQ (converted->numChannels, 2u);
            continue; // the framework here reads no MP3 to compare with
        }

        ASSERT_NE (original, nullptr);
        EXPECT_EQ (converted->sampleRate, original->sampleRate);
        EXPECT_EQ (converted->numChannels, original->numChannels);
        ASSERT_EQ (converted->lengthInSamples, original->lengthInSamples);
        if (c.kind != AudioFileKind::ogg)
            EXPECT_EQ (converted->bitsPerSample, original->bitsPerSample);

        const auto a = samplesOf (*original), b = samplesOf (*converted);
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        EXPECT_LE (worst, c.tolerance);
    }
}

// A WAV file is copied byte for byte under its own name; a second import of
// the same file, or of another file of that name, takes "name (2)", then
// "name (3)", and the files already there keep their contents.
TEST_F (AudioFileImportTest, WavFilesAreCopiedAsTheyAreAndNamesAreNeverTakenTwice)
{
    const auto wav = writeSineFile (scratch().getChildFile ("drums.wav"), AudioFileKind::wav);
    const auto aiff = writeSineFile (scratch().getChildFile ("other/drums.aif"), AudioFileKind::aiff);

    const auto first = AudioFileImport::convertInto (wav, media());
    const auto second = AudioFileImport::convertInto (wav, media());
    const auto third = AudioFileImport::convertInto (aiff, media());

    ASSERT_TRUE (first.ok() && second.ok() && third.ok());
    EXPECT_EQ (first.file.getFileName(), "drums.wav");
    EXPECT_EQ (second.file.getFileName(), "drums (2).wav");
    EXPECT_EQ (third.file.getFileName(), "drums (3).wav");
    EXPECT_TRUE (first.file.hasIdenticalContentTo (wav));
    EXPECT_TRUE (second.file.hasIdenticalContentTo (wav));
    EXPECT_EQ (namesIn (media()), juce::StringArray ({ "drums (2).wav", "drums (3).wav", "drums.wav" }));

    // Moving a finished file never replaces one that is there.
    const auto finished = scratch().getChildFile ("finished.tmp");
    finished.replaceWithText ("new");
    EXPECT_EQ (AudioFileImport::moveToFreeName (finished, first.file).getFileName(), "drums (4).wav");
    EXPECT_TRUE (first.file.hasIdenticalContentTo (wav));
}

// Files that are not audio, are missing or claim impossible formats are
// named unreadable (by reference too), and the folder receives nothing.
TEST_F (AudioFileImportTest, UnreadableFilesAreRefusedAndLeaveNothing)
{
    const auto text = scratch().getChildFile ("notes.wav");
    text.create();
    text.replaceWithText ("these are not samples");
    const auto missing = scratch().getChildFile ("gone.flac");
    const auto empty = scratch().getChildFile ("empty.ogg");
    empty.create();

    for (const auto& file : { text, missing, empty, scratch() })
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_EQ (AudioFileImport::convertInto (file, media()).kind, Kind::unreadable);
        EXPECT_EQ (AudioFileImport::reference (file).kind, Kind::unreadable);
    }
    EXPECT_TRUE (namesIn (media()).isEmpty());

    const auto wav = writeSineFile (scratch().getChildFile ("ok.wav"), AudioFileKind::wav);
    const auto referenced = AudioFileImport::reference (wav);
    EXPECT_TRUE (referenced.ok());
    EXPECT_EQ (referenced.file, wav);
}

// An import abandoned halfway (the application quitting) and an import into
// a folder that cannot be written leave no file, hidden or not; the
// progress rises to 1 in steps while a long file is converted.
TEST_F (AudioFileImportTest, AbandonedOrFailedImportsLeaveNoPartialFile)
{
    const auto flac = writeSineFile (scratch().getChildFile ("long.flac"), AudioFileKind::flac,
                                     { 48000.0, 2, 8.0, 440.0, 0.5f, 16 });
    const auto wav = writeSineFile (scratch().getChildFile ("long.wav"), AudioFileKind::wav,
                                    { 48000.0, 2, 8.0, 440.0, 0.5f, 16 });

    std::vector<double> steps;
    EXPECT_TRUE (AudioFileImport::convertInto (flac, media(), [&] (double f) { steps.push_back (f); return true; }).ok());
    ASSERT_GE (steps.size(), 5u);
    EXPECT_TRUE (std::is_sorted (steps.begin(), steps.end()));
    EXPECT_DOUBLE_EQ (steps.back(), 1.0);
    media().deleteRecursively();

    for (const auto& source : { flac, wav })
    {
        int calls = 0;
        const auto outcome = AudioFileImport::convertInto (source, media(), [&] (double) { return ++calls < 2; });
        EXPECT_EQ (outcome.kind, Kind::abandoned);
        EXPECT_TRUE (namesIn (media()).isEmpty()) << namesIn (media()).joinIntoString (", ");
    }

    media().createDirectory();
    ReadOnlyFolder locked (media());
    if (! locked.isLocked())
        GTEST_SKIP() << "this machine cannot lock a folder";
    for (const auto& source : { flac, wav })
        EXPECT_EQ (AudioFileImport::convertInto (source, media()).kind, Kind::failed);
    EXPECT_EQ (AudioFileImport::copyInto (wav, media()), juce::File());
    EXPECT_TRUE (namesIn (media()).isEmpty());
}

// A FLAC file's header may claim any length (36 bits of frames) and the
// framework's reader makes up silence for whatever the data does not hold.
// A claim beyond the stems' 100 hours is refused outright; a claim within
// them converts only the audio the file holds; a conversion that cannot fit
// on the disk is refused before anything is written.
TEST_F (AudioFileImportTest, AHeaderClaimingMoreThanTheFileHoldsWritesOnlyWhatIsThere)
{
    /** One second of FLAC with its STREAMINFO's total frames and rate
        replaced (the frames name their own rate; the framework's reader
        takes 32 bits of the total). */
    const auto claiming = [this] (const juce::String& name, juce::uint64 frames, juce::uint32 rate, int channels = 2, int bits = 16)
    {
        const auto file = writeSineFile (scratch().getChildFile (name), AudioFileKind::flac, { 44100.0, channels, 1.0, 440.0, 0.5f, bits });
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        EXPECT_EQ (memcmp (b, "fLaC", 4), 0);
        // Block header (4 bytes), then 10 bytes of sizes, then 20 bits rate,
        // 3 bits channels, 5 bits sample size and 36 bits of frames.
        auto* info = b + 8 + 10;
        juce::uint64 packed = 0;
        for (int i = 0; i < 8; ++i)
            packed = (packed << 8) | info[i];
        packed = (packed & ~((1ull << 36) - 1)) | (frames & ((1ull << 36) - 1));
        packed = (packed & ~(0xfffffull << 44)) | ((juce::uint64) rate << 44);
        for (int i = 7; i >= 0; --i, packed >>= 8)
            info[i] = (juce::uint8) (packed & 0xff);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };

    // Ten minutes claimed, one second held: about one second written.
    const auto padded = claiming ("padded.flac", 10 * 60 * 44100, 44100);
    const auto converted = AudioFileImport::convertInto (padded, media());
    ASSERT_TRUE (converted.ok()) << converted.why;
    auto reader = openWav (converted.file);
    ASSERT_NE (reader, nullptr);
    EXPECT_GE (reader->lengthInSamples, 44100);
    ASSERT_LE (reader->lengthInSamples, 44100 + AudioFileImport::blockFrames);
    reader.reset();
    media().deleteRecursively();

    // 149 hours (2^32 frames at 8000 a second): refused by reference and by
    // conversion, with the reason, nothing written. (Asserted: a conversion
    // that believed the claim would take minutes and gigabytes.)
    const auto endless = claiming ("endless.flac", 0xffffffffull, 8000);
    const auto referenced = AudioFileImport::reference (endless);
    ASSERT_EQ (referenced.kind, Kind::unreadable);
    EXPECT_EQ (referenced.why, "it claims to last longer than 100 hours");
    EXPECT_EQ (AudioFileImport::convertInto (endless, media()).kind, Kind::unreadable);
    EXPECT_TRUE (namesIn (media()).isEmpty());

    // 27 hours of 8 channels of 24 bits: some 103 GB of WAV, more than the
    // disk holds; refused with the reason, nothing written.
    const auto huge = claiming ("huge.flac", 0xffffffffull, 44100, 8, 24);
    if ((double) 0xffffffffull * 8 * 3 < (double) scratch().getBytesFreeOnVolume())
        GTEST_SKIP() << "this disk holds even that";
    const auto refused = AudioFileImport::convertInto (huge, media());
    EXPECT_EQ (refused.kind, Kind::failed);
    EXPECT_TRUE (refused.why.contains ("free space")) << refused.why;
    EXPECT_TRUE (namesIn (media()).isEmpty()) << namesIn (media()).joinIntoString (", ");
}

// A stem whose name begins with "~" is copied and converted into the song's
// folder like any other: never into a home folder or the working folder.
TEST_F (AudioFileImportTest, StemsNamedWithATildeLandInTheirFolder)
{
    ScratchWorkingFolder cwd (scratch().getChildFile ("cwd"));
    for (const auto& name : namesWithATilde())
    {
        SCOPED_TRACE (name);
        const auto wav = writeSineFile (fileIn (scratch(), name + ".wav"), AudioFileKind::wav);
        const auto flac = writeSineFile (fileIn (scratch(), name + ".flac"), AudioFileKind::flac);

        const auto copy = AudioFileImport::copyInto (wav, media());
        EXPECT_EQ (copy, fileIn (media(), name + ".wav"));
        EXPECT_TRUE (copy.hasIdenticalContentTo (wav));

        const auto again = AudioFileImport::convertInto (wav, media());
        ASSERT_EQ (again.kind, Kind::imported) << again.why;
        EXPECT_EQ (again.file, fileIn (media(), name + " (2).wav"));

        const auto converted = AudioFileImport::convertInto (flac, media());
        ASSERT_EQ (converted.kind, Kind::imported) << converted.why;
        EXPECT_EQ (converted.file, fileIn (media(), name + " (3).wav"));
        EXPECT_NE (openWav (converted.file), nullptr);
    }

    // A name that is no safe file name (a control character in it) is
    // refused with its reason; nothing is written, here or anywhere else. A
    // name joined to the wrong folder would put the copy, or the hidden file
    // it is first written into, beside the source, into the media folder's
    // parent, the working folder or the HOME, all in this test's HOME, or,
    // joined to no folder, at the root.
    const auto odd = writeSineFile (fileIn (scratch(), "odd\x01name.wav"), AudioFileKind::wav);
    const auto everythingInHome = [this]
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            found.add (entry.getFile().getRelativePathFrom (home));
        found.sort (false);
        return found;
    };
    const auto before = everythingInHome();

    EXPECT_EQ (AudioFileImport::copyInto (odd, media()), juce::File());
    const auto refused = AudioFileImport::convertInto (odd, media());
    EXPECT_EQ (refused.kind, Kind::failed);
    EXPECT_EQ (refused.why, "its name cannot be a file name in " + media().getFullPathName());
    const auto after = everythingInHome();
    EXPECT_EQ (after, before) << "now in the HOME: " << after.joinIntoString (", ");
    EXPECT_TRUE (juce::File ("/").findChildFiles (juce::File::findFilesAndDirectories, false, "*odd\x01name*").isEmpty());
    EXPECT_TRUE (cwd.contents().isEmpty()) << cwd.contents().joinIntoString (", ");
}
