#include "editor/MidiMapPage.h"

MidiMapPage::~MidiMapPage() = default;

void MidiMapPage::CreateMidiMap() {}

juce::Component* MidiMapPage::getMidiOutputPanel (int& height)
{
    height = 0;
    return nullptr;
}
