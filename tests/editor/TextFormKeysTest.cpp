// Keys typed into a text form go to its text box: each kind of form (names,
// times, numbers, searches, table cells, the marker text page) takes the
// keys as soon as it opens, the shortcuts behind it (Space, arrows, Page
// Up/Down, End, +, -, C) stay still, Return hands the text on and Escape
// closes the form without a tap into it first.
#include "editor/EditorTestSupport.h"

#include "engine/TV2MidiMapManager.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnAnimatedMetronome.h"
#include "widgets/VrnHtmlTextEdit.h"
#include "widgets/VrnLongPressSlider.h"
#include "widgets/VrnTableList.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
class TextFormKeysTest : public EditorTest
{
protected:
    /** The editor in a window with the keys, over a current 60-second song
        (one track, a marker at 10 s) shown on the mixer with its track in
        the track-edit panel. */
    void openOnDesktopWithSong()
    {
        auto& s = openWithTimedSong (60.0, { marker (10.0) });
        s.UUID = juce::Uuid().toString();
        s.Name = "Opener";
        testkit::pumpFor (20); // the rebuild that audio preparation asks for, done now
        processor->selectSongByID (1);
        pages().mixer->CreateMixer();
        pages().mixer->doTrackAction (1, "EDIT");
        song = processor->getCurrentSong();

        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        editor->grabKeyboardFocus();
        keysReachTheWindow = testkit::pumpUntil ([this] { return editor->hasKeyboardFocus (true); }, 3000);
    }

    static TV2DataSets::MarkerEventStruct marker (double seconds)
    {
        TV2DataSets::MarkerEventStruct m;
        m.Time = seconds;
        return m;
    }

    bool press (int keyCode, juce::juce_wchar character = 0, juce::ModifierKeys mods = {})
    {
        return editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, character));
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            press ((int) c, c);
    }

    /** The keys that are shortcuts when no text form is open. */
    void pressShortcutKeys()
    {
        type (" c+-");
        for (auto key : { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::pageUpKey,
                          juce::KeyPress::pageDownKey, juce::KeyPress::endKey })
            press (key);
        press ('+', '+', juce::ModifierKeys::shiftModifier);
    }

    /** What the shortcuts would have changed, to compare before and after. */
    juce::String transportState() const
    {
        return juce::String ("playing ") + (processor->isPlaying() ? "yes" : "no") + ", play button "
               + juce::String (ui().GetValue ("btn_MMC_Play")) + ", song "
               + juce::String (processor->getCurrentSong() != nullptr ? processor->getCurrentSong()->ID : 0)
               + ", cursor " + juce::String (processor->getPlayPositionSeconds(), 3) + ", continuous "
               + processor->GetGlobalOption ("ContinuousPlayback", "0") + ", metronome clicks "
               + juce::String (metronomeClicks);
    }

    /** The text box of the text entry open over the main UI, if any. */
    juce::TextEditor* openTextBox() const
    {
        if (auto* form = visibleTextForm())
            return &form->getTextField();
        if (shownPage() == "panel_edit_marker_text")
            return pages().markers->textEditor;
        return nullptr;
    }

    void countMetronomeClicks()
    {
        auto* pendulum = pages().metronome->getPendulum();
        ASSERT_NE (pendulum, nullptr);
        pendulum->onClick = [this] { ++metronomeClicks; };
    }

    TV2DataSets::SongStructure* song = nullptr;
    bool keysReachTheWindow = false;
    int metronomeClicks = 0;
};

struct FormCase
{
    const char* kind;
    std::function<void()> open;
    juce::String typed;        // the characters typed, one key each
    juce::String expectedText; // what the box holds after them and the shortcut keys
    std::function<void()> confirm;
    std::function<juce::String()> result;
    juce::String expectedResult;
};
} // namespace

TEST_F (TextFormKeysTest, EveryFormTakesTheKeysAsSoonAsItOpens)
{
    openOnDesktopWithSong();
    if (! keysReachTheWindow)
        GTEST_SKIP() << "the display gives this window no keyboard focus";
    countMetronomeClicks();
    addSong (processor->setLists.getLast(), 2, 1, "Zed Song");

    const auto dispatch = [this] (const juce::String& id)
    { return [this, id] { editor->dispatchUiEvent ({}, id, 1.0); }; };
    const auto pressReturn = [this] { press (juce::KeyPress::returnKey, '\r'); };
    auto* midiMap = processor->midiMapManager.get();
    ASSERT_NE (midiMap, nullptr);
    auto* song1 = song;

    // In this order: the forms of the first song before those that add set
    // lists and songs, the search last (it selects the song it finds).
    const FormCase cases[] = {
        { "marker name",
          [&] { pages().markers->StartEditMarker (0); dispatch ("lbl_EditMarker_Name")(); },
          "a b", "a b c+-+", pressReturn, [song1] { return song1->markers[0].Name; }, "a b" },
        { "marker time",
          [&] { pages().markers->StartEditMarker (0); dispatch ("lbl_EditMarker_Pos")(); },
          "00:00:05.00", "00:00:05.00", pressReturn,
          [song1] { return juce::String (song1->markers[0].Time, 2); }, "5.00" },
        { "marker text page",
          [&] { pages().markers->StartEditMarker (0); dispatch ("btn_MarkerEvent_EditText")(); },
          "Sing", "Sing c+-+", dispatch ("btn_MarkerEvent_TextEdit_close"),
          [song1] { return song1->markers[0].text; }, "Sing" },
        { "channel name", dispatch ("lbl_Channel_Name"), "Bass", "Bass c+-+", pressReturn,
          [song1] { return song1->tracks[0].Name; }, "Bass" },
        { "group name", [this] { editor->actionListenerCallback ("OpenRenameGroup=0"); }, "Drums", "Drums c+-+",
          pressReturn, [song1] { return song1->subGroups[0].Name; }, "Drums" },
        { "typed slider value",
          [this] {
              auto* slider = dynamic_cast<VrnLongPressSlider*> (ui().getSlider ("sld_PitchShift"));
              ASSERT_NE (slider, nullptr);
              pages().valueBubbles->SliderValueEnterForm (*slider);
          },
          "-3", "-3-", pressReturn, [this] { return juce::String (ui().GetValue ("sld_PitchShift"), 1); }, "-3.0" },
        { "preset name", dispatch ("btn_SubPreset_Add_Delay"), "Slap", "Slap c+-+", pressReturn,
          [this] { return pages().effects->lastPresetName; }, "Slap" },
        { "help search", dispatch ("btn_Help_search"), "group", "group c+-+", pressReturn,
          [this] { return pages().help->helpView != nullptr ? pages().help->helpView->lastSearchText : juce::String ("(no view)"); },
          "group" },
        { "MIDI-map table cell",
          [this] {
              auto* table = ui().getVrnTableList ("table_MidiMap");
              ASSERT_NE (table, nullptr);
              table->ShowEditField (0, 2, "OMNI");
          },
          "12", "12 c+-+", pressReturn, [midiMap] { return juce::String (midiMap->getEntry (0)->Channel.load()); },
          "12" },
        { "set-list name", dispatch ("btn_SetList_AddSetList"), "Late Set", "Late Set c+-+", pressReturn,
          [this] { return processor->setLists.getLast().Name; }, "Late Set" },
        { "song name", dispatch ("btn_SetList_AddSong"), "Encore", "Encore c+-+", pressReturn,
          [this] { return processor->setLists.getLast().songs.getLast().Name; }, "Encore" },
        { "set-list search", dispatch ("btn_SetList_Search"), "Zed", "Zed c+-+", pressReturn,
          [this] { return processor->getCurrentSong() != nullptr ? processor->getCurrentSong()->Name : juce::String ("(none)"); },
          "Zed Song" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto before = transportState();

        c.open();
        auto* box = openTextBox();
        ASSERT_NE (box, nullptr) << "no text form opened";

        // Typed at once, as the form shows: no tap into it first.
        type (c.typed);
        pressShortcutKeys();

        EXPECT_EQ (transportState(), before) << "a key reached the shortcuts";
        EXPECT_EQ (box->getText(), c.expectedText);
        EXPECT_TRUE (box->hasKeyboardFocus (false));

        // Everything selected and typed again, so only the text goes on.
        press ('a', 'a', juce::ModifierKeys::ctrlModifier);
        type (c.typed);
        c.confirm();
        testkit::pumpFor (30);
        EXPECT_EQ (c.result(), c.expectedResult);
        EXPECT_EQ (openTextBox(), nullptr) << "the form is still open";
    }
}

// Escape closes a form as soon as it opens, without a tap into it, and the
// text goes nowhere; the keys are shortcuts again.
TEST_F (TextFormKeysTest, EscapeClosesAFormAtOnce)
{
    openOnDesktopWithSong();
    if (! keysReachTheWindow)
        GTEST_SKIP() << "the display gives this window no keyboard focus";

    const auto name = song->markers[0].Name;
    pages().markers->StartEditMarker (0);
    editor->dispatchUiEvent ({}, "lbl_EditMarker_Name", 1.0);
    ASSERT_NE (visibleTextForm(), nullptr);

    type ("Intro");
    press (juce::KeyPress::escapeKey);
    testkit::pumpFor (30);

    EXPECT_EQ (visibleTextForm(), nullptr);
    EXPECT_EQ (song->markers[0].Name, name);
    EXPECT_FALSE (processor->isPlaying());

    press (juce::KeyPress::spaceKey, ' ');
    EXPECT_TRUE (processor->isPlaying());
}
