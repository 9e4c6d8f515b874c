#pragma once

#include "engine/MultiMidiOut.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The rows of the eight MIDI output ports on the settings page: a caption
    "MIDI Output <n>: " and a device selector per port, drawn from the ports'
    model and reporting the user's choices to it. The editor places it and
    sizes it MultiMidiOut::totalHeight high; it must not outlive the ports.
    Message thread only. */
class MultiMidiOutPanel : public juce::Component
{
public:
    explicit MultiMidiOutPanel (MultiMidiOut& ports);
    ~MultiMidiOutPanel() override;

    void resized() override;

    juce::ComboBox* getSelector (int port) const noexcept { return deviceSelectors[port]; }
    juce::Label* getLabel (int port) const noexcept { return portLabels[port]; }

private:
    /** Makes every caption and selector again from the ports' model. */
    void fillRows();
    void showSelection (int port);

    MultiMidiOut& ports;
    juce::OwnedArray<juce::Label> portLabels;
    juce::OwnedArray<juce::ComboBox> deviceSelectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMidiOutPanel)
};
