#include "PluginUIWidgetTypes.h"

// The one central list of widget families. A family's types are added in its
// own registration function; this list only calls each function once.
void registerAllWidgetTypes (PluginUIWidgetRegistry& registry)
{
    registerIncludeType (registry);
    registerButtonTypes (registry);
    registerSliderTypes (registry);
    registerChoiceTypes (registry);
    registerViewTypes (registry);
}
