#include "editor/SettingsPage.h"

#include "engine/TV2EngineControl.h"
#include "widgets/VrnCustomComboBox.h"

SettingsPage::~SettingsPage() = default;

void SettingsPage::attach (EditorWidgets& widgets)
{
    clickGlobalBusOut = widgets.find<VrnCustomComboBox> ("cmb_ClickGlobalBusOut");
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
