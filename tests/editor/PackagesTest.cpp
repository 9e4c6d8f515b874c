// The package commands on the running editor: a song and a set list exported
// through their commands and imported again as a new song and a new current
// set list with their media, and an editor closed during an import.
#include "editor/EditorTestSupport.h"

#include "library/LocalMediaFile.h"
#include "library/ZipFixtures.h"
#include "library/SongPackages.h"
#include "support/HttpTestServer.h"
#include "widgets/VrnFileDownloader.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/FileDialogTestKit.h"
#include "widgets/VrnDialogWindow.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace filedialogtest;
using namespace TV2DataSets;

namespace
{
// Answers every question with OK. A question adds only its title while a message adds title and
// text, so the two lists can differ in length: after one question and one error there are two
// titles and one text.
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
        // The answer comes before this function returns, so whatever OK starts has been started
        // when the command that asked comes back.
        onResult (true);
    }

    juce::StringArray titles, texts;
};

// Runs the package commands on a real editor and processor, with the message boxes, the file
// chooser and the media folder replaced so that a test can steer and check them.
class PackagesTest : public EditorTest
{
protected:
    void TearDown() override
    {
        // The boxes are a member of this class and are destroyed before the base class's members,
        // so the dialog must let go of them first. Some tests have already closed the editor
        // themselves.
        if (editor != nullptr)
            editor->getDialog().setNativeMessageBoxes (nullptr);
        EditorTest::TearDown();
    }

    // Opens the editor with the current set list "Gig", which holds the song "Opener" with two
    // stems. A test may call it again after it has reset editor and processor.
    void openWithSong()
    {
        open();
        editor->getDialog().setNativeMessageBoxes (&boxes);
        scratch().createDirectory();
        mediaRoot = scratch().getChildFile ("Media");
        // Imported media go to a folder of the scratch area named by the ids of set list and song,
        // for example Media/<set list>/<song>. The root is copied into the function, so it does
        // not depend on this fixture.
        packages().mediaFolderFor = [root = mediaRoot] (const SetListStructure& setList, const SongStructure& song, juce::String*)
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
            // Both files are called "stem.wav" and differ only in their folder, src0 or src1, and
            // in their text. An import that went by file name alone would mix them up.
            const auto file = scratch().getChildFile ("src" + juce::String (i)).getChildFile ("stem.wav");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("stem " + juce::String (i));
            track.fileURL = juce::URL (file);
            song.tracks.add (track);
        }
        processor->setLists.getLast().songs.add (std::move (song));
        // Selected only now, when the song is already in the list.
        pages().setList->doSetListAction ("SELECT");
    }

    /** The next chooser answers with this file. */
    void choose (const juce::File& file)
    {
        // The function stays in place until the next call, so one choice serves an export and the
        // import that follows it. It answers at once, inside the command that asks.
        packages().chooseFile = [file] (const juce::String&, const juce::File&, bool, std::function<void (const juce::File&)> chosen)
        { chosen (file); };
    }

    // True once no job is running, false after 30 seconds. The further 100 ms are spent only after
    // success and let messages that the finished job left in the queue be delivered.
    bool waitForJob() { return testkit::pumpUntil ([this] { return ! packages().isBusy(); }, 30000) && (testkit::pumpFor (100), true); }

    /** The demo set list as the web service serves it: the archive of an
        unpacked set-list folder "TV2DemoSetList" with one song and its stem,
        written by python's zipfile into the server's folder. */
    void serveDemoArchive (testkit::HttpTestServer& server)
    {
        // The track's link names a folder that exists only on its maker's machine. The stem itself
        // lies beside the song document under the same file name, and that is where the import has
        // to find it.
        const juce::String script =
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr('TV2DemoSetList/TV2DemoSetList.TV2setlist',"
            " '<SetList Name=\"Demo Songs\" Notes=\"Try me\"><Song Folder=\"Opener\"/></SetList>')\n"
            "    z.writestr('TV2DemoSetList/Opener/Opener.TV2song',"
            " '<Song Name=\"Opener\" Position=\"0\"><Track Name=\"Drums\" fileURL=\"file:///maker/drums.wav\"/></Song>')\n"
            "    z.writestr('TV2DemoSetList/Opener/drums.wav', 'drum stem')\n";
        juce::ChildProcess python;
        ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c", script,
                                                       server.getRoot().getChildFile ("TV2DemoSetList.zip").getFullPathName() }));
        // Reading until the output ends waits for the script, so the archive is complete when it
        // is checked below.
        python.readAllProcessOutput();
        ASSERT_TRUE (server.getRoot().getChildFile ("TV2DemoSetList.zip").existsAsFile());
    }

    // Goes through the editor's event chain as a real press would, not straight to the download.
    void pressDemoButton() { editor->dispatchUiEvent ({}, "btn_DownloadDemoSetList", 1.0); }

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
    // The chooser answers inside this call and the export then runs as a job, so the package may
    // be looked for only after the wait.
    pages().song->doSongAction (-1, "EXPORT");
    ASSERT_TRUE (waitForJob());
    ASSERT_TRUE (package.existsAsFile());
    // A complete export shows no native message box; if one came, its title is printed with the
    // failure.
    EXPECT_TRUE (boxes.titles.isEmpty()) << boxes.titles.joinIntoString (", ");
    EXPECT_EQ (processor->GetGlobalOption ("lastImportExportDirectory", {}), scratch().getFullPathName());

    pages().song->doSongAction (-1, "IMPORT");
    // The wait is for the result itself, the second song in the list. The job may still have work
    // to finish then, hence the second wait.
    ASSERT_TRUE (testkit::pumpUntil ([this] { return processor->setLists.getLast().songs.size() == 2; }, 30000));
    waitForJob();

    auto& setList = processor->setLists.getLast();
    const auto& imported = setList.songs[1];
    EXPECT_EQ (imported.ID, 2);
    EXPECT_EQ (imported.Name, "Opener");
    // The name is kept but the id is new, so the original and its copy can stand in the same set
    // list.
    EXPECT_NE (imported.UUID, setList.songs[0].UUID);
    ASSERT_NE (processor->getCurrentSong(), nullptr);
    EXPECT_EQ (processor->getCurrentSong()->UUID, imported.UUID);

    // Two tracks whose files share a name keep their own media.
    ASSERT_EQ (imported.tracks.size(), 2);
    // Both stems were "stem.wav" at the source. Their paths must differ after the import, and each
    // must still have its own text.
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

    // Counted before the import, since the set list made for this test need not be the only one.
    const auto before = processor->setLists.size();
    pages().setList->doSetListAction ("IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return processor->setLists.size() == before + 1; }, 30000));
    waitForJob();

    const auto& imported = processor->setLists.getLast();
    // The import switches to the new set list and also selects its first song, as checked below.
    EXPECT_EQ (processor->getCurrentSetListID(), imported.ID);
    EXPECT_EQ (imported.Name, "Gig");
    ASSERT_EQ (imported.songs.size(), 1);
    ASSERT_NE (processor->getCurrentSong(), nullptr);
    EXPECT_EQ (processor->getCurrentSong()->UUID, imported.songs[0].UUID);
    EXPECT_EQ (localMediaFile (imported.songs[0].tracks[1].fileURL).loadFileAsString(), "stem 1");
}

// A library moved from a Windows machine: a song whose stem's link is a
// Windows path that names no file here exports, naming the file left out,
// and its song and set-list packages import again, naming the stem missing.
TEST_F (PackagesTest, ASongWhoseMissingStemHasAWindowsPathExportsAndImportsAgain)
{
    openWithSong();
    const juce::String windowsPath = "C:\\Users\\OldUser\\Music\\Gig Stems\\Ballad\\Ballad Vox.wav";
    // Only the first track loses its file; the second keeps its real stem, so each package holds
    // one missing and one present stem.
    processor->setLists.getLast().songs[0].tracks[0].fileURL = juce::URL (windowsPath);
    const auto& dialog = editor->getDialog();

    // The song package.
    const auto songPackage = scratch().getChildFile ("Opener.zip");
    choose (songPackage);
    pages().song->doSongAction (-1, "EXPORT");
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (dialog.getTitle(), "SUCCESS!");
    // The export names the full path as the song has it, so the user can tell which file to look
    // for.
    EXPECT_EQ (dialog.getText(), "The song has been exported successfully.\n\nThese media files were not found:\n" + windowsPath);

    pages().song->doSongAction (-1, "IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([this] { return processor->setLists.getLast().songs.size() == 2; }, 30000)) << boxes.texts.joinIntoString ("\n");
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (dialog.getTitle(), "SONG IMPORTED");
    // The package carries only the last part of the Windows path, cut at the backslashes, so the
    // import can name no more than the file.
    EXPECT_EQ (dialog.getText(), "The song has been imported.\n\nThese media files were not found:\nBallad Vox.wav");
    const auto& song = processor->setLists.getLast().songs[1];
    // Even a missing stem gets a link into the song's media folder, at the place where the file
    // would have been.
    const auto vox = localMediaFile (song.tracks[0].fileURL);
    EXPECT_TRUE (vox.isAChildOf (mediaRoot)) << vox.getFullPathName();
    EXPECT_EQ (vox.getFileName(), "Ballad Vox.wav");
    EXPECT_EQ (localMediaFile (song.tracks[1].fileURL).loadFileAsString(), "stem 1");

    // The set-list package, which now holds the imported song too.
    const auto setListPackage = scratch().getChildFile ("Gig.zip");
    choose (setListPackage);
    pages().setList->doSetListAction ("EXPORT");
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (dialog.getTitle(), "SUCCESS!");
    // Only the beginning is compared: the imported song adds a second missing file, whose path
    // lies in the media folder.
    EXPECT_TRUE (dialog.getText().startsWith ("The set list has been exported successfully.\n\nThese media files were not found:\n" + windowsPath))
        << dialog.getText();

    const auto setLists = processor->setLists.size();
    pages().setList->doSetListAction ("IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return processor->setLists.size() == setLists + 1; }, 30000)) << boxes.texts.joinIntoString ("\n");
    ASSERT_TRUE (waitForJob());
    // This is the only native box of the whole test. The two exports and the song import reported
    // in the editor's own dialog, which is why those texts were read from there.
    EXPECT_EQ (boxes.titles, juce::StringArray { "SET LIST IMPORTED" });
    // The name stands twice because the set list now holds two songs, the original and its import,
    // and each lacks that stem.
    EXPECT_EQ (boxes.texts, juce::StringArray { "The set list has been imported.\n\nThese media files were not found:\nBallad Vox.wav\nBallad Vox.wav" });
    EXPECT_EQ (processor->setLists.getLast().songs.size(), 2);
}

// Without a desktop chooser the export's file dialog proposes "<name>.zip" in
// the last exchange folder; pressing Save must write the package there, also
// for a name that begins with "~".
TEST_F (PackagesTest, AnExportSavedInTheFileDialogLandsInTheFolderItShowed)
{
    // Both commands run in one test, each with a fresh editor, processor and exchange folder, so
    // the second cannot profit from what the first remembered.
    for (const juce::String command : { "song", "set list" })
    {
        SCOPED_TRACE (command);
        openWithSong();
        // juce::File takes a name that begins with "~" as a path of its own, not as one below a
        // folder. Such a name therefore shows whether the export joins folder and name correctly.
        processor->setLists.getLast().Name = "~Tour";
        processor->setLists.getLast().songs[0].Name = "~Intro";
        const auto exchange = scratch().getChildFile ("Exchange " + command);
        ASSERT_TRUE (exchange.createDirectory());
        editor->lastImportExportDirectory = exchange.getFullPathName();
        // Forces the program's own file browser, which the test can reach and press, in place of
        // the desktop's chooser.
        editor->fileChooser.setDialog (VrnFileChooser::Dialog::ownAlways);
        const juce::String name = command == "song" ? "~Intro.zip" : "~Tour.zip";
        const juce::File atTheRoot ("/" + name);
        // Noted beforehand so that the test blames itself only for a file that it made, and never
        // deletes one that was already there.
        const auto wasAtTheRoot = atTheRoot.exists();

        if (command == "song")
            pages().song->doSongAction (-1, "EXPORT");
        else
            pages().setList->doSetListAction ("EXPORT");
        ASSERT_TRUE (testkit::pumpUntil ([] { return shownFileBrowser() != nullptr; }, 10000));
        auto* browser = shownFileBrowser();
        // The browser must open in the remembered folder, because Save is pressed without typing
        // anything.
        EXPECT_EQ (browser->getRoot(), exchange);
        pressActionButton (*browser);
        ASSERT_TRUE (testkit::pumpUntil ([] { return shownFileBrowser() == nullptr; }, 10000));
        ASSERT_TRUE (waitForJob());

        // Joined as text, since getChildFile would take "~Intro.zip" as an absolute path and look
        // somewhere else.
        EXPECT_TRUE (juce::File (exchange.getFullPathName() + "/" + name).existsAsFile());
        EXPECT_EQ (processor->GetGlobalOption ("lastImportExportDirectory", {}), exchange.getFullPathName());
        EXPECT_TRUE (boxes.titles.isEmpty()) << boxes.titles.joinIntoString (", ");
        if (! wasAtTheRoot && atTheRoot.exists())
        {
            ADD_FAILURE() << "the package was written to " << atTheRoot.getFullPathName();
            atTheRoot.deleteFile();
        }
        // The editor goes before the processor it belongs to, and both are gone before the next
        // round opens new ones.
        editor.reset();
        processor.reset();
        boxes.titles.clear();
    }
}

// A path typed in the export's file dialog and taken with Return goes into
// the folder shown, never into one of the working folder; the exchange
// folder remembered is that absolute folder, and the next export starts there.
TEST_F (PackagesTest, APathTypedInTheFileDialogWithReturnLandsBelowTheFolderShown)
{
    openWithSong();
    testkit::ScratchWorkingFolder working (scratch().getChildFile ("working"));
    // A folder with the same name in the working folder gives a wrongly resolved path a place to
    // land, where the check of the contents below would find it.
    ASSERT_TRUE (testkit::fileIn (juce::File::getCurrentWorkingDirectory(), "~sub").createDirectory());
    const auto exchange = scratch().getChildFile ("Exchange");
    const auto sub = testkit::fileIn (exchange, "~sub");
    ASSERT_TRUE (sub.createDirectory());
    editor->lastImportExportDirectory = exchange.getFullPathName();
    editor->fileChooser.setDialog (VrnFileChooser::Dialog::ownAlways);

    pages().song->doSongAction (-1, "EXPORT");
    ASSERT_TRUE (testkit::pumpUntil ([] { return shownFileBrowser() != nullptr; }, 10000));
    auto* nameBox = findInside<juce::TextEditor> (*shownFileBrowser());
    ASSERT_NE (nameBox, nullptr);
    // Relative on purpose: it has to mean the folder shown in the browser, although it begins with
    // "~".
    nameBox->setText ("~sub/x.zip");
    nameBox->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    testkit::pumpFor (100);
    // Return may already have closed the dialog. If it still shows, its button completes the
    // choice.
    if (auto* browser = shownFileBrowser())
        pressActionButton (*browser);
    ASSERT_TRUE (testkit::pumpUntil ([] { return shownFileBrowser() == nullptr; }, 10000));
    ASSERT_TRUE (waitForJob());

    EXPECT_TRUE (testkit::fileIn (sub, "x.zip").existsAsFile());
    // Just the folder made above: nothing was added beside it.
    EXPECT_EQ (working.contents(), juce::StringArray { "~sub" });
    EXPECT_EQ (processor->GetGlobalOption ("lastImportExportDirectory", {}), sub.getFullPathName());
    // The editor's own copy and the stored option must agree, as the next export takes its
    // starting folder from what was remembered.
    EXPECT_EQ (editor->lastImportExportDirectory, sub.getFullPathName());
    EXPECT_TRUE (boxes.titles.isEmpty()) << boxes.titles.joinIntoString (", ");

    pages().song->doSongAction (-1, "EXPORT");
    ASSERT_TRUE (testkit::pumpUntil ([] { return shownFileBrowser() != nullptr; }, 10000));
    EXPECT_EQ (shownFileBrowser()->getRoot(), sub);
}

TEST_F (PackagesTest, AFailedOrRefusedExportKeepsTheLastExchangeFolder)
{
    openWithSong();
    // Kept to show at the end that neither of the two failures has moved it.
    const auto lastFolder = editor->lastImportExportDirectory;

    // The package cannot be written where it was chosen, for any user: its
    // folder is a file.
    const auto notAFolder = scratch().getChildFile ("Not a folder");
    ASSERT_TRUE (notAFolder.replaceWithText ("a file"));
    choose (notAFolder.getChildFile ("Opener.zip"));
    pages().song->doSongAction (-1, "EXPORT");
    ASSERT_TRUE (waitForJob());
    // The failure is reported once, and the plain file that stands in the folder's place keeps its
    // content.
    EXPECT_EQ (boxes.titles, juce::StringArray { "ERROR!" });
    EXPECT_EQ (notAFolder.loadFileAsString(), "a file");

    // The set list changed while the chooser showed.
    std::function<void (const juce::File&)> answer;
    // This chooser keeps the callback in place of answering, so the test can change the set list
    // while the question is open.
    packages().chooseFile = [&] (const juce::String&, const juce::File&, bool, std::function<void (const juce::File&)> chosen)
    { answer = std::move (chosen); };
    pages().setList->doSetListAction ("EXPORT");
    ASSERT_NE (answer, nullptr);
    // Now the current set list is no longer the one whose export was asked for, and the late
    // answer must not export either of them.
    processor->addNewSetList ("Another gig");
    answer (scratch().getChildFile ("Gig.zip"));
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (boxes.titles, (juce::StringArray { "ERROR!", "ERROR!" }));
    EXPECT_FALSE (scratch().getChildFile ("Gig.zip").exists());

    EXPECT_EQ (editor->lastImportExportDirectory, lastFolder);
    // Both packages were aimed at or below the scratch folder. The refused set list named it
    // directly, so it must not have been stored.
    EXPECT_NE (processor->GetGlobalOption ("lastImportExportDirectory", {}), scratch().getFullPathName());
}

TEST_F (PackagesTest, AFailedImportAddsNothingAndSaysSo)
{
    openWithSong();

    // One file serves both commands: it holds a song and a set-list document.
    const std::string song = "<Song Name=\"In\"><Track fileURL=\"file:///x/ok.wav\"/><Track fileURL=\"file:///x/evil.wav\"/></Song>";
    // One damaged package, the reason expected for it and a name for the trace.
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason; // after the dialog's own text
    };
    // The second package is complete for both commands: Song.XML at the top for the song,
    // SetList.XML with its folder "1" for the set list. Only the last entry is wrong, so the
    // refusal can come from nothing else.
    const Case cases[] = {
        { "not an archive", "<html>404</html>", "Not a ZIP archive." },
        { "an entry outside the package",
          zipfixtures::rawZip ({ { "ok.wav", "ok" }, { "Song.XML", song }, { "1/Song_1.XML", song },
                                 { "SetList.XML", "<SetList Name=\"L\"><Song Folder=\"1\"/></SetList>" }, { "../evil.wav", "evil" } }),
          "Entry '../evil.wav' leaves the package folder." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same file is overwritten in each round.
        const auto package = scratch().getChildFile ("refused.zip");
        package.replaceWithData (c.bytes.data(), c.bytes.size());
        choose (package);
        boxes.titles.clear();
        boxes.texts.clear();

        const auto songs = processor->setLists.getLast().songs.size();
        const auto setLists = processor->setLists.size();
        pages().song->doSongAction (-1, "IMPORT");
        // Waits for the message and then for the job, so that the set-list import does not start
        // while the song import is still busy.
        ASSERT_TRUE (testkit::pumpUntil ([this] { return ! boxes.titles.isEmpty(); }, 30000));
        ASSERT_TRUE (waitForJob());
        pages().setList->doSetListAction ("IMPORT");
        // Two titles in this round: one from the song import, one from the set-list import.
        ASSERT_TRUE (testkit::pumpUntil ([this] { return boxes.titles.size() == 2; }, 30000));
        ASSERT_TRUE (waitForJob());

        // The dialogs' own texts, then the reader's reason.
        EXPECT_EQ (boxes.texts, (juce::StringArray { "There was an error while importing the song.\n\n" + juce::String (c.reason),
                                                     "There was an error while importing the Set List.\n\n" + juce::String (c.reason) }));
        EXPECT_EQ (processor->setLists.getLast().songs.size(), songs);
        EXPECT_EQ (processor->setLists.size(), setLists);
        // One bad entry refuses the package as a whole, and before anything is written: not even
        // the good "ok.wav" has made a media folder.
        EXPECT_FALSE (mediaRoot.exists());
        // Where "../evil.wav" would land if it were unpacked beside the package.
        EXPECT_FALSE (scratch().getSiblingFile ("evil.wav").exists());
    }
}

// With the program's own media folders below an import folder whose path the
// joins do not keep ("imports/."), a package whose song has media is refused
// with that reason and writes nothing.
TEST_F (PackagesTest, WithNoMediaFolderForTheSongAnImportIsRefusedWithTheReason)
{
    openWithSong();
    const auto songPackage = scratch().getChildFile ("Opener.zip"), setListPackage = scratch().getChildFile ("Gig.zip");
    choose (songPackage);
    pages().song->doSongAction (-1, "EXPORT");
    ASSERT_TRUE (waitForJob());
    choose (setListPackage);
    pages().setList->doSetListAction ("EXPORT");
    ASSERT_TRUE (waitForJob());
    ASSERT_TRUE (songPackage.existsAsFile() && setListPackage.existsAsFile());

    // The exports above needed no special folder. From here the program chooses the media folder
    // itself, below the import folder set next.
    packages().mediaFolderFor = nullptr;
    const auto imports = scratch().getChildFile ("imports");
    imports.createDirectory();
    // The trailing "/." stays part of this path but is lost when a child is joined to it, so no
    // folder below it can be confirmed as lying inside.
    const juce::File unusable (imports.getFullPathName() + "/.");
    processor->setImportFolder (juce::URL (unusable));
    const auto reason = "No media folder for the song can be made in the import folder \"" + unusable.getFullPathName() + "\".";
    // Cleared so that the counts below refer to the two imports alone.
    boxes.titles.clear();
    boxes.texts.clear();

    const auto songs = processor->setLists.getLast().songs.size();
    const auto setLists = processor->setLists.size();
    choose (songPackage);
    pages().song->doSongAction (-1, "IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([this] { return ! boxes.titles.isEmpty(); }, 30000));
    ASSERT_TRUE (waitForJob());
    choose (setListPackage);
    pages().setList->doSetListAction ("IMPORT");
    ASSERT_TRUE (testkit::pumpUntil ([this] { return boxes.titles.size() == 2; }, 30000));
    ASSERT_TRUE (waitForJob());

    EXPECT_EQ (boxes.texts, (juce::StringArray { "There was an error while importing the song.\n\n" + reason,
                                                 "There was an error while importing the Set List.\n\n" + reason }))
        << boxes.texts.joinIntoString ("\n");
    EXPECT_EQ (processor->setLists.getLast().songs.size(), songs);
    EXPECT_EQ (processor->setLists.size(), setLists);
    // Refused before the first write: not even an empty folder is left behind.
    EXPECT_EQ (imports.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PackagesTest, ADamagedDemoDownloadIsRefusedWithItsReason)
{
    // An archive whose second entry's name has a stray byte after "dir/".
    openWithSong();
    testkit::HttpTestServer server;
    ASSERT_TRUE (server.isRunning());
    // The byte 0xAF can only continue a UTF-8 character, not begin one, so the name is malformed.
    // The escape ends before "x", which is no hexadecimal digit; a letter from a to f there would
    // be read as part of it.
    const auto bytes = zipfixtures::rawZip ({ { "TV2DemoSetList/TV2DemoSetList.TV2setlist", "<SetList Name=\"Demo\"/>" },
                                              { "dir/\xafx", "x" } });
    server.getRoot().getChildFile ("demo.zip").replaceWithData (bytes.data(), bytes.size());
    processor->SetGlobalOption ("demoSetListURL", server.url ("/files/demo.zip"));

    const auto setLists = processor->setLists.size();
    // Starts the download directly, without the button.
    packages().DownloadDemoSetList();
    ASSERT_TRUE (testkit::pumpUntil ([this] { return boxes.titles.contains ("FILE ERROR"); }, 30000));
    // The last text is the error's. The reason prints the stray byte as \xAF, so the message
    // itself stays readable text.
    EXPECT_EQ (boxes.texts[boxes.texts.size() - 1], "The downloaded file is corrupted, please retry.\n\n"
                                      "Entry 'dir/\\xAFx' does not have a well-formed UTF-8 name.");
    EXPECT_EQ (processor->setLists.size(), setLists);
    EXPECT_TRUE (waitForJob());
}

TEST_F (PackagesTest, ClosingTheEditorDuringAnImportIsSafeAndLeavesNoMedia)
{
    openWithSong();
    // A package large enough to be still running when the editor goes.
    auto& song = processor->setLists.getLast().songs[0];
    const auto big = scratch().getChildFile ("big.wav");
    {
        // The inner block closes the stream, so all 100 blocks of 1 MiB are on disk before the
        // export reads them.
        juce::FileOutputStream out (big);
        std::vector<char> block (1 << 20, 'b');
        for (int i = 0; i < 100; ++i)
            out.write (block.data(), block.size());
    }
    song.tracks[0].fileURL = juce::URL (big);
    const auto package = scratch().getChildFile ("big.zip");
    // Exported by a direct call that returns its result, so the package is ready and no job of the
    // editor is running yet.
    ASSERT_TRUE (SongPackages::exportSong (song, package).ok);

    choose (package);
    pages().song->doSongAction (-1, "IMPORT");
    // If the import had already finished, closing the editor would prove nothing.
    ASSERT_TRUE (packages().isBusy());
    // The processor stays alive, so what the interrupted import did to its set lists and media can
    // still be checked.
    editor.reset();
    // Lets late messages of the import arrive, which must not reach the editor that is gone.
    testkit::pumpFor (100);

    EXPECT_EQ (processor->setLists.getLast().songs.size(), 1);
    // Searches all levels but counts files only; an empty folder would not fail the test.
    const auto left = mediaRoot.findChildFiles (juce::File::findFiles, true);
    EXPECT_TRUE (left.isEmpty()) << left.size();
}

//==============================================================================
TEST_F (PackagesTest, TheDemoButtonDownloadsUnpacksAndImportsTheDemoSetListAndLeavesNoFiles)
{
    openWithSong();
    testkit::HttpTestServer server;
    ASSERT_TRUE (server.isRunning());
    serveDemoArchive (server);
    processor->SetGlobalOption ("demoSetListURL", server.url ("/files/TV2DemoSetList.zip"));

    const auto setLists = processor->setLists.size();
    pressDemoButton();
    // The box has answered OK within the press, so the downloader already exists on the next
    // lines.
    EXPECT_EQ (boxes.titles, juce::StringArray ("DOWNLOAD DEMO SONGS?"));

    // The downloader covers the whole interface while it works.
    auto* downloader = packages().downloaderPanel;
    ASSERT_NE (downloader, nullptr);
    EXPECT_EQ (downloader->getParentComponent(), &ui());
    EXPECT_EQ (downloader->getBounds(), ui().getLocalBounds());
    // Remembered now, because the folder around it is what must have vanished at the end.
    const auto target = downloader->getTargetFile();
    EXPECT_EQ (target.getFileName(), "TV2DemoSetList.zip");

    ASSERT_TRUE (testkit::pumpUntil ([&] { return processor->setLists.size() == setLists + 1; }, 30000));
    ASSERT_TRUE (waitForJob());
    // The clean-up may end later than the import, so it gets a wait of its own.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! target.getParentDirectory().exists(); }, 10000))
        << "the archive and the unpacked folder are deleted";

    const auto& demo = processor->setLists.getLast();
    // Name and notes come from the set-list document inside the archive, not from the folder or
    // file name.
    EXPECT_EQ (demo.Name, "Demo Songs");
    EXPECT_EQ (demo.Notes, "Try me");
    EXPECT_EQ (processor->getCurrentSetListID(), demo.ID);
    ASSERT_EQ (demo.songs.size(), 1);
    ASSERT_EQ (demo.songs[0].tracks.size(), 1);
    // The document's link pointed to the maker's folder. The import has replaced it with a link to
    // the copy in the media folder.
    const auto stem = localMediaFile (demo.songs[0].tracks[0].fileURL);
    EXPECT_TRUE (stem.isAChildOf (mediaRoot));
    EXPECT_EQ (stem.loadFileAsString(), "drum stem");

    EXPECT_EQ (shownPage(), "panel_setlist");
    // The panel is hidden but not destroyed, so its last text can still be read below.
    EXPECT_FALSE (downloader->isVisible()) << "faded out";
    EXPECT_EQ (downloader->getPanel().getText(), "Copying files, please wait...");
    EXPECT_EQ (boxes.titles, juce::StringArray ("DOWNLOAD DEMO SONGS?")) << "no warning";
}

TEST_F (PackagesTest, AFailedOrStoppedDemoDownloadImportsNothingAndLeavesNoFiles)
{
    openWithSong();
    testkit::HttpTestServer server;
    ASSERT_TRUE (server.isRunning());
    const auto setLists = processor->setLists.size();

    // The server answers 404: a warning with the status, nothing imported.
    processor->SetGlobalOption ("demoSetListURL", server.url ("/files/TV2DemoSetList.zip"));
    pressDemoButton();
    ASSERT_NE (packages().downloaderPanel, nullptr);
    // Kept before the second download, which may put its files somewhere else.
    const auto firstTarget = packages().downloaderPanel->getTargetFile();
    // The first title is the question whether to download, the second the error.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return boxes.titles.size() == 2; }, 30000));
    EXPECT_EQ (boxes.titles[1], "DOWNLOAD ERROR");
    // Index 0 although it belongs to the second title, since questions record no text.
    EXPECT_EQ (boxes.texts[0], "ERROR: Server returned Status 404");
    // Time for the panel to fade out and for the temporary folder to be removed.
    testkit::pumpFor (300);
    EXPECT_FALSE (packages().downloaderPanel->isVisible());
    EXPECT_FALSE (firstTarget.getParentDirectory().exists());

    // A tap on the panel during a transfer asks, and OK stops it.
    processor->SetGlobalOption ("demoSetListURL", server.url ("/trickle"));
    pressDemoButton();
    // Read again after the second press, as the earlier pointer need not belong to this download.
    auto* downloader = packages().downloaderPanel;
    ASSERT_NE (downloader, nullptr);
    // The tap must come while data are arriving; before that there would be no transfer to stop.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return downloader->getPanel().getText().startsWith ("Downloading... "); }, 30000));
    const auto now = juce::Time::getCurrentTime();
    auto& panel = downloader->getPanel();
    // A single click without movement, built by hand: press and release have the same place and
    // time, and it is not marked as a drag.
    const juce::MouseEvent tap (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &panel, &panel,
                                now, {}, now, 1, false);
    panel.mouseUp (tap);
    // OK was answered inside mouseUp, so the stop has been requested when this line runs.
    EXPECT_EQ (boxes.titles[boxes.titles.size() - 1], "STOP DOWNLOADING?");
    testkit::pumpFor (300);

    EXPECT_EQ (downloader->getPanel().getText(), "Aborted.");
    EXPECT_FALSE (downloader->isVisible());
    EXPECT_FALSE (downloader->getTargetFile().getParentDirectory().exists());
    EXPECT_EQ (processor->setLists.size(), setLists);
    EXPECT_NE (shownPage(), "panel_setlist");
    // The one text is still that of the 404 from the first download.
    EXPECT_EQ (boxes.texts.size(), 1) << "a stop shows no warning";
}
