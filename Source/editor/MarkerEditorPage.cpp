#include "editor/MarkerEditorPage.h"

#include "editor/PageNavigation.h"
#include "engine/TV2EngineControl.h"

#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnHtmlTextEdit.h"

MarkerEditorPage::~MarkerEditorPage() = default;

void MarkerEditorPage::attach (EditorWidgets& widgets)
{
    jumpSelection = widgets.find<VrnCustomComboBox> ("cmb_MarkerEvent_JumpSelection");
    textEditor = widgets.find<juce::TextEditor> ("txt_MarkerEvent_Text_Editor");
    textViewer = widgets.find<VrnHtmlTextEdit> ("txt_MarkerEvent_Text_Viewer");
    markerColour = widgets.find<juce::Slider> ("sld_MarkerEvent_MarkerColor");
}

void MarkerEditorPage::StartEditMarker (int index)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || ! juce::isPositiveAndBelow (index, song->markers.size()))
        return;

    editedMarkerIndex = index;
    FillMarkerJumpComboBox (song->markers[index]);
    navigation().showPage ("panel_edit_marker");
}

void MarkerEditorPage::FillMarkerJumpComboBox (const TV2DataSets::MarkerEventStruct&) {}
