#include "editor/MidiMapPage.h"

#include "editor/MultiMidiOutPanel.h"
#include "engine/TV2EngineControl.h"

MidiMapPage::MidiMapPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

MidiMapPage::~MidiMapPage() = default;

/*  The MIDI-map page's row (the chain goes on after Export and Import); its
    commands come with the MIDI-map page. */
void MidiMapPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    const auto stop = [] (const UiEvent&) { return Chain::stop; };
    const auto next = [] (const UiEvent&) { return Chain::next; };
    routes.addIds (UiRow::midiMap, { "btn_MidiMap_ResetSelected", "btn_MidiMap_ResetAll" }, stop);
    routes.addIds (UiRow::midiMap, { "btn_MidiMap_Export", "btn_MidiMap_Import" }, next);

    messages.add (EditorMessage::RefreshMidiMap, [this] (const juce::String&) { CreateMidiMap(); });
}

void MidiMapPage::CreateMidiMap() {}

juce::Component* MidiMapPage::getMidiOutputPanel (int& height)
{
    if (midiOutputPanel == nullptr)
        midiOutputPanel = std::make_unique<MultiMidiOutPanel> (engine().getMidiOutputs());

    height = MultiMidiOut::totalHeight;
    return midiOutputPanel.get();
}
