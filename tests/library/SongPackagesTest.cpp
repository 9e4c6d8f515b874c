/*
 * Checks that songs and set lists can be exported to ZIP packages and imported again, and that
 * archives and unpacked folders made elsewhere are read without writing outside the chosen
 * folders. Most tests build sources or raw archive bytes, run one reader, then inspect three
 * things: the returned structure, the Report with its reason and lists of missing media and failed
 * songs, and the files on disk. Imports get their destination from a callback, which the fixture
 * points at one media root. Sources and packages live apart from that root, so whatever else
 * appears in the scratch folder was written by the code under test.
 */
#include "library/SongPackages.h"

#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "library/TV2FileManager.h"
#include "library/Zip.h"
#include "library/ZipFixtures.h"
#include "support/TestKit.h"

#include <gtest/gtest.h>

namespace
{
using namespace TV2DataSets;
using SongPackages::Report;

class SongPackagesTest : public testkit::TempHomeTest
{
protected:
    // The base class is set up first because scratch() belongs to it. The media root is only named
    // here, not created, so a refused import can be checked for leaving no file there.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        scratch().createDirectory();
        mediaRoot = scratch().getChildFile ("Media");
    }

    // Writes a source file below "sources", making its parent folders, and returns it for use in a
    // link. The place matters: filesOutsideSources() skips that folder, so inputs are not mistaken
    // for files an import wrote.
    juce::File media (const juce::String& path, const juce::String& content)
    {
        auto file = scratch().getChildFile ("sources").getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    // Gives each song the folder Media/<set list UUID>/<song UUID>. The root is captured by value
    // when this is called, and the last argument, through which a folder callback can explain a
    // refusal, is left unnamed and untouched.
    SongPackages::MediaFolderFor mediaFolder()
    {
        return [root = mediaRoot] (const SetListStructure& setList, const SongStructure& song, juce::String*)
        { return root.getChildFile (setList.UUID).getChildFile (song.UUID); };
    }

    /** Every file below the scratch folder except the sources and packages. */
    juce::StringArray filesOutsideSources() const
    {
        juce::StringArray names;
        // The search is recursive but lists files only, so an empty folder does not count.
        // Archives are left out by their extension at any depth, because the tests put their
        // packages directly in the scratch folder.
        for (const auto& f : scratch().findChildFiles (juce::File::findFiles, true))
            if (! f.isAChildOf (scratch().getChildFile ("sources")) && f.getFileExtension() != ".zip")
                names.add (f.getRelativePathFrom (scratch()));
        return names;
    }

    /** A song with every kind of field set away from its defaults. */
    SongStructure richSong (const juce::String& name, int position)
    {
        // Values differ from plain zeros and blanks so that a field dropped by export or import
        // shows up as a difference in the compared documents. Both UUIDs made here are fresh on
        // each call, so two songs of one test do not collide.
        SongStructure song;
        song.ID = 7;
        song.UUID = juce::Uuid().toString();
        song.Name = name;
        song.Notes = "Notes of " + name;
        song.Position = position;
        song.Tempo = 133.5;
        song.divBars = 7;
        song.divBeats = 8;
        song.maxLength = 61.25;
        song.Color = juce::Colours::orange;
        // The MIDI content carries the song's name, which lets a test tell whose file it got back.
        // The video is set although an import drops it, so that its removal is tested as well.
        song.midifileURL = juce::URL (media (name + "/click.mid", "MThd of " + name));
        song.videoURL = juce::URL (media (name + "/clip.mp4", "video"));
        song.videoEnable = true;
        song.videoDisplay = 2;

        MarkerEventStruct marker;
        marker.Name = "Chorus";
        marker.Time = 12.5;
        song.markers.add (marker);

        // For i = 0, 1, 2 the files are "dir0/drum a+1.wav", "dir1/drum a+1.wav" and "dir1/drum
        // b+1.wav". Tracks 0 and 1 thus have equal file names in different folders, while the
        // contents end in "stem 0", "stem 1" and "stem 2", so a mix-up or an overwrite is visible
        // in the bytes.
        for (int i = 0; i < 3; ++i)
        {
            TrackStructure track;
            track.ID = i + 1;
            track.Position = i + 1;
            track.UUID = juce::Uuid().toString();
            track.Name = "Track " + juce::String (i);
            // Volumes come out as 0, 0.25 and 0.5, which a float holds exactly, so writing them as
            // text and reading them back gives no rounding difference.
            track.volume = 0.25f * (float) i;
            track.pan = 0.75f;
            track.toggleMute = i == 1;
            // Two tracks whose files share a name (and a space and a plus in it).
            track.fileURL = juce::URL (media (name + "/dir" + juce::String (juce::jmin (i, 1)) + "/drum " + (i == 2 ? "b" : "a") + "+1.wav",
                                              name + " stem " + juce::String (i)));
            song.tracks.add (track);
        }
        return song;
    }

    /** The document of a song with the fields an import changes taken from
        the imported one, so the rest compares field by field. */
    static juce::String documentAsImported (SongStructure song, const SongStructure& imported)
    {
        // An import gives the song a new UUID and ID, so both are taken from the result; the
        // callers check them separately.
        song.UUID = imported.UUID;
        song.ID = imported.ID;
        // These are the values a song has after import: the video link is cleared, its switch is
        // off and its display is 0. They are written out here, not copied from the imported song,
        // so an import that kept the video fails the comparison.
        song.videoURL = juce::URL();
        song.videoEnable = false;
        song.videoDisplay = 0;
        song.midifileURL = imported.midifileURL;
        // Bounded by both track counts. If an import lost or added a track, the loop stays in
        // range and the two documents differ, which reports the error as a failed comparison
        // instead of an invalid index.
        for (int i = 0; i < song.tracks.size() && i < imported.tracks.size(); ++i)
            song.tracks[i].fileURL = imported.tracks[i].fileURL;
        return TV2FileManager::createSongElementWithTracks (song)->toString();
    }

    // A file that does not exist loads as an empty string, so comparing with non-empty text proves
    // both that the link leads to a file and that it is the right one.
    static juce::String contentOf (const juce::URL& url) { return localMediaFile (url).loadFileAsString(); }

    // Root of the folders handed out by mediaFolder(). Tests that run several readers delete it
    // between rounds so that files of one round cannot satisfy the checks of the next.
    juce::File mediaRoot;
};
} // namespace

//==============================================================================
TEST_F (SongPackagesTest, ASongRoundTripsFieldByFieldWithItsOwnMedia)
{
    const auto song = richSong ("Song One", 3);
    const auto package = scratch().getChildFile ("song.zip");
    const auto written = SongPackages::exportSong (song, package);
    ASSERT_TRUE (written.ok);
    // All five media files exist at this point, and the two tracks with equal file names must not
    // make either of them count as missing.
    EXPECT_TRUE (written.missingMedia.isEmpty());

    SetListStructure target;
    target.UUID = "target-set-list";
    Report report;
    const auto imported = SongPackages::importSong (package, target, mediaFolder(), report);
    ASSERT_NE (imported, nullptr);
    EXPECT_TRUE (report.ok);
    EXPECT_TRUE (report.missingMedia.isEmpty()) << report.missingMedia.joinIntoString (", ");

    // The song gets a new identity, which also gives it a media folder of its own through
    // mediaFolder(), so importing the same package twice does not share files.
    EXPECT_NE (imported->UUID, song.UUID);
    // Compares the whole serialized song, tracks and markers included, after the fields that an
    // import is meant to change have been evened out.
    EXPECT_EQ (documentAsImported (song, *imported), TV2FileManager::createSongElementWithTracks (*imported)->toString());

    // Each track keeps its own file, inside the new song's media folder.
    const auto folder = mediaRoot.getChildFile ("target-set-list").getChildFile (imported->UUID);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (localMediaFile (imported->tracks[i].fileURL).isAChildOf (folder));
        // Tracks 0 and 1 came from files with the same name. Reading the bytes back shows that
        // neither replaced the other in the package or in the media folder, which a check of the
        // links alone would miss.
        EXPECT_EQ (contentOf (imported->tracks[i].fileURL), "Song One stem " + juce::String (i));
    }
    EXPECT_EQ (contentOf (imported->midifileURL), "MThd of Song One");
    EXPECT_TRUE (imported->videoURL.isEmpty());
}

TEST_F (SongPackagesTest, ASetListRoundTripsWithSongsThatShareAPosition)
{
    SetListStructure setList;
    setList.ID = 4;
    setList.UUID = juce::Uuid().toString();
    setList.Name = "Tour";
    setList.Notes = "Summer";
    // Positions 1, 1 and -2 are neither unique nor ascending. Songs therefore cannot be told apart
    // in the package by position alone, and the import must keep the order of the list, not sort
    // by position.
    setList.songs.add (richSong ("First", 1));
    setList.songs.add (richSong ("Second", 1));
    setList.songs.add (richSong ("Third", -2));
    // One song has no MIDI file. An empty link has nothing to pack, must stay empty after the
    // import and must not be listed as missing.
    setList.songs[1].midifileURL = juce::URL();

    const auto package = scratch().getChildFile ("set list.zip");
    ASSERT_TRUE (SongPackages::exportSetList (setList, package).ok);

    Report report;
    const auto imported = SongPackages::importSetList (package, mediaFolder(), report);
    ASSERT_NE (imported, nullptr);
    EXPECT_TRUE (report.failedSongs.isEmpty());
    EXPECT_TRUE (report.missingMedia.isEmpty()) << report.missingMedia.joinIntoString (", ");
    EXPECT_EQ (imported->Name, "Tour");
    EXPECT_EQ (imported->Notes, "Summer");
    EXPECT_NE (imported->UUID, setList.UUID);

    ASSERT_EQ (imported->songs.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& got = imported->songs[i];
        // The source songs all carry ID 7. The import numbers them by their place in the list,
        // giving 1, 2 and 3.
        EXPECT_EQ (got.ID, i + 1);
        EXPECT_EQ (documentAsImported (setList.songs[i], got), TV2FileManager::createSongElementWithTracks (got)->toString());
        // All three songs use the same track file names, so the song name inside each content
        // shows that media did not cross from one song to another.
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ (contentOf (got.tracks[t].fileURL), setList.songs[i].Name + " stem " + juce::String (t));
    }
    EXPECT_TRUE (imported->songs[1].midifileURL.isEmpty());
    EXPECT_EQ (contentOf (imported->songs[0].midifileURL), "MThd of First");
}

TEST_F (SongPackagesTest, MissingMediaIsReportedOnExportAndResolvesInsideTheMediaFolderOnImport)
{
    auto song = richSong ("Gone", 0);
    // This is "dir0/drum a+1.wav". Track 1 has a file of the same name in "dir1" that does exist
    // and is packed, so the missing file must be told apart by its full path, not by its name.
    const auto moved = localMediaFile (song.tracks[0].fileURL);
    moved.deleteFile();

    const auto package = scratch().getChildFile ("gone.zip");
    const auto written = SongPackages::exportSong (song, package);
    // A missing medium does not fail the export. The package is written without it and the report
    // names the file by its full path, which is useful on the machine where it was lost.
    ASSERT_TRUE (written.ok);
    EXPECT_EQ (written.missingMedia, juce::StringArray { moved.getFullPathName() });

    // The file is put back only after the export. An import that followed the original path would
    // now find it, so the checks below can tell such a link from one into the media folder.
    moved.replaceWithText ("a file the package does not hold");
    Report report;
    SetListStructure target;
    const auto imported = SongPackages::importSong (package, target, mediaFolder(), report);
    ASSERT_NE (imported, nullptr);
    // The import reports only the file name, since the exporting machine's folders mean nothing to
    // the reader of the package.
    EXPECT_EQ (report.missingMedia, juce::StringArray { moved.getFileName() });
    // Never the exporting machine's path, even where such a file exists here.
    const auto reference = localMediaFile (imported->tracks[0].fileURL);
    EXPECT_TRUE (reference.isAChildOf (mediaRoot));
    // The link keeps pointing into the media folder although nothing is there. Neither the packed
    // file of the same name nor an empty file is put in its place.
    EXPECT_FALSE (reference.exists());
}

TEST_F (SongPackagesTest, AnExistingMediaFileIsReplacedByExactlyTheEntrysBytes)
{
    SongStructure song;
    song.UUID = "fixed";
    TrackStructure track;
    track.fileURL = juce::URL (media ("short.wav", "short"));
    song.tracks.add (track);
    const auto package = scratch().getChildFile ("short.zip");
    ASSERT_TRUE (SongPackages::exportSong (song, package).ok);

    // The media folder of the new song already holds a longer file of that name.
    const auto folder = scratch().getChildFile ("fixed folder");
    folder.getChildFile ("short.wav").replaceWithText ("a much longer earlier content");
    SetListStructure target;
    Report report;
    // The callback ignores the set list and the song and returns one fixed folder. The imported
    // song's UUID is made during the import, so this is how the test can know the destination
    // beforehand.
    const auto imported = SongPackages::importSong (package, target,
                                                    [folder] (const SetListStructure&, const SongStructure&, juce::String*) { return folder; }, report);
    ASSERT_NE (imported, nullptr);
    EXPECT_EQ (folder.getChildFile ("short.wav").loadFileAsString(), "short");
}

TEST_F (SongPackagesTest, HostilePackagesAreRefusedAndWriteNothing)
{
    using namespace zipfixtures;
    // Builds a song with the link under test and a second link to "ok.wav". Because one medium is
    // good, a reader that wrote files as it went would leave that one behind and fail the check
    // for an empty media folder.
    const auto songWith = [] (const std::string& reference)
    { return "<Song Name=\"X\"><Track fileURL=\"" + reference + "\"/><Track fileURL=\"file:///x/ok.wav\"/></Song>"; };

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason; // what the report says
    };
    // Links are escaped and entry names are not: "%2F" stands for "/", "%5C" for a backslash and
    // "%0A" for a line feed. 0120777 is the Unix mode of a symbolic link, kept in the upper 16
    // bits of the external attributes. "a.wav" and "A.wav" are duplicates because case is ignored.
    // The damaged entry states the checksum 0x1234, which "data" does not have. 8 MiB of zeros
    // deflate to very little, which trips the expansion limit. A ZIP keeps its directory at the
    // end, so the first 60 bytes are no archive.
    const Case cases[] = {
        { "encoded parent folder", rawZip ({ { "ok.wav", "ok" }, { "../evil.wav", "evil" }, { "Song.XML", songWith ("file:///x/..%2Fevil.wav") } }),
          "entry '../evil.wav' leaves the package folder" },
        { "backslash", rawZip ({ { "ok.wav", "ok" }, { "..\\evil.wav", "evil" }, { "Song.XML", songWith ("file:///x/..%5Cevil.wav") } }),
          "entry '..\\evil.wav' leaves the package folder" },
        { "control character", rawZip ({ { "ok.wav", "ok" }, { "a\nb.wav", "x" }, { "Song.XML", songWith ("file:///x/a%0Ab.wav") } }),
          "entry 'a\\x0Ab.wav' is not a usable file name" },
        { "symbolic link entry", rawZip ({ { "ok.wav", "ok" }, { "link.wav", "/etc/passwd", ~0ull, 0, 0, 0, 0120777u << 16 }, { "Song.XML", songWith ("file:///x/link.wav") } }),
          "entry 'link.wav': symbolic link" },
        { "duplicate entries", rawZip ({ { "ok.wav", "ok" }, { "a.wav", "1" }, { "A.wav", "2" }, { "Song.XML", songWith ("file:///x/a.wav") } }),
          "entry 'a.wav': duplicate entry" },
        { "damaged entry after a good one", rawZip ({ { "ok.wav", "ok" }, { "bad.wav", "data", ~0ull, 0, 0x1234 }, { "Song.XML", "<Song><Track fileURL=\"file:///x/ok.wav\"/><Track fileURL=\"file:///x/bad.wav\"/></Song>" } }),
          "entry 'bad.wav': CRC-32 check failed" },
        { "zip bomb", rawZip ({ { "ok.wav", "ok" }, { "bomb.wav", deflated (std::string (8u << 20, '\0')), 8u << 20, 8, crcOf (std::string (8u << 20, '\0')) }, { "Song.XML", "<Song><Track fileURL=\"file:///x/ok.wav\"/><Track fileURL=\"file:///x/bomb.wav\"/></Song>" } }),
          "archive expands too much" },
        { "truncated", rawZip ({ { "ok.wav", "ok" }, { "Song.XML", songWith ("file:///x/ok.wav") } }).substr (0, 60), "not a ZIP archive" },
        { "no song document", rawZip ({ { "ok.wav", "ok" } }), "the package holds no \"Song.XML\"" },
        { "another root", rawZip ({ { "Song.XML", "<SetList/>" } }), "\"Song.XML\" is not a Song document" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto package = scratch().getChildFile ("hostile.zip");
        package.replaceWithData (c.bytes.data(), c.bytes.size());
        SetListStructure target;
        Report report;
        // A refusal must be complete: a null song, a report that is not ok, and a reason that
        // names the entry or document at fault.
        EXPECT_EQ (SongPackages::importSong (package, target, mediaFolder(), report), nullptr);
        EXPECT_FALSE (report.ok);
        // Only the beginning is compared, so a reason may go on with more detail than the table
        // gives.
        EXPECT_TRUE (report.reason.startsWith (c.reason)) << report.reason;
        // Covers leftovers of every kind, such as "ok.wav" written before the bad entry was met,
        // or a temporary file beside the media.
        EXPECT_TRUE (filesOutsideSources().isEmpty()) << filesOutsideSources().joinIntoString (", ");
        // One level above the scratch folder is where "../evil.wav" would land if it were resolved
        // against the scratch folder itself.
        EXPECT_FALSE (scratch().getSiblingFile ("evil.wav").exists());
        EXPECT_FALSE (juce::File ("/tmp/evil.wav").exists());
    }
}

TEST_F (SongPackagesTest, UnpackingRefusesEntriesThatLeaveTheFolderAndKeepsNothing)
{
    using namespace zipfixtures;
    struct Case
    {
        const char* what;
        std::string name;
        const char* reason;
        // 0100644 is the Unix mode of an ordinary file, shifted into the upper 16 bits of the
        // external attributes. Only the symbolic link row replaces it, so the other rows are
        // refused for their names alone.
        std::uint32_t external = 0100644u << 16;
    };
    // 0xAF cannot begin a UTF-8 character, and C0 AF is an overlong form of "/". The literal is
    // split before "evil.wav" because "e" is a hex digit and would be taken into the escape
    // "\xaf". A reader that stopped at the NUL would see only "ok.wav", so the whole stored name
    // must be judged. For the duplicate, the reason shows the spelling of the earlier entry,
    // "good/first.txt", not that of the later one.
    const Case cases[] = {
        { "parent folder", "../evil.wav", "entry '../evil.wav' leaves the archive's folder" },
        { "nested parent folder", "a/../../evil.wav", "entry 'a/../../evil.wav' leaves the archive's folder" },
        { "absolute path", "/tmp/evil.wav", "entry '/tmp/evil.wav' leaves the archive's folder" },
        { "backslash", "..\\evil.wav", "entry '..\\evil.wav' leaves the archive's folder" },
        { "symbolic link", "link", "entry 'link' is a symbolic link", 0120777u << 16 },
        { "name not UTF-8 (a stray byte)", "dir/\xafx", "entry 'dir/\\xAFx' does not have a well-formed UTF-8 name" },
        { "overlong slash", "a\xc0\xaf..\xc0\xaf..\xc0\xaf" "evil.wav",
          "entry 'a\\xC0\\xAF..\\xC0\\xAF..\\xC0\\xAFevil.wav' does not have a well-formed UTF-8 name" },
        { "NUL in the name", std::string ("ok.wav") + '\0' + "/../../evil.wav",
          "entry 'ok.wav\\x00/../../evil.wav' does not have a well-formed UTF-8 name" },
        { "control character", "bad\x01name.wav", "entry 'bad\\x01name.wav' is not a usable file name" },
        { "two entries of one name", "GOOD/First.txt", "entry 'good/first.txt': duplicate entry name" },
        { "a file where a folder is", "good", "entry 'good' clashes with another entry" },
    };

    const auto folder = scratch().getChildFile ("unpacked");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The good entry comes first, so a reader that judged entries one at a time would already
        // have written it by the time it met the second.
        const auto bytes = rawZip ({ { "good/first.txt", "ok" }, { c.name, "evil", ~0ull, 0, 0, 0, c.external } });
        const auto archive = scratch().getChildFile ("demo.zip");
        archive.replaceWithData (bytes.data(), bytes.size());
        juce::String reason;
        EXPECT_FALSE (SongPackages::unpackArchive (archive, folder, {}, &reason));
        EXPECT_EQ (reason, c.reason);
        // The destination did not exist before the call and must not exist after a refusal, not
        // even as an empty folder.
        EXPECT_FALSE (folder.exists());
        EXPECT_FALSE (scratch().getChildFile ("evil.wav").exists());
    }

    // "Set/" is an entry for a folder and holds no data. The folder "Set/1" has no entry of its
    // own and must be made for the file inside it.
    const auto good = rawZip ({ { "Set/", "" }, { "Set/1/a.wav", "a" } });
    const auto archive = scratch().getChildFile ("demo.zip");
    archive.replaceWithData (good.data(), good.size());
    // This also shows that the refusals above left nothing behind that stops a later unpack into
    // the same folder.
    ASSERT_TRUE (SongPackages::unpackArchive (archive, folder));
    EXPECT_EQ (folder.getChildFile ("Set/1/a.wav").loadFileAsString(), "a");
    EXPECT_FALSE (SongPackages::unpackArchive (archive, folder)); // never over existing files
}

// Something that appears at an entry's place after the checks (planted while
// the entry before it is written) is never written into or through: the
// unpack is refused naming that entry, and the file, or what a link points
// to, keeps its bytes.
TEST_F (SongPackagesTest, UnpackingNeverWritesIntoAFileThatAppearedAtItsPlace)
{
    const auto folder = scratch().getChildFile ("unpacked");
    const auto outside = scratch().getChildFile ("outside.txt");
    // The place of the second entry. Its folder "Set" exists once the first entry has been
    // written, so something can be planted there between the two.
    const auto planted = folder.getChildFile ("Set/b.wav");
    const auto bytes = zipfixtures::rawZip ({ { "Set/a.wav", "a" }, { "Set/b.wav", "new" } });
    const auto archive = scratch().getChildFile ("demo.zip");
    archive.replaceWithData (bytes.data(), bytes.size());

    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };
    // createSymbolicLink is called on the target and is given the place of the link, so both links
    // sit at "Set/b.wav" and lead to "outside.txt". In the last row that file does not exist, and
    // a write through the link would create it.
    const Case cases[] = {
        { "a file", [&] { planted.replaceWithText ("planted before the entry"); } },
        { "a link to a file outside", [&] { outside.replaceWithText ("outside"); outside.createSymbolicLink (planted, false); } },
        { "a link to no file yet", [&] { outside.createSymbolicLink (planted, false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row begins without the folder and without the outside file; the third row depends
        // on the latter to get a link that leads nowhere.
        folder.deleteRecursively();
        outside.deleteFile();
        bool done = false;
        // Passed as the callback that asks whether to stop, which the unpack calls while it works.
        // It always answers false, so the unpack goes on and has to notice the planted item by
        // itself. The wait for "Set/a.wav" puts the planting after the checks and before the
        // second entry is written.
        const auto plantOnce = [&]
        {
            if (! done && folder.getChildFile ("Set/a.wav").exists())
            {
                c.plant();
                done = true;
            }
            return false;
        };

        juce::String reason;
        EXPECT_FALSE (SongPackages::unpackArchive (archive, folder, plantOnce, &reason));
        // Without this, a callback that was not called at the right moment would leave the row
        // testing nothing.
        EXPECT_TRUE (done);
        EXPECT_EQ (reason, "entry 'Set/b.wav' cannot be written: a file of that name is already there");
        // The clean-up removes the whole destination folder, the planted file or link included,
        // but must not follow the link to what lies outside.
        EXPECT_FALSE (folder.exists()) << planted.loadFileAsString();
        // In the second row the file exists and must keep its text. In the other two it was not
        // there at the start and must not have been created.
        if (outside.existsAsFile())
            EXPECT_EQ (outside.loadFileAsString(), "outside");
        else
            EXPECT_FALSE (outside.exists());
    }
    outside.deleteFile();
}

// A link put in place of a folder that the unpack made (planted while the
// entry before is written), the entry's own or one further up, is never
// followed: the unpack is refused naming the entry, and nothing is written
// where the link points.
TEST_F (SongPackagesTest, UnpackingNeverWritesThroughALinkPutInPlaceOfOneOfItsFolders)
{
    const auto folder = scratch().getChildFile ("unpacked");
    const auto outside = scratch().getChildFile ("outside"), movedAway = scratch().getChildFile ("moved away");
    // Both entries share the folder "Set/Sub", which the first one causes to be made. The second
    // must not assume that the folder is still the one made earlier.
    const auto bytes = zipfixtures::rawZip ({ { "Set/Sub/a.wav", "a" }, { "Set/Sub/b.wav", "new" } });
    const auto archive = scratch().getChildFile ("demo.zip");
    archive.replaceWithData (bytes.data(), bytes.size());

    struct Case
    {
        const char* swapped;
        juce::File linkedTo;
    };
    // The first row replaces "Set/Sub" with a link to "outside/Sub", the second replaces "Set"
    // with a link to "outside". In both, following the link would put the second entry at
    // "outside/Sub/b.wav", so one check serves both rows. The second row shows that checking only
    // the entry's immediate folder is not enough.
    for (const auto& c : { Case { "Set/Sub", outside.getChildFile ("Sub") }, Case { "Set", outside } })
    {
        SCOPED_TRACE (c.swapped);
        // All three places are cleared because the previous row left the moved folder and the
        // link's target behind.
        folder.deleteRecursively();
        movedAway.deleteRecursively();
        outside.deleteRecursively();
        ASSERT_TRUE (outside.getChildFile ("Sub").createDirectory().wasOk()); // where "Set/Sub" would lead either way

        bool done = false;
        // Acts as the stop callback in the same way as in the test before: it waits for the first
        // entry, changes the folder once and always lets the unpack go on.
        const auto swapOnce = [&]
        {
            if (! done && folder.getChildFile ("Set/Sub/a.wav").exists())
            {
                const auto made = folder.getChildFile (c.swapped);
                // The folder is moved and not deleted, which frees its name for the link while
                // "a.wav" stays in it. The flag is set only when both steps succeed, so the check
                // below also catches a link that could not be made.
                done = made.moveFileTo (movedAway) && c.linkedTo.createSymbolicLink (made, false);
            }
            return false;
        };

        juce::String reason;
        EXPECT_FALSE (SongPackages::unpackArchive (archive, folder, swapOnce, &reason));
        EXPECT_TRUE (done);
        EXPECT_EQ (reason, "the folder for entry 'Set/Sub/b.wav' cannot be created");
        EXPECT_FALSE (folder.exists());
        // Counts recursively, so a file written into "outside/Sub" would be found as well as one
        // directly in "outside".
        EXPECT_EQ (outside.findChildFiles (juce::File::findFiles, true).size(), 0);
    }
    outside.deleteRecursively();
    movedAway.deleteRecursively();
}

TEST_F (SongPackagesTest, EveryArchiveReaderRefusesAnUnsafeEntryNameBeforeWritingAnything)
{
    // Archives that are fine but for one entry, stored last, that no
    // reference asks for: the whole archive is refused all the same.
    using namespace zipfixtures;
    const std::string song = "<Song Name=\"S\" Position=\"1\"><Track fileURL=\"file:///x/ok.wav\"/>"
                             "<Track fileURL=\"file:///x/evil.wav\"/></Song>";

    // One way of reading an archive, with the entries that make a valid archive for it. Wrapping
    // the three calls in the same signature lets each of them face the same list of entry names.
    struct Reader
    {
        const char* what;
        const char* where; // the folder the refusal says the entry leaves
        std::vector<RawEntry> goodEntries;
        std::function<bool (const juce::File& archive, juce::String& reason)> read; // true: accepted
    };
    const Reader readers[] = {
        { "song package", "the package folder", { { "ok.wav", "ok" }, { "Song.XML", song } },
          [this] (const juce::File& archive, juce::String& reason)
          {
              SetListStructure target;
              Report report;
              const auto imported = SongPackages::importSong (archive, target, mediaFolder(), report);
              reason = report.reason;
              // A song or an ok report alone already counts as accepted, so the refusal expected
              // below requires both a null result and a failed report.
              return imported != nullptr || report.ok;
          } },
        { "set-list package", "the package folder",
          { { "1/ok.wav", "ok" }, { "1/Song_1.XML", song }, { "SetList.XML", "<SetList Name=\"L\"><Song Folder=\"1\"/></SetList>" } },
          [this] (const juce::File& archive, juce::String& reason)
          {
              Report report;
              const auto imported = SongPackages::importSetList (archive, mediaFolder(), report);
              reason = report.reason;
              return imported != nullptr || report.ok;
          } },
        { "demo archive", "the archive's folder",
          { { "Demo/Demo.TV2setlist", "<SetList Name=\"D\"><Song Folder=\"1\"/></SetList>" }, { "Demo/1/1.TV2song", song }, { "Demo/1/ok.wav", "ok" } },
          [this] (const juce::File& archive, juce::String& reason)
          { return SongPackages::unpackArchive (archive, scratch().getChildFile ("unpacked"), {}, &reason); } },
    };

    // "name" holds the raw bytes stored in the archive, "shown" the form in which the reason
    // prints them, with bytes that are not valid text as "\xAF" and the like.
    struct Name
    {
        std::string name;
        juce::String shown, problem; // "leaves" is followed by the reader's folder
    };
    // C0 AE is an overlong ".", so the second name would read as "../evil.wav" to a lenient
    // decoder. "./evil.wav" stays within the folder, yet is refused as a name, which gives it a
    // different reason from the rows that leave.
    const Name names[] = {
        { "\xaf" "evil.wav", "\\xAFevil.wav", "does not have a well-formed UTF-8 name" },
        { "\xc0\xae\xc0\xae/evil.wav", "\\xC0\\xAE\\xC0\\xAE/evil.wav", "does not have a well-formed UTF-8 name" }, // "../" written overlong
        { "../evil.wav", "../evil.wav", "leaves" },
        { "..\\evil2.wav", "..\\evil2.wav", "leaves" },
        { "/tmp/evil.wav", "/tmp/evil.wav", "leaves" },
        { "a/../../evil.wav", "a/../../evil.wav", "leaves" },
        { "./evil.wav", "./evil.wav", "is not a usable file name" },
    };

    for (const auto& reader : readers)
        for (const auto& n : names)
        {
            SCOPED_TRACE (juce::String (reader.what) + ", " + n.shown);
            // A copy, because one entry is added for each name while the reader's own list has to
            // stay good for the next round.
            auto entries = reader.goodEntries;
            entries.push_back ({ n.name, "evil" });
            const auto bytes = rawZip (entries);
            const auto archive = scratch().getChildFile ("refused.zip");
            archive.replaceWithData (bytes.data(), bytes.size());

            juce::String reason;
            EXPECT_FALSE (reader.read (archive, reason));
            // For "../evil.wav" and the song package this gives "entry '../evil.wav' leaves the
            // package folder"; the demo archive ends with "the archive's folder" instead. The
            // other problems read the same for all three readers.
            EXPECT_EQ (reason, "entry '" + n.shown + "' " + (n.problem == "leaves" ? "leaves " + juce::String (reader.where) : n.problem));
            EXPECT_TRUE (filesOutsideSources().isEmpty()) << filesOutsideSources().joinIntoString (", ");
            EXPECT_FALSE (scratch().getChildFile ("unpacked").exists());
            EXPECT_FALSE (scratch().getSiblingFile ("evil.wav").exists());
            EXPECT_FALSE (juce::File ("/tmp/evil.wav").exists());
            // Both destinations are cleared so that a file left by one failing combination is not
            // reported again by those that follow.
            mediaRoot.deleteRecursively();
            scratch().getChildFile ("unpacked").deleteRecursively();
        }
}

// A song document's links may come from any machine: each is tied to the
// media by the name of the file it names. One that no file of the package
// (or of the song folder) answers is one more missing medium, pointing into
// the media folder under that name, or cleared when the name can be no file
// here; nothing is refused and nothing is written outside the media folder.
TEST_F (SongPackagesTest, AReferenceThatNamesNoFileOfThePackageIsAMissingMediumWhateverItsForm)
{
    using namespace zipfixtures;
    struct Reference
    {
        const char* link;
        juce::String name;  // of the file it points at in the media folder; empty: cleared
        bool present;
    };
    // The name is what follows the last separator, either slash or backslash, after escapes are
    // decoded: "%2Ftmp%2Fevil.wav" becomes "/tmp/evil.wav" and then "evil.wav". A query such as
    // "?take=2" is no part of it, and a "+" stays in the name. ".." cannot name a file, so that
    // link is cleared. Only "ok.wav" is among the packed files, although its link names a drive of
    // another machine.
    const Reference references[] = {
        { "C:\\Users\\OldUser\\Music\\Gig Stems\\Ballad\\Ballad Vox.wav", "Ballad Vox.wav", false },
        { "D:\\Stems\\ok.wav", "ok.wav", true },
        { "file:///C:%5CUsers%5CBass.wav", "Bass.wav", false },
        { "file:///x/%2Ftmp%2Fevil.wav", "evil.wav", false },
        { "Stems/Drums+1.wav", "Drums+1.wav", false },
        { "https://example.com/stems/Vox.wav?take=2", "Vox.wav", false },
        { "file:///x/..", {}, false },
    };
    std::string songXml = "<Song Name=\"S\" Position=\"1\">";
    juce::StringArray missing;
    for (const auto& r : references)
    {
        songXml += "<Track fileURL=\"" + std::string (r.link) + "\"/>";
        if (! r.present)
            missing.add (r.name.isNotEmpty() ? r.name : juce::String (r.link));
    }
    songXml += "</Song>";

    struct Reader
    {
        const char* what;
        std::function<std::unique_ptr<SongStructure> (Report&)> read;
    };
    // Brings a set-list result to the same form as that of a song import by copying its only song.
    // It gives null when the import failed or the number of songs is not one, which the caller's
    // assertion then reports.
    const auto firstSong = [] (std::unique_ptr<SetListStructure> setList)
    { return setList != nullptr && setList->songs.size() == 1 ? std::make_unique<SongStructure> (setList->songs[0]) : nullptr; };
    // Writes the entries to one archive file, replacing that of the previous reader, and returns
    // it ready for import.
    const auto archive = [this] (const std::vector<RawEntry>& entries)
    {
        const auto bytes = rawZip (entries);
        const auto file = scratch().getChildFile ("foreign.zip");
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    // The same song document goes through a single package, a set list in a package and a set list
    // in a plain folder, since all three have to treat links alike. The folder's files are written
    // below "sources" and so are not counted as files the import made.
    const Reader readers[] = {
        { "song package", [&] (Report& report)
          {
              SetListStructure target;
              return SongPackages::importSong (archive ({ { "ok.wav", "ok" }, { "Song.XML", songXml } }), target, mediaFolder(), report);
          } },
        { "set-list package", [&] (Report& report)
          {
              return firstSong (SongPackages::importSetList (archive ({ { "1/ok.wav", "ok" }, { "1/Song_1.XML", songXml },
                                                                        { "SetList.XML", "<SetList Name=\"L\"><Song Folder=\"1\"/></SetList>" } }),
                                                             mediaFolder(), report));
          } },
        { "set-list folder", [&] (Report& report)
          {
              media ("L/L.TV2setlist", "<SetList Name=\"L\"><Song Folder=\"1\"/></SetList>");
              media ("L/1/1.TV2song", songXml);
              media ("L/1/ok.wav", "ok");
              return firstSong (SongPackages::importSetListFolder (scratch().getChildFile ("sources/L"), mediaFolder(), report));
          } },
    };

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.what);
        Report report;
        const auto song = reader.read (report);
        // Links that lead nowhere are no reason to refuse the song; they show up only in the list
        // of missing media.
        ASSERT_NE (song, nullptr) << report.reason;
        EXPECT_EQ (report.missingMedia, missing);
        ASSERT_EQ (song->tracks.size(), (int) std::size (references));
        for (int i = 0; i < song->tracks.size(); ++i)
        {
            const auto& r = references[i];
            SCOPED_TRACE (r.link);
            const auto file = localMediaFile (song->tracks[i].fileURL);
            // A cleared link has no file to examine, so the remaining checks are skipped for it.
            if (r.name.isEmpty())
            {
                EXPECT_TRUE (song->tracks[i].fileURL.isEmpty()) << song->tracks[i].fileURL.toString (false);
                continue;
            }
            EXPECT_TRUE (file.isAChildOf (mediaRoot)) << file.getFullPathName();
            EXPECT_EQ (file.getFileName(), r.name);
            EXPECT_EQ (file.existsAsFile(), r.present);
            if (r.present)
                EXPECT_EQ (file.loadFileAsString(), "ok");
        }
        EXPECT_EQ (filesOutsideSources().size(), 1) << filesOutsideSources().joinIntoString (", ");
        EXPECT_FALSE (juce::File ("/tmp/evil.wav").exists());
        // The count above is taken over the whole scratch folder, so each reader has to start
        // without the files of the one before.
        mediaRoot.deleteRecursively();
    }
}

// The program's own package of a song whose missing stem has another
// machine's path imports again, the stem named missing; a file of the same
// name that is packed does not stand in for it.
TEST_F (SongPackagesTest, ASongWhoseMissingStemHasAWindowsPathMakesTheRoundTrip)
{
    const juce::String windowsPath = "C:\\Users\\OldUser\\Music\\Gig Stems\\Ballad\\Ballad Vox.wav";
    SetListStructure setList;
    setList.UUID = juce::Uuid().toString();
    setList.Name = "Gig";
    SongStructure song;
    song.UUID = juce::Uuid().toString();
    song.Name = "Ballad";
    song.Position = 1;
    // The first link names a file that is not on this machine, the second an existing file with
    // the same last name. Matching by name alone would give the first track the second one's
    // audio.
    for (const auto& link : { juce::URL (windowsPath), juce::URL (media ("here/Ballad Vox.wav", "the vox here")) })
    {
        TrackStructure track;
        // The track is not in the list yet, so the size plus one numbers the tracks 1 and 2.
        track.ID = song.tracks.size() + 1;
        track.fileURL = link;
        song.tracks.add (track);
    }
    setList.songs.add (song);

    for (const bool whole : { false, true })
    {
        SCOPED_TRACE (whole ? "set-list package" : "song package");
        const auto package = scratch().getChildFile ("ballad.zip");
        const auto written = whole ? SongPackages::exportSetList (setList, package) : SongPackages::exportSong (song, package);
        ASSERT_TRUE (written.ok);
        // The export reports the link as it stands in the song, with its drive and folders, while
        // the import below can only give the file name.
        EXPECT_EQ (written.missingMedia, juce::StringArray { windowsPath });

        Report report;
        std::unique_ptr<SongStructure> got;
        // The single song needs a set list to be placed in, for which the original serves. A whole
        // package brings its own, and exactly one song is expected in it.
        if (! whole)
            got = SongPackages::importSong (package, setList, mediaFolder(), report);
        else if (const auto imported = SongPackages::importSetList (package, mediaFolder(), report); imported != nullptr && imported->songs.size() == 1)
            got = std::make_unique<SongStructure> (imported->songs[0]);
        ASSERT_NE (got, nullptr) << report.reason;
        EXPECT_EQ (report.missingMedia, juce::StringArray { "Ballad Vox.wav" });

        ASSERT_EQ (got->tracks.size(), 2);
        const auto gone = localMediaFile (got->tracks[0].fileURL), packed = localMediaFile (got->tracks[1].fileURL);
        EXPECT_TRUE (gone.isAChildOf (mediaRoot)) << gone.getFullPathName();
        EXPECT_EQ (gone.getFileName(), "Ballad Vox.wav");
        // The missing track's link has no file behind it while the packed track's link does. The
        // two must therefore lead to different paths in the media folder, even though both tracks
        // asked for the same file name.
        EXPECT_FALSE (gone.exists());
        EXPECT_EQ (packed.loadFileAsString(), "the vox here");
        mediaRoot.deleteRecursively();
    }
}

// A package ties an entry to a link by the link's name with its escapes
// decoded and a bare "+" read as a space, as packages made elsewhere name
// their entries; a link of that kind in this machine's library, whose file
// holds the "+" itself, still brings its file along.
TEST_F (SongPackagesTest, ABarePlusInALinkReadsAsASpaceInAPackageAndItsOwnFileStillTravels)
{
    using namespace zipfixtures;
    // The link's "a%20b+c.wav" becomes "a b c.wav": "%20" is decoded to a space and the bare "+"
    // is read as one. That is the name under which the entry is stored, so the two are tied
    // together.
    const auto bytes = rawZip ({
        { "a b c.wav", "spaced" },
        { "Song.XML", "<Song Name=\"S\"><Track fileURL=\"file:///elsewhere/a%20b+c.wav\"/></Song>" },
    });
    const auto made = scratch().getChildFile ("made elsewhere.zip");
    made.replaceWithData (bytes.data(), bytes.size());

    SetListStructure setList;
    setList.UUID = juce::Uuid().toString();
    Report report;
    const auto fromElsewhere = SongPackages::importSong (made, setList, mediaFolder(), report);
    ASSERT_NE (fromElsewhere, nullptr) << report.reason;
    EXPECT_TRUE (report.missingMedia.isEmpty()) << report.missingMedia.joinIntoString (", ");
    ASSERT_EQ (fromElsewhere->tracks.size(), 1);
    EXPECT_EQ (contentOf (fromElsewhere->tracks[0].fileURL), "spaced");

    // The framework writes a "+" of a file name as "%2B"; a hand-made link
    // holds it bare, for a file that exists and for one that does not.
    const auto plus = media ("here/a+b.wav", "plus");
    SongStructure song;
    song.UUID = juce::Uuid().toString();
    song.Name = "Plus";
    // Two links with a bare "+": one built by hand from the full path of "a+b.wav", which exists,
    // and one to "c+d.wav", which does not. Building the first from the file itself would escape
    // the "+" and miss the case.
    for (const auto& link : { "file://" + plus.getFullPathName(), juce::String ("file:///gone/c+d.wav") })
    {
        TrackStructure track;
        track.ID = song.tracks.size() + 1;
        track.fileURL = juce::URL (link);
        song.tracks.add (track);
    }
    const auto package = scratch().getChildFile ("plus.zip");
    ASSERT_TRUE (SongPackages::exportSong (song, package).ok);

    // A separate report, so that the missing media of this import are not mixed with the result of
    // the first one.
    Report back;
    const auto imported = SongPackages::importSong (package, setList, mediaFolder(), back);
    ASSERT_NE (imported, nullptr) << back.reason;
    ASSERT_EQ (imported->tracks.size(), 2);
    EXPECT_EQ (contentOf (imported->tracks[0].fileURL), "plus");
    // Reading "+" as a space serves only to find the entry. The file written keeps its real name,
    // "a+b.wav", and the missing one is reported as "c+d.wav".
    EXPECT_EQ (localMediaFile (imported->tracks[0].fileURL).getFileName(), "a+b.wav");
    EXPECT_EQ (back.missingMedia, juce::StringArray { "c+d.wav" });
}

TEST_F (SongPackagesTest, ReferencesThatDifferOnlyInLetterCaseShareTheFileWritten)
{
    // The entry lookup ignores letter case, so "Bass.wav" answers both
    // references; both must then name the one file written, and a missing
    // file is named for each reference that wanted it.
    using namespace zipfixtures;
    // Each pair of links differs in letter case and in folder: one pair is answered by the entry
    // "Bass.wav", the other by no entry at all.
    const auto bytes = rawZip ({
        { "Bass.wav", "bass line" },
        { "Song.XML", "<Song Name=\"S\"><Track fileURL=\"file:///a/Bass.wav\"/><Track fileURL=\"file:///b/bass.wav\"/>"
                      "<Track fileURL=\"file:///a/Gone.wav\"/><Track fileURL=\"file:///b/GONE.wav\"/></Song>" },
    });
    const auto package = scratch().getChildFile ("cases.zip");
    package.replaceWithData (bytes.data(), bytes.size());

    SetListStructure target;
    Report report;
    const auto imported = SongPackages::importSong (package, target, mediaFolder(), report);
    ASSERT_NE (imported, nullptr);
    ASSERT_EQ (imported->tracks.size(), 4);
    EXPECT_EQ (contentOf (imported->tracks[0].fileURL), "bass line");
    EXPECT_EQ (contentOf (imported->tracks[1].fileURL), "bass line");
    // Where the file system tells case apart, a link to "bass.wav" would lead nowhere after
    // "Bass.wav" was written. Both tracks must therefore hold the same path, in the same spelling.
    EXPECT_EQ (localMediaFile (imported->tracks[0].fileURL), localMediaFile (imported->tracks[1].fileURL));
    // The rule holds for missing files too: both links lead to one path, so a file put there later
    // serves both tracks.
    EXPECT_EQ (localMediaFile (imported->tracks[2].fileURL), localMediaFile (imported->tracks[3].fileURL));
    // The paths are shared, but the report keeps one line for each link, in its own spelling.
    EXPECT_EQ (report.missingMedia, (juce::StringArray { "Gone.wav", "GONE.wav" }));
}

TEST_F (SongPackagesTest, AStoppedExportOrImportLeavesNoFileBehind)
{
    const auto song = richSong ("Stop", 0);
    const auto package = scratch().getChildFile ("stopped.zip");
    // The callback asks to stop the first time it is called. The result is then not ok but marked
    // as stopped, which lets a caller tell a cancelled export from a failed one.
    const auto stopped = SongPackages::exportSong (song, package, [] { return true; });
    EXPECT_FALSE (stopped.ok);
    EXPECT_TRUE (stopped.stopped);
    EXPECT_FALSE (package.exists());
    // Looks only at files directly in the scratch folder, where a half-written package or a
    // temporary file beside it would be. The song's own media lie deeper, below "sources", and are
    // not counted.
    EXPECT_EQ (scratch().findChildFiles (juce::File::findFiles, false).size(), 0);

    ASSERT_TRUE (SongPackages::exportSong (song, package).ok);
    int calls = 0;
    SetListStructure target;
    Report report;
    // The first three calls answer false and the fourth answers true, so the import is under way
    // when it is stopped. Media already written by then must be removed again.
    EXPECT_EQ (SongPackages::importSong (package, target, mediaFolder(), report, [&] { return ++calls > 3; }), nullptr);
    EXPECT_TRUE (report.stopped);
    EXPECT_TRUE (filesOutsideSources().isEmpty()) << filesOutsideSources().joinIntoString (", ");
}

TEST_F (SongPackagesTest, ASetListPackageLeavesOutSongsWithoutADocumentAndNamesThem)
{
    using namespace zipfixtures;
    // Folder "0" is complete, "1" has no entries, "2" holds a document that is not XML, and ".."
    // is no folder of the package. "Other" is not a song and is passed over without being
    // reported. The root is written "setlist" in lower case and is still accepted.
    const auto bytes = rawZip ({
        { "0/a.wav", "a" },
        { "0/Song_0.XML", "<Song Name=\"Kept\" Position=\"0\"><Track fileURL=\"file:///x/a.wav\"/></Song>" },
        { "2/Song_2.XML", "not xml <" },
        { "SetList.XML", "<setlist Name=\"L\"><Song Folder=\"0\"/><Song Folder=\"1\"/><Song Folder=\"2\"/><Song Folder=\"..\"/><Other/></setlist>" },
    });
    const auto package = scratch().getChildFile ("partial.zip");
    package.replaceWithData (bytes.data(), bytes.size());

    Report report;
    const auto imported = SongPackages::importSetList (package, mediaFolder(), report);
    ASSERT_NE (imported, nullptr);
    // One bad song does not spoil the set list: the readable song is kept, and the others are
    // named by their folder text in document order.
    ASSERT_EQ (imported->songs.size(), 1);
    EXPECT_EQ (imported->songs[0].Name, "Kept");
    EXPECT_EQ (report.failedSongs, (juce::StringArray { "1", "2", ".." }));
    EXPECT_EQ (contentOf (imported->songs[0].tracks[0].fileURL), "a");
}

//==============================================================================
TEST_F (SongPackagesTest, AnUnpackedSetListFolderImportsItsSongsAndNamesTheOnesItCannotRead)
{
    const auto folder = scratch().getChildFile ("sources/Demo");
    // create() also makes the missing parent folders, which the writing of the text below relies
    // on.
    folder.getChildFile ("Demo.TV2setlist").create();
    folder.getChildFile ("Demo.TV2setlist").replaceWithText (
        "<SetList Name=\"Demo\" Notes=\"Two songs\">"
        "<Song Folder=\"one\"/><Song Folder=\"nested/two\"/><Song Folder=\"missing\"/>"
        "<Song Folder=\"../escape\"/><Song Folder=\"/tmp\"/></SetList>");
    // A song document is named after its own folder, and for a nested folder after the last part
    // only, so "nested/two" holds "two.TV2song". The link's "a%20b.wav" is decoded to find "a
    // b.wav" beside the document.
    media ("Demo/one/one.TV2song", "<Song Name=\"One\" Position=\"0\" midifileURL=\"file:///elsewhere/gone.mid\">"
                                   "<Track fileURL=\"file:///elsewhere/a%20b.wav\"/><Track fileURL=\"file:///elsewhere/lost.wav\"/></Song>");
    media ("Demo/one/a b.wav", "stem a");
    media ("Demo/nested/two/two.TV2song", "<Song Name=\"Two\" Position=\"1\" midifileURL=\"file:///e/k.mid\"/>");
    media ("Demo/nested/two/k.mid", "midi");
    // A readable song at the place "../escape" leads to, so that this reference can fail only
    // because it leaves the set-list folder, not because nothing is there.
    media ("escape/escape.TV2song", "<Song Name=\"Outside\"/>");

    Report report;
    const auto imported = SongPackages::importSetListFolder (folder, mediaFolder(), report);
    ASSERT_NE (imported, nullptr);
    EXPECT_EQ (imported->Name, "Demo");
    EXPECT_EQ (imported->Notes, "Two songs");
    EXPECT_EQ (report.failedSongs, (juce::StringArray { "missing", "../escape", "/tmp" }));
    // The missing track comes before the missing MIDI file although the MIDI link stands first in
    // the document, so the order of this list is part of what is checked.
    EXPECT_EQ (report.missingMedia, (juce::StringArray { "lost.wav", "gone.mid" }));

    ASSERT_EQ (imported->songs.size(), 2);
    const auto& one = imported->songs[0];
    EXPECT_EQ (one.ID, 1);
    EXPECT_EQ (contentOf (one.tracks[0].fileURL), "stem a");
    // A missing track keeps a link into the media folder, where the file could still be put. A
    // missing MIDI file is treated differently, and its link is cleared.
    EXPECT_TRUE (localMediaFile (one.tracks[1].fileURL).isAChildOf (mediaRoot));
    EXPECT_FALSE (localMediaFile (one.tracks[1].fileURL).exists()); // no empty stand-in
    EXPECT_TRUE (one.midifileURL.isEmpty()) << "a MIDI file that is not there is no MIDI file";
    // The numbering follows the songs that were imported: the failed references after it use up no
    // ID.
    EXPECT_EQ (imported->songs[1].ID, 2);
    EXPECT_EQ (contentOf (imported->songs[1].midifileURL), "midi");
}

TEST_F (SongPackagesTest, AFolderWithoutASetListFileImportsNothing)
{
    const auto folder = scratch().getChildFile ("sources/Empty");
    folder.createDirectory();
    Report report;
    EXPECT_EQ (SongPackages::importSetListFolder (folder, mediaFolder(), report), nullptr);
    // The second attempt has a set-list file of the right name whose root is a Song. Both the
    // missing file and the wrong root must end in a null result.
    media ("Empty/Empty.TV2setlist", "<Song/>");
    EXPECT_EQ (SongPackages::importSetListFolder (folder, mediaFolder(), report), nullptr);
}

// Songs, set lists and media whose names begin with "~" make the whole round
// trip: a package the program exported imports again, and an unpacked
// set-list folder unpacks and imports, every file below its folder and
// nothing in a home folder or the working folder.
TEST_F (SongPackagesTest, NamesWithATildeStayInsideTheirFoldersThroughEveryReader)
{
    using testkit::fileIn;
    // Makes an empty folder the working folder for this test, so a path wrongly resolved against
    // it leaves a file that the last check can see.
    testkit::ScratchWorkingFolder cwd (scratch().getChildFile ("cwd"));
    const auto base = scratch().getChildFile ("base");
    // Uses the program's own choice of media folder in place of the fixture's simple one. It is
    // handed the set list and the song, whose names begin with "~" here, so that step is tested
    // along with the readers.
    const SongPackages::MediaFolderFor programFolders = [base] (const SetListStructure& setList, const SongStructure& song, juce::String* whyNot)
    { return MediaFolders::songMediaFolder (base, setList, song, whyNot); };
    const auto sources = scratch().getChildFile ("sources");
    sources.createDirectory();

    // Shared by the results of all three readers. An ASSERT inside a lambda ends only the lambda,
    // so the checks of the next reader still run after a failure.
    const auto expectInside = [&] (const SongStructure& song, const juce::String& name)
    {
        ASSERT_EQ (song.tracks.size(), 1);
        const auto track = localMediaFile (song.tracks[0].fileURL);
        const auto midi = localMediaFile (song.midifileURL);
        EXPECT_TRUE (track.isAChildOf (base)) << track.getFullPathName();
        EXPECT_EQ (track.getFileName(), name + ".wav");
        EXPECT_EQ (track.loadFileAsString(), "stem of " + name);
        EXPECT_TRUE (midi.isAChildOf (base)) << midi.getFullPathName();
        EXPECT_EQ (midi.getFileName(), name + ".mid");
    };

    for (const auto& name : testkit::namesWithATilde())
    {
        SCOPED_TRACE (name);
        SetListStructure setList;
        setList.Name = name;
        setList.UUID = juce::Uuid().toString();
        SongStructure song;
        song.Name = name;
        song.UUID = juce::Uuid().toString();
        song.Position = 1;
        // Names are joined with fileIn because the framework's getChildFile takes a path beginning
        // with "~" as absolute on Unix-like systems, which would lead out of the sources folder.
        const auto stem = fileIn (sources, name + ".wav");
        stem.replaceWithText ("stem of " + name);
        const auto midi = fileIn (sources, name + ".mid");
        midi.replaceWithText ("MThd of " + name);
        TrackStructure track;
        track.ID = 1;
        track.UUID = juce::Uuid().toString();
        track.fileURL = juce::URL (stem);
        song.tracks.add (track);
        song.midifileURL = juce::URL (midi);
        setList.songs.add (song);

        // The package's own file name also begins with the tested name, so writing and opening the
        // archive are covered too.
        const auto songPackage = fileIn (scratch(), name + " song.zip");
        ASSERT_TRUE (SongPackages::exportSong (song, songPackage).ok);
        Report report;
        const auto importedSong = SongPackages::importSong (songPackage, setList, programFolders, report);
        ASSERT_NE (importedSong, nullptr) << report.reason;
        expectInside (*importedSong, name);

        const auto setListPackage = fileIn (scratch(), name + " set.zip");
        ASSERT_TRUE (SongPackages::exportSetList (setList, setListPackage).ok);
        const auto importedSetList = SongPackages::importSetList (setListPackage, programFolders, report);
        ASSERT_NE (importedSetList, nullptr) << report.reason;
        ASSERT_EQ (importedSetList->songs.size(), 1);
        expectInside (importedSetList->songs[0], name);

        // An unpacked set-list folder of that name, with a song folder and media of that name.
        const auto reference = "file:///elsewhere/" + juce::URL::addEscapeChars (name, false);
        // Within the link the name has to be escaped like any URL text. The archive entries below
        // use it unescaped, so the reader has to decode the link to find them.
        const auto songXml = "<Song Name=\"" + name.toStdString() + "\" midifileURL=\"" + reference.toStdString()
                           + ".mid\"><Track fileURL=\"" + reference.toStdString() + ".wav\"/></Song>";
        const auto n = name.toStdString();
        // For a name N the entries are N/N.TV2setlist, N/N/N.TV2song and the two media files
        // beside the song. The name thus appears at the front of each stored path, as a folder
        // within it and as a file name.
        const auto bytes = zipfixtures::rawZip ({ { n + "/" + n + ".TV2setlist", "<SetList Name=\"" + n + "\"><Song Folder=\"" + n + "\"/></SetList>" },
                                                  { n + "/" + n + "/" + n + ".TV2song", songXml },
                                                  { n + "/" + n + "/" + n + ".wav", "stem of " + n },
                                                  { n + "/" + n + "/" + n + ".mid", "MThd of " + n } });
        const auto archive = scratch().getChildFile ("demo.zip");
        archive.replaceWithData (bytes.data(), bytes.size());
        const auto unpacked = scratch().getChildFile ("unpacked");
        juce::String reason;
        ASSERT_TRUE (SongPackages::unpackArchive (archive, unpacked, {}, &reason)) << reason;
        // Checks the unpacked place before the import, so a failure can be traced to the unpack or
        // to the folder reader.
        EXPECT_TRUE (fileIn (fileIn (fileIn (unpacked, name), name), name + ".wav").existsAsFile());
        const auto fromFolder = SongPackages::importSetListFolder (fileIn (unpacked, name), programFolders, report);
        ASSERT_NE (fromFolder, nullptr) << report.reason;
        ASSERT_EQ (fromFolder->songs.size(), 1) << report.failedSongs.joinIntoString (", ");
        expectInside (fromFolder->songs[0], name);
        // Every name unpacks into the same folder, so it is removed before the next one.
        unpacked.deleteRecursively();
    }

    // Done once after all names, since nothing in the loop is meant to touch the working folder at
    // all.
    EXPECT_TRUE (cwd.contents().isEmpty()) << cwd.contents().joinIntoString (", ");
}

// The demo unpack judges every entry before it writes anything, its folder
// included: with the folder's place, or the folder itself, locked against
// writing, the refusal names the entry at fault, not the first write that
// failed, and nothing is left behind.
TEST_F (SongPackagesTest, UnpackingJudgesEveryEntryBeforeTheFirstWrite)
{
    using namespace zipfixtures;
    struct Case
    {
        const char* what;
        std::vector<RawEntry> entries;
        const char* reason;
    };
    // In each row the entries are sound until one clashes with an earlier one or is a link. The
    // reason gives the first spelling, "Set/a.wav", for a file named twice in different case. A
    // clash between a file and a folder names "Set" whichever of the two comes first, so the check
    // cannot depend on the order of entries.
    const Case cases[] = {
        { "a symbolic link after good entries",
          { { "Set/", "" }, { "Set/a.wav", "a" }, { "Set/link", "/etc/passwd", ~0ull, 0, 0, 0, 0120777u << 16 } },
          "entry 'Set/link' is a symbolic link" },
        { "a file named twice", { { "Set/a.wav", "a" }, { "Set/b.wav", "b" }, { "SET/A.wav", "A" } },
          "entry 'Set/a.wav': duplicate entry name" },
        { "a file where a folder is", { { "Set/a.wav", "a" }, { "Set", "x" } }, "entry 'Set' clashes with another entry" },
        { "a folder where a file is", { { "Set", "x" }, { "Set/a.wav", "a" } }, "entry 'Set' clashes with another entry" },
    };

    const auto place = scratch().getChildFile ("place");
    const auto folder = place.getChildFile ("unpacked");
    const auto archive = scratch().getChildFile ("demo.zip");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = rawZip (c.entries);
        archive.replaceWithData (bytes.data(), bytes.size());

        // The first round locks the parent, so the destination cannot be made. The second makes
        // the destination and locks it, so nothing can be written inside. If the unpack tried to
        // write before judging all entries, the reason would speak of that failed write.
        for (const bool folderExists : { false, true })
        {
            SCOPED_TRACE (folderExists ? "the folder is there, locked" : "its place is locked");
            place.createDirectory();
            if (folderExists)
                folder.createDirectory();
            {
                // Lives only in this inner block, so the lock object is gone before the folders
                // are inspected and deleted below.
                testkit::ReadOnlyFolder locked (folderExists ? folder : place);
                // GTEST_SKIP returns from the whole test. Without a real lock, the rounds could
                // not show that the judging comes before the first write.
                if (! locked.isLocked())
                    GTEST_SKIP() << "this machine cannot lock a folder";
                juce::String reason;
                EXPECT_FALSE (SongPackages::unpackArchive (archive, folder, {}, &reason));
                EXPECT_EQ (reason, c.reason);
            }
            // A folder that was there before the call stays, and one that was not is not created.
            // In both rounds it holds no files or folders.
            EXPECT_EQ (folder.exists(), folderExists);
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
            place.deleteRecursively();
        }

        // Unlocked, the refusal is the same and leaves no folder.
        juce::String reason;
        // The loop has deleted "place" by now, so neither it nor the destination exists. Writing
        // would be possible this time, yet the refusal must create neither of them.
        EXPECT_FALSE (SongPackages::unpackArchive (archive, folder, {}, &reason));
        EXPECT_EQ (reason, c.reason);
        EXPECT_FALSE (folder.exists());
        EXPECT_FALSE (place.exists());
    }
}
