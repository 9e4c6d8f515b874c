#include "editor/EffectsPage.h"

#include "editor/SubPresetLists.h"
#include "engine/TV2EngineControl.h"

EffectsPage::~EffectsPage() = default;

void EffectsPage::FillAllPresetLists()
{
    fillAllPresetLists (ui(), engine().getSubPresets());
}
