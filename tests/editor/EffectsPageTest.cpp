// The effect page on the running editor: every delay and reverb control
// reaches the song and the engine (tempo sync, tap tempo, restoring a
// song's delay), and the five preset lists save, recall and delete presets
// through the text form and the dialog, also after a restart.
#include "editor/EditorTestSupport.h"

#include "editor/SubGroup.h"
#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "library/SubPresetKeys.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace editortest;
using namespace TV2DataSets;

namespace
{
/** The platform's OK/Cancel box, answering as told and noting what it was asked. */
struct QuestionBoxes : NativeMessageBoxes
{
    void showMessage (Icon, const juce::String&, const juce::String&, juce::Component*) override {}

    void askOkCancel (const juce::String& title, const juce::String& text, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        asked.add (title + " " + text);
        onResult (answer);
    }

    juce::StringArray asked;
    bool answer = false;
};

class EffectsPageTest : public EditorTest
{
protected:
    /** The editor over a processor prepared for 48 kHz with a current song of
        one track, shown on the mixer page, its track selected. */
    void openWithSong()
    {
        open();
        editor->getDialog().setNativeMessageBoxes (&boxes);
        processor->prepareToPlay (48000.0, 256);
        testkit::pumpFor (20);
        processor->addNewSetList ("Gig");

        SongStructure s;
        s.ID = 1;
        s.UUID = juce::Uuid().toString();
        s.Name = "Opener";
        song = &processor->setLists.getLast().songs.add (std::move (s));

        testkit::SineSpec tone;
        tone.sampleRate = 48000.0;
        tone.seconds = 1.0;
        TrackStructure t;
        t.ID = 1;
        t.UUID = juce::Uuid().toString();
        t.Name = "Keys";
        t.fileURL = juce::URL (testkit::writeSineFile (scratch().getChildFile ("keys.wav"), testkit::AudioFileKind::wav, tone));
        track = &song->tracks.add (std::move (t));

        processor->selectSongByID (song->ID);
        pages().mixer->CreateMixer();
        processor->selectedTrackId = track->ID;
        deliverMessages();
        song->modified = false;
    }

    EffectsPage& page() const { return *pages().effects; }

    /** The engine's and the editor's queued messages, handled now. */
    void deliverMessages()
    {
        processor->messageQueue.deliverPending();
        testkit::pumpFor (30);
    }

    /** The user turns a knob (through the slider, as a drag does). */
    void turn (const juce::String& id, double value)
    {
        auto* slider = ui().getSlider (id);
        ASSERT_NE (slider, nullptr) << id;
        slider->setValue (value, juce::sendNotificationSync);
    }

    double shown (const juce::String& id) const { return ui().GetValue (id); }

    void press (const juce::String& id, double value = 1.0) { editor->dispatchUiEvent ({}, id, value); }

    VrnCustomComboBox& list (int kind) const
    {
        auto* box = dynamic_cast<VrnCustomComboBox*> (ui().getChildComponentByID (SubPresetKeys::listIdForKind (kind)));
        if (box == nullptr)
            throw std::runtime_error ("no preset list");
        return *box;
    }

    juce::StringArray names (int kind) const
    {
        juce::StringArray texts;
        for (int i = 0; i < list (kind).getNumItems(); ++i)
            texts.add (list (kind).getItemText (i));
        return texts;
    }

    /** The user picks a preset in a kind's list, as a tap on its row does. */
    void choose (int kind, const juce::String& name)
    {
        auto& box = list (kind);
        const auto index = names (kind).indexOf (name);
        ASSERT_GE (index, 0) << name;
        auto* row = box.getItem (index);
        row->onClick (row->itemId);
    }

    /** Presses the kind's Add button and answers the form with name. */
    void saveAs (int kind, const juce::String& name)
    {
        press (juce::String ("btn_SubPreset_Add_") + SubPresetKeys::kindEndings[(size_t) kind]);
        auto* form = visibleTextForm();
        ASSERT_NE (form, nullptr);
        EXPECT_EQ (form->getTitleLabel().getText(), "Save Preset as:");
        form->getTextField().setText (name, false);
        form->ConfirmChange();
    }

    juce::File presetFile (int kind) const { return dataFolder().getChildFile (SubPresetKeys::fileForKind (kind)); }

    juce::String bubbleFor() const
    {
        auto* bubble = pages().valueBubbles->getBubble();
        return bubble != nullptr && bubble->isVisible() ? bubble->getComponentID() : juce::String();
    }

    QuestionBoxes boxes;
    SongStructure* song = nullptr;
    TrackStructure* track = nullptr;
};
} // namespace

//==============================================================================
// Each control stores its value in the song's block (the reverb's first knob
// in FX1toFX2), the engine takes it, its bubble shows and the song is marked
// modified; the switches likewise, without a bubble.
TEST_F (EffectsPageTest, EveryControlReachesTheSongAndTheEngine)
{
    openWithSong();
    auto& fx = *processor->delayFx;
    auto& reverb = *processor->reverbFx;

    struct Case
    {
        const char* id;
        double value;
        std::function<float()> stored;
        std::function<bool()> engineTookIt;
    };
    const auto near = [] (float a, double b) { return std::abs ((double) a - b) < 1.0e-6; };
    const Case cases[] {
        { "sld_Delay_Time", 0.4, [&] { return song->FX1Data.time; }, [&] { return near (fx.getTimeTarget(), 0.4); } },
        { "sld_Delay_Level", 0.5, [&] { return song->FX1Data.level; }, [&] { return near (fx.getLevelTarget(), 0.25); } },
        { "sld_Delay_Feedback", 0.7, [&] { return song->FX1Data.feedback; }, {} },
        { "sld_Delay_Spread", 0.6, [&] { return song->FX1Data.spread; }, {} },
        { "sld_Delay_HighPass", 500.0, [&] { return song->FX1Data.highPass; }, {} },
        { "sld_Delay_LowPass", 3000.0, [&] { return song->FX1Data.lowPass; }, {} },
        { "sld_Delay_Drive", 0.3, [&] { return song->FX1Data.drive; }, {} },
        { "sld_Delay_ModRate", 12.0, [&] { return song->FX1Data.modRate; },
          [&] { return near (fx.getLfoIncrement(), 12.0 / 48000.0); } },
        { "sld_Delay_ModAmount", 0.8, [&] { return song->FX1Data.modAmount; }, [&] { return near (fx.getModDepth(), 0.02); } },
        { "btn_Delay_Toggle", 1.0, [&] { return song->FX1Data.on ? 1.0f : 0.0f; }, [&] { return fx.isEnabled(); } },
        { "sld_Reverb_InputFromFX1", 0.35, [&] { return song->FX1toFX2; },
          [&] { return near (processor->fx1ToFx2.load(), 0.35); } },
        { "sld_Reverb_Level", 0.5, [&] { return song->FX2Data.level; }, [&] { return near (reverb.getOutputGain(), 0.25); } },
        { "sld_Reverb_Decay", 0.7, [&] { return song->FX2Data.decay; }, [&] { return near (reverb.getDecay(), 0.734); } },
        { "sld_Reverb_Damp", 0.2, [&] { return song->FX2Data.damp; }, {} },
        { "sld_Reverb_Diffusion", 0.9, [&] { return song->FX2Data.diffusion; }, {} },
        { "sld_Reverb_PreDelay", 0.25, [&] { return song->FX2Data.preDelay; }, {} },
        { "sld_Reverb_Size", 0.75, [&] { return song->FX2Data.size; }, {} },
        { "sld_Reverb_HiShelf", 0.4, [&] { return song->FX2Data.hiShelf; }, {} },
        { "sld_Reverb_LoShelf", 0.6, [&] { return song->FX2Data.loShelf; }, {} },
        { "btn_Reverb_Toggle", 1.0, [&] { return song->FX2Data.on ? 1.0f : 0.0f; },
          [&] { return processor->reverbOn.load(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        song->modified = false;
        if (auto* bubble = pages().valueBubbles->getBubble())
            bubble->setVisible (false);
        const juce::String id (c.id);
        if (id.startsWith ("sld"))
            turn (id, c.value);
        else
            press (id, c.value);

        EXPECT_FLOAT_EQ (c.stored(), (float) c.value);
        if (c.engineTookIt)
            EXPECT_TRUE (c.engineTookIt());
        EXPECT_TRUE (song->modified);
        EXPECT_EQ (bubbleFor(), id.startsWith ("sld") ? "BubbleFor=" + id : juce::String());
    }

    // Switching the reverb off stops it at once.
    press ("btn_Reverb_Toggle", 0.0);
    EXPECT_FALSE (song->FX2Data.on);
    EXPECT_FALSE (processor->reverbOn.load());

    // Without a current song nothing changes and no bubble shows.
    if (auto* bubble = pages().valueBubbles->getBubble())
        bubble->setVisible (false);
    processor->selectSongByID (99);
    const auto levelBefore = fx.getLevelTarget();
    turn ("sld_Delay_Level", 0.9);
    press ("btn_Delay_TAP");
    press ("btn_Reverb_Toggle", 1.0);
    EXPECT_EQ (fx.getLevelTarget(), levelBefore);
    EXPECT_FALSE (processor->reverbOn.load());
    EXPECT_EQ (bubbleFor(), juce::String());
    EXPECT_EQ (song->FX1Data.level, 0.5f);
}

// In sync mode the time knob picks a note value at the song's tempo; the
// sync switch re-reads the stored time without moving the knob when it goes
// on, and moves the knob to the time that sounds when it goes off. A
// restored song's knob shows the note value that sounds.
TEST_F (EffectsPageTest, DelayTimeFollowsTheTempoAndTheKnobShowsWhatSounds)
{
    openWithSong();
    auto& fx = *processor->delayFx;
    song->Tempo = 120.0;

    turn ("sld_Delay_Time", 0.4); // 2000 ms without sync
    press ("btn_Delay_Sync", 1.0);
    EXPECT_TRUE (song->FX1Data.sync);
    EXPECT_FLOAT_EQ (song->FX1Data.time, 0.1f) << "\"1/4\" at 120 BPM is 500 ms";
    EXPECT_FLOAT_EQ (fx.getTimeTarget(), 0.1f);
    EXPECT_DOUBLE_EQ (shown ("sld_Delay_Time"), 0.4) << "the knob stays, reading \"1/4\"";

    song->Tempo = 30.0;
    turn ("sld_Delay_Time", 0.0); // "1 Bar" at 30 BPM: 8000 ms, longer than the delay holds
    EXPECT_FLOAT_EQ (song->FX1Data.time, 1.0f);

    song->Tempo = 120.0;
    turn ("sld_Delay_Time", 0.4);
    press ("btn_Delay_Sync", 0.0);
    EXPECT_FALSE (song->FX1Data.sync);
    EXPECT_FLOAT_EQ (fx.getTimeTarget(), 0.1f) << "the echo does not jump";
    EXPECT_NEAR (shown ("sld_Delay_Time"), 0.1, 1.0e-6) << "the knob shows the 500 ms that sound";

    // Restoring: a stored time a rounding away from "1/4" shows "1/4"; one
    // that matches no note value shows the knob at 0 and keeps sounding.
    song->FX1Data.sync = true;
    song->FX1Data.time = 0.1f * 1.0001f;
    editor->actionListenerCallback ("RestoreAllDelayParameters");
    EXPECT_NEAR (shown ("sld_Delay_Time"), 6.0 / 15.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (shown ("btn_Delay_Sync"), 1.0);

    song->FX1Data.time = 0.37f;
    editor->actionListenerCallback ("RestoreAllDelayParameters");
    EXPECT_DOUBLE_EQ (shown ("sld_Delay_Time"), 0.0);
    EXPECT_FLOAT_EQ (fx.getTimeTarget(), 0.37f);
}

// TAP: the mean interval of the taps over 5000 ms becomes the delay time and
// moves the knob; a tap after a longer pause starts over and changes
// nothing, though the song is marked modified.
TEST_F (EffectsPageTest, TapSetsTheDelayTime)
{
    openWithSong();
    std::int64_t nowNs = 10'000'000'000;
    page().tapTempo = TapTempoCalculator (1000.0f, [&nowNs] { return nowNs; });

    for (int tap = 0; tap < 6; ++tap)
    {
        press ("btn_Delay_TAP");
        nowNs += 600'000'000; // 600 ms apart
    }
    EXPECT_NEAR (song->FX1Data.time, 0.12f, 1.0e-5f) << "600 ms of 5000";
    EXPECT_NEAR (processor->delayFx->getTimeTarget(), 0.12f, 1.0e-5f);
    EXPECT_NEAR (shown ("sld_Delay_Time"), 0.12, 1.0e-5);

    song->modified = false;
    nowNs += 6'000'000'000;
    press ("btn_Delay_TAP");
    EXPECT_NEAR (song->FX1Data.time, 0.12f, 1.0e-5f);
    EXPECT_TRUE (song->modified);
}

// For each kind: the settings saved under a typed name appear in the kind's
// list after "Reset"; changed settings come back when the name is chosen,
// on screen too, and the name becomes the save form's proposal.
TEST_F (EffectsPageTest, EachKindIsSavedAndRecalledFromItsList)
{
    openWithSong();
    auto* strip = track->strip;
    ASSERT_NE (strip, nullptr);

    struct Case
    {
        int kind;
        std::function<void (float)> set;
        std::function<float()> get;
    };
    const Case cases[] {
        { SubPresetKeys::groups,
          [&] (float v)
          {
              auto& g = song->subGroups[3];
              g.Name = "Bus " + juce::String (v);
              processor->setSubGroupValue (3, TV2EngineControl::SubGroupValue::volume, 0.25 * v);
          },
          [&] { return song->subGroups[3].Name.fromFirstOccurrenceOf ("Bus ", false, false).getFloatValue(); } },
        { SubPresetKeys::channelDynamics,
          [&] (float v)
          {
              track->DynamicsData.ratio = 4.0f * v;
              strip->dynamics.setSnapshot (track->DynamicsData);
          },
          [&] { return track->DynamicsData.ratio / 4.0f; } },
        { SubPresetKeys::channelEqualiser, [&] (float v) { strip->chain.equalizer.setBandGain (2, 6.0f * v); },
          [&] { return strip->chain.equalizer.getBand (2).gainDb / 6.0f; } },
        { SubPresetKeys::delay, [&] (float v) { turn ("sld_Delay_Feedback", 0.25 * v); },
          [&] { return (float) shown ("sld_Delay_Feedback") / 0.25f; } },
        { SubPresetKeys::reverb, [&] (float v) { turn ("sld_Reverb_Size", 0.25 * v); },
          [&] { return (float) shown ("sld_Reverb_Size") / 0.25f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto name = juce::String ("Stage ") + SubPresetKeys::kindEndings[(size_t) c.kind];
        c.set (1.0f);
        saveAs (c.kind, name);
        EXPECT_EQ (names (c.kind), juce::StringArray (juce::String ("Reset"), name));
        EXPECT_EQ (page().lastPresetName, name);

        c.set (3.0f);
        page().lastPresetName = {};
        song->modified = false;
        choose (c.kind, name);
        deliverMessages();
        EXPECT_FLOAT_EQ (c.get(), 1.0f);
        EXPECT_EQ (page().lastPresetName, name);
        EXPECT_TRUE (song->modified);
    }

    // The subgroup strip shows the recalled name and fader.
    auto* group3 = pages().mixer->subGroupStrips[3];
    ASSERT_NE (group3, nullptr);
    EXPECT_EQ (group3->stripContent->xmlUI->getLabel ("lbl_Group")->getText(), "Bus 1");
    EXPECT_FLOAT_EQ (song->subGroups[3].Volume, 0.25f);
    EXPECT_FLOAT_EQ (group3->core.bus.fader.volume.load(), 0.25f);

    // The recalled name is the next save's proposal.
    press ("btn_SubPreset_Add_Reverb");
    ASSERT_NE (visibleTextForm(), nullptr);
    EXPECT_EQ (visibleTextForm()->getTextField().getText(), "Stage Reverb");
}

// Names: an empty name saves nothing and says nothing; "Reset" is refused
// with a notice, both when saving and when deleting; with no preset chosen
// there is nothing to delete; any other name is deleted only after an OK.
TEST_F (EffectsPageTest, PresetNamesAndDeletingAskFirst)
{
    openWithSong();
    const auto delay = SubPresetKeys::delay;

    saveAs (delay, "");
    testkit::pumpFor (50);
    EXPECT_FALSE (presetFile (delay).exists());
    EXPECT_EQ (editor->getDialog().getKind(), VrnDialogWindow::closed);

    saveAs (delay, "Reset");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return editor->getDialog().getKind() != VrnDialogWindow::closed; }));
    EXPECT_EQ (editor->getDialog().getTitle() + " " + editor->getDialog().getText(), "ERROR Please type a different name.");
    EXPECT_FALSE (presetFile (delay).exists());
    editor->getDialog().Close();

    press ("btn_SubPreset_Del_Delay");
    testkit::pumpFor (50);
    EXPECT_TRUE (boxes.asked.isEmpty()) << "nothing chosen, nothing offered for deletion";

    choose (delay, "Reset");
    press ("btn_SubPreset_Del_Delay");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return editor->getDialog().getText() == "This item can't be deleted."; }));
    EXPECT_TRUE (boxes.asked.isEmpty());
    editor->getDialog().Close();

    saveAs (delay, "Verse");
    saveAs (delay, "Chorus");
    choose (delay, "Verse");
    boxes.answer = false;
    press ("btn_SubPreset_Del_Delay");
    ASSERT_EQ (boxes.asked, juce::StringArray ({ "ARE YOU SURE? Delete <Verse> from the list?" }));
    EXPECT_EQ (names (delay), juce::StringArray ({ "Reset", "Verse", "Chorus" }));

    boxes.answer = true;
    press ("btn_SubPreset_Del_Delay");
    EXPECT_EQ (names (delay), juce::StringArray ({ "Reset", "Chorus" }));
    EXPECT_EQ (processor->getSubPresets().GetPresetList (SubPresetKeys::fileForKind (delay)),
               juce::StringArray ({ "Chorus" }));
}

// A delay and a reverb preset saved in one session are offered and recalled
// by the next, and "Reset" brings back the defaults on screen.
TEST_F (EffectsPageTest, PresetsRoundTripThroughARestart)
{
    openWithSong();
    turn ("sld_Delay_Level", 0.6);
    press ("btn_Delay_Toggle", 1.0);
    turn ("sld_Reverb_Decay", 0.8);
    saveAs (SubPresetKeys::delay, "Slapback");
    saveAs (SubPresetKeys::reverb, "Hall");

    editor.reset();
    processor.reset();
    openWithSong();
    EXPECT_EQ (names (SubPresetKeys::delay), juce::StringArray ({ "Reset", "Slapback" }));
    EXPECT_EQ (names (SubPresetKeys::reverb), juce::StringArray ({ "Reset", "Hall" }));
    ASSERT_FLOAT_EQ (song->FX1Data.level, DelayBlock().level);

    choose (SubPresetKeys::delay, "Slapback");
    choose (SubPresetKeys::reverb, "Hall");
    deliverMessages();
    EXPECT_FLOAT_EQ (song->FX1Data.level, 0.6f);
    EXPECT_TRUE (song->FX1Data.on);
    EXPECT_NEAR (shown ("sld_Delay_Level"), 0.6, 1.0e-6);
    EXPECT_DOUBLE_EQ (shown ("btn_Delay_Toggle"), 1.0);
    EXPECT_TRUE (processor->delayFx->isEnabled());
    EXPECT_NEAR (shown ("sld_Reverb_Decay"), 0.8, 1.0e-6);

    choose (SubPresetKeys::delay, "Reset");
    deliverMessages();
    EXPECT_EQ (song->FX1Data, DelayBlock());
    EXPECT_NEAR (shown ("sld_Delay_Level"), DelayBlock().level, 1.0e-6);
    EXPECT_DOUBLE_EQ (shown ("btn_Delay_Toggle"), 0.0);
    EXPECT_FALSE (processor->delayFx->isEnabled());
}
