#pragma once

#include "editor/EditorFeature.h"

/** The MIDI-map page: the table of MIDI-map entries, learning, resetting,
    export and import (CreateMidiMap binds and refreshes the table while the
    user interface is built and on "RefreshMidiMap"), and the MIDI-output
    panel of the device page. Owned by the editor; message thread only. */
class MidiMapPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~MidiMapPage() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Binds and refreshes the MIDI-map table. */
    void CreateMidiMap();

    /** The MIDI-output panel shown below the device selector of the settings
        page, and the height it needs; null while there is none. */
    juce::Component* getMidiOutputPanel (int& height);

    /** The selected row of the MIDI-map table; -1 none. */
    int selectedMidiMapRow = -1;

private:
    JUCE_DECLARE_NON_COPYABLE (MidiMapPage)
};
