// The mixer page: its rebuild from the current song (strips, track list,
// subgroups, routing lists, timeline), the channel strips' controls and
// mouse handling, the routing of a strip's sound, and a rebuild while the
// audio thread plays.
#include "editor/MixerTestSupport.h"

#include "dsp/MixerLaws.h"
#include "editor/ChannelStrip.h"
#include "editor/SubGroup.h"
#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "widgets/Analyzer.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnSquareButton2.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace editortest;
using namespace TV2DataSets;

namespace
{
class MixerPageTest : public MixerTest
{
protected:
    template <typename T>
    static T& control (TVChannelStrip& s, const juce::String& id)
    {
        auto* c = dynamic_cast<T*> (controls (s).getChildComponentByID (id));
        if (c == nullptr)
            throw std::runtime_error (("no control " + id).toStdString());
        return *c;
    }

    static juce::StringArray itemTexts (VrnCustomComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }
};

/** Records the commands of a strip. */
struct CommandLog
{
    void attach (TVChannelStrip& s)
    {
        s.onStripCommand = [this] (int, const juce::String& command) { commands.add (command); };
    }

    juce::StringArray commands;
};
} // namespace

//==============================================================================
// The strips stand side by side in the order of the stored positions, which
// are renumbered 0, 1, 2; the track-edit page's track list names them.
TEST_F (MixerPageTest, StripsArePlacedAndRenumberedFromTheStoredPositions)
{
    openWithSong();
    auto& drums = addTrack ("Drums", 5, stem ("drums.wav"));
    auto& bass = addTrack ("Bass", 0, stem ("bass.wav"));
    auto& keys = addTrack ("Keys", 2, stem ("keys.wav"));
    keys.toggleSolo = true;
    showSong();

    ASSERT_EQ (mixer().channelStrips.size(), 3);
    const std::pair<TrackStructure*, int> expected[] { { &bass, 0 }, { &keys, 102 }, { &drums, 204 } };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto& s = strip (i);
        EXPECT_EQ (s.track, expected[i].first);
        EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (expected[i].second, 4, 100, 460));
        EXPECT_EQ (s.track->Position, i);
        EXPECT_EQ (s.core.stripIndex, i);
        EXPECT_EQ (s.track->strip, &s.core);
        EXPECT_EQ (processor->strips[i], &s.core) << "the engine mixes the strips in page order";
        EXPECT_EQ (controls (s).getChildComponentByID ("lbl_Channel") != nullptr
                       ? dynamic_cast<juce::Label*> (controls (s).getChildComponentByID ("lbl_Channel"))->getText()
                       : juce::String(),
                   juce::String (i + 1));
    }

    auto& tracks = list ("cmb_Channel_Select");
    EXPECT_EQ (itemTexts (tracks), juce::StringArray ({ "Bass", "Keys", "Drums" }));
    EXPECT_EQ (tracks.getItem (2)->itemId, 3);

    // The row scrolls on the mixer page; each strip's equaliser waits,
    // hidden, on the track-edit page.
    ASSERT_NE (mixer().mixerViewport, nullptr);
    auto& viewport = *mixer().mixerViewport;
    EXPECT_EQ (viewport.getName(), "vpMixer");
    EXPECT_EQ (viewport.getParentComponent(), page ("panel_mixer"));
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (0, 150, ui().getWidth(), 484));
    EXPECT_EQ (viewport.getViewedComponent(), mixer().mixerContent.get());
    EXPECT_EQ (mixer().mixerContent->getWidth(), juce::jmax (306, viewport.getWidth()));
    EXPECT_EQ (strip (0).equalizer->getParentComponent(), page ("panel_track"));
    EXPECT_FALSE (strip (0).equalizer->isVisible());

    EXPECT_EQ (ui().GetValue ("btn_Mixer_ToggleAllSolo"), 1.0);
    EXPECT_EQ (ui().GetValue ("btn_Mixer_ToggleAllMute"), 0.0);
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_FALSE (processor->isLoading.load());
}

// A second song replaces every strip; without a song the page is empty and
// the audio runs again.
TEST_F (MixerPageTest, ARebuildReplacesTheStripsAndASongOfNoneEmptiesThePage)
{
    openWithSong();
    auto& bass = addTrack ("Bass", 0, stem ("bass.wav", 3.0));
    bass.EqualizerData = "250,-3;1000,2.5";
    addTrack ("Gone", 1, scratch().getChildFile ("missing.wav"));
    showSong();

    ASSERT_EQ (mixer().channelStrips.size(), 2);
    EXPECT_NE (strip (1).noFileContent, nullptr);
    EXPECT_NEAR (song->maxLength, 3.0, 1e-3) << "the missing file adds no length";
    EXPECT_NEAR (pages().timeline->getTimeline().lengthSeconds, 3.0f, 1e-3f);

    // The stored equaliser text sets the first two bands.
    const auto& eq = strip (0).core.chain.equalizer;
    EXPECT_EQ (eq.getBand (0).frequency, 250.0f);
    EXPECT_EQ (eq.getBand (0).gainDb, -3.0f);
    EXPECT_EQ (eq.getBand (1).frequency, 1000.0f);
    EXPECT_EQ (eq.getBand (1).gainDb, 2.5f);

    // A song without a tempo or metre divides by nothing.
    song->Tempo = 0.0;
    song->divBars = 0;
    song->divBeats = 0;
    mixer().CreateMixer();
    const auto& timeline = pages().timeline->getTimeline();
    EXPECT_TRUE (std::isfinite (timeline.secondsPerBeat) && timeline.secondsPerBeat > 0.0f);
    EXPECT_TRUE (std::isfinite (timeline.secondsPerBar) && timeline.secondsPerBar > 0.0f);

    processor->selectSongByID (99);
    mixer().CreateMixer();
    EXPECT_TRUE (mixer().channelStrips.isEmpty());
    EXPECT_TRUE (processor->strips.isEmpty());
    EXPECT_EQ (bass.strip, nullptr);
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_FALSE (processor->isLoading.load());
}

//==============================================================================
// The subgroups stand on the main page bound to the song's records; the
// routing lists name them and show the song's choices.
TEST_F (MixerPageTest, SubgroupsAndRoutingListsFollowTheSong)
{
    openWithSong();
    song->subGroups[2].Name = "Choir";
    song->subGroups[2].Channel1 = 4;
    song->subGroups[2].Channel2 = 5;
    song->EffectSubOutput = { 1, 3 };
    song->MetronomeSubOutput = { 7 };
    processor->numDeviceOutputs = 4;
    showSong();

    ASSERT_EQ (mixer().subGroupStrips.size(), 8);
    for (const auto& [index, x] : { std::pair { 2, 256 }, std::pair { 7, 896 } })
    {
        auto& group = *mixer().subGroupStrips[index];
        EXPECT_EQ (group.getBounds(), juce::Rectangle<int> (x, 225, 126, 380));
        EXPECT_EQ (group.getParentComponent(), page ("panel_main"));
        EXPECT_EQ (group.core.groupData, &song->subGroups[(size_t) index]);
        EXPECT_EQ (group.knownOutputCount, 4);
    }

    auto& effects = list ("cmb_Mixer_Effects_SubGroup");
    auto& click = list ("cmb_Mixer_Click_SubGroup");
    auto& channel = list ("cmb_Channel_SubGroup");
    EXPECT_EQ (effects.getNumItems(), 8);
    EXPECT_EQ (effects.getItemText (2), "Choir");
    EXPECT_EQ (click.getItemText (0), "Group 1");
    EXPECT_EQ (channel.getItemText (2), "3. Choir");
    EXPECT_EQ (channel.getItem (7)->itemId, 7);
    EXPECT_EQ (effects.getSelectedIDs(), juce::Array<int> ({ 1, 3 }));
    EXPECT_EQ (click.getSelectedIDs(), juce::Array<int> ({ 7 }));
    EXPECT_TRUE (click.isBoxEnabled());

    // The routing lists show the chosen groups: by name, or by number when
    // the names do not fit the box.
    EXPECT_EQ (click.getShownText(), "Group 8");
    EXPECT_EQ (effects.getShownText(), "Group 2, Group 4");
    song->subGroups[1].Name = "Backing vocals";
    song->subGroups[3].Name = "Keys and synths";
    mixer().FillSubGroupComboBoxes();
    EXPECT_EQ (effects.getShownText(), "2, 4");

    // A click routed for every song locks the click list.
    processor->SetGlobalOption ("ClickGlobalBusOut", "2");
    mixer().FillSubGroupComboBoxes();
    EXPECT_FALSE (click.isBoxEnabled());
    processor->SetGlobalOption ("ClickGlobalBusOut", "0");
    mixer().FillSubGroupComboBoxes();
    EXPECT_TRUE (click.isBoxEnabled());
}

TEST_F (MixerPageTest, TheFileButtonsLightWhileTheSongHasUnsavedChanges)
{
    openWithSong();
    song->modified = true;
    showSong();

    ASSERT_NE (editor->fileButtons, nullptr);
    for (auto* id : { "btn_Mixer_Undo", "btn_Mixer_Save" })
    {
        auto buttons = editor->fileButtons->getAllChildrenByComponentID (id);
        ASSERT_FALSE (buttons.isEmpty()) << id;
        for (auto* b : buttons)
            EXPECT_TRUE (dynamic_cast<VrnSquareButton2&> (*b).highlighted) << id;
    }

    mixer().SetMixerSaveUndoButtons (false);
    for (auto* b : editor->fileButtons->getAllChildrenByComponentID ("btn_Mixer_Save"))
        EXPECT_FALSE (dynamic_cast<VrnSquareButton2&> (*b).highlighted);
}

// Choosing other subgroups on a strip moves its sound to their outputs.
TEST_F (MixerPageTest, TheSubgroupChoiceOfAStripMovesItsSoundToThatSubgroupsOutputs)
{
    openWithSong();
    song->subGroups[0].Channel1 = 0;
    song->subGroups[0].Channel2 = 1;
    song->subGroups[5].Channel1 = 6;
    song->subGroups[5].Channel2 = 7;
    addTrack ("Bass", 0, stem ("bass.wav", 4.0));
    showSong();
    processor->Transport (true);

    // Blocks come faster than in real time: each waits (a few seconds at
    // most) for the streaming thread to have read the buffer after the one
    // playing, as a disk that keeps up would have.
    const auto loudness = [this] (int channel)
    {
        float peak = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            const auto& streamer = strip (0).core.streamer;
            for (int wait = 0; wait < 5000 && ! streamer.isBackBufferReady(); ++wait)
                juce::Thread::sleep (1);
            peak = juce::jmax (peak, render().getMagnitude (channel, 0, blockSize));
        }
        return peak;
    };

    EXPECT_GT (loudness (0), 0.01f);
    EXPECT_EQ (loudness (6), 0.0f);

    auto& groups = control<VrnCustomComboBox> (strip (0), "cmb_GroupOut");
    groups.setSelectedIDs ({ 5 });
    controls (strip (0)).onValueChanged ({}, "cmb_GroupOut", 0.0);
    EXPECT_EQ (strip (0).track->OutputSubGroup, juce::Array<int> ({ 5 }));

    loudness (6); // the old routing's block drains
    EXPECT_GT (loudness (6), 0.01f);
    EXPECT_GT (loudness (7), 0.01f);
    EXPECT_EQ (loudness (0), 0.0f);

    // Emptying the choice leaves the first subgroup.
    groups.setSelectedIDs ({});
    controls (strip (0)).onValueChanged ({}, "cmb_GroupOut", 0.0);
    EXPECT_EQ (strip (0).track->OutputSubGroup, juce::Array<int> ({ 0 }));
    EXPECT_EQ (groups.getSelectedIDs(), juce::Array<int> ({ 0 }));
    processor->Transport (false);
}

//==============================================================================
// Each control writes the track and the chain, marks the song modified
// first, and the mute and solo switches report after the track is set.
TEST_F (MixerPageTest, StripControlsWriteTheTrackAndTheChain)
{
    openWithSong();
    addTrack ("Bass", 0, stem ("bass.wav"));
    showSong();
    auto& s = strip (0);
    auto& t = *s.track;
    CommandLog log;
    log.attach (s);

    const auto set = [&] (const char* id, double v) { controls (s).onValueChanged ({}, id, v); };

    set ("sld_SendA", 0.25);
    set ("sld_SendB", 0.5);
    set ("sld_Pan", 0.0);
    set ("btn_Phase", 1.0);
    set ("btn_Dyn", 1.0);
    set ("btn_Eq", 1.0);
    EXPECT_EQ (t.sendA, 0.25f);
    EXPECT_EQ (t.sendB, 0.5f);
    EXPECT_EQ (t.pan, 0.0f);
    EXPECT_EQ (s.core.getPanGains(), std::make_pair (1.0f, 0.0f));
    EXPECT_EQ (t.phase, -1.0f);
    EXPECT_EQ (s.core.chain.phase.load(), -1.0f);
    EXPECT_TRUE (t.toggleDyn);
    EXPECT_TRUE (t.toggleEq);
    EXPECT_EQ (log.commands.size(), 6);
    for (const auto& c : log.commands)
        EXPECT_EQ (c, "SongMarkedAsModified");

    log.commands.clear();
    set ("btn_Mute", 1.0);
    EXPECT_TRUE (t.toggleMute);
    EXPECT_TRUE (t.manualMute);
    EXPECT_EQ (s.core.fader.muteFactor.load(), 0.0f);
    set ("btn_Solo", 1.0);
    EXPECT_TRUE (t.toggleSolo);
    EXPECT_EQ (log.commands, juce::StringArray ({ "SongMarkedAsModified", "MUTE", "SongMarkedAsModified", "SOLO" }));

    // The edit, name and delete controls only report.
    log.commands.clear();
    set ("btn_ChEdit", 1.0);
    set ("lbl_ChannelName", 1.0);
    set ("btn_ChDel", 0.0);
    EXPECT_EQ (log.commands, juce::StringArray ({ "EDIT", "NAME", "REMOVE" }));

    // The page marks the song modified for its strips.
    mixer().doTrackAction (t.ID, "SongMarkedAsModified");
    EXPECT_TRUE (song->modified);
}

// A fader dragged on screen moves the track's volume and the engine's gain
// by the fader law, and shows the level in the bubble.
TEST_F (MixerPageTest, AFaderDragSetsTheVolumeAndTheEnginesGain)
{
    openWithSong();
    addTrack ("Bass", 0, stem ("bass.wav"));
    showSong();
    auto& s = strip (0);
    auto& fader = control<juce::Slider> (s, "sld_Vol");
    const auto before = fader.getValue();

    widgettest::press (fader);
    for (int dy = -4; dy >= -60; dy -= 4)
        widgettest::dragBy (fader, 0.0f, (float) dy);
    widgettest::release (fader, 0.0f, -60.0f);

    const auto after = fader.getValue();
    EXPECT_NE (after, before);
    EXPECT_FLOAT_EQ (s.track->volume, (float) after);
    EXPECT_FLOAT_EQ (s.core.fader.volume.load(), (float) after);
    EXPECT_NEAR (s.core.fader.targetGain(), MixerLaws::faderPositionToGain ((float) after), 1e-6f);
}

TEST_F (MixerPageTest, BubbleTextsOfTheStripControls)
{
    const std::tuple<const char*, double, const char*> cases[] {
        { "sld_Pan", 0.0, "100% L" },  { "sld_Pan", 0.49, "2% L" },  { "sld_Pan", 0.505, "1% C" },
        { "sld_Pan", 0.5, "0% C" },    { "sld_Pan", 0.51, "2% R" },  { "sld_Pan", 1.0, "100% R" },
        { "sld_Vol", 0.757, "0.0 dB" }, { "sld_Vol", 1.0, "6.0 dB" }, { "sld_Vol", 0.0, "-72.0 dB" },
        { "sld_SendA", 0.25, "25%" },  { "btn_Mute", 1.0, "" },
    };
    for (const auto& [id, value, text] : cases)
        EXPECT_EQ (TVChannelStrip::bubbleText (id, value), juce::String (text)) << id << " " << value;
}

// A press selects on release within 2 pixels (a double click once); a press
// held a second starts reordering (not one whose button is up by then: its
// release, handled late, selects); a press on a slider shows its value and
// marks the song modified even without a change.
TEST_F (MixerPageTest, MouseOnTheStripSelectsAndALongPressStartsReordering)
{
    openWithSong();
    addTrack ("Bass", 0, stem ("bass.wav"));
    addTrack ("Keys", 1, stem ("keys.wav"));
    showSong();
    auto& s = strip (0);
    CommandLog log;
    log.attach (s);

    auto& knob = control<juce::Slider> (s, "sld_SendA");
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    s.mouseDown (widgettest::mouseEvent (knob, centre, centre));
    EXPECT_EQ (log.commands, juce::StringArray ({ "SongMarkedAsModified" }));
    EXPECT_TRUE (s.valueBubble->isVisible());
    s.mouseUp (widgettest::mouseEvent (knob, centre + juce::Point<float> (2.0f, 0.0f), centre));
    EXPECT_EQ (log.commands.joinIntoString (","), "SongMarkedAsModified,SELECT");

    // Moving 3 pixels is a drag, not a click; a double click's second
    // release selects nothing.
    log.commands.clear();
    auto& name = control<juce::Component> (s, "lbl_ChannelName");
    s.mouseDown (widgettest::mouseEvent (name, { 5, 5 }, { 5, 5 }));
    s.mouseDrag (widgettest::mouseEvent (name, { 8, 5 }, { 5, 5 }, widgettest::leftButton, true));
    EXPECT_FALSE (s.isTimerRunning());
    s.mouseUp (widgettest::mouseEvent (name, { 8, 5 }, { 5, 5 }, widgettest::leftButton, true));
    const auto now = juce::Time::getCurrentTime();
    s.mouseDown (widgettest::mouseEvent (name, { 5, 5 }, { 5, 5 }));
    s.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5, 5 }, widgettest::leftButton,
                                 0, 0, 0, 0, 0, &name, &name, now, { 5, 5 }, now, 2, false));
    EXPECT_TRUE (log.commands.isEmpty());

    // A press looked at again after the long-press time with the button
    // already up (the program was held up, the release waits to be handled)
    // is a click: its release selects.
    s.isButtonDownNow = [] { return false; };
    s.mouseDown (widgettest::mouseEvent (name, { 5, 5 }, { 5, 5 }));
    const auto start = juce::Time::getMillisecondCounter();
    testkit::pumpUntil ([start] { return juce::Time::getMillisecondCounter() - start > TVChannelStrip::longPressMs + 300; },
                        10000);
    EXPECT_TRUE (log.commands.isEmpty());
    s.mouseUp (widgettest::mouseEvent (name, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ (log.commands.joinIntoString (","), "SELECT");

    // The page hears the long press and switches every strip to reordering.
    s.isButtonDownNow = [] { return true; };
    s.onStripCommand = [this] (int id, const juce::String& c) { mixer().doTrackAction (id, c); };
    s.mouseDown (widgettest::mouseEvent (name, { 5, 5 }, { 5, 5 }));
    EXPECT_TRUE (testkit::pumpUntil ([&] { return mixer().trackReorderMode; }, 3000));
    EXPECT_TRUE (strip (1).reorderMode);
    mixer().CreateMixer();
    EXPECT_FALSE (mixer().trackReorderMode) << "a rebuild ends reordering";
}

TEST_F (MixerPageTest, StripPaintShowsChannelsAndSubgroups)
{
    openWithSong();
    auto& t = addTrack ("Bass", 0, stem ("bass.wav"));
    t.Color = juce::Colour (0xff204060);
    t.OutputSubGroup = { 0, 5 };
    showSong();
    auto& s = strip (0);
    s.content->setVisible (false); // the strip's own painting only

    const auto image = widgettest::paintToImage (s);
    const auto light = juce::Colour (255 - (int) ((255 - 0x20) * 0.7142857f), 255 - (int) ((255 - 0x40) * 0.7142857f),
                                     255 - (int) ((255 - 0x60) * 0.7142857f));
    EXPECT_TRUE (widgettest::near (image.getPixelAt (73, 78), juce::Colours::lightgreen)) << "subgroup 1";
    EXPECT_TRUE (widgettest::near (image.getPixelAt (81, 78), light)) << "subgroup 2";
    EXPECT_TRUE (widgettest::near (image.getPixelAt (81, 88), juce::Colours::lightgreen)) << "subgroup 6";
    EXPECT_TRUE (widgettest::near (image.getPixelAt (5, 300), t.Color));
}

//==============================================================================
// The audio thread keeps playing (as the device does: under the callback
// lock, skipping the processor while it is suspended) while the page is
// rebuilt again and again; no block renders a strip being deleted.
TEST_F (MixerPageTest, ARebuildWhilePlayingNeverRendersADeletedStrip)
{
    openWithSong();
    for (int i = 0; i < 4; ++i)
        addTrack ("Stem " + juce::String (i), i, stem ("stem" + juce::String (i) + ".wav", 3.0));
    showSong();
    processor->Transport (true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (deviceChannels, blockSize);
        juce::MidiBuffer midi;
        while (! stop)
        {
            {
                const juce::ScopedLock sl (processor->getCallbackLock());
                if (! processor->isSuspended())
                    processor->processBlock (block, midi);
            }
            ++blocks;
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 10; ++i)
    {
        if (! processor->isPlaying())
            processor->Transport (true);
        mixer().CreateMixer();
        testkit::pumpFor (5);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (mixer().channelStrips.size(), 4);
    EXPECT_EQ (processor->strips.size(), 4);
    EXPECT_FALSE (processor->isSuspended());
}

//==============================================================================
// The routing lists act through the dispatcher: the chosen subgroups go to
// the song (and the engine's routing); an emptied choice leaves the first.
TEST_F (MixerPageTest, TheRoutingListsSendTheirChoiceThroughTheDispatcher)
{
    openWithSong();
    showSong();

    const struct
    {
        const char* id;
        juce::Array<int> chosen, stored;
    } cases[] {
        { "cmb_Mixer_Effects_SubGroup", {}, { 0 } },
        { "cmb_Mixer_Effects_SubGroup", { 2, 6 }, { 2, 6 } },
        { "cmb_Mixer_Click_SubGroup", {}, { 0 } },
        { "cmb_Mixer_Click_SubGroup", { 4, 5 }, { 4, 5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& routing = list (c.id);
        routing.setSelectedIDs (c.chosen);
        editor->dispatchUiEvent ({}, c.id, 0.0);
        const auto& stored = juce::String (c.id).contains ("Click") ? song->MetronomeSubOutput : song->EffectSubOutput;
        EXPECT_EQ (stored, c.stored);
        EXPECT_EQ (routing.getSelectedIDs(), c.stored);
    }
    EXPECT_EQ (song->EffectSubOutput, juce::Array<int> ({ 2, 6 })) << "the click's choice is not the effects'";
}

// A subgroup strip's fader marks the song modified through the editor's
// messages, which light the file buttons.
TEST_F (MixerPageTest, ASubgroupChangeMarksTheSongModified)
{
    openWithSong();
    showSong();
    ASSERT_FALSE (song->modified);

    auto& group = *mixer().subGroupStrips[3];
    group.controlChanged ({}, "sld_Vol", 0.5);
    EXPECT_EQ (song->subGroups[3].Volume, 0.5f);
    EXPECT_TRUE (testkit::pumpUntil ([this] { return song->modified; }, 2000));
    for (auto* b : editor->fileButtons->getAllChildrenByComponentID ("btn_Mixer_Save"))
        EXPECT_TRUE (dynamic_cast<VrnSquareButton2&> (*b).highlighted);
}

// The edit button of a strip opens the track-edit page on its track: the
// engine's selected track (whose sound the analyzer and the meters hear)
// becomes that track, the analyzer lies over its equaliser, and a rebuild
// leaves the page without a track.
TEST_F (MixerPageTest, EditingAStripMakesItTheEnginesSelectedTrack)
{
    openWithSong();
    addTrack ("Bass", 0, stem ("bass.wav", 4.0));
    auto& keys = addTrack ("Keys", 1, stem ("keys.wav", 4.0));
    keys.toggleMute = true; // the other strip stays silent
    showSong();
    auto& bass = strip (0);
    auto& trackEdit = *pages().trackEdit;

    controls (bass).onValueChanged ({}, "btn_ChEdit", 1.0);
    EXPECT_EQ (processor->getSelectedTrackId(), bass.track->ID);
    EXPECT_EQ (trackEdit.selectedStrip, &bass);
    EXPECT_EQ (shownPage(), "panel_track");
    EXPECT_TRUE (bass.isSelected);
    EXPECT_FALSE (strip (1).isSelected);
    EXPECT_TRUE (bass.equalizer->isVisible());
    EXPECT_FALSE (strip (1).equalizer->isVisible());
    EXPECT_EQ (trackEdit.analyzer->getParentComponent(), bass.equalizer.get());
    EXPECT_EQ (trackEdit.analyzer->getName(), "Spectrum Analyzer");

    processor->Transport (true);
    for (int i = 0; i < 40; ++i)
        render();
    EXPECT_GT (processor->getSelectedTrackLevel (0), 0.01f) << "the selected track's sound reaches its meters";

    // Editing the muted strip: the selected track's level falls silent.
    controls (strip (1)).onValueChanged ({}, "btn_ChEdit", 1.0);
    EXPECT_EQ (processor->getSelectedTrackId(), keys.ID);
    EXPECT_EQ (trackEdit.analyzer->getParentComponent(), strip (1).equalizer.get());
    processor->Transport (false);

    mixer().CreateMixer();
    EXPECT_EQ (processor->getSelectedTrackId(), 0);
    EXPECT_EQ (trackEdit.selectedStrip, nullptr);
    EXPECT_EQ (trackEdit.analyzer->getParentComponent(), nullptr);
    EXPECT_EQ (shownPage(), "panel_mixer");
}

// A rebuild sets the metronome to the song as it stands (a tempo or metre
// changed since the song was chosen); a song without length leaves it.
TEST_F (MixerPageTest, TheRebuildSetsTheMetronomeToTheSong)
{
    openWithSong();
    addTrack ("Bass", 0, stem ("bass.wav"));
    song->Tempo = 120.0;
    showSong();
    const auto& metronome = processor->getMetronome();
    EXPECT_EQ (metronome.getTempo(), 120.0);

    song->Tempo = 90.0;
    song->divBars = 3;
    song->MetronomeSwitch = true;
    mixer().CreateMixer();
    EXPECT_EQ (metronome.getTempo(), 90.0);
    EXPECT_EQ (metronome.getBeatsPerBar(), 3);
    EXPECT_TRUE (metronome.isEnabled());
    EXPECT_NEAR (metronome.getSamplesPerBeat(), 60.0 / 90.0 * rate, 1.0);

    // The strips go before their track records, as in every removal.
    mixer().releaseStrips();
    song->tracks.clear();
    song->Tempo = 60.0;
    mixer().CreateMixer();
    EXPECT_EQ (metronome.getTempo(), 90.0) << "no length: the metronome keeps its tempo";
}
