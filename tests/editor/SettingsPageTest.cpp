// The settings page on the running editor: each control stores its option,
// the engine follows at once, the options come back into their widgets at
// the next start (without running anything), and the controls with effects
// of their own: solo mode, the multithreading question, the click's group,
// the video display choice and the import folder.
#include "EditorTestSupport.h"

#include "engine/SubGroupCore.h"
#include "library/TV2GlobalOptions.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnMetronomeFlash.h"
#include "widgets/VrnRockerSwitch.h"
#include "widgets/VrnRollerBox.h"

using editortest::EditorTest;

namespace
{
namespace Keys = TV2OptionKeys;

// Keeps the titles it is given and opens no box, so a test can count messages and questions and
// decide the answer itself.
struct AnsweringMessageBoxes : NativeMessageBoxes
{
    void showMessage (Icon, const juce::String& title, const juce::String&, juce::Component*) override
    {
        messages.add (title);
    }

    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        questions.add (title);
        // The answer is given before askOkCancel returns, so whatever the caller does on OK or
        // cancel is done when the triggering call comes back and no messages need pumping.
        onResult (answer);
    }

    juce::StringArray messages, questions;
    // False stands for cancel. A test sets it before it changes the control, since it is read at
    // the moment of the question.
    bool answer = false;
};

// JUCE keeps two flags, one for the component and one for its children. Both must be on here, so a
// control that blocks either one counts as dimmed.
bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self && children;
}

// The fixture has two ways to operate a control: change() hands the id and value straight to the
// editor's dispatcher, while ui().Update with sendNotification goes through the widget. Tests that
// check how the widget itself reacts need the second.
class SettingsPageTest : public EditorTest
{
protected:
    /** The user changes a control (whether or not the UI shows it). */
    void change (const juce::String& id, double value) { editor->dispatchUiEvent ({}, id, value); }

    // The fallback "(none)" tells an option that was never stored from one stored as "0" or as
    // empty text.
    juce::String option (const juce::String& key) const { return processor->GetGlobalOption (key, "(none)"); }

    /** Quits (the options are saved) and starts again with these options
        written beforehand. */
    void restart (std::initializer_list<std::pair<const char*, const char*>> options = {})
    {
        // The editor goes first because a JUCE editor holds a reference to its processor.
        editor.reset();
        // Destroyed explicitly: a plain assignment would build the new processor while the old one
        // still lives, before the options are saved for it to read.
        processor.reset();
        processor = std::make_unique<PluginProjectAudioProcessor>();
        // Written after the processor exists but before the editor does, so the editor finds them
        // already stored when it fills its widgets.
        for (const auto& o : options)
            processor->SetGlobalOption (o.first, o.second);
        editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
        // A fatal assertion leaves only restart(); the calling test would carry on with a null
        // editor.
        ASSERT_NE (editor, nullptr);
    }

    juce::String minOutputsCaption() const
    {
        // The caption is a label of its own beside the slider. If it is not found, the text
        // returned makes the comparison fail readably and no null pointer is followed.
        auto* label = dynamic_cast<juce::Label*> (ui().getChildComponentByID ("label_for_sld_SetMinOutputs"));
        return label != nullptr ? label->getText() : juce::String ("(no label)");
    }

    bool flashShown() const { return pages().metronome->getFlashView()->isVisible(); }

    bool videoChoiceEnabled() const
    {
        // Both the display list and its switch must be present and take clicks; a missing widget
        // reads as disabled.
        auto* roller = pages().settings->videoDisplaySelect;
        auto* rocker = pages().settings->videoEnable;
        return roller != nullptr && rocker != nullptr && takesClicks (*roller) && takesClicks (*rocker);
    }

    /** A set list with one song (ID 1), selected. */
    TV2DataSets::SongStructure& selectASong()
    {
        processor->addNewSetList ("Gig");
        TV2DataSets::SongStructure song;
        song.ID = 1;
        song.UUID = juce::Uuid().toString();
        // A zero-based group index. It differs from the 4 that the global choice 5 leads to, so a
        // test can tell the song's own routing from the global one.
        song.MetronomeSubOutput = { 2 };
        // The local song is moved from here, so callers get the reference to the stored one.
        auto& added = processor->setLists.getLast().songs.add (std::move (song));
        processor->selectSongByID (1);
        return added;
    }

    // Has an effect only in a test that passes its address to the editor's dialog.
    AnsweringMessageBoxes boxes;
};
} // namespace

// A first start shows every option at its default.
TEST_F (SettingsPageTest, AFreshStartShowsEveryOptionAtItsDefault)
{
    open();

    // Values are as the widgets hold them: the chosen item's number for a list, 0 or 1 for a
    // switch.
    const std::pair<const char*, double> shown[] {
        { "sld_ClickLevel", 0.5 },          { "cmb_ClickLength", 2 },         { "cmb_ClickPitch", 2 },
        { "cmb_MidifileOutPortIndex", 9 },  { "cmb_MidifileGMSynthGroup", 8 }, { "cmb_MidifileGMSynthReverb", 2 },
        { "cmb_ImportFileMethod", 1 },      { "cmb_MidifileResetSysex", 1 },  { "cmb_VideoGlobal_ExtDisplay", 1 },
        { "cmb_ClickGlobalBusOut", 0 },     { "sld_SetMinOutputs", 2 },       { "btn_Mixer_SoloMode", 1 },
        { "btn_ReceiveMidiCC", 1 },         { "btn_ReceiveMidiMMC", 1 },      { "btn_ClickAccent", 1 },
        { "btn_AutoSaveOnExit", 0 },        { "btn_RestoreCursorPosition", 0 }, { "btn_RestoreTimelineZoom", 0 },
        { "btn_SetMissingOutsTo12", 0 },    { "btn_ContinuousPlayback", 0 },  { "btn_ClickFlashScreen", 0 },
        { "btn_VideoGlobal_AlwaysExt", 0 }, { "btn_UseAudioMultithreading", 0 }, { "btn_PitchShiftQuality", 0 },
        { "btn_AutoSelectMarkerEditor", 0 }, { "btn_SetList_ViewType", 0 },
    };
    for (const auto& [id, value] : shown)
        EXPECT_EQ (ui().GetValue (id), value) << id;

    // The caption is text made from the slider's value, so it is checked apart from the slider.
    EXPECT_EQ (minOutputsCaption(), "Min number of outputs: 2");
    EXPECT_FALSE (flashShown());
    EXPECT_TRUE (videoChoiceEnabled());
    EXPECT_FALSE (pages().setList->setListViewType);
}

// Each control stores its option as text and the engine takes it at once;
// after a restart every widget shows what was chosen.
TEST_F (SettingsPageTest, EachControlStoresItsOptionTheEngineFollowsAndARestartShowsIt)
{
    open();
    // This reference, and the lambdas below that use it, belong to the processor made by open().
    // restart() destroys that processor, so engineFollows may be called only before it.
    auto& m = processor->getOptionMirrors();

    // One row per control. Rows run in order on the same editor and their settings add up: the
    // last loop expects all of them together after the restart.
    const struct
    {
        const char* id;
        double value;
        const char* key;
        // The exact text expected in the option. It can differ from the value sent: the slider's
        // 7.6 is stored as "7", cut off and not rounded to 8.
        const char* stored;
        // Checks the effect beyond the stored text; null where only the text is checked. Some
        // effects are converted values: list item 2 for the MIDI file port gives port 1 and item 3
        // for the synth group gives group 2, both counted from zero, while click length 3 gives
        // 0.35.
        std::function<bool()> engineFollows;
    } cases[] {
        { "cmb_MidiChannel", 5, Keys::MidiChannel, "5", nullptr },
        { "btn_ReceiveMidiPC", 0, Keys::ReceiveMidiPC, "0", nullptr },
        { "btn_ReceiveMidiCC", 0, Keys::ReceiveMidiCC, "0", [&] { return ! m.receiveMidiCC; } },
        { "btn_ReceiveMidiMMC", 0, Keys::ReceiveMidiMMC, "0", [&] { return ! m.receiveMidiMMC; } },
        { "btn_AutoSaveOnExit", 1, Keys::AutoSaveOnExit, "1", [&] { return m.autoSaveOnExit.load(); } },
        { "btn_RestoreCursorPosition", 1, Keys::RestoreCursorPosition, "1", nullptr },
        { "btn_RestoreTimelineZoom", 1, Keys::RestoreTimelineZoom, "1", nullptr },
        { "btn_SetMissingOutsTo12", 1, Keys::SetMissingOutsTo12, "1", [&] { return m.setMissingOutsTo12.load(); } },
        { "sld_SetMinOutputs", 7.6, Keys::SetMinOutputs, "7", [&] { return minOutputsCaption() == "Min number of outputs: 7"; } },
        { "cmb_ImportFileMethod", 3, Keys::ImportFileMethod, "3", [&] { return m.importFileMethod == 3; } },
        { "btn_ContinuousPlayback", 1, Keys::ContinuousPlayback, "1",
          [&] { return m.continuousPlayback && ui().GetValue ("btn_ContinuousPlayback") == 1.0; } },
        { "sld_ClickLevel", 0.25, Keys::ClickLevel, "0.25", [&] { return m.click.clickLevel == 0.25f; } },
        { "btn_ClickFlashScreen", 1, Keys::ClickFlashScreen, "1", [&] { return m.click.flashScreen && flashShown(); } },
        { "cmb_ClickLength", 3, Keys::ClickLength, "3", [&] { return m.click.clickLength == 0.35f; } },
        { "cmb_ClickPitch", 1, Keys::ClickPitch, "1", [&] { return m.click.beatNote == 72; } },
        { "btn_ClickAccent", 0, Keys::ClickAccent, "0", [&] { return m.click.accentNote == m.click.beatNote.load(); } },
        { "btn_EnableBackgroundAudio", 0, Keys::EnableBackgroundAudio, "0", nullptr },
        { "btn_UseAudioMultithreading", 0, Keys::UseAudioMultithreading, "0", [&] { return ! m.useAudioMultithreading; } },
        { "btn_PitchShiftQuality", 1, Keys::PitchShiftQuality, "1",
          [&]
          {
              // The option has to reach every group, so the first one without the mode fails the
              // check.
              for (auto* group : processor->groups)
                  if (! group->bus.fftPitchMode)
                      return false;
              return true;
          } },
        { "btn_Welcome_DontShow", 1, Keys::WelcomeDontShow, "1", nullptr },
        { "btn_VideoGlobal_AlwaysExt", 1, Keys::VideoGlobal_AlwaysExt, "1", [&] { return ! videoChoiceEnabled(); } },
        { "cmb_VideoGlobal_ExtDisplay", 3, Keys::VideoGlobal_ExtDisplay, "3", nullptr },
        { "cmb_ClickGlobalBusOut", 4, Keys::ClickGlobalBusOut, "4", nullptr },
        { "btn_AutoSelectMarkerEditor", 1, Keys::AutoSelectMarkerEditor, "1", nullptr },
        { "cmb_MidifileOutPortIndex", 2, Keys::MidifileOutPortIndex, "2", [&] { return m.midifileOutPort == 1; } },
        { "cmb_MidifileResetSysex", 4, Keys::MidifileResetSysex, "4", nullptr },
        { "cmb_MidifileGMSynthGroup", 3, Keys::MidifileGMSynthGroup, "3", [&] { return m.gmSynthGroup == 2; } },
        { "cmb_MidifileGMSynthReverb", 3, Keys::MidifileGMSynthReverb, "3", [&] { return m.gmSynthReverbLevel == 0.6f; } },
        { "btn_Mixer_SoloMode", 0, Keys::MixerSoloMode, "0", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        change (c.id, c.value);
        // A non-fatal check, so one failing control does not hide the results of the rows after
        // it.
        EXPECT_EQ (option (c.key), c.stored);
        if (c.engineFollows != nullptr)
            EXPECT_TRUE (c.engineFollows());
    }

    // No options are passed, so what shows up next can only come from what the first run saved.
    restart();
    // Widgets are compared with the stored text read as a number, not with the value sent: the
    // outputs slider comes back at 7, not 7.6.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Stored only, or with no widget on screen.
        if (! juce::StringArray ({ "btn_Welcome_DontShow", "cmb_MidiChannel", "btn_ReceiveMidiPC" }).contains (c.id))
            EXPECT_EQ (ui().GetValue (c.id), juce::String (c.stored).getDoubleValue());
    }
    EXPECT_EQ (minOutputsCaption(), "Min number of outputs: 7");
    EXPECT_TRUE (flashShown());
    EXPECT_FALSE (videoChoiceEnabled()) << "dimmed again after the start";
    // The option was stored as "1" above, yet the UI reads 0 for this id: the start does not bring
    // it back into a control.
    EXPECT_EQ (ui().GetValue ("btn_Welcome_DontShow"), 0.0);
}

// The start shows the stored options as the engine reads them and writes
// nothing back: text that is no number shows the default, any flash text
// but "0" shows the flash.
TEST_F (SettingsPageTest, TheStartShowsStoredTextAsTheEngineReadsItAndWritesNothingBack)
{
    open();
    // The list mixes text that is no number, a number and switches, so both the fallback and the
    // plain reading are covered in one start.
    restart ({ { Keys::ClickLength, "long" },
               { Keys::ClickLevel, "x" },
               { Keys::ClickFlashScreen, "yes" },
               { Keys::SetMinOutputs, "12" },
               { Keys::songViewType, "1" },
               { Keys::UseAudioMultithreading, "1" },
               { Keys::MixerSoloMode, "0" } });

    EXPECT_EQ (ui().GetValue ("cmb_ClickLength"), 2.0);
    EXPECT_EQ (ui().GetValue ("sld_ClickLevel"), 0.5);
    EXPECT_TRUE (flashShown());
    EXPECT_EQ (ui().GetValue ("sld_SetMinOutputs"), 12.0);
    EXPECT_EQ (minOutputsCaption(), "Min number of outputs: 12");
    // The view type must reach both the set list page's own field and its button.
    EXPECT_TRUE (pages().setList->setListViewType);
    EXPECT_EQ (ui().GetValue ("btn_SetList_ViewType"), 1.0);
    EXPECT_EQ (ui().GetValue ("btn_UseAudioMultithreading"), 1.0);
    EXPECT_EQ (ui().GetValue ("btn_Mixer_SoloMode"), 0.0);

    // The raw text must survive. Had the start sent its widgets' values back through the
    // dispatcher, "yes" would have become "1" and "long" would have become "2".
    EXPECT_EQ (option (Keys::ClickFlashScreen), "yes");
    EXPECT_EQ (option (Keys::ClickLength), "long");
    EXPECT_EQ (option (Keys::UseAudioMultithreading), "1") << "no question asked at the start";
    EXPECT_EQ (editor->getDialog().getKind(), VrnDialogWindow::closed);
}

// Turning solo mode off clears every solo through the chain before the
// option changes; turning it on only stores it.
TEST_F (SettingsPageTest, SoloModeOffClearsTheSolosFirst)
{
    open();
    juce::StringArray reached;
    // A copy of the handler in place, taken before it is replaced, so the recorder below can pass
    // each event on and the editor still acts on it.
    auto dispatcher = ui().onValueChanged;
    ui().onValueChanged = [&] (const juce::String& code, const juce::String& id, double value)
    {
        // The option is read before the event is forwarded, which records what was stored at the
        // moment the event arrived.
        reached.add (id + "=" + juce::String (value) + " with " + option (Keys::MixerSoloMode));
        dispatcher (code, id, value);
    };

    change ("btn_Mixer_SoloMode", 0.0);
    // Only the event raised by the editor is listed, because change() does not pass through this
    // handler. "(none)" shows that solo mode was still unstored when the solos were cleared.
    EXPECT_EQ (reached, juce::StringArray ({ "btn_Mixer_ToggleAllSolo=0 with (none)" }));
    EXPECT_EQ (option (Keys::MixerSoloMode), "0");

    reached.clear();
    change ("btn_Mixer_SoloMode", 1.0);
    EXPECT_TRUE (reached.isEmpty());
    EXPECT_EQ (option (Keys::MixerSoloMode), "1");
}

// Multithreading is switched on only once the user agrees.
TEST_F (SettingsPageTest, MultithreadingIsSwitchedOnOnlyAfterTheQuestion)
{
    open();
    editor->getDialog().setNativeMessageBoxes (&boxes);
    // A reference to the engine's live value, so each check below reads the current state.
    auto& multithreading = processor->getOptionMirrors().useAudioMultithreading;

    boxes.answer = false;
    // Sent through the widget, so the switch is already on when the question comes and has to be
    // set back on refusal.
    ui().Update ("btn_UseAudioMultithreading", 1.0, juce::sendNotification);
    EXPECT_EQ (boxes.questions, juce::StringArray ({ "MULTI-THREADING OPTION" }));
    // Refusing stores "0"; the option does not stay unset.
    EXPECT_EQ (option (Keys::UseAudioMultithreading), "0");
    EXPECT_EQ (ui().GetValue ("btn_UseAudioMultithreading"), 0.0);
    EXPECT_FALSE (multithreading);

    boxes.answer = true;
    ui().Update ("btn_UseAudioMultithreading", 1.0, juce::sendNotification);
    EXPECT_EQ (option (Keys::UseAudioMultithreading), "1");
    EXPECT_EQ (ui().GetValue ("btn_UseAudioMultithreading"), 1.0);
    EXPECT_TRUE (multithreading);

    ui().Update ("btn_UseAudioMultithreading", 0.0, juce::sendNotification);
    // Still two, one for each attempt to switch on.
    EXPECT_EQ (boxes.questions.size(), 2) << "off needs no question";
    EXPECT_EQ (option (Keys::UseAudioMultithreading), "0");
}

// The click's group for every song: without a song only the option changes;
// with one, the song's click goes there at once and the mixer's own click
// list is dimmed while a group is chosen.
TEST_F (SettingsPageTest, TheClicksGroupForEverySongRoutesTheCurrentSongsClick)
{
    open();
    auto* mixerList = pages().settings->mixerClickGroups;
    ASSERT_NE (mixerList, nullptr);

    // Taken as found, so the check below asks only that nothing changed, whatever the list's state
    // without a song.
    const auto before = takesClicks (*mixerList);
    change ("cmb_ClickGlobalBusOut", 5);
    EXPECT_EQ (option (Keys::ClickGlobalBusOut), "5");
    EXPECT_EQ (takesClicks (*mixerList), before) << "unchanged without a song";

    auto& song = selectASong();
    // The same choice as before, sent again now that there is a song to route.
    change ("cmb_ClickGlobalBusOut", 5);
    // Item 5 is the fifth group, index 4 in the engine's list.
    EXPECT_EQ (processor->clickGroups, juce::Array<int> ({ 4 }));
    EXPECT_FALSE (takesClicks (*mixerList));

    change ("cmb_ClickGlobalBusOut", 0);
    // Item 0 chooses no group for every song, so the click returns to the song's own group, index
    // 2, and the mixer's list can be used again.
    EXPECT_EQ (processor->clickGroups, song.MetronomeSubOutput);
    EXPECT_TRUE (takesClicks (*mixerList));
}

// The import folder: a folder that exists and takes files becomes the
// folder of the engine and of the option; a missing or read-only folder is
// refused with a reason; cancelling changes nothing.
TEST_F (SettingsPageTest, TheImportFolderMustExistAndBeWritable)
{
    open();
    auto& settings = *pages().settings;
    const auto before = processor->getImportFolder();

    juce::File answer;
    juce::String askedTitle;
    juce::File askedStart;
    // Takes the place of the folder dialog and calls done at once. It reads answer by reference,
    // so each step sets answer before it presses the button.
    settings.chooseFolder = [&] (const juce::String& title, const juce::File& start, auto done)
    {
        askedTitle = title;
        askedStart = start;
        done (answer);
    };

    const auto writable = home.getChildFile ("Imports");
    ASSERT_TRUE (writable.createDirectory());
    const auto readOnly = home.getChildFile ("ReadOnly");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_TRUE (readOnly.setReadOnly (true));
    const bool canTestReadOnly = ! readOnly.hasWriteAccess(); // root may write anywhere

    // An empty chosen file is a cancelled dialog. Neither kind of row may change the folder;
    // refused says whether a warning must explain why.
    struct Case
    {
        juce::File chosen;
        bool refused;
    };
    std::vector<Case> cases { { juce::File(), false }, { home.getChildFile ("Missing"), true } };
    if (canTestReadOnly)
        cases.push_back ({ readOnly, true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        answer = c.chosen;
        change ("btn_SetImportPath", 1.0);
        EXPECT_EQ (askedTitle, "Chose path where to import audio files");
        // The dialog opens at the folder in use, which the rows before this one must have left
        // alone.
        EXPECT_EQ (askedStart, before.getLocalFile());
        EXPECT_EQ (processor->getImportFolder(), before);
        EXPECT_EQ (option (Keys::AudioFileImportDirectory), "(none)");
        EXPECT_EQ (editor->getDialog().getKind() == VrnDialogWindow::warning, c.refused);
        editor->getDialog().Close();
        // The warning must be gone before the next row, or its check would see this one's.
        EXPECT_TRUE (testkit::pumpUntil ([&] { return editor->getDialog().getKind() == VrnDialogWindow::closed; }, 2000));
    }

    answer = writable;
    change ("btn_SetImportPath", 1.0);
    EXPECT_EQ (processor->getImportFolder().getLocalFile(), writable);
    // The option holds a URL without its parameters, not a plain path; the next check confirms the
    // scheme.
    EXPECT_EQ (option (Keys::AudioFileImportDirectory), juce::URL (writable).toString (false));
    EXPECT_TRUE (option (Keys::AudioFileImportDirectory).startsWith ("file://"));

    // The next start takes it, and the next choice starts there.
    restart();
    EXPECT_EQ (processor->getImportFolder().getLocalFile(), writable);
    // The restart built a new settings page, so the chooser has to be replaced again. It cancels,
    // since only the starting folder matters here.
    pages().settings->chooseFolder = [&] (const juce::String&, const juce::File& start, auto done)
    {
        askedStart = start;
        done (juce::File());
    };
    change ("btn_SetImportPath", 1.0);
    EXPECT_EQ (askedStart, writable);
    // Write access is given back because a read-only folder cannot be removed on some platforms.
    readOnly.setReadOnly (false);
}
