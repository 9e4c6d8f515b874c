#include "PluginUIWidgetTypes.h"

// Widget types of the family "choices, lists and menus". Each type is one
// registry.add (...) here (see PluginUIWidgetTypes.h for the outline).
void registerChoiceTypes (PluginUIWidgetRegistry& registry)
{
    juce::ignoreUnused (registry);
}
