#include "PluginUIWidgetTypes.h"

// Widget types of the family "labels, text, views, keyboard and group frames". Each type is one
// registry.add (...) here (see PluginUIWidgetTypes.h for the outline).
void registerViewTypes (PluginUIWidgetRegistry& registry)
{
    juce::ignoreUnused (registry);
}
