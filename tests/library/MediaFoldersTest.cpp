/*
 * Checks how a song's media folder is named and placed, and how single names and relative paths
 * are joined below a folder. The expected layout is the base folder, then Tovrana2, then one
 * folder for the set list and one for the song, each named by folderName: the cleaned name, an
 * underscore and a 32-digit UUID. The first test spells that path out, while the tilde test builds
 * its expected path with folderName, whose exact output the table of names pins down.
 */
#include "support/TestKit.h"

#include "library/MediaFolders.h"

using namespace TV2DataSets;

namespace
{
// 32 hexadecimal digits each, a form folderName puts into its result unchanged. The two differ, so
// a mix-up of the set list's and the song's UUID fails the path checks.
const juce::String uuid1 ("0123456789abcdef0123456789abcdef");
const juce::String uuid2 ("fedcba9876543210fedcba9876543210");

/** A set list (uuid1) and a song (uuid2) of these names. */
std::pair<SetListStructure, SongStructure> records (const juce::String& setListName, const juce::String& songName)
{
    std::pair<SetListStructure, SongStructure> r;
    r.first.Name = setListName;
    r.first.UUID = uuid1;
    r.second.Name = songName;
    r.second.UUID = uuid2;
    return r;
}
}  // namespace

TEST (MediaFoldersTest, SongFolderSitsTwoLevelsBelowTheApplicationFolder)
{
    // The comma in the song's name is there to be dropped: "Ballads, vol. 2" comes out as "Ballads
    // vol. 2", its full stop and spaces kept.
    const auto [setList, song] = records ("Tour 2024", "Ballads, vol. 2");

    const juce::File base ("/data/media");
    EXPECT_EQ (MediaFolders::songMediaFolder (base, setList, song).getFullPathName(),
               "/data/media/Tovrana2/Tour 2024_" + uuid1 + "/Ballads vol. 2_" + uuid2);
}

// No base folder, or one whose path the joins do not keep, gives no media
// folder and says why; a folder is never made up (the root, the working folder).
TEST (MediaFoldersTest, ASongWithoutAFolderToGoInGetsNoneAndTheReason)
{
    const auto [setList, song] = records ("Tour", "Ballad");

    const std::pair<juce::File, juce::String> cases[] = {
        { juce::File(), "there is no import folder for the song's media" },
        { juce::File ("/data/media/."), "no media folder for the song can be made in the import folder \"/data/media/.\"" },
        { juce::File ("/data/media/.."), "no media folder for the song can be made in the import folder \"/data/media/..\"" },
    };
    for (const auto& [base, reason] : cases)
    {
        // Fresh for each case, so a reason left by the case before can't pass for this one's.
        juce::String whyNot;
        EXPECT_EQ (MediaFolders::songMediaFolder (base, setList, song, &whyNot), juce::File()) << base.getFullPathName();
        EXPECT_EQ (whyNot, reason);
    }

    // The reason starts out empty, so this shows that a successful call writes none, not that it
    // clears an old one.
    juce::String whyNot;
    EXPECT_NE (MediaFolders::songMediaFolder (juce::File ("/data/media"), setList, song, &whyNot), juce::File());
    EXPECT_TRUE (whyNot.isEmpty());
}

// The media go below the import folder only when it is a local folder;
// anything else falls back to the documents folder.
TEST (MediaFoldersTest, TheBaseFolderIsALocalImportFolderOrTheDocumentsFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (MediaFolders::baseFolder (juce::URL (juce::File ("/data/media"))), juce::File ("/data/media"));
    EXPECT_EQ (MediaFolders::baseFolder (juce::URL ("https://example.org/media")), documents);
    EXPECT_EQ (MediaFolders::baseFolder (juce::URL()), documents);
}

TEST (MediaFoldersTest, FolderNamesAreOneSafeComponentOfAtMost255Bytes)
{
    // With the 33 characters of the suffix this makes 233, which would fit if characters were
    // counted, but 433 bytes, which do not.
    const auto umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 200);  // 400 bytes

    struct Case
    {
        juce::String name, uuid, expected;
    };
    // The underscore and the UUID take 33 bytes and are kept whole, which leaves 255 - 33 = 222
    // bytes for the name: 222 of the x, or 111 two-byte characters, none cut in half. Separators,
    // control characters and the punctuation tried here vanish without a replacement, so
    // "../../etc" becomes the one component "....etc". A name of dots may stay, as the suffix
    // keeps the component from being "..". An upper-case UUID is accepted and keeps its case.
    const Case cases[] = {
        { "AC/DC Medley", uuid1, "ACDC Medley_" + uuid1 },
        { "", uuid1, "_" + uuid1 },
        { "..", uuid1, ".._" + uuid1 },
        { "../../etc", uuid1, "....etc_" + uuid1 },
        { "back\\slash \"quoted\" #1 @home: a;b <x>*^|?", uuid1, "backslash quoted 1 home ab x_" + uuid1 },
        { "line\nbreak\ttab\r", uuid1, "linebreaktab_" + uuid1 },
        { juce::String::repeatedString ("x", 300), uuid1, juce::String::repeatedString ("x", 222) + "_" + uuid1 },
        { umlauts, uuid1, juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 111) + "_" + uuid1 },
        { "Song", uuid1.toUpperCase(), "Song_" + uuid1.toUpperCase() },
    };

    for (const auto& c : cases)
    {
        const auto folder = MediaFolders::folderName (c.name, c.uuid);
        EXPECT_EQ (folder, c.expected) << c.name;
        EXPECT_TRUE (MediaFolders::isSafeFileName (folder)) << c.name;
        EXPECT_LE (folder.getNumBytesAsUTF8(), 255u) << c.name;
    }
}

TEST (MediaFoldersTest, AForeignUuidIsReplacedByTheSameDigestEachTime)
{
    // Two are near misses: 32 characters ending in g, which is no hexadecimal digit, and a valid
    // UUID with a 33rd digit.
    for (const auto& bad : juce::StringArray { "", "../../home", "short", "0123456789abcdef0123456789abcdeg", uuid1 + "0" })
    {
        const auto folder = MediaFolders::folderName ("Song", bad);
        EXPECT_EQ (folder, MediaFolders::folderName ("Song", bad)) << "stable for " << bad;
        // A UUID holds no underscore, so the text after the last one is the whole replacement,
        // which must itself pass as a library UUID.
        EXPECT_TRUE (MediaFolders::isLibraryUuid (folder.fromLastOccurrenceOf ("_", false, false))) << bad;
        EXPECT_FALSE (folder.contains ("/")) << bad;
    }
    // Different foreign UUIDs need different digests, or two songs of the same name would share a
    // folder.
    EXPECT_NE (MediaFolders::folderName ("Song", "a"), MediaFolders::folderName ("Song", "b"));
}

TEST (MediaFoldersTest, SafeFileNamesAndLastComponents)
{
    // Only the exact names "." and ".." are refused for their dots, so "..wav" passes. 255 bytes
    // is the longest name accepted.
    for (const auto& name : juce::StringArray { "take 1.wav", "..wav", juce::String::fromUTF8 ("S\xc3\xa4nger.flac"),
                                     juce::String::repeatedString ("a", 255) })
        EXPECT_TRUE (MediaFolders::isSafeFileName (name)) << name;

    // The last name is only 128 characters but 256 bytes, one too many. A backslash is refused
    // like a slash, whatever the platform's own separator.
    for (const auto& name : juce::StringArray { "", ".", "..", "a/b", "..\\x", "/etc/passwd", "bad\nname", "tab\t",
                                     juce::String::repeatedString ("a", 256),
                                     juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 128) })
        EXPECT_FALSE (MediaFolders::isSafeFileName (name)) << name;

    // Both separators count, so a path written on another system still yields its file name. A
    // trailing one leaves an empty name, which isSafeFileName refuses.
    EXPECT_EQ (MediaFolders::lastComponent ("/old/place/take 1.wav"), "take 1.wav");
    EXPECT_EQ (MediaFolders::lastComponent ("C:\\music\\bass.wav"), "bass.wav");
    EXPECT_EQ (MediaFolders::lastComponent ("plain.wav"), "plain.wav");
    EXPECT_EQ (MediaFolders::lastComponent ("folder/"), "");
}

// A name from the user or a file is one name inside its folder, whatever its
// first character: never a home folder, never a path below the working folder.
class MediaFoldersJoinTest : public testkit::TempHomeTest
{
};

TEST_F (MediaFoldersJoinTest, ANameIsAChildOfItsFolderWhateverItsFirstCharacter)
{
    // Stays in scope to the end, where the last check fails if a join has created anything in it.
    testkit::ScratchWorkingFolder cwd (scratch().getChildFile ("cwd"));
    const auto base = scratch().getChildFile ("base");

    for (const auto& name : testkit::namesWithATilde())
    {
        SCOPED_TRACE (name);
        for (const auto& fileName : { name, name + ".wav" })
        {
            const auto child = MediaFolders::childFile (base, fileName);
            // The full path is compared because the framework reads a path string that starts with
            // a tilde as a home folder.
            EXPECT_EQ (child.getFullPathName(), base.getFullPathName() + "/" + fileName);
            EXPECT_EQ (child.getParentDirectory(), base);
        }
        // The name fills both components, so it is tried at the start of the relative path and
        // after a slash.
        EXPECT_EQ (MediaFolders::childPath (base, name + "/" + name + ".wav").getFullPathName(),
                   base.getFullPathName() + "/" + name + "/" + name + ".wav");

        SetListStructure setList;
        setList.Name = name;
        setList.UUID = uuid1;
        SongStructure song;
        song.Name = name;
        song.UUID = uuid2;
        const auto folder = MediaFolders::songMediaFolder (base, setList, song);
        EXPECT_EQ (folder.getFullPathName(), base.getFullPathName() + "/Tovrana2/" + MediaFolders::folderName (name, uuid1)
                                                 + "/" + MediaFolders::folderName (name, uuid2));
    }

    // What is no safe name, or has no folder, joins to nothing.
    for (const auto& bad : juce::StringArray { "", ".", "..", "a/b", "/etc", "bad\nname" })
        EXPECT_EQ (MediaFolders::childFile (base, bad), juce::File()) << bad;
    EXPECT_EQ (MediaFolders::childFile (juce::File(), "a.wav"), juce::File());
    // childPath takes slashes but wants a proper name between them: an empty component ("a//b",
    // "a/"), a dot component or a leading slash fails the whole path instead of being tidied away.
    for (const auto& bad : juce::StringArray { "", "/a", "a//b", "a/../b", "a/", "./a", "~/.." })
        EXPECT_EQ (MediaFolders::childPath (base, bad), juce::File()) << bad;

    EXPECT_TRUE (cwd.contents().isEmpty()) << cwd.contents().joinIntoString (", ");
}
