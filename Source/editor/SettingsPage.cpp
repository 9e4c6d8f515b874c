#include "editor/SettingsPage.h"

#include "engine/TV2EngineControl.h"
#include "widgets/VrnCustomComboBox.h"

SettingsPage::~SettingsPage() = default;

void SettingsPage::attach (EditorWidgets& widgets)
{
    clickGlobalBusOut = widgets.find<VrnCustomComboBox> ("cmb_ClickGlobalBusOut");
}

const juce::StringArray SettingsPage::optionWidgets {
    "cmb_MidiChannel",          "btn_ReceiveMidiPC",          "btn_ReceiveMidiCC",       "btn_ReceiveMidiMMC",
    "btn_Mixer_SoloMode",       "btn_AutoSaveOnExit",         "btn_RestoreCursorPosition", "btn_RestoreTimelineZoom",
    "btn_SetMissingOutsTo12",   "sld_SetMinOutputs",          "cmb_ImportFileMethod",    "btn_ContinuousPlayback",
    "sld_ClickLevel",           "btn_ClickFlashScreen",       "btn_ClickAccent",         "cmb_ClickLength",
    "cmb_ClickPitch",           "btn_SetImportPath",          "btn_EnableBackgroundAudio", "btn_UseAudioMultithreading",
    "btn_PitchShiftQuality",    "btn_Welcome_DontShow",       "btn_VideoGlobal_AlwaysExt", "cmb_VideoGlobal_ExtDisplay",
    "cmb_ClickGlobalBusOut",    "btn_AutoSelectMarkerEditor", "cmb_MidifileOutPortIndex", "cmb_MidifileResetSysex",
    "cmb_MidifileGMSynthGroup", "cmb_MidifileGMSynthReverb"
};

/*  The settings page's row: one exact test per option widget; what each
    option does comes with the settings page. */
void SettingsPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes&)
{
    routes.addIds (UiRow::settings, optionWidgets, [] (const UiEvent&) { return Chain::stop; });
}

void SettingsPage::RestoreGlobals() {}

void SettingsPage::FillClickGlobalBusOut()
{
    if (clickGlobalBusOut == nullptr)
        return;

    const auto textColour = juce::Colours::transparentBlack; // the list's own text colour
    clickGlobalBusOut->clear();
    clickGlobalBusOut->addItem ("OFF", 0, true, textColour);
    for (int group = 0; group < engine().getNumSubGroups(); ++group)
        clickGlobalBusOut->addItem ("Group " + juce::String (group + 1), group + 1, true, textColour);
}
