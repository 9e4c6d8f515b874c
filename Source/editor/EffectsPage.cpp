#include "editor/EffectsPage.h"

EffectsPage::~EffectsPage() = default;

void EffectsPage::FillAllPresetLists() {}
