#pragma once

#include "editor/EditorFeature.h"
#include "editor/PageNavigation.h"
#include "library/TV2DataSets.h"

#include <memory>

class TVChannelStrip;
class TVSubGroup;
class VrnCustomComboBox;

/** The mixer page and the subgroup strips: one channel strip per track of
    the current song in a scrolling row, the eight subgroup strips on the
    main page, the routing lists of the effects and the click, the file
    buttons' unsaved-changes mark and track reordering.

    The strips and the subgroup strips are Components over the engine's
    cores; this page owns them and deletes the channel strips before the
    engine deletes their cores. Owned by the editor; message thread only. */
class MixerPage : public EditorFeature
{
public:
    explicit MixerPage (PluginProjectAudioProcessorEditor& editor);
    ~MixerPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;
    void pageShown (int tabIndex, const juce::String& tabName) override;

    /** Rebuilds the mixer page from the current song. */
    void CreateMixer();

    /** Places and binds the eight subgroup strips of the current song. */
    void CreateSubGroups();

    /** Refills the subgroup selectors with the group names. */
    void FillSubGroupComboBoxes();

    /** Shows or hides the subgroup preset controls of the main page (100 ms fade). */
    void ShowHideGroupPresetBox (bool show);

    /** Marks the song modified (the save and undo buttons, its card) when
        it is not yet. */
    void SetSongAsModified (TV2DataSets::SongStructure& song);

    /** Asks for a subgroup's new name (text form "Enter Group Name:"). */
    void OpenRenameGroup (int groupIndex);

    /** The subgroup strip of an index 0..7, or null. */
    TVSubGroup* getSubGroupStrip (int groupIndex) const;

    /** Lights (or not) the file buttons' mark of unsaved changes. */
    void SetMixerSaveUndoButtons (bool modified);

    /** Starts or ends track reordering; (nullptr, false) ends it. */
    void TrackModifyOrderStartStop (TVChannelStrip* strip, bool start);

    /** The strips shown, in page order, and the eight subgroup strips. */
    juce::OwnedArray<TVChannelStrip> channelStrips;
    juce::OwnedArray<TVSubGroup> subGroupStrips;

    /** The scrolling area of the channel strips ("vpMixer"). */
    std::unique_ptr<ViewportWithoutMouseWheel> mixerViewport;

    bool trackSwapMode = false;

    VrnCustomComboBox* songList = nullptr;           // cmb_Mixer_SongName
    VrnCustomComboBox* effectsSubGroups = nullptr;   // cmb_Mixer_Effects_SubGroup
    VrnCustomComboBox* clickSubGroups = nullptr;     // cmb_Mixer_Click_SubGroup

    /** The subgroup preset controls of the main page. */
    static const juce::StringArray groupPresetControls;

private:
    JUCE_DECLARE_NON_COPYABLE (MixerPage)
};
