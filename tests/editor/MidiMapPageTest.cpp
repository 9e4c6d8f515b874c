// The MIDI-map page on the running editor: the table shows the processor's
// map, typed cells and learning change it and save it, the buttons reset,
// export and import it (through a stand-in for the file chooser), failures
// show in the dialog; and a MIDI output port that cannot be opened is shown.
#include "EditorTestSupport.h"

#include "engine/MultiMidiOut.h"
#include "engine/TV2MidiMapManager.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnTableList.h"

using editortest::EditorTest;

namespace
{
/** Stands in for the platform's message boxes and answers its questions. */
struct FakeMessageBoxes : NativeMessageBoxes
{
    void showMessage (Icon icon, const juce::String& title, const juce::String& text, juce::Component*) override
    {
        messages.push_back ({ icon, title + ": " + text });
    }

    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        questions.add (title);
        onResult (answer);
    }

    std::vector<std::pair<Icon, juce::String>> messages;
    juce::StringArray questions;
    bool answer = false;
};

constexpr int channelColumn = 2, numberColumn = 3;
constexpr int playRow = 16; // "Play", note 36 by default

class MidiMapPageTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        open();
        editor->getDialog().setNativeMessageBoxes (&boxes);
        table = ui().getVrnTableList ("table_MidiMap");
        ASSERT_NE (table, nullptr);
        ASSERT_NE (map(), nullptr);
    }

    TV2MidiMapManager* map() const { return processor->getMidiMapManager(); }
    MidiMapPage& page() const { return *pages().midiMap; }

    juce::String cell (int column, int row) const { return table->getCellText (column, row); }

    /** The user confirms a typed value in a cell. */
    void type (int column, int row, const juce::String& text) { table->onCellTextChanged (column, row, text); }

    void press (const juce::String& buttonID)
    {
        auto* button = ui().getChildComponentByID (buttonID);
        ASSERT_NE (button, nullptr) << buttonID;
        editortest::click (*button);
    }

    /** The map as the map file in the data folder holds it. */
    juce::String savedBinding (int row) const
    {
        TV2MidiMapManager saved (dataFolder());
        const auto& entry = *saved.getEntry (row);
        return juce::String (entry.Channel.load()) + "/" + juce::String (entry.Number.load());
    }

    /** The file chooser answers with this file (File() cancels) and records what it was asked. */
    void chooserAnswers (const juce::File& file)
    {
        page().chooseFile = [this, file] (const MidiMapPage::FileRequest& request, auto done)
        {
            requests.push_back (request);
            done (file);
        };
    }

    bool waitForMessage (const juce::String& text)
    {
        return testkit::pumpUntil (
            [&]
            {
                for (auto& m : boxes.messages)
                    if (m.second == text)
                        return true;
                return false;
            },
            2000);
    }

    FakeMessageBoxes boxes;
    VrnTableList* table = nullptr;
    std::vector<MidiMapPage::FileRequest> requests;
};
} // namespace

TEST_F (MidiMapPageTest, TheTableShowsEveryEntryOfTheMap)
{
    EXPECT_EQ (table->getNumRows(), TV2MidiControl::numDefaultEntries);
    EXPECT_EQ (page().selectedMidiMapRow, -1);

    EXPECT_EQ (cell (1, playRow), "Play");
    EXPECT_EQ (cell (channelColumn, playRow), "OMNI");
    EXPECT_EQ (cell (numberColumn, playRow), "36");
    EXPECT_EQ (cell (1, 0), TV2MidiControl::DefaultMidiMap[0].Name);

    // Rows outside the map and unknown columns.
    EXPECT_EQ (cell (channelColumn, 99), "OMNI");
    EXPECT_EQ (cell (numberColumn, -1), "OFF");
    EXPECT_EQ (cell (4, playRow), "");

    // The touch style's text entry covers the whole user interface.
    auto* overlay = table->getOverlayEditor();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &ui());
    EXPECT_EQ (overlay->getBounds(), ui().getLocalBounds());
}

TEST_F (MidiMapPageTest, TypedCellsAreReadClampedAndSaved)
{
    const struct
    {
        int column, channel, number; // the row before the edit
        const char* typed;
        const char* shown; // the edited cell afterwards
    } cases[] = {
        { numberColumn, 0, 36, "off", "OFF" },
        { numberColumn, 0, 36, "Off ", "OFF" },
        { numberColumn, 0, 36, "200", "127" },
        { numberColumn, 0, 36, "-5", "OFF" },
        { numberColumn, 0, 36, "", "OFF" },
        { numberColumn, 0, 36, "0", "0" },
        { numberColumn, 0, 36, "99999999999999", "127" },
        { numberColumn, 0, 36, "abc", "36" },  // refused
        { numberColumn, 0, -1, "abc", "OFF" }, // refused
        { numberColumn, 0, 36, "1 2", "36" },  // refused: a blank
        { channelColumn, 5, 36, "off", "OMNI" },
        { channelColumn, 5, 36, "20", "16" },
        { channelColumn, 5, 36, "0", "OMNI" },
        { channelColumn, 5, 36, "-3", "OMNI" },
        { channelColumn, 5, 36, "7", "7" },
        { channelColumn, 5, 36, "7x", "5" }, // refused
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("column ") + juce::String (c.column) + " typed \"" + c.typed + "\"");
        ASSERT_TRUE (map()->setChannelAndNumber (playRow, c.channel, c.number));

        type (c.column, playRow, c.typed);

        EXPECT_EQ (cell (c.column, playRow), c.shown);
        // The other column keeps its value, and the file holds what is shown.
        const auto other = c.column == numberColumn ? channelColumn : numberColumn;
        EXPECT_EQ (cell (other, playRow), c.column == numberColumn ? (c.channel == 0 ? "OMNI" : juce::String (c.channel))
                                                                 : juce::String (c.number));
        EXPECT_EQ (savedBinding (playRow), juce::String (map()->getEntry (playRow)->Channel.load()) + "/"
                                               + juce::String (map()->getEntry (playRow)->Number.load()));
    }

    // An edit of the name column changes nothing.
    type (1, playRow, "12");
    EXPECT_EQ (cell (1, playRow), "Play");
}

TEST_F (MidiMapPageTest, ADoubleClickOnANameLearnsTheLastControllerOnce)
{
    auto doubleClick = [this] (int row, int column)
    { table->cellDoubleClicked (row, column, editortest::mouseEventAt (*table, { 5.0f, 5.0f })); };

    // Nothing received yet: nothing changes, and the selection goes.
    table->getTable().selectRow (playRow);
    ASSERT_EQ (page().selectedMidiMapRow, playRow);
    doubleClick (playRow, 1);
    EXPECT_EQ (cell (numberColumn, playRow), "36");
    EXPECT_EQ (page().selectedMidiMapRow, -1);
    EXPECT_EQ (table->getTable().getNumSelectedRows(), 0);

    // Controller 20 on channel 3 arrives: a double click on the channel cell
    // does not learn, one on the name does, and the map file has it.
    const auto controller = juce::MidiMessage::controllerEvent (3, 20, 64);
    map()->captureLearn (controller);
    doubleClick (playRow, channelColumn);
    EXPECT_EQ (cell (numberColumn, playRow), "36");
    doubleClick (playRow, 1);
    EXPECT_EQ (cell (channelColumn, playRow), "3");
    EXPECT_EQ (cell (numberColumn, playRow), "20");
    EXPECT_EQ (savedBinding (playRow), "3/20");

    // The capture was used up: the next row keeps its binding.
    doubleClick (playRow + 1, 1);
    EXPECT_EQ (cell (numberColumn, playRow + 1), "38");
}

TEST_F (MidiMapPageTest, ResetSelectedNeedsASelectionAndResetAllAsksFirst)
{
    ASSERT_TRUE (map()->setChannelAndNumber (playRow, 4, 99));
    ASSERT_TRUE (map()->setChannelAndNumber (0, 9, 1));
    page().CreateMidiMap();

    // No selection after the page was rebuilt: nothing happens.
    press ("btn_MidiMap_ResetSelected");
    testkit::pumpFor (50);
    EXPECT_EQ (cell (numberColumn, playRow), "99");

    // With a selection only that row returns to its default; the table is
    // rebuilt on the manager's "RefreshMidiMap", which clears the selection.
    table->getTable().selectRow (playRow);
    press ("btn_MidiMap_ResetSelected");
    EXPECT_EQ (cell (numberColumn, playRow), "36");
    EXPECT_EQ (cell (channelColumn, playRow), "OMNI");
    EXPECT_EQ (cell (numberColumn, 0), "1");
    EXPECT_EQ (savedBinding (playRow), "0/36");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return page().selectedMidiMapRow == -1; }, 2000));

    // Reset all: cancelled keeps the map, confirmed resets and saves it.
    press ("btn_MidiMap_ResetAll");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return boxes.questions.size() == 1; }, 2000));
    EXPECT_EQ (boxes.questions[0], "RESET MAP?");
    EXPECT_EQ (cell (numberColumn, 0), "1");

    boxes.answer = true;
    press ("btn_MidiMap_ResetAll");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return boxes.questions.size() == 2; }, 2000));
    EXPECT_EQ (cell (channelColumn, 0), TV2MidiControl::DefaultMidiMap[0].Channel.load() == 0
                                            ? juce::String ("OMNI")
                                            : juce::String (TV2MidiControl::DefaultMidiMap[0].Channel.load()));
    EXPECT_EQ (savedBinding (0), juce::String (TV2MidiControl::DefaultMidiMap[0].Channel.load()) + "/"
                                     + juce::String (TV2MidiControl::DefaultMidiMap[0].Number.load()));
}

TEST_F (MidiMapPageTest, ExportAndImportGoThroughTheChosenFile)
{
    const auto folder = scratch().getChildFile ("maps");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Mine.xml");
    ASSERT_TRUE (map()->setChannelAndNumber (playRow, 2, 60));

    // Export: the proposed file is in the last folder, the chosen folder is
    // remembered, the file holds the document and one zero byte.
    chooserAnswers (file);
    press ("btn_MidiMap_Export");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Export Map File");
    EXPECT_TRUE (requests[0].save);
    EXPECT_EQ (requests[0].patterns, "*.xml");
    EXPECT_EQ (requests[0].start.getFileName(), "MidiMap.xml");
    EXPECT_EQ (editor->lastUserDirectory, folder.getFullPathName());
    EXPECT_EQ (processor->GetGlobalOption ("lastUserDirectory", {}), folder.getFullPathName());

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    ASSERT_GT (written.getSize(), 1u);
    EXPECT_EQ (written[written.getSize() - 1], 0);

    // Import of the exported file with a value out of range: clamped, shown,
    // and in the map file at once.
    ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("Number=\"60\"", "Number=\"500\"")));
    map()->CreateMap();
    page().CreateMidiMap();
    EXPECT_EQ (cell (numberColumn, playRow), "36");

    press ("btn_MidiMap_Import");
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].title, "Import Map File");
    EXPECT_FALSE (requests[1].save);
    EXPECT_EQ (requests[1].start, folder);
    EXPECT_EQ (cell (channelColumn, playRow), "2");
    EXPECT_EQ (cell (numberColumn, playRow), "127");
    EXPECT_EQ (savedBinding (playRow), "2/127");
    EXPECT_TRUE (boxes.messages.empty());

    // A file that is not a map, and one that is gone: "LOAD ERROR", the map stays.
    for (auto* text : { "<OTHER><PARAM ID=\"btn_Play\" Number=\"1\"/></OTHER>", "" })
    {
        boxes.messages.clear();
        const auto bad = folder.getChildFile ("bad.xml");
        bad.deleteFile();
        if (*text != 0)
            ASSERT_TRUE (bad.replaceWithText (text));

        chooserAnswers (bad);
        press ("btn_MidiMap_Import");
        EXPECT_TRUE (waitForMessage ("LOAD ERROR: There was an error while loading the file you've provided."));
        EXPECT_EQ (boxes.messages[0].first, NativeMessageBoxes::Icon::warning);
        EXPECT_EQ (cell (numberColumn, playRow), "127");
    }

    // A cancelled chooser changes nothing.
    chooserAnswers ({});
    press ("btn_MidiMap_Import");
    press ("btn_MidiMap_Export");
    EXPECT_EQ (editor->lastUserDirectory, folder.getFullPathName());
}

TEST_F (MidiMapPageTest, AnExportToAReadOnlyPlaceKeepsTheOldFileAndTheLastFolderAndSaysSo)
{
    const auto folder = scratch().getChildFile ("locked");
    const auto file = folder.getChildFile ("MidiMap.xml");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("the old export"));

    testkit::ReadOnlyFolder locked (folder);
    if (! locked.isLocked())
        GTEST_SKIP() << "this machine cannot make a folder read-only for this user";

    const auto lastFolder = editor->lastUserDirectory;
    chooserAnswers (file);
    press ("btn_MidiMap_Export");

    EXPECT_TRUE (waitForMessage ("ERROR!: There was an error while exporting the file."));
    EXPECT_EQ (file.loadFileAsString(), "the old export");
    EXPECT_EQ (editor->lastUserDirectory, lastFolder);
    EXPECT_NE (processor->GetGlobalOption ("lastUserDirectory", {}), folder.getFullPathName());
}

TEST_F (MidiMapPageTest, APortThatCannotBeOpenedIsShownUntilTheEditorCloses)
{
    auto& ports = processor->getMidiOutputs();
    ASSERT_TRUE (ports.onError != nullptr);

    ports.onError (MultiMidiOut::openErrorText);
    auto& dialog = editor->getDialog();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return dialog.getKind() == VrnDialogWindow::selfClosingMessage; }, 2000));
    EXPECT_EQ (dialog.getTitle(), "Error");
    EXPECT_EQ (dialog.getText(), MultiMidiOut::openErrorText);

    // The ports outlive the editor; they must not call into it afterwards.
    editor.reset();
    EXPECT_TRUE (ports.onError == nullptr);
}
