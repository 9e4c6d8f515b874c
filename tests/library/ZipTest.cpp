/*
 * Tests the Zip reader and writer in memory, against archives assembled byte by byte, and against
 * the zip and unzip tools and Python. Most tests follow the same path: writeArchive produces the
 * bytes, a second Zip opens them from a memory stream, and entries are extracted and compared.
 * Streams are handed over by pointer, so each is declared before the Zip that uses it and outlives
 * it. Refusals arrive as exceptions, whose messages are compared through whatOf where the exact
 * text matters, while close reports failure by its return value.
 */
#include "library/Zip.h"

#include "library/ZipFixtures.h"
#include "support/TestKit.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
using minidocx::Zip;
using namespace zipfixtures;

// One time for all entries; no test here checks it.
const auto stamp = std::chrono::system_clock::now();

// Builds an archive from name and content pairs, in the given order, and returns its bytes. The
// inner scope matters: the output stream trims the block to the size really written when it is
// destroyed, so the block must not be returned before that. The exact size check on the empty
// archive relies on it.
juce::MemoryBlock writeArchive (const std::vector<std::pair<std::string, std::string>>& entries)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        Zip zip;
        zip.openForOutputStream (&out);
        for (const auto& [name, data] : entries)
        {
            // The stream refers to the entry's string without copying it, which holds because the
            // entries outlive the loop.
            juce::MemoryInputStream in (data.data(), data.size(), false);
            zip.addEntry (name, in, stamp);
        }
        EXPECT_TRUE (zip.close());
    }
    return block;
}

// Returns the message of the exception that f throws, or an empty string if it throws none, so one
// comparison covers both that a call failed and why.
std::string whatOf (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return {};
}

/** Opens the bytes and extracts every entry into memory. Any refusal throws. */
void openAndExtractAll (const std::string& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    Zip zip;
    zip.openForInputStream (&in);
    // The loop walks its own copy of the entries, so it does not depend on what extraction does to
    // the list inside the Zip.
    for (const auto& entry : std::vector<Zip::Entry> (zip.getEntries()))
    {
        juce::MemoryOutputStream out;
        zip.extractFileToStream (entry.name, out);
    }
}
} // namespace

//==============================================================================
TEST (Zip, EntriesRoundTripWithNormalisedNamesAndCaseBlindLookup)
{
    // The pattern repeats every 251 bytes, a prime, so a block of a power-of-two size that is
    // dropped, repeated or moved shows up in the comparison.
    std::string big (300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char) (i * 31 % 251);

    // The first name loses its "." part, and "b/.." cancels out, leaving a/Song.XML; the second
    // loses its leading slash. Letter case is kept in the stored name and ignored only by the
    // lookups below.
    const auto block = writeArchive ({ { "a/./b/../Song.XML", "<Song/>" }, { "/x/y.wav", big }, { "empty", "" } });
    juce::MemoryInputStream in (block, false);
    Zip zip;
    zip.openForInputStream (&in);

    const auto& entries = zip.getEntries();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].name, "a/Song.XML");
    EXPECT_EQ (entries[1].name, "x/y.wav");
    EXPECT_EQ (entries[2].size, 0u);
    EXPECT_EQ (entries[2].crc, 0u);

    EXPECT_EQ (zip.extractFileToString ("A/song.xml"), "<Song/>");
    juce::MemoryOutputStream out;
    zip.extractFileToStream ("x/Y.WAV", out);
    EXPECT_EQ (std::string ((const char*) out.getData(), out.getDataSize()), big);
}

TEST (Zip, UnusableNamesWrongStatesAndMissingEntriesThrowTheirMessages)
{
    juce::MemoryOutputStream sink;
    Zip writer;
    writer.openForOutputStream (&sink);
    juce::MemoryInputStream none (nullptr, 0, false);
    // A name ending in a slash has no file part, so it is refused just like an empty one. The Zip
    // is open for writing at this point, so the message is about the name and not about the state.
    EXPECT_EQ (whatOf ([&] { writer.addEntry ("dir/", none, stamp); }), "minidocx: invalid parameter");
    EXPECT_EQ (whatOf ([&] { writer.addEntry ("", none, stamp); }), "minidocx: invalid parameter");
    EXPECT_EQ (whatOf ([&] { writer.extractFileToString ("x"); }), "minidocx: invalid operation");
    EXPECT_EQ (whatOf ([&] { writer.addFile ("x", juce::File ("/nonexistent/file.wav")); }),
               "minidocx: file does not exist: '/nonexistent/file.wav'");
    // This comes after the other writer checks because it leaves the writer closed, the state the
    // next check needs.
    EXPECT_EQ (whatOf ([&] { writer.openForOutputStream (nullptr); }), "minidocx: invalid parameter");
    EXPECT_EQ (whatOf ([&] { writer.addEntry ("x", none, stamp); }), "minidocx: invalid operation"); // closed by the open

    const auto block = writeArchive ({ { "Song.XML", "x" } });
    juce::MemoryInputStream in (block, false);
    Zip reader;
    reader.openForInputStream (&in);
    EXPECT_EQ (whatOf ([&] { reader.addEntry ("x", none, stamp); }), "minidocx: invalid operation");
    juce::MemoryOutputStream out;
    // The two extraction methods word a missing entry differently, so each text is checked by
    // itself. Nothing may have been written to the output by then.
    EXPECT_EQ (whatOf ([&] { reader.extractFileToStream ("other.wav", out); }), "miniz: File not found in archive");
    EXPECT_EQ (out.getDataSize(), 0u);
    EXPECT_EQ (whatOf ([&] { reader.extractFileToString ("other.wav"); }), "miniz: file not found");
}

TEST (Zip, AnEmptyArchiveIsTheNinetyEightBytesOfTheEndRecords)
{
    const auto block = writeArchive ({});
    // The sum is 56 bytes for the ZIP64 end record, 20 for its locator and 22 for the classic end
    // record. The ZIP64 records are therefore written even when there is nothing to list.
    EXPECT_EQ (block.getSize(), 98u);
    juce::MemoryInputStream in (block, false);
    Zip zip;
    zip.openForInputStream (&in);
    EXPECT_TRUE (zip.getEntries().empty());
}

TEST (Zip, ExtractedBytesStartAtPositionZeroOfTheOutput)
{
    const auto block = writeArchive ({ { "a", "fresh" } });
    juce::MemoryInputStream in (block, false);
    Zip zip;
    zip.openForInputStream (&in);
    juce::MemoryOutputStream out;
    // The stream now stands at position 10. An extraction that wrote from there would leave
    // "01234" as the first five characters.
    out << "0123456789";
    zip.extractFileToStream ("a", out);
    EXPECT_EQ (out.toString().substring (0, 5), "fresh");
}

TEST (Zip, CloseReportsAnArchiveThatCouldNotBeFinished)
{
    // A stream that takes the entries but refuses the central directory.
    struct Refusing : juce::OutputStream
    {
        juce::int64 limit = 0, at = 0;
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return at; }
        bool write (const void*, size_t n) override
        {
            // A write that would pass the limit is refused as a whole and leaves the position
            // unchanged. As setPosition fails too, nothing already written can be patched later.
            if (at + (juce::int64) n > limit)
                return false;
            at += (juce::int64) n;
            return true;
        }
    } out;
    // Room for exactly one entry, 52 bytes: a local header of 30, the name "a", the five bytes of
    // "hello" and 16 bytes after the data. The next write, the start of the central directory,
    // fails.
    out.limit = 30 + 1 + 5 + 16;

    Zip zip;
    zip.openForOutputStream (&out);
    juce::MemoryInputStream in ("hello", 5, false);
    zip.addEntry ("a", in, stamp);
    // The failure shows up here and not in addEntry, so callers have to check this result. The
    // failed close still ends the session, which is why the second call returns true.
    EXPECT_FALSE (zip.close());
    EXPECT_TRUE (zip.close()); // nothing open any more
}

//==============================================================================
TEST (Zip, HostileArchivesAreRefused)
{
    // The accepted archive from which the truncated and damaged cases are cut, and which is opened
    // itself at the end.
    const auto valid = writeArchive ({ { "a.wav", std::string (5000, 'a') }, { "Song.XML", "<Song/>" } });
    const std::string validBytes ((const char*) valid.getData(), valid.getSize());
    // 20 MiB of zeros, which deflate shrinks to some twenty kilobytes.
    const std::string zeros (20u << 20, '\0');

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each case breaks one thing. rawZip ends with a 22-byte end record, so size - 6 is its
    // directory offset and size - 12 the low byte of its total entry count. The link is marked by
    // the file type in the upper half of the external attributes, encryption by flag bit 0.
    // Deflated entries pass the checksum of their plain data, as rawZip would otherwise take that
    // of the packed bytes and the entry would fail for the wrong reason. The garbage data starts
    // with deflate's reserved block type, and its checksum of 1 merely avoids the default.
    const Case cases[] = {
        { "truncated archive", validBytes.substr (0, validBytes.size() / 2) },
        { "not an archive", "<html>404 Not Found</html>" },
        { "damaged central directory", [&] { auto b = validBytes; b[b.find ("PK\x01\x02")] = 'X'; return b; }() },
        { "directory beyond the end", [] { auto b = rawZip ({ { "a.wav", "data" } }); b.replace (b.size() - 6, 4, "\xff\xff\xff\x7f"); return b; }() },
        { "more entries than the directory holds", [] { auto b = rawZip ({ { "a.wav", "data" } }); b[b.size() - 12] = 9; return b; }() },
        { "zip bomb", rawZip ({ { "bomb.wav", deflated (zeros), zeros.size(), 8, crcOf (zeros) } }) },
        { "symbolic link", rawZip ({ { "link.wav", "/etc/passwd", ~0ull, 0, 0, 0, 0120777u << 16 } }) },
        { "duplicate names", rawZip ({ { "a.wav", "one" }, { "A.WAV", "two" } }) },
        { "bad CRC", rawZip ({ { "a.wav", "data", ~0ull, 0, 0x12345678 } }) },
        { "declared size too small", rawZip ({ { "a.wav", deflated (std::string (1000, 'x')), 10, 8, crcOf (std::string (1000, 'x')) } }) },
        { "stored size mismatch", rawZip ({ { "a.wav", "data", 2 } }) },
        { "encrypted", rawZip ({ { "a.wav", "data", ~0ull, 0, 0, 0x0001 } }) },
        { "unknown method", rawZip ({ { "a.wav", "data", ~0ull, 14 } }) },
        { "garbage deflate", rawZip ({ { "a.wav", "\xff\xff\xff\xff", 4, 8, 1 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The refusal may come on opening or on extracting; a bad checksum, for instance, can only
        // be noticed once the data is read.
        EXPECT_THROW (openAndExtractAll (c.bytes), std::exception);
    }

    EXPECT_NO_THROW (openAndExtractAll (validBytes));
    // Strong compression alone is no ground for refusal: 60,000 equal bytes pack down to very
    // little and still have to be extracted.
    EXPECT_NO_THROW (openAndExtractAll (rawZip ({ { "small.txt", deflated (std::string (60000, 'z')), 60000, 8,
                                                     crcOf (std::string (60000, 'z')) } })));
}

TEST (Zip, EntriesThatShareTheirDataOrExpandTooMuchTogetherAreRefusedBeforeAnythingIsRead)
{
    const std::string data (5000, 'd');
    // A complete local record for b.wav, used below as the data of a.wav. It then starts at offset
    // 35, after a.wav's 30-byte header and its five-character name, and that is the offset b.wav's
    // central record gives.
    const auto inner = localRecord ("b.wav", data);
    const std::string small (60000, 'z');
    const auto packed = deflated (small);

    // Builds an archive of count entries that each unpack to 60,000 bytes. The names differ,
    // s0.wav, s1.wav and so on, so that a refusal cannot be put down to duplicates. Three entries
    // declare 180,000 bytes together.
    const auto smallEntries = [&] (int count)
    {
        std::vector<RawEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back ({ "s" + std::to_string (i) + ".wav", packed, small.size(), 8, crcOf (small) });
        return rawZip (entries);
    };

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        // Every name reads the one stored copy: a few bytes become many files.
        { "two entries at one offset",
          assembled (localRecord ("a.wav", data), { centralRecord ("a.wav", data, 0), centralRecord ("b.wav", data, 0) }) },
        // A's data holds B's header and data, so B's bytes are read twice.
        { "an entry inside another's data",
          assembled (localRecord ("a.wav", inner), { centralRecord ("a.wav", inner, 0), centralRecord ("b.wav", data, 35) }) },
        // Each small entry is allowed its expansion on its own; together
        // they expand far beyond what the archive's size allows.
        { "small entries beyond the limit together", smallEntries (3) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryInputStream in (c.bytes.data(), c.bytes.size(), false);
        Zip zip;
        // Unlike the test above, only the opening is tried here: the directory alone must be
        // enough to refuse the archive, before any entry is extracted.
        EXPECT_THROW (zip.openForInputStream (&in), minidocx::exception);
    }

    // The same pieces laid out one after the other are a valid archive.
    const auto apart = localRecord ("a.wav", data);
    // Here b.wav's record starts at apart.size(), which is 30 + 5 + 5000 = 5035, right where
    // a.wav's data ends, so the two ranges touch without overlapping.
    EXPECT_NO_THROW (openAndExtractAll (assembled (apart + localRecord ("b.wav", data),
                                                   { centralRecord ("a.wav", data, 0),
                                                     centralRecord ("b.wav", data, apart.size()) })));
    EXPECT_NO_THROW (openAndExtractAll (smallEntries (1)));
}

TEST (Zip, EveryEntryOfALargeArchiveIsFoundWithoutScanningTheOthers)
{
    // 70,000 empty entries, each looked up and extracted once, as an unpack
    // does. A lookup that walks the directory makes this take minutes; the
    // bound only tells that apart (the time itself is a benchmark figure).
    constexpr int count = 70000;
    // 70,000 is also more than the 65,535 entries that the 16-bit count of the classic end record
    // can hold, so the ZIP64 count is needed to find them all.
    std::vector<std::pair<std::string, std::string>> named;
    named.reserve (count);
    for (int i = 0; i < count; ++i)
        named.push_back ({ "songs/" + std::to_string (i) + ".wav", "" });
    const auto block = writeArchive (named);

    juce::MemoryInputStream in (block, false);
    Zip zip;
    zip.openForInputStream (&in);
    ASSERT_EQ (zip.getEntries().size(), (size_t) count);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    int found = 0;
    for (int i = 0; i < count; ++i)
    {
        // The stored names are in lower case apart from the digits, so each lookup also has to
        // ignore letter case.
        const auto name = "SONGS/" + std::to_string (i) + ".WAV";
        juce::MemoryOutputStream out;
        if (zip.hasEntry (name))
        {
            zip.extractFileToStream (name, out);
            ++found;
        }
    }
    EXPECT_EQ (found, count);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 20000.0);
    // The numbers run from 0 to 69999, so this is the first name that is not in the archive.
    EXPECT_FALSE (zip.hasEntry ("songs/70000.wav"));
}

TEST (Zip, AStopRequestEndsACopy)
{
    const auto block = writeArchive ({ { "a", std::string (200000, 'a') } });
    juce::MemoryInputStream in (block, false);
    Zip zip;
    zip.openForInputStream (&in);
    // Set only after opening, so it is the extraction that meets the request. It has to end in an
    // exception, because a quiet return would look like a complete file.
    zip.shouldStop = [] { return true; };
    juce::MemoryOutputStream out;
    EXPECT_EQ (whatOf ([&] { zip.extractFileToStream ("a", out); }), "miniz: stopped");
}

//==============================================================================
// Interoperation: an archive made by Debian's zip, and ours read by unzip and Python.
TEST (Zip, ReadsAnArchiveMadeByTheZipTool)
{
    juce::FileInputStream in (juce::File (TOVRANA_TEST_FIXTURES).getSiblingFile ("../library/fixtures/made-by-zip.zip"));
    ASSERT_TRUE (in.openedOk());
    Zip zip;
    zip.openForInputStream (&in);
    EXPECT_EQ (zip.extractFileToString ("Song.XML"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Song Name=\"Fixture\"/>\n");
    // Both the name and the content hold an accented letter as two UTF-8 bytes, and both must come
    // through unchanged.
    EXPECT_EQ (zip.extractFileToString ("caf\xc3\xa9.txt"), "caf\xc3\xa9\n");
    EXPECT_EQ (zip.extractFileToString ("empty.txt"), "");

    juce::MemoryOutputStream out;
    zip.extractFileToStream ("audio/take one.wav", out);
    ASSERT_EQ (out.getDataSize(), 20000u);
    // The expected bytes follow a formula fixed when the archive was made, so the two must change
    // together. ASSERT stops at the first wrong byte instead of reporting thousands.
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ (((const unsigned char*) out.getData())[i], (unsigned char) ((i * 7) % 13)) << i;

    const auto& entries = zip.getEntries();
    // The tool also stores folders as entries of their own, and these must be listed with
    // isDirectory set.
    EXPECT_TRUE (std::any_of (entries.begin(), entries.end(), [] (const Zip::Entry& e) { return e.isDirectory; }));
}

// Gives these tests a temporary folder, since the outside programs need real files.
class ZipInterop : public testkit::TempHomeTest {};

TEST_F (ZipInterop, UnzipAndPythonReadWhatWeWrite)
{
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("ours.zip");
    // Runs through all 256 byte values, so a conversion of zeros or line ends on the way would be
    // noticed.
    std::string big (100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char) (i % 256);
    const auto block = writeArchive ({ { "1/Song_1.XML", "<Song/>" }, { "1/take \xc3\xa9 one.wav", big }, { "SetList.XML", "" } });
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    juce::ChildProcess unzip;
    ASSERT_TRUE (unzip.start (juce::StringArray { "unzip", "-t", file.getFullPathName() }));
    // Reading the output to its end comes before asking for the exit code, which is only final
    // once the process has finished.
    const auto unzipOutput = unzip.readAllProcessOutput();
    EXPECT_EQ (unzip.getExitCode(), 0u) << unzipOutput;
    EXPECT_TRUE (unzipOutput.contains ("No errors detected")) << unzipOutput;

    // testzip returns None when every checksum is right. The comparison of names also covers their
    // order and encoding: Python decodes a name as UTF-8 only if the entry's flag says so, and the
    // accented letter would differ otherwise. A failed assert ends the script before it prints
    // "ok".
    const juce::String script =
        "import sys, zipfile, zlib\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "names = z.namelist()\n"
        "assert names == ['1/Song_1.XML', '1/take \\u00e9 one.wav', 'SetList.XML'], names\n"
        "data = z.read(names[1])\n"
        "assert data == bytes(i % 256 for i in range(100000))\n"
        "print('ok')\n";
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c", script, file.getFullPathName() }));
    const auto pythonOutput = python.readAllProcessOutput();
    EXPECT_EQ (pythonOutput.trim(), "ok") << pythonOutput;
}

TEST_F (ZipInterop, WeReadWhatPythonWritesDeflated)
{
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("python.zip");
    const juce::String script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('Song.XML', '<Song Name=\"P\"/>')\n"
        "    z.writestr('dir/b.wav', bytes(i % 7 for i in range(50000)))\n";
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c", script, file.getFullPathName() }));
    // The output is not needed, but reading it waits until Python has finished writing the
    // archive.
    python.readAllProcessOutput();
    ASSERT_TRUE (file.existsAsFile());

    juce::FileInputStream in (file);
    Zip zip;
    zip.openForInputStream (&in);
    EXPECT_EQ (zip.extractFileToString ("song.xml"), "<Song Name=\"P\"/>");
    const auto data = zip.extractFileToString ("dir/b.wav");
    ASSERT_EQ (data.size(), 50000u);
    // The last byte must be 49999 % 7 = 5, which together with the size shows that the data was
    // unpacked to its end.
    EXPECT_EQ ((unsigned char) data[49999], (unsigned char) (49999 % 7));
}
