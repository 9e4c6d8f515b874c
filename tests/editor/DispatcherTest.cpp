// The widget-event chain of the running editor (which row, and which suffix
// inside a row, an event reaches), and the main page's branches: the play
// button, pitch and speed.
#include "editor/EditorTestSupport.h"

#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "media/TV2VideoPlayer.h"
#include "widgets/VrnDialogWindow.h"

using namespace editortest;
using namespace TV2DataSets;

namespace
{
class DispatcherTest : public EditorTest
{
protected:
    /** A set list with one song (ID 1) of one track (ID 5) lasting length
        seconds, selected. */
    SongStructure& openWithSong (double length)
    {
        open();
        processor->prepareToPlay (48000.0, 256);
        processor->addNewSetList ("Gig");
        SongStructure song;
        song.ID = 1;
        song.Position = 1;
        song.UUID = juce::Uuid().toString();
        song.maxLength = length;
        auto& added = processor->setLists.getLast().songs.add (std::move (song));
        TrackStructure track;
        track.ID = 5;
        track.UUID = juce::Uuid().toString();
        track.lengthSeconds = length;
        added.tracks.add (std::move (track));
        processor->selectSongByID (1);
        return added;
    }

    /** The rows (and suffixes) an event reaches, as UiTrace writes them. */
    juce::String reached (const juce::String& id, double value = 0.0)
    {
        UiTrace trace;
        editor->getUiRoutes().dispatch ({ {}, id, value, &trace });
        return trace.toString();
    }

    void press (const juce::String& id, double value) { editor->dispatchUiEvent ({}, id, value); }

    double playButton() const { return ui().GetValue ("btn_MMC_Play"); }
};
} // namespace

// One table over the whole chain: each ID reaches the rows it should, in
// order, and stops or goes on as its row says. Rows whose commands belong to
// other pages are still reached, so an ID never falls through to a later
// row by accident.
TEST_F (DispatcherTest, EveryComponentIdReachesItsRowOfTheChain)
{
    open();

    const struct
    {
        const char* id;
        const char* rows;
    } cases[] = {
        { "btn_Tab_Home", "1" },
        { "btn_Tab_Devices", "1" },
        { "btn_ChEdit_close", "2" },
        { "btn_FxEdit_close", "2" },
        { "btn_SetList_Menu", "3" }, // exact, before the btn_SetList prefix
        { "btn_Main_Lock", "4:Lock" },
        { "btn_Main_AnythingLock", "4:Lock" },
        { "btn_Main_EditMidifile", "4:EditMidifile" },
        { "btn_Main_Unknown", "4" }, // goes on, and nothing later takes it
        { "cmb_Main_SongName", "5" },
        { "sld_PitchShift", "6" },
        { "sld_PlaySpeed", "6" },
        { "cmb_SetList_Select", "7" },
        { "btn_SetList_Next", "8:Next" },
        { "btn_SetList_ViewType", "8:ViewType" },
        { "lbl_BigTempoDisplay", "9" },
        { "btn_Mixer_Save", "10:Save" },
        { "BTN_MIXER_Save", "10:Save" }, // the prefix ignores case
        { "btn_Mixer_SaveAs", "10:SaveAs" },
        { "btn_Mixer_NextSong", "10:NextSong" },
        { "btn_Mixer_SoloMode", "10 30" }, // no suffix of row 10: on to the settings
        { "cmb_Mixer_Whatever", "11" },
        { "sld_Channel_Volume", "12" },
        { "btn_Channel_Mute", "13:Mute" },
        { "btn_Channel_Whatever", "13" },
        { "cmb_Channel_SubGroup", "14" },
        { "sld_Delay_Time", "15" },
        { "btn_Reverb_Toggle", "15" },
        { "btn_VideoEdit_Add", "16" }, // no song: the row stops
        { "btn_MidifileEdit_Add", "17" },
        { "sld_MidifileEdit_ZoomX", "18:ZoomX" },
        { "cmb_MidifileEdit_Transpose", "19" },
        { "lbl_MidifileEdit_Info", "20" },
        { "btn_SubPreset_Add_Delay", "21:Delay" },
        { "cmb_SubPreset_Group", "21:Group" },
        { "btn_MMC_Play", "22:Play" },
        { "btn_MMC_PrevMarker", "22 22" }, // on to the timeline's marker step
        { "btn_TimeLine_ZoomIn", "23:ZoomIn" },
        { "btn_MarkerEvent_JumpEvent", "24" }, // no edited marker: the row stops
        { "cmb_MarkerEvent_JumpSelection", "25" },
        { "sld_MarkerEvent_MarkerColor", "26:MarkerColor" },
        { "lbl_EditMarker_Name", "27" },
        { "btn_Help_close", "28:close" },
        { "btn_Help_Chapter3", "28" },
        { "btn_MidiMap_Export", "29" },
        { "btn_ContinuousPlayback", "30" },
        { "cmb_MidifileGMSynthReverb", "30" },
        { "btn_ShowQuickGuide", "31" },
        { "btn_DownloadDemoSetList", "32" },
        { "btn_Mix_Save", "" }, // not the prefix
        { "no_such_widget", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (reached (c.id), juce::String (c.rows)) << c.id;
}

// Play and stop: without a song, or with a song of no length, the transport
// stops at 0 and the button goes off; stopping keeps the position as the
// song's cursor; a count-in starts only the metronome while stopped, and the
// transport itself once it runs.
TEST_F (DispatcherTest, ThePlayButtonStartsAndStopsTheCurrentSong)
{
    open();
    press ("btn_MMC_Play", 1.0);
    EXPECT_FALSE (processor->isPlaying());
    EXPECT_EQ (playButton(), 0.0);
    editor.reset();
    processor.reset();

    auto& empty = openWithSong (0.0);
    empty.tracks.clear();
    press ("btn_MMC_Play", 1.0);
    EXPECT_FALSE (processor->isPlaying());
    EXPECT_EQ (processor->getPlayPositionSeconds(), 0.0);
    EXPECT_EQ (playButton(), 0.0);
    editor.reset();
    processor.reset();

    auto& song = openWithSong (10.0);
    press ("btn_MMC_Play", 1.0);
    EXPECT_TRUE (processor->isPlaying());
    EXPECT_EQ (playButton(), 1.0);

    processor->setPlayPosition (3.25);
    song.cursorPosition = 0.0;
    press ("btn_MMC_Play", 0.0);
    EXPECT_FALSE (processor->isPlaying());
    EXPECT_EQ (playButton(), 0.0);
    EXPECT_DOUBLE_EQ (song.cursorPosition, 3.25);

    // Count-in of two bars with the song's metronome on.
    song.MetronomeCountIn = 2;
    song.MetronomeSwitch = true;
    processor->selectSongByID (1);
    press ("btn_MMC_Play", 1.0);
    EXPECT_FALSE (processor->isPlaying());
    EXPECT_TRUE (processor->metronome->isCountingIn());
    EXPECT_EQ (playButton(), 1.0);

    press ("btn_MMC_Play", 0.0);
    EXPECT_FALSE (processor->metronome->isRunning());

    processor->Transport (true);
    press ("btn_MMC_Play", 1.0);
    EXPECT_TRUE (processor->isPlaying());
    EXPECT_FALSE (processor->metronome->isCountingIn());
}

// Speed reaches the engine and every strip; with Keep pitch on, the pitch
// compensates (0.5 gives +12 semitones on every subgroup and on the pitch
// slider). A press that leaves the speed slider where it was changes
// nothing, not even a pitch set since. Pitch alone moves every subgroup.
TEST_F (DispatcherTest, PitchAndSpeedActOnEverySubgroupAndStrip)
{
    auto& song = openWithSong (10.0);
    auto* strip = processor->addChannelStrip (song.tracks[0]);
    ASSERT_NE (strip, nullptr);

    const auto groupPitches = [this]
    {
        juce::Array<float> pitches;
        for (int g = 0; g < processor->getNumSubGroups(); ++g)
            pitches.add (processor->getSubGroupCore (g).bus.pitchSemitones.load());
        return pitches;
    };
    const auto all = [&] (float semitones)
    {
        for (auto p : groupPitches())
            if (std::abs (p - semitones) > 1.0e-4f)
                return false;
        return true;
    };

    press ("sld_PitchShift", -3.5);
    EXPECT_TRUE (all (-3.5f));

    ui().Update ("btn_SpeedKeepPitch", 1.0, juce::dontSendNotification);
    ui().Update ("sld_PlaySpeed", 0.5, juce::dontSendNotification);
    press ("sld_PlaySpeed", 0.5);
    EXPECT_EQ (processor->getPlaySpeed(), 0.5);
    EXPECT_EQ (strip->streamer.getPlaySpeed(), 0.5);
    EXPECT_EQ (processor->videoPlayer->getRate(), 0.5);
    EXPECT_TRUE (all (12.0f));
    EXPECT_NEAR (ui().GetValue ("sld_PitchShift"), 12.0, 1.0e-9);

    // The user moves the pitch, then only touches the speed slider.
    press ("sld_PitchShift", 2.0);
    press ("sld_PlaySpeed", 0.5);
    EXPECT_TRUE (all (2.0f));

    press ("sld_PlaySpeed", 2.0);
    EXPECT_TRUE (all (-12.0f));

    // "AudioReset" puts everything back to neutral, silently.
    editor->actionListenerCallback ("AudioReset");
    EXPECT_EQ (processor->getPlaySpeed(), 1.0);
    EXPECT_EQ (strip->streamer.getPlaySpeed(), 1.0);
    EXPECT_TRUE (all (0.0f));
    EXPECT_EQ (ui().GetValue ("sld_PitchShift"), 0.0);
    EXPECT_EQ (ui().GetValue ("sld_PlaySpeed"), 1.0);
    EXPECT_EQ (ui().GetValue ("btn_SpeedKeepPitch"), 0.0);
}

// The main page's buttons that need a song say so without one and stay;
// the labels and the quick guide switch pages.
TEST_F (DispatcherTest, MainPageButtonsNeedASongAndLabelsSwitchPages)
{
    open();
    press ("btn_Main_EditMidifile", 0.0);
    EXPECT_EQ (editor->getDialog().getKind(), (int) VrnDialogWindow::selfClosingMessage);
    EXPECT_EQ (editor->getDialog().getTitle(), "NO SONG");
    EXPECT_EQ (shownPage(), "panel_main");

    press ("lbl_Main_Measures", 0.0);
    EXPECT_EQ (shownPage(), "panel_big_tempo");
    press ("lbl_BigTempoDisplay", 0.0);
    EXPECT_EQ (shownPage(), "panel_main");

    processor->SetGlobalOption ("btn_Welcome_DontShow", "1");
    press ("btn_ShowQuickGuide", 1.0);
    EXPECT_EQ (processor->GetGlobalOption ("btn_Welcome_DontShow", {}), "0");
    EXPECT_EQ (shownPage(), "panel_quick_guide");
}
