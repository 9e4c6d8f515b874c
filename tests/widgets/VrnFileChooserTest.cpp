// The program's own file dialog, shown where no desktop chooser is installed:
// what the user proposes, types or picks lands in the folder the dialog shows,
// whatever the name's first character, or is refused with its reason.
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/DialogFit.h"
#include "widgets/FileDialogTestKit.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnFileChooser.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
struct AnsweringBoxes : NativeMessageBoxes
{
    void showMessage (Icon, const juce::String& title, const juce::String& text, juce::Component*) override
    {
        titles.add (title);
        texts.add (text);
    }

    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*, std::function<void (bool)> onResult) override
    {
        titles.add (title);
        onResult (answer);
    }

    bool answer = false;
    juce::StringArray titles, texts;
};

class VrnFileChooserTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        folder = home.getChildFile ("Exchange");
        ASSERT_TRUE (folder.createDirectory());
        chooser.setMessageBoxes (&boxes);
    }

    void TearDown() override
    {
        // A platform box or a dialog that a failed check left open.
        while (auto* alert = dialogfit::modalAlert())
        {
            alert->exitModalState (0);
            testkit::pumpFor (20);
        }
        chooserOwner.reset();
        testkit::TempHomeTest::TearDown();
    }

    /** Shows the dialog; the answer lands in `answer`. */
    void launch (VrnFileChooser::Mode mode, const juce::File& start, const juce::String& patterns = {})
    {
        answer.reset();
        chooser.launch ({ "Choose", start, patterns, mode }, [this] (const juce::Array<juce::File>& files) { answer = files; });
        ASSERT_NE (chooser.getOwnDialog(), nullptr);
    }

    juce::FileBrowserComponent& browser() const { return *filedialogtest::findInside<juce::FileBrowserComponent> (*chooser.getOwnDialog()); }
    juce::TextEditor& nameBox() const { return *filedialogtest::findInside<juce::TextEditor> (browser()); }

    juce::TextButton* button (const juce::String& text) const { return filedialogtest::dialogButton (browser(), text); }

    /** Presses a button of the dialog and waits for an answer. Whether one came. */
    bool press (const juce::String& text, int waitMs = 2000)
    {
        testkit::pumpPosted();  // the box tells of a new text in a message
        auto* b = button (text);
        if (b == nullptr || ! b->isEnabled())
            return false;
        b->triggerClick();
        return testkit::pumpUntil ([this] { return answer.has_value(); }, waitMs);
    }

    /** Presses Return in the dialog's name box, as typed there. */
    void pressReturn()
    {
        testkit::pumpPosted();
        nameBox().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        testkit::pumpPosted();
    }

    /** Double-clicks the row of a file or folder in the dialog's list. */
    void doubleClick (const juce::File& file)
    {
        pick (file);
        auto* list = filedialogtest::findInside<juce::FileListComponent> (browser());
        auto* row = list->getComponentForRowNumber (list->getSelectedRow());
        ASSERT_NE (row, nullptr);
        auto& window = *chooser.getOwnDialog();
        const auto centre = window.getLocalPoint (row, row->getLocalBounds().getCentre()).toFloat();
        testkit::SyntheticMouse mouse (window);
        mouse.click (centre);
        mouse.advance (50);
        mouse.click (centre);
        testkit::pumpPosted();
    }

    /** Picks a file or folder in the dialog's list, as a click on its row does. */
    void pick (const juce::File& file)
    {
        auto* list = filedialogtest::findInside<juce::FileListComponent> (browser());
        ASSERT_NE (list, nullptr);
        const auto row = [&]
        {
            juce::DirectoryContentsList::FileInfo info;
            for (int i = 0; list->directoryContentsList.getFileInfo (i, info); ++i)
                if (info.filename == file.getFileName())
                    return i;
            return -1;
        };
        // The list takes in what its folder holds in a message of its own.
        ASSERT_TRUE (testkit::pumpUntil ([&]
        {
            if (row() < 0)
                return false;
            list->selectRow (row());
            return list->isRowSelected (row());
        }, 5000)) << file.getFullPathName();
    }

    juce::File folder;
    AnsweringBoxes boxes;
    std::unique_ptr<VrnFileChooser> chooserOwner = std::make_unique<VrnFileChooser> (VrnFileChooser::Dialog::ownAlways);
    VrnFileChooser& chooser = *chooserOwner;
    std::optional<juce::Array<juce::File>> answer;
};
} // namespace

TEST_F (VrnFileChooserTest, ASavedNameLandsInTheFolderShownWhateverItsFirstCharacter)
{
    testkit::ScratchWorkingFolder working (home.getChildFile ("working"));
    auto names = testkit::namesWithATilde();
    names.add ("Plain");
    for (const auto& base : names)
    {
        const auto name = base + ".zip";
        const auto expected = testkit::fileIn (folder, name);
        SCOPED_TRACE (name);

        // Proposed by the program, and saved as it stands.
        launch (VrnFileChooser::Mode::saveFile, expected, "*.zip");
        EXPECT_EQ (browser().getRoot(), folder);
        EXPECT_EQ (nameBox().getText(), name);
        ASSERT_TRUE (press ("Save"));
        EXPECT_EQ (*answer, juce::Array<juce::File> { expected });

        // Typed by the user into a dialog that shows the folder.
        launch (VrnFileChooser::Mode::saveFile, folder, "*.zip");
        nameBox().setText (name);
        ASSERT_TRUE (press ("Save"));
        EXPECT_EQ (*answer, juce::Array<juce::File> { expected });
    }
    EXPECT_TRUE (boxes.titles.isEmpty()) << boxes.titles.joinIntoString (", ");
    EXPECT_EQ (working.contents(), juce::StringArray());
}

TEST_F (VrnFileChooserTest, AListedFileOrFolderWhoseNameBeginsWithATildeCanBePicked)
{
    const auto bass = testkit::fileIn (folder, "~Bass.wav"), lead = testkit::fileIn (folder, "~Lead.wav");
    ASSERT_TRUE (bass.replaceWithText ("bass") && lead.replaceWithText ("lead"));
    const auto stems = testkit::fileIn (folder, "~Stems");
    ASSERT_TRUE (stems.createDirectory());

    launch (VrnFileChooser::Mode::openFile, folder, "*.wav");
    pick (bass);
    EXPECT_EQ (nameBox().getText(), "~Bass.wav");
    ASSERT_TRUE (press ("Open"));
    EXPECT_EQ (*answer, juce::Array<juce::File> { bass });

    launch (VrnFileChooser::Mode::openFiles, folder, "*.wav");
    pick (lead);
    ASSERT_TRUE (press ("Open"));
    EXPECT_EQ (*answer, juce::Array<juce::File> { lead });

    launch (VrnFileChooser::Mode::chooseFolder, folder);
    pick (stems);
    ASSERT_TRUE (press ("Open"));
    EXPECT_EQ (*answer, juce::Array<juce::File> { stems });

    // With nothing picked, a folder chooser answers with the folder shown.
    launch (VrnFileChooser::Mode::chooseFolder, stems);
    ASSERT_TRUE (press ("Open"));
    EXPECT_EQ (*answer, juce::Array<juce::File> { stems });
}

TEST_F (VrnFileChooserTest, ADoubleClickOpensAFolderOrAnswersWithAFile)
{
    const auto sub = testkit::fileIn (folder, "~Sub");
    ASSERT_TRUE (sub.createDirectory());
    const auto bass = testkit::fileIn (sub, "~Bass.wav");
    ASSERT_TRUE (bass.replaceWithText ("bass"));

    // Saving, the proposed name goes with the user into the folder.
    launch (VrnFileChooser::Mode::saveFile, testkit::fileIn (folder, "~Intro.zip"), "*.zip");
    doubleClick (sub);
    ASSERT_FALSE (answer.has_value());
    EXPECT_EQ (browser().getRoot(), sub);
    ASSERT_TRUE (press ("Save"));
    EXPECT_EQ (*answer, juce::Array<juce::File> { testkit::fileIn (sub, "~Intro.zip") });

    launch (VrnFileChooser::Mode::openFile, folder, "*.wav");
    doubleClick (sub);
    EXPECT_EQ (browser().getRoot(), sub);
    doubleClick (bass);
    ASSERT_TRUE (testkit::pumpUntil ([this] { return answer.has_value(); }, 2000));
    EXPECT_EQ (*answer, juce::Array<juce::File> { bass });
}

TEST_F (VrnFileChooserTest, ANameThatCannotBeAFileThereIsRefusedWithItsReason)
{
    for (const juce::String name : { "..", "../Up.zip", "Tab\tName.zip" })
    {
        SCOPED_TRACE (name.quoted());
        boxes.titles.clear();
        launch (VrnFileChooser::Mode::saveFile, folder, "*.zip");
        nameBox().setText (name);
        EXPECT_FALSE (press ("Save", 300));
        EXPECT_EQ (boxes.titles, juce::StringArray { "CHOOSE ANOTHER NAME" });
        EXPECT_TRUE (boxes.texts[0].contains (folder.getFullPathName())) << boxes.texts[0];
        EXPECT_FALSE (answer.has_value());
        EXPECT_NE (chooser.getOwnDialog(), nullptr);
    }

    // A folder's name is no file to save: Save stays disabled, as in any
    // chooser.
    ASSERT_TRUE (testkit::fileIn (folder, "~Old").createDirectory());
    nameBox().setText ("~Old");
    testkit::pumpPosted();
    ASSERT_NE (button ("Save"), nullptr);
    EXPECT_FALSE (button ("Save")->isEnabled());
}

TEST_F (VrnFileChooserTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const auto existing = testkit::fileIn (folder, "~Tour.zip");
    ASSERT_TRUE (existing.replaceWithText ("old package"));
    launch (VrnFileChooser::Mode::saveFile, existing, "*.zip");

    boxes.answer = false;
    EXPECT_FALSE (press ("Save", 300));
    EXPECT_EQ (boxes.titles, juce::StringArray { "File already exists" });
    EXPECT_NE (chooser.getOwnDialog(), nullptr);

    boxes.answer = true;
    ASSERT_TRUE (press ("Save"));
    EXPECT_EQ (*answer, juce::Array<juce::File> { existing });
    EXPECT_EQ (existing.loadFileAsString(), "old package");
}

TEST_F (VrnFileChooserTest, CancellingAnswersNothingAndANewChooserClosesTheOneShowing)
{
    launch (VrnFileChooser::Mode::openFile, folder);
    ASSERT_TRUE (press ("Cancel"));
    EXPECT_TRUE (answer->isEmpty());
    EXPECT_EQ (chooser.getOwnDialog(), nullptr);

    // The first chooser never answers once the second has replaced it, nor
    // the second once the owner has gone.
    int firstAnswers = 0, secondAnswers = 0;
    chooser.launch ({ "First", folder, {}, VrnFileChooser::Mode::openFile }, [&] (const auto&) { ++firstAnswers; });
    {
        VrnFileChooser other { VrnFileChooser::Dialog::ownAlways };
        other.launch ({ "Other", folder, {}, VrnFileChooser::Mode::openFile }, [&] (const auto&) { ++secondAnswers; });
        ASSERT_NE (other.getOwnDialog(), nullptr);
    }
    chooser.launch ({ "Second", folder, {}, VrnFileChooser::Mode::openFile }, [&] (const auto&) { ++secondAnswers; });
    testkit::pumpFor (200);
    EXPECT_EQ (firstAnswers, 0);
    EXPECT_EQ (secondAnswers, 0);

    // Nor does an answer that was on its way when its chooser was replaced
    // or destroyed: the dialog closed (its answer posted), and before that
    // answer ran, the next launch or the owner's end came.
    int thirdAnswers = 0, fourthAnswers = 0, otherAnswers = 0;
    chooser.launch ({ "Third", folder, {}, VrnFileChooser::Mode::openFile }, [&] (const auto&) { ++thirdAnswers; });
    chooser.getOwnDialog()->userTriedToCloseWindow();
    chooser.launch ({ "Fourth", folder, {}, VrnFileChooser::Mode::openFile }, [&] (const auto&) { ++fourthAnswers; });
    {
        VrnFileChooser other { VrnFileChooser::Dialog::ownAlways };
        other.launch ({ "Other", folder, {}, VrnFileChooser::Mode::openFile }, [&] (const auto&) { ++otherAnswers; });
        ASSERT_NE (other.getOwnDialog(), nullptr);
        other.getOwnDialog()->userTriedToCloseWindow();
    }
    testkit::pumpFor (200);
    EXPECT_EQ (thirdAnswers, 0);
    EXPECT_EQ (otherAnswers, 0);

    // The chooser that replaced them still answers.
    ASSERT_NE (chooser.getOwnDialog(), nullptr);
    chooser.getOwnDialog()->userTriedToCloseWindow();
    EXPECT_TRUE (testkit::pumpUntil ([&] { return fourthAnswers == 1; }, 2000));
}

// Save and Return read the name box one way: a name, or a path relative to
// the folder shown joined name by name ("~" is no home folder), or an
// absolute path; a folder that is not there is not made.
TEST_F (VrnFileChooserTest, WhatIsTypedLandsInOnePlaceWhetherSaveOrReturnIsPressed)
{
    testkit::ScratchWorkingFolder working (home.getChildFile ("working"));
    ASSERT_TRUE (testkit::fileIn (folder, "~sub").createDirectory());
    ASSERT_TRUE (testkit::fileIn (juce::File::getCurrentWorkingDirectory(), "~sub").createDirectory());
    const auto elsewhere = home.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto tooLong = juce::String::repeatedString ("n", 296) + ".zip";

    struct Case
    {
        juce::String typed;
        juce::File lands;     // where the answer points; File() when refused or none
        juce::String reason;  // part of the refusal; empty when no box shows
    };
    const Case cases[] {
        { "Plain.zip", testkit::fileIn (folder, "Plain.zip"), {} },
        { "~a.zip", testkit::fileIn (folder, "~a.zip"), {} },
        { "~sub/x.zip", testkit::fileIn (folder, "~sub/x.zip"), {} },
        { "~/y.zip", {}, "there is no folder \"~\" in " + folder.getFullPathName() },
        { "new/x.zip", {}, "there is no folder \"new\" in " + folder.getFullPathName() },
        { "a/../../b.zip", {}, "\"..\" names no file" },
        { elsewhere.getFullPathName() + "/abs.zip", elsewhere.getChildFile ("abs.zip"), {} },
        { elsewhere.getFullPathName() + "/gone/abs.zip", {}, "there is no folder \"gone\" in " + elsewhere.getFullPathName() },
        { "", {}, {} },
        { tooLong, {}, "longer than the 255 bytes a file name may take" },
    };

    for (const juce::String key : { "Save", "Return" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (key + " on " + c.typed.quoted());
            boxes.titles.clear();
            boxes.texts.clear();
            launch (VrnFileChooser::Mode::saveFile, folder, "*.zip");
            nameBox().setText (c.typed);
            if (key == "Save")
                press ("Save", 300);
            else
                pressReturn();
            testkit::pumpUntil ([this] { return answer.has_value(); }, c.lands == juce::File() ? 300 : 2000);

            if (c.lands != juce::File())
                EXPECT_EQ (answer.value_or (juce::Array<juce::File>()), juce::Array<juce::File> { c.lands });
            else
                EXPECT_FALSE (answer.has_value());

            if (c.reason.isEmpty())
            {
                EXPECT_TRUE (boxes.titles.isEmpty()) << boxes.texts.joinIntoString ("\n");
            }
            else
            {
                EXPECT_EQ (boxes.titles, juce::StringArray { "CHOOSE ANOTHER NAME" });
                EXPECT_TRUE (boxes.texts[0].contains (c.reason)) << boxes.texts[0];
                EXPECT_NE (chooser.getOwnDialog(), nullptr);
            }

            if (chooser.getOwnDialog() != nullptr)
                EXPECT_EQ (browser().getRoot(), folder);
        }
    }

    // Return on a folder's name opens it; nothing was made anywhere.
    launch (VrnFileChooser::Mode::saveFile, folder, "*.zip");
    nameBox().setText ("~sub");
    pressReturn();
    EXPECT_FALSE (answer.has_value());
    EXPECT_EQ (browser().getRoot(), testkit::fileIn (folder, "~sub"));
    EXPECT_EQ (nameBox().getText(), "");

    EXPECT_EQ (working.contents(), juce::StringArray { "~sub" });
    juce::StringArray made;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        made.add (entry.getFile().getRelativePathFrom (folder));
    EXPECT_EQ (made, juce::StringArray { "~sub" });
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// Escape closes the dialog, with no answer, wherever the keys go in it.
TEST_F (VrnFileChooserTest, EscapeClosesTheDialogFromWhereverTheKeysGo)
{
    for (const juce::String place : { "name box", "list" })
    {
        SCOPED_TRACE (place);
        launch (VrnFileChooser::Mode::saveFile, testkit::fileIn (folder, "~Intro.zip"), "*.zip");
        auto& window = *chooser.getOwnDialog();
        juce::Component& target = place == "name box" ? static_cast<juce::Component&> (nameBox())
                                                      : *filedialogtest::findInside<juce::FileListComponent> (browser());
        window.toFront (true);
        target.grabKeyboardFocus();
        if (! testkit::pumpUntil ([&] { return target.hasKeyboardFocus (false); }, 3000))
            GTEST_SKIP() << "the display gives the dialog no keyboard focus";

        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (testkit::pumpUntil ([this] { return answer.has_value(); }, 2000));
        EXPECT_TRUE (answer->isEmpty());
        EXPECT_EQ (chooser.getOwnDialog(), nullptr);
    }
}

// The box that refuses a name longer than a file name can be (the reason is
// checked with the other refusals) shows its whole text and fits the
// program's window.
TEST_F (VrnFileChooserTest, ANameTooLongIsRefusedInABoxThatFitsTheWindow)
{
    chooser.setMessageBoxes (&NativeMessageBoxes::platform());
    launch (VrnFileChooser::Mode::saveFile, folder, "*.zip");
    nameBox().setText (juce::String::repeatedString ("Intro", 60));
    EXPECT_FALSE (press ("Save", 300));

    ASSERT_TRUE (testkit::pumpUntil ([] { return dialogfit::modalAlert() != nullptr; }, 3000));
    auto* alert = dialogfit::modalAlert();
    EXPECT_EQ (alert->getName(), "CHOOSE ANOTHER NAME");
    EXPECT_EQ (dialogfit::alertProblems (*alert).joinIntoString ("\n"), "");
    constexpr int programWindowWidth = 1024;
    EXPECT_LE (alert->getWidth(), programWindowWidth);
    alert->exitModalState (0);
    EXPECT_TRUE (testkit::pumpUntil ([] { return dialogfit::modalAlert() == nullptr; }, 3000));
}

// The path box above the list reads a path below the folder shown as the
// name box does, takes "~/" as the home folder, and shows no folder of the
// working folder.
TEST_F (VrnFileChooserTest, ThePathBoxShowsAFolderBelowTheOneShownNeverOneOfTheWorkingFolder)
{
    testkit::ScratchWorkingFolder working (home.getChildFile ("working"));
    for (const juce::String name : { "~sub", "new", "~nouser" })
        ASSERT_TRUE (testkit::fileIn (juce::File::getCurrentWorkingDirectory(), name).createDirectory());
    const auto sub = testkit::fileIn (folder, "~sub");
    ASSERT_TRUE (sub.createDirectory());

    const std::pair<juce::String, juce::File> cases[] {
        { "~sub", sub },
        { "new", folder },
        { "~nouser", folder },
        { "~/", juce::File::getSpecialLocation (juce::File::userHomeDirectory) },
        { sub.getFullPathName(), sub },
    };
    for (const auto& [typed, shown] : cases)
    {
        SCOPED_TRACE (typed.quoted());
        launch (VrnFileChooser::Mode::saveFile, folder, "*.zip");
        auto* pathBox = filedialogtest::findInside<juce::ComboBox> (browser());
        ASSERT_NE (pathBox, nullptr);
        pathBox->setText (typed, juce::sendNotificationSync);
        testkit::pumpPosted();
        EXPECT_EQ (browser().getRoot().getFullPathName(), shown.getFullPathName());
    }
}
