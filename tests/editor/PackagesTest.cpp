// The package commands on the running editor: a song and a set list exported
// through their commands and imported again as a new song and a new current
// set list with their media, and an editor closed during an import.
#include "editor/EditorTestSupport.h"

#include "library/LocalMediaFile.h"
#include "library/SongPackages.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnDialogWindow.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace TV2DataSets;

namespace
{
struct Boxes : NativeMessageBoxes
{
    void showMessage (Icon, const juce::String& title, const juce::String& text, juce::Component*) override
    {
        titles.add (title);
        texts.add (text);
    }

    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*, std::function<void (bool)> onResult) override
    {
        titles.add (title);
        onResult (true);
    }

    juce::StringArray titles, texts;
};

class PackagesTest : public EditorTest
{
protected:
    void TearDown() override
    {
        if (editor != nullptr)
            editor->getDialog().setNativeMessageBoxes (nullptr);
        EditorTest::TearDown();
    }

    void openWithSong()
    {
        open();
        editor->getDialog().setNativeMessageBoxes (&boxes);
        scratch().createDirectory();
        mediaRoot = scratch().getChildFile ("Media");
        packages().mediaFolderFor = [root = mediaRoot] (const SetListStructure& setList, const SongStructure& song)
        { return root.getChildFile (setList.UUID).getChildFile (song.UUID); };

        processor->addNewSetList ("Gig");
        SongStructure song;
        song.ID = 1;
        song.UUID = juce::Uuid().toString();
        song.Name = "Opener";
        for (int i = 0; i < 2; ++i)
        {
            TrackStructure track;
            track.ID = i + 1;
            track.Name = "Stem " + juce::String (i);
            const auto file = scratch().getChildFile ("src" + juce::String (i)).getChildFile ("stem.wav");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("stem " + juce::String (i));
            track.fileURL = juce::URL (file);
            song.tracks.add (track);
        }
        processor->setLists.getLast().songs.add (std::move (song));
        pages().setList->doSetListAction ("SELECT");
    }

    /** The next chooser answers with this file. */
    void choose (const juce::File& file)
    {
        packages().chooseFile = [file] (const juce::String&, const juce::File&, bool, std::function<void (const juce::File&)> chosen)
        { chosen (file); };
    }

    bool waitForJob() { return testkit::pumpUntil ([this] { return ! packages().isBusy(); }, 30000) && (testkit::pumpFor (100), true); }

    Packages& packages() { return *pages().packages; }

    Boxes boxes;
    juce::File mediaRoot;
};
} // namespace

TEST_F (PackagesTest, ASongExportedAndImportedArrivesAsANewSelectedSongWithItsOwnMedia)
{
    openWithSong();
    const auto package = scratch().getChildFile ("Opener.zip");
    choose (package);
    pages().song->doSongAction (-1, "EXPORT");
    ASSERT_TRUE (waitForJob());
    ASSERT_TRUE (package.existsAsFile());
    EXPECT_TRUE (boxes.titles.isEmpty()) << boxes.titles.joinIntoString (", ");
    EXPECT_EQ (processor->GetGlobalOption ("lastImportExportDirectory", {}), scratch().getFullPathName());

    pages().song->doSongAction (-1, "IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([this] { return processor->setLists.getLast().songs.size() == 2; }, 30000));
    waitForJob();

    auto& setList = processor->setLists.getLast();
    const auto& imported = setList.songs[1];
    EXPECT_EQ (imported.ID, 2);
    EXPECT_EQ (imported.Name, "Opener");
    EXPECT_NE (imported.UUID, setList.songs[0].UUID);
    ASSERT_NE (processor->getCurrentSong(), nullptr);
    EXPECT_EQ (processor->getCurrentSong()->UUID, imported.UUID);

    // Two tracks whose files share a name keep their own media.
    ASSERT_EQ (imported.tracks.size(), 2);
    const auto first = localMediaFile (imported.tracks[0].fileURL), second = localMediaFile (imported.tracks[1].fileURL);
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.isAChildOf (mediaRoot));
    EXPECT_EQ (first.loadFileAsString(), "stem 0");
    EXPECT_EQ (second.loadFileAsString(), "stem 1");
}

TEST_F (PackagesTest, ASetListExportedAndImportedBecomesTheCurrentSetList)
{
    openWithSong();
    const auto package = scratch().getChildFile ("Gig.zip");
    choose (package);
    pages().setList->doSetListAction ("EXPORT");
    ASSERT_TRUE (waitForJob());
    ASSERT_TRUE (package.existsAsFile());

    const auto before = processor->setLists.size();
    pages().setList->doSetListAction ("IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return processor->setLists.size() == before + 1; }, 30000));
    waitForJob();

    const auto& imported = processor->setLists.getLast();
    EXPECT_EQ (processor->getCurrentSetListID(), imported.ID);
    EXPECT_EQ (imported.Name, "Gig");
    ASSERT_EQ (imported.songs.size(), 1);
    ASSERT_NE (processor->getCurrentSong(), nullptr);
    EXPECT_EQ (processor->getCurrentSong()->UUID, imported.songs[0].UUID);
    EXPECT_EQ (localMediaFile (imported.songs[0].tracks[1].fileURL).loadFileAsString(), "stem 1");
}

TEST_F (PackagesTest, AFailedImportAddsNothingAndSaysSo)
{
    openWithSong();
    const auto bogus = scratch().getChildFile ("bogus.zip");
    bogus.replaceWithText ("<html>404</html>");
    choose (bogus);

    const auto songs = processor->setLists.getLast().songs.size();
    const auto setLists = processor->setLists.size();
    pages().song->doSongAction (-1, "IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([this] { return ! boxes.titles.isEmpty(); }, 30000));
    pages().setList->doSetListAction ("IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([this] { return boxes.titles.size() == 2; }, 30000));

    EXPECT_EQ (boxes.texts, (juce::StringArray { "There was an error while importing the song.",
                                                 "There was an error while importing the Set List.\n" }));
    EXPECT_EQ (processor->setLists.getLast().songs.size(), songs);
    EXPECT_EQ (processor->setLists.size(), setLists);
    EXPECT_FALSE (mediaRoot.exists());
}

TEST_F (PackagesTest, ClosingTheEditorDuringAnImportIsSafeAndLeavesNoMedia)
{
    openWithSong();
    // A package large enough to be still running when the editor goes.
    auto& song = processor->setLists.getLast().songs[0];
    const auto big = scratch().getChildFile ("big.wav");
    {
        juce::FileOutputStream out (big);
        std::vector<char> block (1 << 20, 'b');
        for (int i = 0; i < 100; ++i)
            out.write (block.data(), block.size());
    }
    song.tracks[0].fileURL = juce::URL (big);
    const auto package = scratch().getChildFile ("big.zip");
    ASSERT_TRUE (SongPackages::exportSong (song, package).ok);

    choose (package);
    pages().song->doSongAction (-1, "IMPORT");
    ASSERT_TRUE (packages().isBusy());
    editor.reset();
    testkit::pumpFor (100);

    EXPECT_EQ (processor->setLists.getLast().songs.size(), 1);
    const auto left = mediaRoot.findChildFiles (juce::File::findFiles, true);
    EXPECT_TRUE (left.isEmpty()) << left.size();
}
