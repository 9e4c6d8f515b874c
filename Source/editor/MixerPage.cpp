#include "editor/MixerPage.h"

#include "editor/PluginEditor.h"

#include "editor/AllPages.h"
#include "editor/ChannelStrip.h"
#include "editor/GroupColorPicker.h"
#include "editor/OutputChannelSelector.h"
#include "editor/SetListPage.h"
#include "editor/SongComponent.h"
#include "editor/SongPage.h"
#include "editor/SubGroup.h"
#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "engine/TV2EngineControl.h"
#include "media/TV2VideoPlayer.h"
#include "ui/PluginUI.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnSquareButton2.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>

const juce::StringArray MixerPage::groupPresetControls { "grp_SubPreset_Group", "btn_SubPreset_GroupMenu",
                                                         "cmb_SubPreset_Group", "btn_SubPreset_Add_Group",
                                                         "btn_SubPreset_Del_Group" };

MixerPage::MixerPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner)
{
    chooseFile = [this] (const juce::String& title, const juce::File& start, const juce::String& patterns,
                         std::function<void (const juce::File&)> chosen)
    {
        editor.fileChooser.launch ({ title, start, patterns, VrnFileChooser::Mode::openFile },
                                   VrnFileChooser::firstFile (std::move (chosen)));
    };
}

// The channel strips go before the engine's cores they show, and the
// subgroup strips stop telling the editor (which goes next) their requests.
MixerPage::~MixerPage()
{
    channelStrips.clear();
    for (auto* group : subGroupStrips)
        group->removeActionListener (&editor);
    subGroupStrips.clear();
}

void MixerPage::attach (EditorWidgets& widgets)
{
    songList = widgets.find<VrnCustomComboBox> ("cmb_Mixer_SongName");
    effectsSubGroups = widgets.find<VrnCustomComboBox> ("cmb_Mixer_Effects_SubGroup");
    clickSubGroups = widgets.find<VrnCustomComboBox> ("cmb_Mixer_Click_SubGroup");
    widgets.find<VrnCustomComboBox> ("cmb_Main_SongName");
    widgets.find<VrnCustomComboBox> ("cmb_MidifileEdit_SongName");
    widgets.find<juce::Component> ("btn_Mixer_ToggleAllSolo");
    widgets.find<juce::Component> ("btn_Mixer_ToggleAllMute");
    widgets.find<juce::Component> ("btn_Main_EditVideo");
    widgets.find<juce::Component> ("btn_Main_EditMidifile");
    widgets.findPage ("panel_mixer");
    widgets.findPage ("panel_track");

    // The eight subgroup strips, one over each of the engine's subgroups;
    // CreateSubGroups places them. Their requests (rename, colour, outputs)
    // come to the editor as messages.
    for (int i = 0; i < engine().getNumSubGroups(); ++i)
        subGroupStrips.add (std::make_unique<TVSubGroup> (engine().getSubGroupCore (i)))->addActionListener (&editor);
}

void MixerPage::pageShown (int, const juce::String& tabName)
{
    if (trackReorderMode && tabName != "MIXER")
        TrackModifyOrderStartStop (nullptr, false);
}

/*  The mixer page's rows of the widget-event chain (the prefix btn_Mixer
    ignores case; its suffixes are tested in this order, and an ID none
    matches, such as btn_Mixer_SoloMode, goes on down the chain) and the
    subgroup strips' messages. Adding files is the import's own. */
void MixerPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    const auto stepSong = [this] (const UiEvent& e)
    { pages().song->selectPrevOrNextSong (e.componentID.contains ("Prev") ? -1 : 1); };
    const auto songCommand = [this] (const juce::String& command)
    {
        return [this, command] (const UiEvent&)
        {
            if (engine().getCurrentSong() != nullptr)
                pages().song->doSongAction (engine().getCurrentSongID(), command);
        };
    };

    routes.addPrefix (UiRow::mixerButtons, "btn_Mixer",
                      SuffixBranch (Chain::next)
                          .on ("EditEffects", [this] (const UiEvent&)
                               {
                                   if (engine().getCurrentSong() != nullptr)
                                       navigation().showPage ("panel_effects");
                               })
                          .on ("AddFiles", [this] (const UiEvent&) { pages().mediaImport->AddFilesToSong(); })
                          .on ("RemoveAll", [this] (const UiEvent&) { RemoveAllFilesFromSong(); })
                          .onEach ({ "PrevSong", "NextSong" }, stepSong)
                          .on ("ToggleAllSolo", songCommand ("TOGGLEALLSOLO"))
                          .on ("ToggleAllMute", songCommand ("TOGGLEALLMUTE"))
                          .on ("Undo", [this] (const UiEvent&) { pages().song->askToRevertSong(); })
                          .on ("Save", [this] (const UiEvent&) { pages().song->askToSaveSong(); })
                          .on ("SaveAs", [this] (const UiEvent&) { pages().song->askForSaveAsName(); })
                          .on ("Lock", [this] (const UiEvent&) { pages().stageLock->ShowLockScreen ("panel_mixer"); })
                          .on ("SwapTracks", [this] (const UiEvent&) { TrackModifyOrderStartStop (nullptr, ! trackReorderMode); }),
                      true);

    const auto routingList = [this] (const UiEvent& e)
    {
        if (auto* list = e.componentID.endsWithIgnoreCase ("Click_SubGroup") ? clickSubGroups : effectsSubGroups)
            routingListChanged (*list);
    };

    // Every suffix ends the dispatch, matched or not.
    routes.addPrefix (UiRow::mixerLists, "cmb_Mixer",
                      SuffixBranch (Chain::stop)
                          .on ("SongName", [this] (const UiEvent& e) { pages().song->doSongAction ((int) e.value, "SELECT"); })
                          .onEach ({ "Effects_SubGroup", "Click_SubGroup" }, routingList));

    const auto groupIndex = [this] (const juce::String& argument, int& index)
    {
        index = argument.getIntValue();
        return juce::isPositiveAndBelow (index, subGroupStrips.size());
    };

    // The popups open only while a song is current, and close only when the
    // message names the popup that is open.
    messages.add (EditorMessage::OpenChannelSelectorForGroup, [this] (const juce::String& argument)
                  { OpenChannelSelector (groupIndexFromMessage (argument)); });
    messages.add (EditorMessage::CloseChannelSelectorForGroup, [this] (const juce::String& argument)
                  { CloseChannelSelector (groupIndexFromMessage (argument)); });
    messages.add (EditorMessage::OpenColorPickerForGroup, [this] (const juce::String& argument)
                  { OpenColorPicker (groupIndexFromMessage (argument)); });
    messages.add (EditorMessage::CloseColorPickerForGroup, [this] (const juce::String& argument)
                  { CloseColorPicker (groupIndexFromMessage (argument)); });

    messages.add (EditorMessage::OpenRenameGroup, [this] (const juce::String& argument)
    {
        if (engine().getCurrentSong() != nullptr)
            OpenRenameGroup (argument.getIntValue());
    });

    messages.add (EditorMessage::UpdateGroups, [this] (const juce::String&)
    {
        for (auto* strip : subGroupStrips)
            strip->UpdateGroupData (strip->core.groupData, false);
    });

    messages.add (EditorMessage::UpdateGroup, [this, groupIndex] (const juce::String& argument)
    {
        int index = 0;
        if (groupIndex (argument, index))
            subGroupStrips[index]->UpdateGroupData (subGroupStrips[index]->core.groupData, false);
    });

    messages.add (EditorMessage::MarkSongAsModified, [this] (const juce::String&)
    {
        if (auto* song = engine().getCurrentSong())
            SetSongAsModified (*song);
    });
}

TVSubGroup* MixerPage::getSubGroupStrip (int groupIndex) const
{
    return subGroupStrips[groupIndex];
}

/*  The form's answer looks the group up again: a song or strip that went
    away meanwhile makes it do nothing. */
void MixerPage::OpenRenameGroup (int groupIndex)
{
    auto* strip = getSubGroupStrip (groupIndex);
    if (strip == nullptr || strip->core.groupData == nullptr)
        return;

    auto& form = editor.getTextForm ("Enter Group Name:", strip->core.groupData->Name, "");
    form.onTextConfirmed = [this, groupIndex] (const juce::String& text)
    {
        auto* s = getSubGroupStrip (groupIndex);
        auto* song = engine().getCurrentSong();
        if (text.isEmpty() || s == nullptr || s->core.groupData == nullptr || song == nullptr)
            return;

        s->core.groupData->Name = text;
        s->UpdateGroupData (s->core.groupData, true);
        FillSubGroupComboBoxes();
        SetSongAsModified (*song);
    };
}

void MixerPage::SetSongAsModified (TV2DataSets::SongStructure& song)
{
    if (song.modified)
        return;

    song.modified = true;
    SetMixerSaveUndoButtons (true);
    pages().setList->updateSongCard (song.ID);
}

void MixerPage::routingListChanged (VrnCustomComboBox& list)
{
    auto selected = list.getSelectedIDs();
    if (selected.isEmpty())
    {
        selected.add (0);
        list.setSelectedIDs (selected);
    }

    if (&list == clickSubGroups)
        engine().setMetronomeSubOutputs (selected);
    else
        engine().setEffectSubOutputs (selected);
}

//==============================================================================
/*  The whole page follows the current song. The audio thread is kept out
    (processing suspended, isLoading raised) from before the old strips go
    until the new ones are in place; the engine waits for a slow seek and for
    each old strip's streaming thread as it deletes them. The transport is
    stopped first, because stopping it clears isLoading. Nothing of the last
    song is heard in the next: its echoes and reverb, its click, its pitch
    and speed, and the marker it showed in the editor all go. */
void MixerPage::CreateMixer()
{
    auto& e = engine();
    const bool wasPlaying = e.isPlaying();
    auto* song = e.getCurrentSong();

    // Stopping from the play button keeps the position as the song's cursor;
    // when the song has just changed the position is still the last song's,
    // and the new song keeps its own.
    const bool sameSong = song != nullptr && song->UUID == shownSongUUID;
    const auto cursor = song != nullptr ? song->cursorPosition : 0.0;
    ui().Update ("btn_MMC_Play", 0.0, juce::sendNotification);
    if (e.isPlaying())
        e.Transport (false);
    if (song != nullptr && ! sameSong)
        song->cursorPosition = cursor;
    shownSongUUID = song != nullptr ? song->UUID : juce::String();

    e.beginStripRebuild();
    e.clearSoundOfLastSong();

    if (auto* video = e.getVideoPlayer())
        video->Unload();

    for (auto* group : subGroupStrips)
        group->UpdateGroupData (nullptr, true);

    ShowHideGroupPresetBox (false);

    for (auto* id : { "btn_Main_EditVideo", "btn_Main_EditMidifile" })
        if (auto* button = ui().getChildComponentByID (id))
            button->setAlpha (0.2f);

    deleteStrips();

    pages().timeline->showSong();
    if (pages().markers != nullptr)
        pages().markers->endMarkerEditing();

    if (ui().getTabContentComponentByTabID ("panel_track") != nullptr
        && navigation().getCurrentPageID() == "panel_track")
        navigation().showPage ("panel_mixer");

    pages().midiFile->LoadUnloadMidifile();

    if (song == nullptr)
    {
        e.endStripRebuild();
        return;
    }

    selectSongInLists (song->Name);
    SetMixerSaveUndoButtons (song->modified);

    // The strips' files open side by side; their controls follow in order.
    bool anySolo = false, anyMute = false;
    juce::Array<TV2DataSets::TrackStructure*> tracks;
    for (auto& track : song->tracks)
    {
        tracks.add (&track);
        anySolo = anySolo || track.toggleSolo;
        anyMute = anyMute || track.toggleMute;
    }

    for (auto* core : e.addChannelStrips (tracks))
        addStrip (*core);

    if (! anySolo)
        for (auto& track : song->tracks)
            track.manualMute = track.toggleMute;

    e.sortChannelStrips();
    std::stable_sort (channelStrips.begin(), channelStrips.end(),
                      [] (const TVChannelStrip* a, const TVChannelStrip* b)
                      { return a->core.stripIndex < b->core.stripIndex; });

    placeStrips();
    TrackModifyOrderStartStop (nullptr, false);

    ui().Update ("btn_Mixer_ToggleAllSolo", anySolo ? 1.0 : 0.0, juce::dontSendNotification);
    ui().Update ("btn_Mixer_ToggleAllMute", anyMute ? 1.0 : 0.0, juce::dontSendNotification);

    CreateSubGroups();
    FillSubGroupComboBoxes();
    ShowHideGroupPresetBox (true);

    e.setEffectSubOutputs (song->EffectSubOutput);
    e.setMetronomeSubOutputs (song->MetronomeSubOutput);
    editor.sendActionMessage ("RestoreAllDelayParameters");
    editor.sendActionMessage ("RestoreAllReverbParameters");

    // The song's length comes from the strips just opened; the timeline
    // shows it, and playback starts where the options say.
    // The metronome takes the song's tempo and metre with its length.
    if (e.refreshSongLength() > 0.0)
        e.configureMetronomeForSong();
    pages().timeline->showSong();

    const auto restoreCursor = e.GetGlobalOption ("RestoreCursorPosition", "0") != "0";
    e.setPlayPosition (restoreCursor ? song->cursorPosition : 0.0);

    // Every song starts at its own pitch and speed: none, before any block runs.
    editor.actionListenerCallback ("AudioReset");

    e.endStripRebuild();
    attachViewport();

    // Tracks added or removed change the card's count and length.
    if (song->songCard != nullptr)
        song->songCard->Update (-1);

    if (auto* video = e.getVideoPlayer())
    {
        video->loopVideo = song->videoLoop;
        pages().video->ShowVideo (song->videoEnable, pages().video->videoFullSize);
    }

    if (wasPlaying && e.GetGlobalOption ("ContinuousPlayback", "0") == "1")
        ui().Update ("btn_MMC_Play", 1.0, juce::sendNotification);
}

void MixerPage::deleteStrips()
{
    if (auto* trackEdit = pages().trackEdit.get())
        trackEdit->showStrip (nullptr);

    // Reordering, the selection and the waveform go with the strips.
    trackReorderMode = false;
    setSwapButtonLit (false);
    overlayTrackId = 0;
    pages().timeline->clearWaveform();

    channelStrips.clear();
    engine().deleteChannelStrips();

    mixerViewport.reset();
    mixerContent = std::make_unique<juce::Component>();
    mixerViewport = std::make_unique<ViewportWithoutMouseWheel> ("vpMixer");
}

void MixerPage::selectSongInLists (const juce::String& songName)
{
    for (auto* id : { "cmb_Mixer_SongName", "cmb_Main_SongName", "cmb_MidifileEdit_SongName" })
        if (auto* list = ui().findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, id))
            for (int i = 0; i < list->getNumItems(); ++i)
                if (auto* item = list->getItem (i); item != nullptr && item->getText() == songName)
                    list->setSelectedId (item->itemId);
}

void MixerPage::addStrip (TVChannelStripCore& core)
{
    auto& track = *core.track;
    auto* strip = channelStrips.add (std::make_unique<TVChannelStrip> (core));
    strip->onStripCommand = [this] (int trackId, const juce::String& command) { doTrackAction (trackId, command); };
    strip->onDragMove = [this] (TVChannelStrip* s) { stripDragHandler (s); };
    strip->onDragEnd = [this] (TVChannelStrip* s) { TrackModifyOrderStartStop (s, false); };
    strip->addMouseListener (&editor, true);

    core.stripIndex = track.Position;
    core.dynamics.setSnapshot (track.DynamicsData);
    if (track.EqualizerData.isNotEmpty())
        setEqParametersFromCSVString (strip, track.EqualizerData);
}

// The strips side by side in page order, numbered and renumbered 0, 1, 2 ...;
// their equaliser editors wait, hidden, on the track-edit page.
void MixerPage::placeStrips()
{
    auto* trackPage = ui().getTabContentComponentByTabID ("panel_track");
    auto* trackList = pages().trackEdit != nullptr ? pages().trackEdit->trackList : nullptr;
    if (trackList != nullptr)
        trackList->clear();

    auto* song = engine().getCurrentSong();
    if (song != nullptr)
        song->mp3TrackCount = 0;

    for (int i = 0; i < channelStrips.size(); ++i)
    {
        auto* strip = channelStrips[i];
        auto& track = *strip->track;
        strip->Update (i);
        strip->setBounds (i * stripPitch, stripTop, stripWidth, stripHeight);
        mixerContent->addAndMakeVisible (strip);
        track.Position = i;

        if (trackPage != nullptr)
        {
            strip->equalizer->setBounds (10, 385, 790, 290);
            strip->equalizer->setVisible (false);
            trackPage->addChildComponent (*strip->equalizer);
        }

        if (trackList != nullptr)
            trackList->addItem (track.Name, i + 1, true, juce::Colours::transparentBlack);

        if (song != nullptr && strip->core.fileLoaded
            && track.fileURL.getFileName().fromLastOccurrenceOf (".", false, false).containsIgnoreCase ("mp3"))
            ++song->mp3TrackCount;
    }
}

void MixerPage::attachViewport()
{
    auto* page = ui().getTabContentComponentByTabID ("panel_mixer");
    if (page == nullptr || mixerViewport == nullptr)
        return;

    auto& viewport = *mixerViewport;
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setBounds (0, viewportTop, ui().getWidth(), contentHeight + scrollBarThickness);
    viewport.setViewedComponent (mixerContent.get(), false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    page->addAndMakeVisible (viewport);
    mixerContent->setBounds (0, 0, juce::jmax (channelStrips.size() * stripPitch, viewport.getWidth()), contentHeight);
}

//==============================================================================
void MixerPage::CreateSubGroups()
{
    auto* page = ui().getTabContentComponentByTabID ("panel_main");
    auto* song = engine().getCurrentSong();

    for (int i = 0; i < subGroupStrips.size(); ++i)
    {
        auto* group = subGroupStrips[i];
        group->setBounds (i * subGroupPitch, subGroupTop, subGroupWidth, subGroupHeight);
        if (page != nullptr)
            page->addAndMakeVisible (group);

        group->knownOutputCount = engine().getNumDeviceOutputs();
        group->repaint();

        auto* record = song != nullptr && i < (int) song->subGroups.size() ? &song->subGroups[(size_t) i] : nullptr;
        group->UpdateGroupData (record, true);
        group->addActionListener (&editor);
    }
}

void MixerPage::FillSubGroupComboBoxes()
{
    auto* trackSubGroups = pages().trackEdit != nullptr ? pages().trackEdit->trackSubGroups : nullptr;
    const juce::Array<VrnCustomComboBox*> lists { effectsSubGroups, clickSubGroups, trackSubGroups };
    for (auto* list : lists)
        if (list != nullptr)
            list->clear();

    for (auto* group : subGroupStrips)
    {
        const auto& record = *group->core.groupData;
        const auto noColour = juce::Colours::transparentBlack;
        if (effectsSubGroups != nullptr)
            effectsSubGroups->addItem (record.Name, record.ID, true, noColour);
        if (clickSubGroups != nullptr)
            clickSubGroups->addItem (record.Name, record.ID, true, noColour);
        if (trackSubGroups != nullptr)
            trackSubGroups->addItem (juce::String (record.ID + 1) + ". " + record.Name, record.ID, true, noColour);

        // Several chosen groups whose names do not fit show their numbers.
        for (auto* list : lists)
            if (list != nullptr)
                list->setItemShortText (record.ID, juce::String (record.ID + 1));
    }

    if (auto* song = engine().getCurrentSong())
    {
        if (effectsSubGroups != nullptr)
            effectsSubGroups->setSelectedIDs (song->EffectSubOutput);
        if (clickSubGroups != nullptr)
            clickSubGroups->setSelectedIDs (song->MetronomeSubOutput);
    }

    if (clickSubGroups != nullptr)
        clickSubGroups->setEnabled (engine().GetGlobalOption ("ClickGlobalBusOut", "0").getIntValue() == 0);
}

void MixerPage::ShowHideGroupPresetBox (bool show)
{
    ui().ShowHideChildComponentList (groupPresetControls, ui().getTabContentComponentByTabID ("panel_main"), show, 100);
}

void MixerPage::SetMixerSaveUndoButtons (bool modified)
{
    if (editor.fileButtons == nullptr)
        return;

    for (auto* id : { "btn_Mixer_Undo", "btn_Mixer_Save" })
        for (auto* component : editor.fileButtons->getAllChildrenByComponentID (id))
            if (auto* button = dynamic_cast<VrnSquareButton2*> (component))
            {
                button->highlighted = modified;
                button->repaint();
            }
}

void MixerPage::setEqParametersFromCSVString (TVChannelStrip* strip, const juce::String& text)
{
    if (strip != nullptr && strip->equalizer != nullptr)
        strip->equalizer->setEqParametersFromCSVString (text);
}

/*  The track-edit page shows the track: its strip alone is highlighted and
    shows its equaliser there, and the engine's selected track (the
    analyzer's and the channel presets') becomes this one. */
void MixerPage::editTrack (int trackId)
{
    TVChannelStrip* edited = nullptr;
    for (auto* strip : channelStrips)
    {
        const bool isThis = strip->track->ID == trackId;
        strip->isSelected = isThis;
        strip->repaint();
        if (strip->equalizer != nullptr)
            strip->equalizer->setVisible (isThis);
        if (isThis)
            edited = strip;
    }

    if (edited == nullptr)
        return;

    if (auto* trackEdit = pages().trackEdit.get())
    {
        trackEdit->showStrip (edited);
        trackEdit->UpdateTrackEditPanel();
    }
    navigation().showPage ("panel_track");
}
