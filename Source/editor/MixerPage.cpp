#include "editor/MixerPage.h"

#include "editor/PluginEditor.h"

#include "editor/ChannelStrip.h"
#include "editor/SetListPage.h"
#include "editor/SongPage.h"
#include "editor/SubGroup.h"
#include "editor/AllPages.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnCustomComboBox.h"

const juce::StringArray MixerPage::groupPresetControls { "grp_SubPreset_Group", "btn_SubPreset_GroupMenu",
                                                         "cmb_SubPreset_Group", "btn_SubPreset_Add_Group",
                                                         "btn_SubPreset_Del_Group" };

MixerPage::MixerPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

// The channel strips go before the engine's cores they show.
MixerPage::~MixerPage()
{
    channelStrips.clear();
    subGroupStrips.clear();
}

void MixerPage::attach (EditorWidgets& widgets)
{
    songList = widgets.find<VrnCustomComboBox> ("cmb_Mixer_SongName");
    effectsSubGroups = widgets.find<VrnCustomComboBox> ("cmb_Mixer_Effects_SubGroup");
    clickSubGroups = widgets.find<VrnCustomComboBox> ("cmb_Mixer_Click_SubGroup");

    // The eight subgroup strips, one over each of the engine's subgroups;
    // CreateSubGroups places them. Their requests (rename, colour, outputs)
    // come to the editor as messages.
    for (int i = 0; i < engine().getNumSubGroups(); ++i)
        subGroupStrips.add (std::make_unique<TVSubGroup> (engine().getSubGroupCore (i)))->addActionListener (&editor);
}

void MixerPage::pageShown (int, const juce::String& tabName)
{
    if (trackSwapMode && tabName != "MIXER")
        TrackModifyOrderStartStop (nullptr, false);
}

/*  The mixer page's rows of the widget-event chain (the prefix btn_Mixer
    ignores case) and the subgroup strips' messages. Stepping through songs
    works here; the other commands come with the mixer page, and the
    output and colour popups with the routing popups. */
void MixerPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    const auto stepSong = [this] (const UiEvent& e)
    { pages().song->selectPrevOrNextSong (e.componentID.contains ("Prev") ? -1 : 1); };

    routes.addPrefix (UiRow::mixerButtons, "btn_Mixer",
                      SuffixBranch (Chain::next)
                          .onEach ({ "EditEffects", "AddFiles", "RemoveAll" })
                          .onEach ({ "PrevSong", "NextSong" }, stepSong)
                          .onEach ({ "ToggleAllSolo", "ToggleAllMute", "Undo", "Save", "SaveAs", "Lock", "SwapTracks" }),
                      true);

    routes.addPrefix (UiRow::mixerLists, "cmb_Mixer",
                      SuffixBranch (Chain::stop).onEach ({ "SongName", "Effects_SubGroup", "Click_SubGroup" }));

    const auto groupIndex = [this] (const juce::String& argument, int& index)
    {
        index = argument.getIntValue();
        return juce::isPositiveAndBelow (index, subGroupStrips.size());
    };

    // The routing popups check their group when they close; until they are
    // built, opening and closing them does nothing.
    messages.add (EditorMessage::OpenChannelSelectorForGroup, [] (const juce::String&) {});
    messages.add (EditorMessage::CloseChannelSelectorForGroup, [] (const juce::String&) {});
    messages.add (EditorMessage::OpenColorPickerForGroup, [] (const juce::String&) {});
    messages.add (EditorMessage::CloseColorPickerForGroup, [] (const juce::String&) {});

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

void MixerPage::CreateMixer()
{
    pages().timeline->showSong();
}

void MixerPage::CreateSubGroups() {}

void MixerPage::FillSubGroupComboBoxes() {}

void MixerPage::ShowHideGroupPresetBox (bool show)
{
    ui().ShowHideChildComponentList (groupPresetControls, ui().getTabContentComponentByTabID ("panel_main"), show, 100);
}

void MixerPage::SetMixerSaveUndoButtons (bool) {}

void MixerPage::TrackModifyOrderStartStop (TVChannelStrip*, bool start)
{
    trackSwapMode = start;
}
