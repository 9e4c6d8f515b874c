#include "PluginUIWidgetTypes.h"

// Widget types of the family "sliders, knobs, pads and meters". Each type is one
// registry.add (...) here (see PluginUIWidgetTypes.h for the outline).
void registerSliderTypes (PluginUIWidgetRegistry& registry)
{
    juce::ignoreUnused (registry);
}
