/*
 * Rebuilds the list of each preset kind from the stored presets, passing over a kind whose combo
 * box is not found.
 */
#include "SubPresetLists.h"

#include "ui/PluginUI.h"
#include "library/SubPresetKeys.h"
#include "widgets/VrnCustomComboBox.h"

void fillAllPresetLists (PluginUI& mainUI, const VrnSubPresets& presets)
{
    for (int kind = 0; kind < SubPresetKeys::numKinds; ++kind)
    {
        auto* list = dynamic_cast<VrnCustomComboBox*> (mainUI.getChildComponentByID (SubPresetKeys::listIdForKind (kind)));
        if (list == nullptr)
            continue;

        // Clearing first keeps a repeated call from adding the names twice.
        list->clear();
        const auto names = SubPresetKeys::listNames (presets, kind);
        for (int i = 0; i < names.size(); ++i)
            list->addItem (names[i], i + 1, true, i == 0 ? juce::Colours::red : juce::Colours::transparentBlack);
    }
}
