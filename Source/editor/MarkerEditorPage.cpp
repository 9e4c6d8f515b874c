#include "editor/MarkerEditorPage.h"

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
