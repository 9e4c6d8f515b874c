#include "editor/MidiMapPage.h"

#include "editor/MultiMidiOutPanel.h"
#include "engine/TV2EngineControl.h"

MidiMapPage::MidiMapPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

MidiMapPage::~MidiMapPage() = default;

void MidiMapPage::CreateMidiMap() {}

juce::Component* MidiMapPage::getMidiOutputPanel (int& height)
{
    if (midiOutputPanel == nullptr)
        midiOutputPanel = std::make_unique<MultiMidiOutPanel> (engine().getMidiOutputs());

    height = MultiMidiOut::totalHeight;
    return midiOutputPanel.get();
}
