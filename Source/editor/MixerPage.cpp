#include "editor/MixerPage.h"

#include "editor/PluginEditor.h"

#include "editor/ChannelStrip.h"
#include "editor/SubGroup.h"
#include "editor/AllPages.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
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
