#include "editor/MarkerEditorPage.h"

#include "editor/PageNavigation.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnHtmlTextEdit.h"

MarkerEditorPage::~MarkerEditorPage() = default;

/*  The marker pages' rows of the widget-event chain. The two pages close
    here; the marker commands come with the marker editor and go on down
    the chain until then. */
void MarkerEditorPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    routes.addPrefix (UiRow::markerButtons, "btn_MarkerEvent", [this] (const UiEvent& e)
    {
        if (e.componentID.endsWith ("TextViewer_close"))
        {
            if (panelBeforeMarkerText != "panel_marker_text")
                navigation().tabBack();
            else
                navigation().showPage ("panel_main");
            return Chain::stop;
        }

        if (e.componentID.endsWith ("MarkerEventEdit_close"))
        {
            navigation().tabBack();
            return Chain::stop;
        }

        const auto* song = engine().getCurrentSong();
        if (song == nullptr || ! juce::isPositiveAndBelow (editedMarkerIndex, song->markers.size()))
            return Chain::stop;

        return Chain::next;
    });

    routes.addIds (UiRow::markerJumpSelection, { "cmb_MarkerEvent_JumpSelection" },
                   [] (const UiEvent&) { return Chain::stop; });

    routes.addPrefix (UiRow::markerSliders, "sld_MarkerEvent",
                      SuffixBranch (Chain::stop).onEach ({ "Text_FontSize", "Text_FontColor", "TextDuration", "MarkerColor" }));

    const auto next = [] (const UiEvent&) { return Chain::next; };
    routes.addIds (UiRow::markerLabels, { "lbl_EditMarker_Name" }, next);
    routes.addIds (UiRow::markerLabels, { "lbl_EditMarker_Pos" }, next);

    messages.add (EditorMessage::markerShowTextForIndex,
                  [this] (const juce::String& argument) { showMarkerText (argument.getIntValue()); });
    messages.add (EditorMessage::markerHideText, [this] (const juce::String&) { navigation().tabBack(); });
}

juce::String MarkerEditorPage::markerTextHtml (const TV2DataSets::MarkerEventStruct& marker)
{
    const auto text = marker.text.replace ("&", "&amp;")
                          .replace ("<", "&lt;")
                          .replace (">", "&gt;")
                          .replace ("\"", "&quot;")
                          .replace ("'", "&#39;")
                          .replace (" ", "&nbsp;")
                          .replace ("\n", "<br />")
                          .trim();

    juce::String html;
    html << "<br><span style=\"font-family: NotoSansMonoRegular.ttf; font-size: "
         << juce::String ((int) marker.textFontHeight) << "px; color: #" << marker.textColor.toDisplayString (false)
         << "\">" << text << "</span>";
    return html;
}

void MarkerEditorPage::showMarkerText (int index)
{
    if (navigation().getCurrentPageID() != "panel_marker_text")
        panelBeforeMarkerText = navigation().getCurrentPageID();

    const auto* song = engine().getCurrentSong();
    if (song == nullptr || ! juce::isPositiveAndBelow (index, song->markers.size()))
        return;

    const auto& marker = song->markers[index];
    if (marker.text.isEmpty() || textViewer == nullptr)
        return;

    textViewer->Reset (true);
    textViewer->appendHtml (markerTextHtml (marker));
    ui().setCurrentTabByID ("panel_marker_text");
}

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
