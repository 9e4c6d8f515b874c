#pragma once

#include "editor/EditorFeature.h"
#include "editor/PageNavigation.h"
#include "library/TV2DataSets.h"

#include <memory>

namespace TV2DataSets
{
struct TrackStructure;
}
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

    /** A command of the strip of the track with this ID. */
    void doTrackAction (int trackId, const juce::String& command);

    /** Sets a strip's equaliser bands from a track's EqualizerData text;
        a text that does not read as bands changes nothing. */
    static void setEqParametersFromCSVString (TVChannelStrip* strip, const juce::String& text);

    /** The strip geometry of the page, in design units. */
    static constexpr int stripPitch = 102, stripWidth = 100, stripHeight = 460, stripTop = 4;
    static constexpr int contentHeight = 464, scrollBarThickness = 20, viewportTop = 150;
    static constexpr int subGroupPitch = 128, subGroupWidth = 126, subGroupTop = 225, subGroupHeight = 380;

    /** The strips shown, in page order, and the eight subgroup strips. */
    juce::OwnedArray<TVChannelStrip> channelStrips;
    juce::OwnedArray<TVSubGroup> subGroupStrips;

    /** The row of channel strips and its scrolling area ("vpMixer"). */
    std::unique_ptr<juce::Component> mixerContent;
    std::unique_ptr<ViewportWithoutMouseWheel> mixerViewport;

    bool trackSwapMode = false;

    VrnCustomComboBox* songList = nullptr;           // cmb_Mixer_SongName
    VrnCustomComboBox* effectsSubGroups = nullptr;   // cmb_Mixer_Effects_SubGroup
    VrnCustomComboBox* clickSubGroups = nullptr;     // cmb_Mixer_Click_SubGroup

    /** The subgroup preset controls of the main page. */
    static const juce::StringArray groupPresetControls;

    /** The effect returns' or the click's routing list changed: its
        chosen subgroups (the first one when none is chosen) go to the
        engine and the song. */
    void routingListChanged (VrnCustomComboBox& list);

private:
    void deleteStrips();
    void editTrack (int trackId);
    void selectSongInLists (const juce::String& songName);
    void addStrip (TV2DataSets::TrackStructure& track);
    void placeStrips();
    void attachViewport();

    JUCE_DECLARE_NON_COPYABLE (MixerPage)
};
