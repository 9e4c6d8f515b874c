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
class TV2OutputChannelSelector;
class TV2GroupColorPicker;
class GroupPopup;
class VrnCustomComboBox;
namespace juce
{
class BubbleMessageComponent;
}

/** The mixer page and the subgroup strips: one channel strip per track of
    the current song in a scrolling row, the eight subgroup strips on the
    main page, the routing lists of the effects and the click, the file
    buttons' unsaved-changes mark, the track commands of the strips, track
    reordering, the selected track's waveform on the timeline and the
    subgroups' output-channel and colour popups.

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

    /** Track reordering: start true enters the mode (every strip bobs and
        can be dragged); (nullptr, false) leaves it; (strip, false) is the
        drop of that strip, which moves its track to the slot under its
        centre, renumbers every track 0, 1, 2 ... in page order and stays in
        the mode. Nothing happens without a current song of two tracks. */
    void TrackModifyOrderStartStop (TVChannelStrip* strip, bool start);

    /** While a strip is dragged: the others slide to where they would be if
        it were dropped now, and the page scrolls by 20 units when the strip
        nears either edge of the viewport. */
    void stripDragHandler (TVChannelStrip* dragged);

    /** A command of the strip (or the track-edit page) for the track with
        this ID of the current song: "SongMarkedAsModified", "STARTDRAG",
        "SELECT", "EDIT", "EQ_EDITED", "NAME", "REMOVE", "SOLO", "MUTE",
        "FIND_FILE"; other words, unknown IDs or no current song do nothing. */
    void doTrackAction (int trackId, const juce::String& command);

    /** The remove-all button: asks "REMOVE ALL FILES?" and on OK removes
        every track of the song (no file on disk is touched). */
    void RemoveAllFilesFromSong();

    /** Deletes the strips (the page's and the engine's, each after its
        streaming thread has stopped) so that their track records may go;
        the caller keeps the audio thread out (beginStripRebuild) and
        rebuilds the page with CreateMixer afterwards. */
    void releaseStrips();

    /** The solo logic after a track's solo switch changed: with solos that
        add up (soloesAddUp), every soloed track plays and the others are
        muted; with one solo at a time, a track soloed takes the solo from
        the others. When no track is soloed any more, every track goes back
        to its mute as last set by hand. */
    static void applySolo (TV2DataSets::SongStructure& song, int trackId, bool soloesAddUp);

    /** After a track's mute switch changed: while solos are active, muting
        a track takes it out of the solo set and unmuting adds it; then the
        solo logic. */
    static void applyMute (TV2DataSets::SongStructure& song, int trackId, bool soloesAddUp);

    /** The text of the track's details bubble (NAME). */
    static juce::String trackDetailsText (const TV2DataSets::TrackStructure& track);

    /** Relinks the track (FIND_FILE) to the chosen file, and every other
        track whose file is missing to the file of the same name (the name
        its link names, mediaFileName) in the chosen file's folder, when
        that exists; the folder becomes lastFoundFolder. True when the track
        is there. */
    bool relinkTrack (int trackId, const juce::File& chosen);

    /** Where the chooser of a missing file starts: the link's folder when it
        exists here; else lastFound (when it exists), else the nearest
        existing folder above the link's (not the filesystem's root), else the
        documents folder. The link's file name is proposed in that folder. */
    static juce::File missingFileStart (const juce::URL& link, const juce::File& lastFound);

    /** The folder where the last missing file was found since the program
        started; none yet when it is File(). */
    juce::File lastFoundFolder;

    /** Opens the chooser of a missing file (replaced by tests): the title,
        the file to start at, the patterns, and where the choice goes (an
        empty File when none was chosen). */
    std::function<void (const juce::String& title, const juce::File& start, const juce::String& patterns,
                        std::function<void (const juce::File&)> chosen)> chooseFile;

    /** The bubble of the track details. */
    std::unique_ptr<juce::BubbleMessageComponent> detailsBubble;

    /** Draws the track's waveform behind the timeline (read in the
        background); null keeps what is shown. */
    void OverlaySelectedTrackWaveform (TV2DataSets::TrackStructure* track);

    /** The track whose waveform the timeline shows; 0 none. */
    int overlayTrackId = 0;

    /** The first track of the song with this ID, or null. */
    static TV2DataSets::TrackStructure* findTrack (TV2DataSets::SongStructure& song, int trackId);

    /** The strip of the track with this ID, or null. */
    TVChannelStrip* findStrip (int trackId) const;

    //==============================================================================
    // The subgroups' popups, over the main page

    /** Opens the output-channel selector (or the colour picker) of a group
        0..7 with its stored choice, replacing any open one; only with a
        current song. */
    void OpenChannelSelector (int groupIndex);
    void OpenColorPicker (int groupIndex);

    /** The popup's OK: only when that popup is open and belongs to this
        group, its choice goes into the group's record and strip, and it
        fades out. */
    void CloseChannelSelector (int groupIndex);
    void CloseColorPicker (int groupIndex);

    /** The group index a popup message names: plain decimal digits 0..7,
        else -1. */
    static int groupIndexFromMessage (const juce::String& argument);

    std::unique_ptr<TV2OutputChannelSelector> channelSelector;
    std::unique_ptr<TV2GroupColorPicker> colorPicker;

    static constexpr int popupFadeMs = 150, reorderAnimationMs = 350, scrollStep = 20;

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

    bool trackReorderMode = false;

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
    /** The UUID of the song the page was last built for. */
    juce::String shownSongUUID;

    void deleteStrips();
    void editTrack (int trackId);
    void selectSongInLists (const juce::String& songName);
    void addStrip (TVChannelStripCore& core);
    void placeStrips();
    void attachViewport();
    void setSwapButtonLit (bool lit);
    void renumberAndAnimateStrips();
    void showPopup (GroupPopup& popup);
    void showTrackDetails (const TV2DataSets::TrackStructure& track);
    void askToRemoveTrack (int trackId);
    void removeTracks (const juce::String& songUUID, int trackId, bool all);
    void refreshSoloState();
    void doTrackCommand (TV2DataSets::TrackStructure& track, const juce::String& command);

    JUCE_DECLARE_NON_COPYABLE (MixerPage)
};
