#pragma once

#include "editor/EditorFeature.h"
#include "library/SubtitleReader.h"
#include "library/TV2DataSets.h"

#include <functional>
#include <vector>

class VrnCustomComboBox;
class VrnHtmlTextEdit;
class VrnTableList;

/** The marker editor (a marker's name, position, colour, and its jump, text
    and MIDI events, copy and paste, deleting one or all markers), the marker
    text editor, the page that shows a marker's text, and markers made from a
    subtitle file.

    The page edits the current song's marker records in place. Every edit
    marks the song modified and hands the markers to the engine again, so a
    new or moved jump target is pre-read at once.
    Owned by the editor; message thread only. */
class MarkerEditorPage : public EditorFeature
{
public:
    using Marker = TV2DataSets::MarkerEventStruct;

    using EditorFeature::EditorFeature;
    ~MarkerEditorPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The marker text page takes the keys into its text box as it shows. */
    void pageShown (int tabIndex, const juce::String& tabName) override;

    /** The marker text page's text box while that page shows. */
    juce::TextEditor* getOpenTextBox() const override;

    /** Shows the text of marker index of the current song on the marker
        text page; nothing for an index outside the markers or an empty text. */
    void showMarkerText (int index);

    /** The HTML of a marker's text: its font size and colour (six hex
        digits) around the text, escaped, with spaces kept and line breaks. */
    static juce::String markerTextHtml (const Marker& marker);

    /** Opens the marker editor page on marker index of the current song
        (nothing for an index outside its list or a song without a length). */
    void StartEditMarker (int index);

    /** The mixer's rebuild: no marker is edited any more, and a marker page
        that shows gives way to the page it was opened from. */
    void endMarkerEditing();

    /** Refills the jump list of the marker editor for the marker's jump kind:
        the songs of the set list (1) or the song's markers by time (0). */
    void FillMarkerJumpComboBox (const Marker& marker);

    /** The marker being edited; null when none. */
    Marker* editedMarker() const;

    //==============================================================================
    /** A palette colour of a colour slider's value; a value outside the
        palette gives fallback. */
    static juce::Colour paletteColour (double value, juce::Colour fallback);

    /** The palette index of a colour; -1 when it is not in the palette. */
    static int paletteIndexOf (juce::Colour colour);

    /** The seconds of a typed position: "bar.beat" in Measures (any digits,
        both numbers needed), "HH:MM:SS.CC" in Timecode; false when it does
        not read. */
    static bool readBarBeat (const juce::String& text, float secondsPerBar, float secondsPerBeat, double& seconds);
    static bool readTimecode (const juce::String& text, double& seconds);

    /** Moves the edited marker to seconds: nothing outside the song, a
        warning within 1 ms of a marker (itself included); true when moved. */
    bool moveEditedMarker (double seconds);

    //==============================================================================
    /** The set-list menu's "Add Markers from .srt": asks for a subtitle file
        and adds its subtitles to the current song as text markers. */
    void CreateMarkersFromSRT();

    /** Adds the subtitles of a file to the current song as text markers,
        after its markers, and rebuilds the mixer page. A file that cannot be
        read, or holds no subtitle, changes nothing and says why. Returns the
        number of markers added. */
    int addMarkersFromSubtitleFile (const juce::File& file);

    /** How the subtitle file is chosen (the platform's chooser by default;
        tests answer here). The callback gets File() when cancelled. */
    std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)> done)> chooseSubtitleFile;

    //==============================================================================
    /** The marker shown on the marker editor (index in the current song's
        marker list); -1 none. */
    int markerEditIndex = -1;

    /** The selected row of the marker's MIDI-message table; -1 none. */
    int selectedMidiEventRow = -1;

    /** The page shown when a marker's text page was opened. */
    juce::String panelBeforeMarkerText;

    /** The page shown when the marker editor was opened from elsewhere. */
    juce::String markerReturnPage;

    /** The marker copied last (a new marker at 0 s until then, which cannot
        be pasted). */
    Marker markerClipboard;

    VrnCustomComboBox* jumpSelection = nullptr; // cmb_MarkerEvent_JumpSelection
    juce::TextEditor* textEditor = nullptr;     // txt_MarkerEvent_Text_Editor
    VrnHtmlTextEdit* textViewer = nullptr;      // txt_MarkerEvent_Text_Viewer
    juce::Slider* markerColour = nullptr;       // sld_MarkerEvent_MarkerColor
    VrnTableList* midiTable = nullptr;          // table_MarkerEvent_MidiEventList
    juce::Slider* textDuration = nullptr;       // sld_MarkerEvent_TextDuration

    /** The page where the marker's text is typed. */
    static constexpr const char* textPageID = "panel_edit_marker_text";

private:
    /** The edited marker, as long as the editor still shows the marker at
        index of the song with this UUID (a question or a form answered
        after the song changed, or the page was left, finds none). */
    Marker* editedMarkerOf (const juce::String& songUUID, int index) const;

    /** The current song's UUID (empty without a song). */
    juce::String currentSongUUID() const;

    Chain markerCommand (const UiEvent& e);
    void jumpSelected (int itemId);
    void sliderMoved (const UiEvent& e);
    void editName();
    void editPosition();

    void addMidiEvent();
    void deleteMidiEvent();
    void deleteAllMidiEvents();
    void deleteThisMarker();
    void deleteAllMarkers();
    void pasteMarker();

    void installMidiTable (int numRows);
    juce::String midiCellText (int columnId, int row) const;
    void midiCellEdited (int columnId, int row, const juce::String& text);
    juce::Component* createTypeRoller (int row);
    void refreshTypeRoller (juce::Component* component, int columnId, int row, bool selected);

    void showPosition (double seconds);
    void applyTextStyle();
    void markersChanged();

    /** The times of the jump list's marker items, by item ID (index 0 unused). */
    std::vector<double> jumpTargetTimes;

    // Chooser callbacks that arrive after the page is gone do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (MarkerEditorPage)
};
