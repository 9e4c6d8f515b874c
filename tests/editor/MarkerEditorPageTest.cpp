// The marker editor: opening a marker, every field saved with the library and
// read back, the MIDI-message table, the jump list, typed positions, copy and
// paste, deleting markers, the palette sliders, the engine following every
// marker edit, and markers made from subtitle files.
#include "editor/EditorTestSupport.h"

#include "engine/TVMarkerSchedule.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnTableList.h"

#include <gtest/gtest.h>

#include <optional>

using namespace editortest;

namespace
{
/** Stands in for the platform's message boxes and answers its questions. */
struct AnsweringBoxes : NativeMessageBoxes
{
    void showMessage (Icon, const juce::String& title, const juce::String& text, juce::Component*) override
    {
        messages.add (title + ": " + text);
    }

    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        questions.add (title);
        if (deferAnswers)
            pending = std::move (onResult);
        else
            onResult (answer);
    }

    juce::StringArray messages, questions;
    bool answer = true;

    /** Questions wait for the test to answer through pending. */
    bool deferAnswers = false;
    std::function<void (bool)> pending;
};

using Marker = TV2DataSets::MarkerEventStruct;

Marker markerAt (double seconds)
{
    Marker m;
    m.Time = seconds;
    return m;
}

class MarkerEditorPageTest : public EditorTest
{
protected:
    /** A 2000-second song at 120 BPM in 4/4 with these markers, current and
        shown on the timeline, and a second song to jump to. */
    void openWithSong (std::initializer_list<Marker> markers)
    {
        auto& one = openWithTimedSong (2000.0, markers);
        editor->getDialog().setNativeMessageBoxes (&boxes);
        one.UUID = "song-one";
        one.Name = "One";

        addSong (processor->setLists.getLast(), 2, 0, "Two").UUID = "song-two";

        processor->selectSongByID (1);
        song = processor->getCurrentSong();
        ASSERT_NE (song, nullptr);
        pages().timeline->showSong();
        table = ui().getVrnTableList ("table_MarkerEvent_MidiEventList");
        ASSERT_NE (table, nullptr);
    }

    MarkerEditorPage& markers() const { return *pages().markers; }
    TimeLineX2& timeline() const { return pages().timeline->getTimeline(); }
    Marker& edited() const { return song->markers.getReference (markers().markerEditIndex); }
    void press (const juce::String& id, double value = 1.0) { editor->dispatchUiEvent ({}, id, value); }

    juce::String label (const juce::String& id) const
    {
        auto* l = dynamic_cast<juce::Label*> (ui().getChildComponentByID (id));
        return l != nullptr ? l->getText() : juce::String ("(none)");
    }

    /** Writes the library file and waits until it is written. */
    void saveLibrary()
    {
        std::optional<bool> written;
        processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary, {}, [&] (bool ok) { written = ok; });
        ASSERT_TRUE (testkit::pumpUntil ([&] { return written.has_value(); }, 10000));
        ASSERT_TRUE (*written);
    }

    AnsweringBoxes boxes;
    TV2DataSets::SongStructure* song = nullptr;
    VrnTableList* table = nullptr;
};
} // namespace

TEST_F (MarkerEditorPageTest, EveryFieldEditedOnThePageIsSavedAndReadBack)
{
    openWithSong ({ markerAt (10.0), markerAt (1234.5678), markerAt (30.0) });
    markers().StartEditMarker (0);
    ASSERT_EQ (shownPage(), "panel_edit_marker");
    EXPECT_EQ (label ("lbl_EditMarkerLabel"), "EDIT MARKER # 1");
    EXPECT_EQ (label ("lbl_EditMarker_Name"), "Enter new marker name");

    press ("lbl_EditMarker_Name");
    typeIntoVisibleTextForm ("Chorus");
    press ("btn_MarkerEvent_JumpEvent", 1.0);
    press ("btn_MarkerEvent_JumpToWhat", 0.0);

    // The jump list by time; the target over 1000 s keeps its exact time.
    auto* list = markers().jumpSelection;
    ASSERT_EQ (list->getNumItems(), 4);
    EXPECT_EQ (list->getItemText (3), TimeLineX2::SecondsToString (1234.5678) + " (2)");
    press ("cmb_MarkerEvent_JumpSelection", 3.0);

    press ("btn_MarkerEvent_TextEvent", 1.0);
    press ("btn_MarkerEvent_TextShowHide", 0.0);
    press ("btn_MarkerEvent_EditText");
    EXPECT_EQ (shownPage(), "panel_edit_marker_text");
    markers().textEditor->setText ("Sing <loud>\nnow");
    press ("btn_MarkerEvent_TextEdit_close");
    EXPECT_EQ (shownPage(), "panel_edit_marker");
    press ("sld_MarkerEvent_Text_FontSize", 60.0);
    press ("sld_MarkerEvent_Text_FontColor", 3.0);
    press ("sld_MarkerEvent_TextDuration", 5.0);
    press ("sld_MarkerEvent_MarkerColor", 2.0);
    press ("btn_MarkerEvent_SendMidiEvent", 1.0);
    press ("btn_MarkerEvent_AddMidiEvent");
    table->onCellTextChanged (3, 0, "10");
    table->onCellTextChanged (4, 0, "64");
    table->onCellTextChanged (5, 0, "100");
    table->onCellTextChanged (6, 0, "3");

    const auto expected = edited();
    EXPECT_EQ (expected.Name, "Chorus");
    EXPECT_EQ (expected.jumpToSeconds, 1234.5678);
    EXPECT_EQ (expected.text, "Sing <loud>\nnow");
    EXPECT_EQ (expected.textColor, TV2DataSets::foregroundColorPalette[3]);
    EXPECT_EQ (expected.MarkerColor, TV2DataSets::foregroundColorPalette[2]);
    EXPECT_EQ (timeline().markers[0].colour, TV2DataSets::foregroundColorPalette[2]);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return song->modified; }, 2000)) << "an edit marks the song modified";

    saveLibrary();
    editor.reset();
    processor.reset();
    open();

    const TV2DataSets::SongStructure* reloaded = nullptr;
    for (auto& setList : processor->setLists)
        for (auto& s : setList.songs)
            if (s.UUID == "song-one")
                reloaded = &s;
    ASSERT_NE (reloaded, nullptr);
    ASSERT_EQ (reloaded->markers.size(), 3);
    const auto& m = reloaded->markers[0];
    EXPECT_EQ (m.Name, "Chorus");
    EXPECT_TRUE (m.jumpEvent);
    EXPECT_EQ (m.jumpToWhat, 0);
    EXPECT_NEAR (m.jumpToSeconds, 1234.5678, 1.0e-9);
    EXPECT_TRUE (m.textEvent);
    EXPECT_FALSE (m.textShow);
    EXPECT_EQ (m.text, expected.text);
    EXPECT_EQ (m.textFontHeight, 60.0f);
    EXPECT_EQ (m.textColor, expected.textColor);
    EXPECT_EQ (m.textEventDuration, 5.0);
    EXPECT_EQ (m.MarkerColor, expected.MarkerColor);
    EXPECT_TRUE (m.midiEvent);
    ASSERT_EQ (m.midiEvents.size(), 1);
    EXPECT_EQ (m.midiEvents[0], (Marker::MidiEventMessage { 1, 10, 64, 100, 2 }));
}

TEST_F (MarkerEditorPageTest, TheMidiMessageTableAddsEditsAndDeletesWithinBounds)
{
    openWithSong ({ markerAt (10.0), markerAt (20.0) });
    markers().StartEditMarker (0);
    auto& messages = edited().midiEvents;
    const Marker::MidiEventMessage fresh { 1, 1, 1, 0, 0 };

    press ("btn_MarkerEvent_AddMidiEvent");
    press ("btn_MarkerEvent_AddMidiEvent");
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[0], fresh);
    EXPECT_EQ (messages[1], fresh);
    EXPECT_EQ (table->getNumRows(), 2);

    // Typed values are kept within their ranges; the port is shown from 1.
    const struct { int column; const char* typed; const char* shown; } edits[] {
        { 3, "99", "16" }, { 3, "0", "1" }, { 4, "-5", "0" }, { 4, "300", "127" },
        { 5, "64", "64" }, { 6, "9", "8" }, { 6, "0", "1" }, { 6, "abc", "1" },
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE (juce::String (e.column) + " " + e.typed);
        table->onCellTextChanged (e.column, 1, e.typed);
        EXPECT_EQ (table->getCellText (e.column, 1), e.shown);
    }
    EXPECT_EQ (table->getCellText (1, 1), "2");
    EXPECT_EQ (table->getCellText (6, 7), "1") << "a row past the end shows a new message";
    table->onCellTextChanged (3, 7, "5"); // past the end: nothing
    EXPECT_EQ (messages.size(), 2);

    // Delete: nothing without a selection or with one past the end.
    press ("btn_MarkerEvent_DeleteMidiEvent");
    markers().selectedMidiEventRow = 5;
    press ("btn_MarkerEvent_DeleteMidiEvent");
    EXPECT_EQ (messages.size(), 2);

    table->onSelectionChanged (0);
    press ("btn_MarkerEvent_DeleteMidiEvent");
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0].channel, 1) << "the second message (channel 1 after the edits) stays";
    EXPECT_EQ (markers().selectedMidiEventRow, -1) << "the selection goes with the row";
    press ("btn_MarkerEvent_DeleteMidiEvent");
    EXPECT_EQ (messages.size(), 1);

    // Delete all asks; Cancel keeps the messages.
    boxes.answer = false;
    press ("btn_MarkerEvent_DeleteAllMidiEvents");
    EXPECT_EQ (boxes.questions.joinIntoString ("|"), "REMOVE ALL ENTRIES?");
    EXPECT_EQ (messages.size(), 1);
    boxes.answer = true;
    table->onSelectionChanged (0);
    press ("btn_MarkerEvent_DeleteAllMidiEvents");
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (table->getNumRows(), 0);
    EXPECT_EQ (markers().selectedMidiEventRow, -1);

    // Another marker starts without a selection.
    table->onSelectionChanged (0);
    markers().StartEditMarker (1);
    EXPECT_EQ (markers().selectedMidiEventRow, -1);
}

TEST_F (MarkerEditorPageTest, WithoutAnEditedMarkerOnlyTheCloseButtonsAct)
{
    openWithSong ({ markerAt (10.0) });
    const auto before = song->markers[0];
    markers().markerEditIndex = -1;

    for (const auto* id : { "btn_MarkerEvent_JumpEvent", "btn_MarkerEvent_TextEvent", "btn_MarkerEvent_SendMidiEvent",
                            "btn_MarkerEvent_AddMidiEvent", "btn_MarkerEvent_PasteMarker", "btn_MarkerEvent_DeleteThisMarker",
                            "btn_MarkerEvent_DeleteAllMarkers", "cmb_MarkerEvent_JumpSelection",
                            "sld_MarkerEvent_MarkerColor", "sld_MarkerEvent_TextDuration", "lbl_EditMarker_Name",
                            "lbl_EditMarker_Pos" })
        press (id, 1.0);

    EXPECT_EQ (song->markers.size(), 1);
    EXPECT_FALSE (song->markers[0].jumpEvent);
    EXPECT_TRUE (song->markers[0].midiEvents.isEmpty());
    EXPECT_EQ (song->markers[0].MarkerColor, before.MarkerColor);
    EXPECT_TRUE (boxes.questions.isEmpty());
    EXPECT_EQ (visibleTextForm(), nullptr);

    // The text viewer returns to the main page when it was itself the page before.
    editor->getNavigation().showPage ("panel_mixer");
    markers().panelBeforeMarkerText = "panel_marker_text";
    press ("btn_MarkerEvent_TextViewer_close");
    EXPECT_EQ (shownPage(), "panel_main");
}

TEST_F (MarkerEditorPageTest, RebuildingThePagesEndsTheEditSoTheNextSongsMarkersStayAsTheyAre)
{
    openWithSong ({ markerAt (10.0) });
    auto& two = processor->setLists.getLast().songs.getReference (1);
    two.maxLength = 2000.0;
    two.markers.add (markerAt (20.0));

    // Another song selected while the marker editor shows: the page returns
    // to where it was opened from, and its controls no longer reach a marker.
    editor->getNavigation().showPage ("panel_mixer");
    markers().StartEditMarker (0);
    ASSERT_EQ (shownPage(), "panel_edit_marker");
    pages().song->doSongAction (2, "SELECT");
    ASSERT_EQ (processor->getCurrentSong(), &two);
    EXPECT_EQ (markers().markerEditIndex, -1);
    EXPECT_EQ (shownPage(), "panel_mixer");
    press ("btn_MarkerEvent_JumpEvent", 1.0);
    press ("sld_MarkerEvent_MarkerColor", 2.0);
    EXPECT_FALSE (two.markers[0].jumpEvent);
    EXPECT_EQ (two.markers[0].MarkerColor, markerAt (20.0).MarkerColor);

    // The set-list page's rebuild ends an edit too.
    pages().song->doSongAction (1, "SELECT");
    markers().StartEditMarker (0);
    ASSERT_EQ (markers().markerEditIndex, 0);
    pages().setList->CreateSetListPage();
    EXPECT_EQ (markers().markerEditIndex, -1);
}

// The mixer page's rebuild (a song change, or a track renamed) ends the
// editing and returns to the page the editor was opened from. A question
// or a form of the page answered after the song changed underneath it is
// for the song it was opened on: even with the other song's marker of the
// same number open again, it changes neither song.
TEST_F (MarkerEditorPageTest, ARebuildLeavesTheEditorAndLateAnswersActOnlyOnTheirSong)
{
    openWithSong ({ markerAt (10.0), markerAt (20.0), markerAt (30.0) });
    auto& two = *processor->setLists.getLast().songs.findIf ([] (const auto& s) { return s.ID == 2; });
    TV2DataSets::TrackStructure track;
    track.ID = 1;
    track.lengthSeconds = 100.0;
    two.tracks.add (track);
    for (const auto t : { 5.0, 15.0, 25.0 })
        two.markers.add (markerAt (t));

    // The same song rebuilt: the editor is left for the page it came from.
    editor->getNavigation().showPage ("panel_setlist");
    markers().StartEditMarker (1);
    pages().mixer->CreateMixer();
    EXPECT_EQ (markers().markerEditIndex, -1);
    EXPECT_EQ (shownPage(), "panel_setlist");

    const auto markersOf = [] (const TV2DataSets::SongStructure& s)
    {
        juce::String text;
        for (const auto& m : s.markers)
            text << m.Time << (m.Name.isNotEmpty() ? "/" + m.Name : juce::String()) << "/" << m.midiEvents.size() << " ";
        return text;
    };

    boxes.deferAnswers = true;
    const struct
    {
        const char* control;
        bool form; // answered by typing, else by OK
        const char* typed;
    } late[] { { "btn_MarkerEvent_DeleteThisMarker", false, "" },
               { "btn_MarkerEvent_DeleteAllMarkers", false, "" },
               { "btn_MarkerEvent_DeleteAllMidiEvents", false, "" },
               { "lbl_EditMarker_Name", true, "Late" },
               { "lbl_EditMarker_Pos", true, "00:00:50.00" } };

    for (const auto& c : late)
    {
        SCOPED_TRACE (c.control);
        pages().song->doSongAction (1, "SELECT");
        song->markers.getReference (1).midiEvents.add ({ 1, 1, 1, 0, 0 });
        two.markers.getReference (1).midiEvents.add ({ 1, 1, 1, 0, 0 });
        song->modified = two.modified = false;
        const auto oneBefore = markersOf (*song), twoBefore = markersOf (two);

        markers().StartEditMarker (1);
        press (c.control);
        ASSERT_TRUE (c.form ? visibleTextForm() != nullptr : boxes.pending != nullptr);

        // Another song, its marker 2 opened: the old page's controls now act on it.
        pages().song->doSongAction (2, "SELECT");
        EXPECT_EQ (markers().markerEditIndex, -1);
        press ("btn_MarkerEvent_JumpEvent", 1.0);
        markers().StartEditMarker (1);

        if (c.form)
        {
            // The form opened first is still there, under the editor's page.
            auto* form = textForm();
            ASSERT_NE (form, nullptr);
            typeInto (form, c.typed);
        }
        else
        {
            std::exchange (boxes.pending, nullptr) (true);
        }

        EXPECT_EQ (markersOf (*song), oneBefore);
        EXPECT_EQ (markersOf (two), twoBefore);
        EXPECT_FALSE (two.markers[1].jumpEvent);
        EXPECT_FALSE (song->modified);
        EXPECT_FALSE (two.modified);
        for (auto& s : { song, &two })
            s->markers.getReference (1).midiEvents.clear();
    }
}

TEST_F (MarkerEditorPageTest, TheJumpListOffersOtherMarkersAndSongsAndClearsWithTheEmptyItem)
{
    openWithSong ({ markerAt (30.0), markerAt (10.0), markerAt (20.0) });
    song->markers.getReference (0).jumpToSeconds = 20.0; // the marker at 30 s jumps to the one at 20 s
    markers().StartEditMarker (2);                       // the marker at 20 s
    auto* list = markers().jumpSelection;

    ASSERT_EQ (list->getNumItems(), 4);
    EXPECT_EQ (list->getItemText (1), "00:00:10.00 (2)");
    EXPECT_EQ (list->getItemText (2), "00:00:20.00 (3)");
    EXPECT_EQ (list->getItemText (3), "00:00:30.00 (1)");
    EXPECT_TRUE (list->getItem (1)->itemEnabled);
    EXPECT_FALSE (list->getItem (2)->itemEnabled) << "the marker itself";
    EXPECT_FALSE (list->getItem (3)->itemEnabled) << "it jumps to the marker";

    press ("cmb_MarkerEvent_JumpSelection", 1.0);
    EXPECT_EQ (edited().jumpToSeconds, 10.0);
    markers().StartEditMarker (2);
    EXPECT_EQ (list->selectedId, 1) << "the stored target is selected again";

    // Songs: the current one is not a target.
    press ("btn_MarkerEvent_JumpToWhat", 1.0);
    ASSERT_EQ (list->getNumItems(), 3);
    EXPECT_FALSE (list->getItem (1)->itemEnabled);
    press ("cmb_MarkerEvent_JumpSelection", 2.0);
    EXPECT_EQ (edited().jumpToSongUUID, "song-two");

    // The empty item clears both targets whatever the destination.
    press ("cmb_MarkerEvent_JumpSelection", 0.0);
    EXPECT_EQ (edited().jumpToSeconds, -1.0);
    EXPECT_TRUE (edited().jumpToSongUUID.isEmpty());
}

TEST_F (MarkerEditorPageTest, TypedPositionsMoveTheMarkerOrAreRefused)
{
    openWithSong ({ markerAt (10.0), markerAt (20.0) });
    markers().StartEditMarker (0);

    const auto hundredths = 1.0f + 29 / 99.999f; // 00:00:01.29 as typed
    struct Case
    {
        int displayType;
        const char* typed;
        double seconds;     // where the marker is then
        const char* shown;  // the position label, when it moved
        bool warning;
    };
    const Case cases[] {
        { 1, "2.5", 4.0, "3.1", false },              // beat 5 of 4/4 runs on into bar 3
        { 0, "00:00:01.29", hundredths, "00:00:01.29", false },
        { 0, "00:00:01.29", hundredths, nullptr, true }, // its own position again
        { 0, "00:00:20.00", hundredths, nullptr, true }, // the other marker
        { 0, "01:00:00.00", hundredths, nullptr, false }, // past the song's end
        { 0, "12:34", hundredths, nullptr, false },       // does not read
        { 1, "5", hundredths, nullptr, false },           // needs bar and beat
        { 1, "101.1", 200.0, "101.1", false },            // past bar 99
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed));
        timeline().displayType = c.displayType;
        boxes.messages.clear();
        press ("lbl_EditMarker_Pos");
        typeIntoVisibleTextForm (c.typed);
        EXPECT_NEAR (edited().Time, c.seconds, 1.0e-6);
        EXPECT_NEAR (timeline().markers[0].seconds, c.seconds, 1.0e-4);
        if (c.shown != nullptr)
            EXPECT_EQ (label ("lbl_EditMarker_Pos"), c.shown);
        EXPECT_EQ (boxes.messages.size(), c.warning ? 1 : 0);
        if (c.warning && ! boxes.messages.isEmpty())
            EXPECT_EQ (boxes.messages[0], "ERROR: Another marker exists at this position.");
    }
}

TEST_F (MarkerEditorPageTest, CopyAndPasteCarryTheEventsButNotTheMarkersOwnPlace)
{
    openWithSong ({ markerAt (0.0), markerAt (10.0), markerAt (20.0) });
    auto& source = song->markers.getReference (1);
    source.Name = "Source";
    source.jumpEvent = true;
    source.jumpToSeconds = 20.0;
    source.textEvent = true;
    source.text = "Hi";
    source.textEventDuration = 3.0;
    source.MarkerColor = TV2DataSets::foregroundColorPalette[4];
    source.midiEvent = true;
    source.midiEvents.add ({ 2, 3, 4, 5, 6 });

    // A copy of the marker at 0 s cannot be pasted.
    markers().StartEditMarker (0);
    press ("btn_MarkerEvent_CopyMarker");
    markers().StartEditMarker (2);
    press ("btn_MarkerEvent_PasteMarker");
    EXPECT_FALSE (edited().textEvent);

    markers().StartEditMarker (1);
    press ("btn_MarkerEvent_CopyMarker");
    markers().StartEditMarker (2);
    press ("btn_MarkerEvent_PasteMarker");
    const auto& target = edited();
    EXPECT_EQ (target.Time, 20.0);
    EXPECT_EQ (target.ID, 2);
    EXPECT_EQ (target.Name, "Enter new marker name");
    EXPECT_TRUE (target.jumpEvent);
    EXPECT_EQ (target.text, "Hi");
    EXPECT_EQ (target.textEventDuration, 3.0);
    EXPECT_EQ (target.MarkerColor, source.MarkerColor);
    EXPECT_EQ (target.midiEvents, source.midiEvents);
    EXPECT_EQ (timeline().markers[2].colour, source.MarkerColor);
    EXPECT_EQ (table->getNumRows(), 1) << "the editor shows the pasted marker";
}

TEST_F (MarkerEditorPageTest, DeletingMarkersAsksAndKeepsTheEditorOnTheSameMarker)
{
    openWithSong ({ markerAt (10.0), markerAt (20.0), markerAt (30.0), markerAt (40.0), markerAt (50.0) });
    markers().StartEditMarker (1);
    boxes.answer = false;
    press ("btn_MarkerEvent_DeleteThisMarker");
    EXPECT_EQ (song->markers.size(), 5);

    // Deleting an earlier marker re-opens the editor on the same one.
    markers().StartEditMarker (4);
    timeline().delMarker (1, false);
    EXPECT_EQ (markers().markerEditIndex, 3);
    EXPECT_EQ (label ("lbl_EditMarkerLabel"), "EDIT MARKER # 4");
    EXPECT_EQ (edited().Time, 50.0);

    boxes.answer = true;
    press ("btn_MarkerEvent_DeleteThisMarker");
    EXPECT_EQ (song->markers.size(), 3);
    EXPECT_EQ (markers().markerEditIndex, -1);
    EXPECT_EQ (shownPage(), "panel_main");

    markers().StartEditMarker (0);
    press ("btn_MarkerEvent_DeleteAllMarkers");
    EXPECT_EQ (boxes.questions[boxes.questions.size() - 1], "REMOVE ALL MARKERS?");
    EXPECT_TRUE (song->markers.isEmpty());
    EXPECT_TRUE (timeline().markers.isEmpty());
    EXPECT_EQ (markers().markerEditIndex, -1);
    EXPECT_EQ (processor->markerSchedule->size(), 0);
}

TEST_F (MarkerEditorPageTest, ColourSlidersOutsideThePaletteTakeTheDefaultColours)
{
    openWithSong ({ markerAt (10.0) });
    song->markers.getReference (0).MarkerColor = juce::Colour (0xff123456);
    markers().StartEditMarker (0);
    EXPECT_EQ (MarkerEditorPage::paletteIndexOf (edited().MarkerColor), -1);
    EXPECT_EQ (MarkerEditorPage::paletteIndexOf (TV2DataSets::foregroundColorPalette[7]), 7);

    const struct { double value; juce::Colour marker, text; } cases[] {
        { 10.0, TV2DataSets::foregroundColorPalette[10], TV2DataSets::foregroundColorPalette[10] },
        { 0.0, TV2DataSets::foregroundColorPalette[0], TV2DataSets::foregroundColorPalette[0] },
        { 11.0, TV2DataSets::MarkerDefaultColor, TV2DataSets::TextDefaultColor },
        { -1.0, TV2DataSets::MarkerDefaultColor, TV2DataSets::TextDefaultColor },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        press ("sld_MarkerEvent_MarkerColor", c.value);
        press ("sld_MarkerEvent_Text_FontColor", c.value);
        EXPECT_EQ (edited().MarkerColor, c.marker);
        EXPECT_EQ (edited().textColor, c.text);
    }
}

// The engine plays from the markers as they are after every edit, on this
// page and on the timeline: a new or moved jump target is pre-read at once.
TEST_F (MarkerEditorPageTest, TheEngineFollowsEveryMarkerEdit)
{
    openWithSong ({ markerAt (10.0), markerAt (20.0), markerAt (30.0) });
    processor->updateMarkers();
    ASSERT_EQ (processor->markerSchedule->size(), 0) << "markers without events are not scheduled";

    // On the page: a jump set, then its target moved.
    markers().StartEditMarker (0);
    press ("btn_MarkerEvent_JumpEvent", 1.0);
    press ("cmb_MarkerEvent_JumpSelection", 2.0); // the marker at 20 s
    ASSERT_EQ (processor->markerSchedule->size(), 1);
    EXPECT_EQ ((*processor->markerSchedule)[0].jumpTarget, 20.0);

    markers().StartEditMarker (1);
    press ("btn_MarkerEvent_TextEvent", 1.0);
    ASSERT_TRUE (markers().moveEditedMarker (25.0));
    ASSERT_EQ (processor->markerSchedule->size(), 2);
    EXPECT_EQ ((*processor->markerSchedule)[1].timeSeconds, 25.0);

    // On the timeline: deleting the marker the jump led to ends the jump at once.
    markers().StartEditMarker (0);
    press ("cmb_MarkerEvent_JumpSelection", 3.0); // the marker at 30 s
    EXPECT_EQ ((*processor->markerSchedule)[0].jumpTarget, 30.0);
    timeline().delMarker (2, false);
    ASSERT_EQ (processor->markerSchedule->size(), 1);
    EXPECT_FALSE ((*processor->markerSchedule)[0].jumpEvent);
}

TEST_F (MarkerEditorPageTest, SubtitleFilesBecomeTextMarkersOrChangeNothing)
{
    openWithSong ({ markerAt (100.0) });
    const auto folder = home.getChildFile ("subs");
    folder.createDirectory();

    const auto good = folder.getChildFile ("good.srt");
    good.replaceWithText ("1\n00:00:01,000 --> 00:00:04,500\nHello\nworld\n\n2\n00:01:00,250 --> 00:01:02,000\nBye\n\n"
                          "3\n00:00:09,000 --> 00:00:08,000\nBackwards\n\nx\n100:00:00,000 --> 100:00:01,000\nBad\n");

    juce::File asked;
    markers().chooseSubtitleFile = [&] (const juce::File& start, auto done)
    {
        asked = start;
        done (good);
    };
    markers().CreateMarkersFromSRT();

    ASSERT_EQ (song->markers.size(), 4);
    const auto& first = song->markers[1];
    EXPECT_EQ (first.ID, 1) << "IDs go on after the song's markers";
    EXPECT_EQ (first.Time, 1.0);
    EXPECT_TRUE (first.textEvent);
    EXPECT_EQ (first.text, "Hello world\r\n");
    EXPECT_EQ (first.textEventDuration, 3.5);
    EXPECT_EQ (song->markers[2].Time, 60.25);
    EXPECT_NEAR (song->markers[2].textEventDuration, 1.75, 1.0e-9);
    EXPECT_EQ (song->markers[3].textEventDuration, 0.0) << "an end before the start";
    EXPECT_TRUE (song->modified);
    EXPECT_EQ (timeline().markers.size(), 4);
    EXPECT_EQ (processor->GetGlobalOption ("lastSrtFileDirectory", {}), folder.getFullPathName());
    EXPECT_EQ (editor->getDialog().getText(), "3 markers added, 1 malformed subtitles skipped.");

    // The text is escaped where it is shown as HTML.
    song->markers.getReference (1).text = "<b>&</b>";
    EXPECT_TRUE (MarkerEditorPage::markerTextHtml (song->markers[1]).contains ("&lt;b&gt;&amp;&lt;/b&gt;"));

    // A file without one good subtitle, or that cannot be read, changes nothing and says so.
    const auto bad = folder.getChildFile ("bad.srt");
    bad.replaceWithText ("1\n00:00:01 --> 00:00:02\nno milliseconds\n\n");
    song->modified = false;
    for (const auto& file : { bad, folder.getChildFile ("missing.srt") })
    {
        SCOPED_TRACE (file.getFileName());
        boxes.messages.clear();
        EXPECT_EQ (markers().addMarkersFromSubtitleFile (file), 0);
        EXPECT_EQ (song->markers.size(), 4);
        EXPECT_FALSE (song->modified);
        ASSERT_EQ (boxes.messages.size(), 1);
        EXPECT_TRUE (boxes.messages[0].startsWith ("ERROR: "));
    }
    EXPECT_EQ (boxes.messages[0], "ERROR: Unable to access the requested file.");

    // A song without a length takes no markers.
    song->maxLength = 0.0;
    song->tracks.clear();
    EXPECT_EQ (markers().addMarkersFromSubtitleFile (good), 0);
    EXPECT_EQ (editor->getDialog().getText(), "This song duration is 0 seconds, markers can't be created.");
    EXPECT_EQ (song->markers.size(), 4);
}
