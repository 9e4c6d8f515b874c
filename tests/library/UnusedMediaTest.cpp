// Finding and removing unused media files: which files below the media root
// count as unused (symbolic links never followed, references compared in
// their canonical form, videos counted as used), and what the removal moves,
// deletes, leaves and reports.
#include "library/UnusedMedia.h"
#include "platform/Trash.h"
#include "support/TestKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
class UnusedMediaTest : public testkit::TempHomeTest
{
protected:
    juce::File root() const { return home.getChildFile ("media/Tovrana2"); }

    juce::File write (const juce::String& relative, int bytes = 10) const
    {
        auto f = root().getChildFile (relative);
        f.getParentDirectory().createDirectory();
        juce::MemoryBlock data ((size_t) bytes, true);
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    }

    static void link (const juce::File& target, const juce::File& at)
    {
        at.getParentDirectory().createDirectory();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
    }

    /** The paths of files relative to the root, sorted. */
    static juce::StringArray relative (const UnusedMedia::Candidates& found)
    {
        juce::StringArray names;
        for (const auto& f : found.files)
            names.add (f.getRelativePathFrom (found.root));
        names.sort (false);
        return names;
    }

    /** A tree with used and unused files, hidden files, a link to a folder
        outside, a link cycle, a link to a file outside, a video, a file
        named with other letter case and one named through a linked path. */
    UnusedMedia::Snapshot makeTree()
    {
        const auto outside = home.getChildFile ("outside");
        outside.createDirectory();
        outside.getChildFile ("private.txt").replaceWithText ("home file");

        UnusedMedia::Snapshot snapshot;
        snapshot.root = root();
        snapshot.usedPaths.add (write ("Gig_1/Song_2/kick.wav").getFullPathName());
        snapshot.usedPaths.add (write ("Gig_1/Song_2/clip.mp4").getFullPathName()); // a song's video
        write ("Gig_1/Song_2/Snare.wav");
        snapshot.usedPaths.add (root().getChildFile ("Gig_1/Song_2/snare.WAV").getFullPathName());
        write ("Gig_1/Song_2/bass.wav");
        link (home.getChildFile ("media"), home.getChildFile ("alias"));
        snapshot.usedPaths.add (home.getChildFile ("alias/Tovrana2/Gig_1/Song_2/bass.wav").getFullPathName());

        write ("Gig_1/Song_2/old take.wav", 100);
        write ("Gig_1/Song_2/.folder-attributes", 3);
        write ("Gig_1/Deleted_3/a.wav", 1000);
        write ("Gig_1/Deleted_3/sub/b.mid", 24);
        write ("Removed set_4/Song_5/c.wav", 7);

        link (outside, root().getChildFile ("Gig_1/home link"));
        link (root().getChildFile ("Gig_1"), root().getChildFile ("Gig_1/Song_2/cycle"));
        link (outside.getChildFile ("private.txt"), root().getChildFile ("Gig_1/Song_2/linked.txt"));
        return snapshot;
    }
};

TEST_F (UnusedMediaTest, OnlyRealFilesThatNothingNamesAreCandidatesAndLinksAreNeverFollowed)
{
    const auto snapshot = makeTree();
    const auto found = UnusedMedia::findUnused (snapshot);

    EXPECT_EQ (relative (found),
               juce::StringArray ({ "Gig_1/Deleted_3/a.wav", "Gig_1/Deleted_3/sub/b.mid", "Gig_1/Song_2/.folder-attributes",
                                    "Gig_1/Song_2/old take.wav", "Removed set_4/Song_5/c.wav" }));
    EXPECT_EQ (found.totalBytes, 100 + 3 + 1000 + 24 + 7);

    // The folders below the root, none reached through a link.
    for (const auto& folder : found.folders)
        EXPECT_FALSE (folder.getFullPathName().contains ("home link") || folder.getFullPathName().contains ("cycle"))
            << folder.getFullPathName();
    EXPECT_EQ (found.folders.size(), 6);

    // No root, nothing to remove.
    UnusedMedia::Snapshot none;
    none.root = home.getChildFile ("no such folder/Tovrana2");
    EXPECT_TRUE (UnusedMedia::findUnused (none).files.isEmpty());
}

TEST_F (UnusedMediaTest, RemovalMovesTheCandidatesToTheTrashDeletesEmptiedFoldersAndReportsFailures)
{
    const auto snapshot = makeTree();
    const auto locked = write ("Gig_1/Locked_6/stuck.wav", 50);
    auto found = UnusedMedia::findUnused (snapshot);

    // Named by the library since the listing: kept.
    auto later = snapshot;
    later.usedPaths.add (root().getChildFile ("Gig_1/Deleted_3/sub/b.mid").getFullPathName());
    UnusedMedia::dropUsed (found, later);
    EXPECT_EQ (found.totalBytes, 100 + 3 + 1000 + 7 + 50);

    const auto trashFolder = home.getChildFile (".local/share/Trash/files");
    trashFolder.createDirectory();
    ASSERT_TRUE (Trash::getDefault().isAvailable());

    testkit::ReadOnlyFolder lock (locked.getParentDirectory());
    const auto removal = UnusedMedia::remove (found, [] (const juce::File& f) { return Trash::getDefault().moveToTrash (f); });

    juce::StringArray moved;
    for (const auto& f : removal.moved)
        moved.add (f.getFileName());
    moved.sort (false);
    EXPECT_EQ (moved, juce::StringArray ({ ".folder-attributes", "a.wav", "c.wav", "old take.wav" }));
    EXPECT_EQ (trashFolder.getNumberOfChildFiles (juce::File::findFiles), moved.size());

    if (lock.isLocked())
    {
        ASSERT_EQ (removal.failed.size(), 1);
        EXPECT_EQ (removal.failed[0].getFileName(), "stuck.wav");
        EXPECT_TRUE (locked.existsAsFile());
        EXPECT_EQ (removal.bytesMoved, 100 + 3 + 1000 + 7);
    }

    // Emptied folders go (a set-list folder with them), folders still
    // holding something stay, the root stays, nothing outside is touched.
    EXPECT_FALSE (root().getChildFile ("Removed set_4").exists());
    EXPECT_TRUE (root().getChildFile ("Gig_1/Deleted_3/sub/b.mid").existsAsFile());
    EXPECT_TRUE (root().getChildFile ("Gig_1/Song_2/kick.wav").existsAsFile());
    EXPECT_TRUE (root().getChildFile ("Gig_1/Song_2/clip.mp4").existsAsFile());
    EXPECT_TRUE (root().getChildFile ("Gig_1/Song_2/Snare.wav").existsAsFile());
    EXPECT_TRUE (root().getChildFile ("Gig_1/Song_2/bass.wav").existsAsFile());
    EXPECT_TRUE (root().getChildFile ("Gig_1/Song_2/linked.txt").existsAsFile());
    EXPECT_TRUE (home.getChildFile ("outside/private.txt").existsAsFile());
    EXPECT_TRUE (root().isDirectory());
}

TEST_F (UnusedMediaTest, WithoutATrashFolderNothingMoves)
{
    makeTree();
    ASSERT_FALSE (Trash::getDefault().isAvailable());
    EXPECT_FALSE (Trash::getDefault().moveToTrash (root().getChildFile ("Gig_1/Song_2/old take.wav")));
    EXPECT_TRUE (root().getChildFile ("Gig_1/Song_2/old take.wav").existsAsFile());
}

} // namespace
