#pragma once

#include "editor/EditorFeature.h"
#include "library/TV2DataSets.h"

class VrnCustomComboBox;
class VrnHtmlTextEdit;

/** The marker editor (a marker's jump, text and MIDI events, copy and
    paste), the marker text editor and the page that shows a marker's text.
    Owned by the editor; message thread only. */
class MarkerEditorPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~MarkerEditorPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Shows the text of marker index of the current song on the marker
        text page; nothing for an index outside the markers or an empty text. */
    void showMarkerText (int index);

    /** The HTML of a marker's text: its font size and colour (six hex
        digits) around the text, escaped, with spaces kept and line breaks. */
    static juce::String markerTextHtml (const TV2DataSets::MarkerEventStruct& marker);

    /** Opens the marker editor page on marker index of the current song
        (nothing for an index outside its list). */
    void StartEditMarker (int index);

    /** Refills the jump list of the marker editor for the marker's jump kind. */
    void FillMarkerJumpComboBox (const TV2DataSets::MarkerEventStruct& marker);

    /** The marker shown on the marker editor (index in the current song's
        marker list); -1 none. */
    int editedMarkerIndex = -1;

    /** The selected row of the marker's MIDI-message table; negative none. */
    int selectedMidiEventRow = -1;

    /** The page shown when a marker's text page was opened. */
    juce::String panelBeforeMarkerText;

    /** The marker copied last (a new marker's settings until then: the
        record's defaults are those of the clipboard). */
    TV2DataSets::MarkerEventStruct markerClipboard;

    VrnCustomComboBox* jumpSelection = nullptr; // cmb_MarkerEvent_JumpSelection
    juce::TextEditor* textEditor = nullptr;     // txt_MarkerEvent_Text_Editor
    VrnHtmlTextEdit* textViewer = nullptr;      // txt_MarkerEvent_Text_Viewer
    juce::Slider* markerColour = nullptr;       // sld_MarkerEvent_MarkerColor

private:
    JUCE_DECLARE_NON_COPYABLE (MarkerEditorPage)
};
