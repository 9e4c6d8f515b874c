#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/*  How the main editor finds the code for a widget event or a message.

    Widget events. Every change of a widget of the main UI reaches
    dispatchUiEvent (UI code, component ID, value), and so do the keyboard
    shortcuts and messages that act "as if the widget had been operated".
    The editor keeps one ordered chain of rows (UiRow: the rows' numbers fix
    their order, whatever order the pages register them in). Each row tests
    the component ID, either against exact IDs (case-sensitive) or against a
    prefix; the first row whose test holds runs its branch. A branch answers
    whether the dispatch ends there (Chain::stop) or goes on with the next
    rows (Chain::next). An ID no row takes is ignored.

    A prefix row usually tests suffixes in a fixed order ("ends with") and
    either stops or goes on when none matches: SuffixBranch builds such a
    branch from a list of (suffix, action) pairs.

    Messages. Every action message reaching actionListenerCallback is decoded
    once, in decodeEditorMessage, into an EditorMessage and its argument (the
    text after the first "="). A page registers a handler per EditorMessage;
    messages without a handler, and unknown texts, are ignored.

    Pages register both in their registerRoutes(). Message thread only.
*/

/** The rows of the widget-event chain, in the order they are tested. */
enum class UiRow
{
    pageButtons = 1,         // btn_Tab_Home ... btn_Tab_Devices
    editorCloseButtons,      // btn_ChEdit_close, btn_FxEdit_close
    setListMenuButton,       // btn_SetList_Menu
    mainPageButtons,         // btn_Main...
    mainSongList,            // cmb_Main_SongName
    pitchAndSpeed,           // sld_PitchShift, sld_PlaySpeed
    setListSelect,           // cmb_SetList_Select
    setListButtons,          // btn_SetList...
    positionLabels,          // lbl_Main_TimeStamp, lbl_Main_Measures, lbl_BigTempoDisplay
    mixerButtons,            // btn_Mixer... (ignoring case)
    mixerLists,              // cmb_Mixer...
    channelSliders,          // sld_Channel...
    channelButtons,          // btn_Channel...
    trackEditControls,       // cmb_Channel_Select, cmb_ChEdit_menu, lbl_Channel_Name, cmb_Channel_SubGroup
    effects,                 // sld_Delay, btn_Delay, sld_Reverb, btn_Reverb
    videoButtons,            // btn_VideoEdit...
    midiFileButtons,         // btn_MidifileEdit...
    midiFileSliders,         // sld_MidifileEdit...
    midiFileLists,           // cmb_MidifileEdit...
    karaokeAndMidiFileInfo,  // btn_KaraokeViewer_close, lbl_MidifileEdit_Info
    subPresets,              // btn_SubPreset_Add, btn_SubPreset_Del, cmb_SubPreset
    transport,               // btn_MMC...
    timelineButtons,         // btn_TimeLine...
    markerButtons,           // btn_MarkerEvent...
    markerJumpSelection,     // cmb_MarkerEvent_JumpSelection
    markerSliders,           // sld_MarkerEvent...
    markerLabels,            // lbl_EditMarker_Name, lbl_EditMarker_Pos
    help,                    // btn_Help...
    midiMap,                 // btn_MidiMap_...
    settings,                // the settings page's switches, lists and sliders
    quickGuide,              // btn_ShowQuickGuide, btn_QuickGuide_close
    demoDownload             // btn_DownloadDemoSetList
};

/** Whether the dispatch goes on after a branch ran. */
enum class Chain
{
    stop,
    next
};

struct UiTrace;

/** One widget event: the reporting document's code, the component ID and
    the widget's new value. A trace, when given, hears which rows and
    suffixes the event reached (tests of the routing). */
struct UiEvent
{
    juce::String uiCode, componentID;
    double value = 0.0;
    UiTrace* trace = nullptr;
};

/** What one dispatch reached: each row whose test held, in order, and the
    suffix that took the event inside a suffix row (empty when the row had
    no suffixes, or none matched). */
struct UiTrace
{
    struct Step
    {
        UiRow row;
        juce::String suffix;
    };

    std::vector<Step> steps;

    /** "row:suffix" for each step, joined by spaces ("22:Play 30"). */
    juce::String toString() const;
};

using UiBranch = std::function<Chain (const UiEvent&)>;

/** A prefix row's branch: the component ID is tested against the suffixes
    in the order they were added ("ends with", case-sensitive); the first
    match runs its action and ends the dispatch. Without a match the row
    answers whenNoSuffixMatches. */
class SuffixBranch
{
public:
    explicit SuffixBranch (Chain whenNoSuffixMatches) : unmatched (whenNoSuffixMatches) {}

    SuffixBranch& on (const juce::String& suffix, std::function<void (const UiEvent&)> action);

    /** Each suffix, in this order, with the same action; without an action
        the suffixes are routed (they end the row) and do nothing yet. */
    SuffixBranch& onEach (const juce::StringArray& suffixes, std::function<void (const UiEvent&)> action = {});

    /** The action when no suffix matches (before the row answers whenNoSuffixMatches). */
    SuffixBranch& otherwise (std::function<void (const UiEvent&)> action);

    Chain operator() (const UiEvent& event) const;

private:
    struct Case
    {
        juce::String suffix;
        std::function<void (const UiEvent&)> action;
    };

    std::vector<Case> cases;
    Chain unmatched;
    std::function<void (const UiEvent&)> unmatchedAction;
};

/** The widget-event chain. */
class UiEventRoutes
{
public:
    /** A row for these exact component IDs, tested in the order given. */
    void addIds (UiRow row, const juce::StringArray& ids, UiBranch branch);

    /** A row for every component ID starting with prefix. */
    void addPrefix (UiRow row, const juce::String& prefix, UiBranch branch, bool ignoreCase = false);

    /** Runs the chain for the event; false when no row's test held. */
    bool dispatch (const UiEvent& event) const;

    /** Every exact component ID registered, in chain order. */
    juce::StringArray getExactIds() const;

    /** The number of registrations. */
    int size() const noexcept { return (int) routes.size(); }

private:
    struct Route
    {
        int row = 0;
        juce::StringArray ids;
        juce::String prefix;
        bool ignoreCase = false;
        UiBranch branch;

        bool matches (const juce::String& id) const;
    };

    void insert (Route route);

    std::vector<Route> routes; // in chain order: by row, then by registration
};

/** The action messages the editor acts on, in the order they are tested. */
enum class EditorMessage
{
    unknown,
    UpdateUI,
    UpdateTrackEditPanel,
    RestoreAllDelayParameters,
    RestoreAllReverbParameters,
    AudioReset,
    SwitchPanel,
    OpenWaitDialog,
    CloseDialog,
    RefreshMidiMap,
    grabKeyboardFocus,
    StartTransport,
    StopTransport,
    StartNextSong,
    StartPrevSong,
    NextMarker,
    PrevMarker,
    SaveMixer,
    markerJumpToSongUUID,
    markerShowTextForIndex,
    markerHideText,
    OpenChannelSelectorForGroup,
    CloseChannelSelectorForGroup,
    OpenRenameGroup,
    OpenColorPickerForGroup,
    CloseColorPickerForGroup,
    UpdateGroups,
    UpdateGroup,
    ConversionDone,
    NewUpdateAvailable,
    CloseDownloader,
    MarkSongAsModified,
    ShowNotifications,
    FinishedCreatingSongsFromFiles,
    ResumeVideo
};

/** A message and its argument: the text after the first "=" of a command
    that takes one, empty otherwise. */
struct DecodedMessage
{
    EditorMessage command = EditorMessage::unknown;
    juce::String argument;
};

/** The one place where message texts become EditorMessages: the bare
    command names match exactly, the names ending in "=" as prefixes. */
DecodedMessage decodeEditorMessage (const juce::String& message);

/** The text of a message: its command name, followed by the argument for
    the commands that take one ("SwitchPanel=" + "panel_main"). */
juce::String editorMessageText (EditorMessage command, const juce::String& argument = {});

/** The message handlers, one per EditorMessage. */
class EditorMessageRoutes
{
public:
    using Handler = std::function<void (const juce::String& argument)>;

    /** The handler of a message; a later registration replaces an earlier one. */
    void add (EditorMessage command, Handler handler);

    /** Decodes the message and runs its handler; false when there is none. */
    bool dispatch (const juce::String& message) const;

    bool has (EditorMessage command) const;

private:
    std::vector<std::pair<EditorMessage, Handler>> handlers;
};
