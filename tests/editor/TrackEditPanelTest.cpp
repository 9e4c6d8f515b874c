// The track-edit panel's controls on the selected track (levels, switches,
// dynamics, menu, routing, name, details, folder) and the mixer page's
// buttons and lists.
#include "editor/MixerTestSupport.h"

#include "editor/TrackEditPage.h"
#include "engine/TV2EngineControl.h"
#include "library/LocalMediaFile.h"
#include "platform/UrlLauncher.h"
#include "widgets/MobileStyleTextEditor.h"

using namespace editortest;
using namespace TV2DataSets;

namespace
{
// Works the panel as a user would: operate takes a control's ID and a value, and the tests then
// read the result from the song's track, the strip and its processing core, and the song's
// modified mark. Several tests begin with editSecondTrack, which leaves strip (1) open in the
// panel and its track in selected. The routing tests and the folder test set up their own song
// where the tracks need special groups or paths. Items of the track list count from 1 while strips
// count from 0, so list value 2 opens strip (1).
class TrackEditPanelTest : public MixerTest
{
protected:
    /** Two tracks, the second one open in the panel, the song unmodified. */
    void editSecondTrack()
    {
        // The tracks go into the song before showSong, and the selection comes last, because strip
        // (1) has to exist by then.
        openWithSong();
        addTrack ("Bass", 0, stem ("bass.wav"));
        addTrack ("Keys", 1, stem ("keys.wav"));
        showSong();
        operate ("cmb_Channel_Select", 2.0);
        // A failed ASSERT returns from this helper at once, before selected is set.
        ASSERT_EQ (panel().selectedStrip, &strip (1));
        selected = strip (1).track;
    }

    TrackEditPage& panel() const { return *pages().trackEdit; }

    // Null until editSecondTrack has run. It points at the track itself, not at a copy, so it
    // shows each edit as soon as the panel makes it.
    TrackStructure* selected = nullptr;
};
} // namespace

//==============================================================================
// Each dynamics slider reaches its own parameter, found by the ending of its
// ID (GateAttack is not Attack), in the track and in the strip's dynamics.
TEST_F (TrackEditPanelTest, EachDynamicsSliderSetsItsOwnParameter)
{
    editSecondTrack();

    struct Row
    {
        const char* id;
        // A pointer to member lets one loop address the same field in two blocks, the track's and
        // the strip's.
        float DynamicsBlock::*field;
        float value; // inside the slider's range, away from the default
    };

    const Row rows[] = {
        { "sld_ChannelDyn_Gate", &DynamicsBlock::gateThreshold, -40.0f },
        { "sld_ChannelDyn_GateAttack", &DynamicsBlock::gateAttack, 10.0f },
        { "sld_ChannelDyn_GateRelease", &DynamicsBlock::gateRelease, 300.0f },
        { "sld_ChannelDyn_Threshold", &DynamicsBlock::threshold, -10.0f },
        { "sld_ChannelDyn_Ratio", &DynamicsBlock::ratio, 4.0f },
        { "sld_ChannelDyn_Attack", &DynamicsBlock::attack, 30.0f },
        { "sld_ChannelDyn_Release", &DynamicsBlock::release, 800.0f },
        { "sld_ChannelDyn_Gain", &DynamicsBlock::makeupGain, 3.0f },
        { "sld_ChannelDyn_Limiter", &DynamicsBlock::limiterThreshold, -3.0f },
    };

    // A reference, so that later reads see what the panel has just written.
    auto& dynamics = panel().selectedStrip->core.dynamics;
    for (const auto& [id, field, value] : rows)
    {
        SCOPED_TRACE (id);
        // Both are copies taken anew for each row. Earlier rows stay in effect, so a comparison
        // with the defaults would fail from the second row on.
        const auto trackBefore = selected->DynamicsData;
        const auto stripBefore = dynamics.parameters;

        operate (id, value);

        // The expected block is the old one with a single field replaced. For GateAttack that
        // means gateAttack becomes 10 while attack keeps its value, so a write to the wrong field
        // fails the comparison.
        auto trackExpected = trackBefore;
        trackExpected.*field = value;
        auto stripExpected = stripBefore;
        stripExpected.*field = value;
        EXPECT_TRUE (selected->DynamicsData == trackExpected) << "only this parameter changes in the track";
        EXPECT_TRUE (dynamics.parameters == stripExpected) << "and in the strip";
    }

    // The processor works out its own values as for a stored snapshot.
    operate ("sld_ChannelDyn_Gate", -20.0);
    // A threshold of -20 dB is a gain of 10^(-20/20) = 0.1.
    EXPECT_NEAR (dynamics.gateThresholdGain.load(), 0.1f, 1e-6f);
    operate ("sld_ChannelDyn_Gain", 6.0);
    // 6 dB gives 10^(6/20) = 10^0.3, about 1.995.
    EXPECT_NEAR (dynamics.makeupFactor.load(), std::pow (10.0f, 0.3f), 1e-5f);
    EXPECT_TRUE (song->modified);
}

/*  A click that leaves a control's value as it was does not mark the song
    modified; a change does. Without a selected strip nothing happens. */
TEST_F (TrackEditPanelTest, OnlyAChangedValueMarksTheSongModified)
{
    editSecondTrack();

    struct Case
    {
        const char* id;
        // The first value has to equal what the track holds when its row begins, the second has to
        // differ from it.
        double unchanged, changed;
        // Returns a double for levels and switches alike, with 1 for on, so one check serves every
        // row. The mute row counts as on only when toggleMute and manualMute are both set.
        std::function<double (const TrackStructure&)> read;
    };

    const Case cases[] = {
        { "sld_Channel_Volume", 0.757, 0.5, [] (const TrackStructure& t) { return (double) t.volume; } },
        { "sld_Channel_Pan", 0.5, 0.2, [] (const TrackStructure& t) { return (double) t.pan; } },
        { "sld_Channel_SendB", 0.0, 0.4, [] (const TrackStructure& t) { return (double) t.sendB; } },
        { "sld_ChannelDyn_Ratio", 1.1, 4.0, [] (const TrackStructure& t) { return (double) t.DynamicsData.ratio; } },
        { "btn_Channel_Equalizer", 0.0, 1.0, [] (const TrackStructure& t) { return t.toggleEq ? 1.0 : 0.0; } },
        { "btn_Channel_Dynamics", 0.0, 1.0, [] (const TrackStructure& t) { return t.toggleDyn ? 1.0 : 0.0; } },
        { "btn_Channel_Mute", 0.0, 1.0, [] (const TrackStructure& t) { return t.toggleMute && t.manualMute ? 1.0 : 0.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The row before left the mark set, so it is cleared here; otherwise the first check would
        // fail from the second row on.
        song->modified = false;
        // The unchanged value comes first, as it no longer matches the track once the changed one
        // is in.
        operate (c.id, c.unchanged);
        EXPECT_FALSE (song->modified);
        operate (c.id, c.changed);
        // The tolerance covers rounding: 0.2 held as a float reads back as about 0.200000003.
        EXPECT_NEAR (c.read (*selected), c.changed, 1e-6);
        EXPECT_TRUE (song->modified);
    }

    // The strip's controls follow the panel.
    EXPECT_EQ (controls (strip (1)).GetValue ("sld_Vol"), 0.5f);

    mixer().CreateMixer(); // no strip selected any more
    song->modified = false;
    // A whole copy, so that a write to the track could not alter the values it is compared with.
    const auto before = *strip (1).track;
    // 0.1 differs from the 0.5 the track holds by now, so a write that got through would show.
    operate ("sld_Channel_Volume", 0.1);
    operate ("sld_ChannelDyn_Gate", -10.0);
    operate ("btn_Channel_Solo", 1.0);
    EXPECT_FALSE (song->modified);
    EXPECT_EQ (strip (1).track->volume, before.volume);
    EXPECT_TRUE (strip (1).track->DynamicsData == before.DynamicsData);
    EXPECT_EQ (strip (1).track->toggleSolo, before.toggleSolo);
}

/*  Copy on one track and paste on another brings levels, switches,
    equaliser and dynamics, never name, file or routing; paste with nothing
    copied does nothing; reset brings the defaults. */
TEST_F (TrackEditPanelTest, TheMenuCopiesPastesAndResetsChannelSettings)
{
    editSecondTrack();
    auto& keys = *selected;
    auto& bass = *strip (0).track;
    // The name and file are copied although bass is a reference, so the checks after the paste
    // compare with the old values.
    const auto bassName = bass.Name;
    const auto bassFile = bass.fileURL;
    // Set directly on the track, so the checks after the paste and after the reset can tell that
    // its own routing survived.
    bass.OutputSubGroup = { 3 };

    // In this menu 1 resets, 2 copies and 3 pastes.
    operate ("cmb_ChEdit_menu", 3.0);
    EXPECT_FALSE (song->modified) << "nothing copied yet";

    operate ("sld_Channel_Volume", 0.3);
    operate ("sld_Channel_Pan", 0.9);
    operate ("btn_Channel_Mute", 1.0);
    operate ("sld_ChannelDyn_Ratio", 8.0);
    // One pair for each band, separated by semicolons. The first number of the first pair is the
    // frequency of band 0, which has to arrive on the other strip as 250.
    strip (1).equalizer->setEqParametersFromCSVString ("250,-3;1000,2.5;919,0;1818,0;3616,0;9010,0;");
    // This command carries the curve into the track's EqualizerData, from where the later
    // comparison reads it.
    strip (1).onStripCommand (keys.ID, "EQ_EDITED");
    // Without this check the comparison after the paste could pass with two strings that never
    // changed.
    ASSERT_TRUE (keys.EqualizerData.startsWith ("250,-3;1000,2.5;"));
    operate ("cmb_ChEdit_menu", 2.0);

    // The copied settings have to outlast the change of strip, since the paste goes to the strip
    // open at that moment.
    operate ("cmb_Channel_Select", 1.0);
    ASSERT_EQ (panel().selectedStrip, &strip (0));
    operate ("cmb_ChEdit_menu", 3.0);

    EXPECT_EQ (bass.volume, 0.3f);
    EXPECT_EQ (bass.pan, 0.9f);
    EXPECT_TRUE (bass.toggleMute && bass.manualMute);
    EXPECT_EQ (bass.DynamicsData.ratio, 8.0f);
    EXPECT_EQ (strip (0).core.dynamics.parameters.ratio, 8.0f);
    EXPECT_EQ (bass.EqualizerData, keys.EqualizerData);
    // The paste has to reach the running equaliser too, not just the string stored in the track.
    EXPECT_EQ (strip (0).core.chain.equalizer.getBand (0).frequency, 250.0f);
    EXPECT_EQ (bass.Name, bassName);
    EXPECT_EQ (bass.fileURL, bassFile);
    EXPECT_EQ (bass.OutputSubGroup, juce::Array<int> ({ 3 }));

    operate ("cmb_ChEdit_menu", 1.0);
    // A newly built track supplies the expected defaults, so their numbers are not repeated here.
    const TrackStructure fresh;
    EXPECT_EQ (bass.volume, fresh.volume);
    EXPECT_EQ (bass.pan, fresh.pan);
    EXPECT_FALSE (bass.toggleMute);
    EXPECT_TRUE (bass.DynamicsData == VRD1_DSP::DefaultParameters);
    EXPECT_EQ (strip (0).core.chain.equalizer.getBand (0).gainDb, 0.0f);
    EXPECT_EQ (bass.OutputSubGroup, juce::Array<int> ({ 3 }));
}

// The ticks are set on the list first and operate then reports the change. The groups come from
// the ticks, not from the 0.0 passed along.
TEST_F (TrackEditPanelTest, TheRoutingListAndTheTrackListActOnTheTrack)
{
    editSecondTrack();
    auto& groups = list ("cmb_Channel_SubGroup");
    groups.setSelectedIDs ({ 2, 6 });
    operate ("cmb_Channel_SubGroup", 0.0);
    EXPECT_EQ (selected->OutputSubGroup, juce::Array<int> ({ 2, 6 }));

    // Clearing every group leaves group 0.
    groups.setSelectedIDs ({});
    operate ("cmb_Channel_SubGroup", 0.0);
    EXPECT_EQ (selected->OutputSubGroup, juce::Array<int> ({ 0 }));
    EXPECT_EQ (groups.getSelectedIDs(), juce::Array<int> ({ 0 }));

    // A list item without a track edits nothing.
    operate ("cmb_Channel_Select", 9.0);
    EXPECT_EQ (panel().selectedStrip, &strip (1));
    operate ("cmb_Channel_Select", 1.0);
    EXPECT_EQ (panel().selectedStrip, &strip (0));
}

// Stepping between tracks with < and > shows each track's own groups in the
// "To:" box, its text as well as its ticks.
TEST_F (TrackEditPanelTest, SteppingTracksShowsEachTracksGroupsInTheRoutingBox)
{
    // Does not use editSecondTrack, because the groups have to be in the tracks before the song is
    // shown.
    openWithSong();
    addTrack ("Bass", 0, stem ("bass.wav")).OutputSubGroup = { 1 };
    addTrack ("Keys", 1, stem ("keys.wav")).OutputSubGroup = { 2, 5 };
    showSong();
    auto& groups = list ("cmb_Channel_SubGroup");

    // The last step repeats the first, so strip 1 is checked on the first visit and again on
    // return.
    const struct
    {
        const char* button;
        int strip;
        juce::Array<int> ids;
    } steps[] = {
        { "btn_Channel_Next", 1, { 2, 5 } },
        { "btn_Channel_Prev", 0, { 1 } },
        { "btn_Channel_Next", 1, { 2, 5 } },
    };

    operate ("cmb_Channel_Select", 1.0);
    ASSERT_TRUE (testkit::pumpPosted());
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.button);
        operate (step.button, 1.0);
        // The box is read only after the posted messages have run.
        ASSERT_TRUE (testkit::pumpPosted());
        ASSERT_EQ (panel().selectedStrip, &strip (step.strip));
        EXPECT_EQ (groups.getSelectedIDs(), step.ids);

        // The expected text is built from the list's own item names, in the order of the IDs, so
        // it does not depend on how the groups are called.
        juce::StringArray names;
        for (auto id : step.ids)
            names.add (groups.getItemText (id));
        EXPECT_EQ (groups.getCurrentText(), names.joinIntoString (", "));
    }
}

//==============================================================================
/*  The folder of the track's file opens in the file browser as one argument
    of the opener, never through a shell: a folder named a$(touch x)b runs
    nothing. */
TEST_F (TrackEditPanelTest, RevealingAFolderRunsNothingItsNameHolds)
{
    openWithSong();
    // Holds both forms of command substitution, spaces and single quotes. A shell would create the
    // files x and y, and splitting at the spaces would give several arguments.
    const auto folder = scratch().getChildFile ("a$(touch x)b `touch y` 'q'");
    ASSERT_TRUE (folder.createDirectory());
    addTrack ("Odd", 0, stem ("a$(touch x)b `touch y` 'q'/odd.wav"));
    showSong();
    operate ("cmb_Channel_Select", 1.0);

    // A recording opener: writes its arguments, one a line.
    const auto record = scratch().getChildFile ("opened.txt");
    const auto opener = scratch().getChildFile ("opener.sh");
    // The script writes to a .part file and renames it at the end, so the record never appears
    // half written. The plain newline ending matters, because a carriage return after /bin/sh
    // would become part of the interpreter's name.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.getFullPathName()
                                             + ".part'\nmv '" + record.getFullPathName() + ".part' '"
                                             + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    DesktopUrlLauncher launcher (opener.getFullPathName());
    UrlLauncher::setDefault (&launcher);

    ASSERT_NE (panel().selectedStrip, nullptr);
    ASSERT_EQ (localMediaFile (panel().selectedStrip->track->fileURL).getParentDirectory(), folder);
    const auto before = juce::File::getCurrentWorkingDirectory();
    // A started process inherits the working directory, so a touch that ran would leave its file
    // in the scratch folder, where the checks look.
    scratch().setAsCurrentWorkingDirectory();
    operate ("btn_Channel_Folder", 0.0);
    // The result is kept and asserted only after the launcher and the working directory are
    // restored, because a failing ASSERT returns at once.
    const bool opened = testkit::pumpUntil ([&record] { return record.existsAsFile(); });
    // Leaves time for a stray command that finishes after the opener.
    testkit::pumpFor (200);
    UrlLauncher::setDefault (nullptr);
    before.setAsCurrentWorkingDirectory();

    ASSERT_TRUE (opened);
    // Exactly one line means exactly one argument, since the script ends each argument with a
    // newline.
    EXPECT_EQ (record.loadFileAsString(), folder.getFullPathName() + "\n");
    for (auto* name : { "x", "y" })
    {
        EXPECT_FALSE (scratch().getChildFile (name).exists()) << name;
        EXPECT_FALSE (home.getChildFile (name).exists()) << name;
    }

    // Only existing folders are handed over.
    EXPECT_TRUE (launcher.revealFolder (folder));
    EXPECT_FALSE (launcher.revealFolder (scratch().getChildFile ("none")));
    // The record exists but is a file, so it is refused as well.
    EXPECT_FALSE (launcher.revealFolder (record));
}

TEST_F (TrackEditPanelTest, InfoShowsTheTracksFileAndRenameRebuildsThePage)
{
    editSecondTrack();
    operate ("btn_Channel_Info", 0.0);
    auto& dialog = editor->getDialog();
    EXPECT_EQ (dialog.getKind(), VrnDialogWindow::selfClosingMessage);
    EXPECT_EQ (dialog.getTitle(), "Keys");
    EXPECT_EQ (dialog.getText(), "Format: WAV\nFile: keys.wav\nSample Rate:48000\nBit Rate: 16\nChannels: 2"
                                 "\nDuration: 00:00:02.00");

    operate ("lbl_Channel_Name", 0.0);
    ASSERT_NE (textForm(), nullptr);
    EXPECT_EQ (textForm()->getTitleLabel().getText(), "Rename Channel:");
    // Calls the form's callback directly in place of typing and confirming.
    textForm()->onTextConfirmed ("Piano");

    EXPECT_EQ (selected->Name, "Piano");
    EXPECT_EQ (panel().selectedStrip, &strip (1)) << "the rebuilt page edits the renamed track";
    // The index counts from 0 here, so 1 is the second entry, whose ID is 2.
    EXPECT_EQ (list ("cmb_Channel_Select").getItemText (1), "Piano");
    EXPECT_TRUE (song->modified);

    operate ("lbl_Channel_Name", 0.0);
    // An empty name is turned down with a message and the track keeps the last good one.
    textForm()->onTextConfirmed ("");
    EXPECT_EQ (selected->Name, "Piano");
    EXPECT_EQ (dialog.getTitle(), "MISSING NAME!");
}

//==============================================================================
// The mixer page's buttons and routing lists.
TEST_F (TrackEditPanelTest, TheMixerButtonsAndListsActOnTheSong)
{
    editSecondTrack();

    operate ("btn_Mixer_EditEffects", 1.0);
    EXPECT_EQ (shownPage(), "panel_effects");

    auto& effects = list ("cmb_Mixer_Effects_SubGroup");
    effects.setSelectedIDs ({ 4 });
    operate ("cmb_Mixer_Effects_SubGroup", 0.0);
    EXPECT_EQ (song->EffectSubOutput, juce::Array<int> ({ 4 }));
    effects.setSelectedIDs ({});
    operate ("cmb_Mixer_Effects_SubGroup", 0.0);
    // As with a track's routing, clearing all ticks falls back to group 0, in the song and in the
    // list.
    EXPECT_EQ (song->EffectSubOutput, juce::Array<int> ({ 0 }));
    EXPECT_EQ (effects.getSelectedIDs(), juce::Array<int> ({ 0 }));

    auto& click = list ("cmb_Mixer_Click_SubGroup");
    click.setSelectedIDs ({ 1, 7 });
    operate ("cmb_Mixer_Click_SubGroup", 0.0);
    EXPECT_EQ (song->MetronomeSubOutput, juce::Array<int> ({ 1, 7 }));

    // Save: Cancel keeps the mark; a failed write keeps it too.
    song->modified = true;
    operate ("btn_Mixer_Save", 1.0);
    ASSERT_EQ (boxes.questions.size(), 1);
    boxes.answer (false);
    EXPECT_TRUE (song->modified);

    {
        testkit::ReadOnlyFolder locked (dataFolder());
        // Runs only where the lock took hold; otherwise the write could succeed and the wait below
        // would run out.
        if (locked.isLocked())
        {
            // Starts as true, so the wait can end only when the callback reports a failed write.
            bool written = true;
            operate ("btn_Mixer_Save", 1.0);
            boxes.answer (true);
            // The click hands the test no result to wait for, so a second request for the same
            // song brings a callback.
            processor->requestSave (TV2EngineControl::SaveRequest::currentSong, {},
                                    [&written] (bool w) { written = w; });
            ASSERT_TRUE (testkit::pumpUntil ([&written] { return ! written; }));
            EXPECT_TRUE (song->modified) << "a save that was not written leaves the mark";
        }
    }

    // Without a song the save asks nothing.
    const auto asked = boxes.questions.size();
    processor->selectSongByID (99);
    operate ("btn_Mixer_Save", 1.0);
    EXPECT_EQ (boxes.questions.size(), asked);
}
