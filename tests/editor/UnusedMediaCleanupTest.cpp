// The set-list menu's clean-up of unused media files, as the user meets it:
// refused with unsaved songs, the wait box while the worker lists, the
// question with the count and size, the files moved to the trash, the
// report, and the cases with nothing to remove or no trash folder.
#include "editor/MixerTestSupport.h"

#include "editor/SetListPage.h"
#include "editor/UnusedMediaCleanup.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// The tests share one media tree below the scratch folder. They drive the clean-up through the
// set-list page, which makes its cleanup object only once a run has been accepted.
class UnusedMediaCleanupTest : public MixerTest
{
protected:
    juce::File mediaRoot() const { return scratch().getChildFile ("media/Tovrana2"); }

    // Writes a zero-filled file of exactly the given size, making its folders first. Only the size
    // counts, because the clean-up reports totals in bytes.
    juce::File mediaFile (const juce::String& relative, int bytes) const
    {
        auto f = mediaRoot().getChildFile (relative);
        f.getParentDirectory().createDirectory();
        juce::MemoryBlock data ((size_t) bytes, true);
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    }

    void runCleanup() { pages().setList->setListMenuItemChosen (23); }

    // False while there is no cleanup object too, so a refused run doesn't count as finished. The
    // object outlives its run, which is why it can still be asked afterwards.
    bool finished() const
    {
        auto* cleanup = pages().setList->cleanup.get();
        return cleanup != nullptr && ! cleanup->isBusy();
    }
};

TEST_F (UnusedMediaCleanupTest, UnusedFilesGoToTheTrashAfterTheQuestion)
{
    openWithSong();
    processor->setImportFolder (juce::URL (scratch().getChildFile ("media")));
    const auto used = mediaFile ("Gig_1/Opener_2/drums.wav", 4);
    const auto unused = mediaFile ("Gig_1/Old_3/take.wav", 1);
    // The track's reference is what makes drums.wav a used file; take.wav belongs to no track.
    addTrack ("Drums", 0, used);
    const auto trash = home.getChildFile (".local/share/Trash/files");
    trash.createDirectory();

    // Unsaved changes: refused, nothing listed.
    song->modified = true;
    runCleanup();
    EXPECT_TRUE (boxes.messages.contains ("Unsaved songs"));
    EXPECT_EQ (pages().setList->cleanup, nullptr);
    song->modified = false;

    runCleanup();
    // Checked before any messages are pumped: the wait box has to be up as soon as the menu call
    // returns.
    EXPECT_EQ (editor->getDialog().getKind(), VrnDialogWindow::wait);
    ASSERT_TRUE (testkit::pumpUntil ([this] { return boxes.questions.contains ("Remove unused files?"); }));
    boxes.answer (true);
    ASSERT_TRUE (testkit::pumpUntil ([this] { return boxes.messages.contains ("Completed!"); }));
    EXPECT_TRUE (finished());

    EXPECT_FALSE (unused.exists());
    // The folder left empty by the move goes as well, while the file lands in the trash under its
    // bare name, without its Gig_1/Old_3 path.
    EXPECT_FALSE (unused.getParentDirectory().exists());
    EXPECT_TRUE (trash.getChildFile ("take.wav").existsAsFile());
    EXPECT_TRUE (used.existsAsFile());

    // Again: nothing left to remove.
    runCleanup();
    ASSERT_TRUE (testkit::pumpUntil ([this] { return editor->getDialog().getTitle() == "Nothing to remove"; }));
    EXPECT_EQ (editor->getDialog().getText(), "There are no unused files.");
    EXPECT_TRUE (finished());
}

TEST_F (UnusedMediaCleanupTest, WithoutATrashFolderItSaysSoAndRemovesNothing)
{
    openWithSong();
    processor->setImportFolder (juce::URL (scratch().getChildFile ("media")));
    // The trash folder is deliberately not created here. The question still comes, and the missing
    // folder is reported only after the yes.
    const auto unused = mediaFile ("Gig_1/Old_3/take.wav", 10);

    runCleanup();
    ASSERT_TRUE (testkit::pumpUntil ([this] { return boxes.questions.contains ("Remove unused files?"); }));
    boxes.answer (true);
    ASSERT_TRUE (testkit::pumpUntil ([this] { return finished(); }));
    EXPECT_TRUE (boxes.messages.contains ("No trash folder"));
    EXPECT_FALSE (boxes.messages.contains ("Completed!"));
    EXPECT_TRUE (unused.existsAsFile());
}

TEST_F (UnusedMediaCleanupTest, TheMessagesCountFilesAndSizes)
{
    EXPECT_EQ (UnusedMediaCleanup::confirmationText (1, 1),
               "There are 1 files that can be removed for a total of 1 byte.\n"
               "Are you sure you wish to move all unused files to the bin?");
    EXPECT_TRUE (UnusedMediaCleanup::confirmationText (3, 2500000).contains ("3 files") );
    // Sizes use binary megabytes: 2500000 / 1048576 is about 2.38, shown as 2.4 MB.
    EXPECT_TRUE (UnusedMediaCleanup::confirmationText (3, 2500000).contains ("2.4 MB"));

    UnusedMedia::Removal removal;
    removal.bytesMoved = 1;
    removal.moved.add (juce::File ("/m/a.wav"));
    EXPECT_EQ (UnusedMediaCleanup::reportText (removal), "You have deleted 1 byte of unused files.");

    // One failure adds the counts of moved and failed files and the path of the failed one;
    // without failures the report is the first sentence alone.
    removal.failed.add (juce::File ("/m/locked.wav"));
    EXPECT_EQ (UnusedMediaCleanup::reportText (removal),
               "You have deleted 1 byte of unused files.\n1 files were moved to the bin; 1 could not be moved:\n"
               "/m/locked.wav");
}
} // namespace
