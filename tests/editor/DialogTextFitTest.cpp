// Every dialog of the program shows its whole text in a window of 1024 x 768,
// with nothing over its title: the in-app box keeps its width of 400 and
// grows in height within the window (or lets its text scroll); the
// platform-style boxes keep their icon clear of the title.
#include "editor/EditorTestSupport.h"

#include "widgets/DialogFit.h"
#include "widgets/VrnDialogWindow.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
class DialogTextFitTest : public EditorTest
{
protected:
    void openInWindow()
    {
        open();
        editor->setSize (PluginProjectAudioProcessorEditor::baseWidth, PluginProjectAudioProcessorEditor::baseHeight);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // A platform box left open would outlive the test.
        while (auto* alert = dialogfit::modalAlert())
        {
            alert->exitModalState (0);
            testkit::pumpFor (20);
        }
        EditorTest::TearDown();
    }

    VrnDialogWindow& dialog() const { return editor->getDialog(); }

    /** Waits for the platform-style box that an action opened. */
    static juce::AlertWindow* waitForAlert()
    {
        testkit::pumpUntil ([] { return dialogfit::modalAlert() != nullptr; }, 3000);
        return dialogfit::modalAlert();
    }

    static juce::String lines (const juce::String& first, int count)
    {
        juce::StringArray all;
        for (int i = 1; i <= count; ++i)
            all.add (first + " " + juce::String (i) + " - /home/band/Music/Stems/Song " + juce::String (i) + "/Guitar.wav");
        return all.joinIntoString ("\n");
    }
};
} // namespace

// The red box that tells of an unreadable library at start-up: its last
// line stood behind OK.
TEST_F (DialogTextFitTest, TheLibraryErrorShowsItsWholeText)
{
    ASSERT_TRUE (dataFolder().createDirectory());
    ASSERT_TRUE (dataFolder().getChildFile ("Tovrana2SetLists.xml").replaceWithText ("<TV2SetLists><SetList"));
    ASSERT_TRUE (dataFolder().getChildFile ("Tovrana2SetLists.xml.bak").replaceWithText ("<TV2SetLists/>"));

    openInWindow();
    ASSERT_TRUE (testkit::pumpUntil ([this] { return dialog().getKind() == VrnDialogWindow::warning; }, 3000));
    ASSERT_EQ (dialog().getTitle(), "LIBRARY ERROR");

    EXPECT_EQ (dialogfit::inAppProblems (dialog()).joinIntoString ("\n"), "");
    EXPECT_GT (dialog().getHeight(), 200) << "a text of this length needs a taller box:\n" << dialog().getText();
}

// The in-app boxes with the longest texts the program shows, in each kind,
// and texts longer than the window holds (they scroll).
TEST_F (DialogTextFitTest, EveryInAppBoxHoldsItsText)
{
    openInWindow();

    const struct
    {
        int kind;
        const char* title;
        juce::String text;
    } boxes[] = {
        { VrnDialogWindow::message, "SONG IMPORTED",
          "The song has been imported.\n\nThese media files were not found:\n" + lines ("Missing", 4) },
        { VrnDialogWindow::selfClosingMessage, "SUCCESS!",
          "The set list has been exported.\n\nThese media files were not found:\n" + lines ("Missing", 2) },
        { VrnDialogWindow::warning, "SET LIST IMPORTED",
          "The set list has been imported.\n\nThe following song(s) could not be imported:\n" + lines ("Song", 60) },
        { VrnDialogWindow::question, "New Update!",
          "A new version is available (2.9.1). Click OK to open your browser and start downloading the new installer." },
        { VrnDialogWindow::wait, "PLEASE WAIT", "Please wait while the operation completes." },
        { VrnDialogWindow::wait, "IMPORTING SONGS", lines ("Reading", 5) },
        { VrnDialogWindow::selfClosingMessage, "NO SONG", "Please Add/Select a song to use this feature." },
        { VrnDialogWindow::message, "EMPTY", "" },
    };

    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.title);
        dialog().Open (box.kind, box.title, box.text, nullptr, false);
        ASSERT_EQ (dialog().getKind(), box.kind);
        EXPECT_EQ (dialogfit::inAppProblems (dialog()).joinIntoString ("\n"), "");
    }

    // A short text keeps the box at its size of 400 x 200.
    dialog().Open (VrnDialogWindow::message, "NO SONG", "Please Add/Select a song to use this feature.", nullptr, false);
    EXPECT_EQ (dialog().getBounds().getHeight(), 200);
}

// The platform-style questions whose titles lay under the "?" disc.
TEST_F (DialogTextFitTest, PlatformBoxesKeepTheirIconClearOfTheTitle)
{
    openInWindow();
    processor->addNewSetList ("Gig");
    addSong (processor->setLists.getLast(), 1, 0, "Opener");
    processor->selectSongByID (1);

    editor->dispatchUiEvent ({}, "btn_Mixer_Save", 1.0);
    auto* save = waitForAlert();
    ASSERT_NE (save, nullptr);
    EXPECT_EQ (save->getName(), "SAVE SONG?");
    EXPECT_EQ (dialogfit::alertProblems (*save).joinIntoString ("\n"), "");
    save->exitModalState (0);
    ASSERT_TRUE (testkit::pumpUntil ([] { return dialogfit::modalAlert() == nullptr; }, 3000));

    processor->SetGlobalOption ("ImportFileMethod", "1");
    const auto wav = testkit::writeSineFile (scratch().getChildFile ("a.wav"), testkit::AudioFileKind::wav);
    pages().mediaImport->AddFilesToSongWithRequests ({ juce::URL (wav) });
    auto* import = waitForAlert();
    ASSERT_NE (import, nullptr);
    EXPECT_EQ (import->getName(), "ADD AUDIO TRACK(s)");
    EXPECT_EQ (dialogfit::alertProblems (*import).joinIntoString ("\n"), "");
}
