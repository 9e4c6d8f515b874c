#pragma once

#include "editor/EditorFeature.h"

#include <memory>

class MultiMidiOutPanel;

/** The MIDI-map page: the table of MIDI-map entries, learning, resetting,
    export and import (CreateMidiMap binds and refreshes the table while the
    user interface is built and on "RefreshMidiMap"), and the MIDI-output
    panel of the device page. Owned by the editor; message thread only. */
class MidiMapPage : public EditorFeature
{
public:
    explicit MidiMapPage (PluginProjectAudioProcessorEditor& editor);
    ~MidiMapPage() override;

    /** Binds and refreshes the MIDI-map table. */
    void CreateMidiMap();

    /** The MIDI-output panel shown below the device selector of the settings
        page (made on first use), and the height it needs. */
    juce::Component* getMidiOutputPanel (int& height);

    /** The selected row of the MIDI-map table; -1 none. */
    int selectedMidiMapRow = -1;

private:
    std::unique_ptr<MultiMidiOutPanel> midiOutputPanel;

    JUCE_DECLARE_NON_COPYABLE (MidiMapPage)
};
