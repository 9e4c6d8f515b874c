#include "editor/StageLock.h"

StageLock::~StageLock() = default;

void StageLock::ShowLockScreen (const juce::String&) {}
