#include "PluginUIWidgetTypes.h"

// Widget types of the family "buttons, switches and LEDs". Each type is one
// registry.add (...) here (see PluginUIWidgetTypes.h for the outline).
void registerButtonTypes (PluginUIWidgetRegistry& registry)
{
    juce::ignoreUnused (registry);
}
