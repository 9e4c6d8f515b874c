/*
 * Keeps one caption and one device selector per MIDI output port in step with the ports model.
 * Items and selections come from the model; a user's choice goes to it, and its two callbacks
 * bring rebuilt rows or a changed selection back.
 */
#include "editor/MultiMidiOutPanel.h"

MultiMidiOutPanel::MultiMidiOutPanel (MultiMidiOut& p) : ports (p)
{
    fillRows();

    ports.onRowsChanged = [this]
    {
        fillRows();
        setBounds (getBounds());
        // The panel's size has not changed, so JUCE would not lay out the new selectors by itself.
        resized();
    };
    ports.onSelectionChanged = [this] (int port) { showSelection (port); };
}

MultiMidiOutPanel::~MultiMidiOutPanel()
{
    // The ports outlive the panel and would otherwise call into a destroyed object.
    ports.onRowsChanged = nullptr;
    ports.onSelectionChanged = nullptr;
}

void MultiMidiOutPanel::fillRows()
{
    deviceSelectors.clear();
    portLabels.clear();

    for (int port = 0; port < MultiMidiOut::numPorts; ++port)
    {
        auto* label = portLabels.add (std::make_unique<juce::Label> (juce::String(), "MIDI Output " + juce::String (port + 1) + ": "));
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);

        auto* selector = deviceSelectors.add (std::make_unique<juce::ComboBox>());
        for (const auto& item : ports.getItems())
            selector->addItem (item.text, item.id);
        // Set without notification, so that filling a row does not come back to the ports as a
        // user's choice.
        selector->setSelectedId (ports.getSelectedId (port), juce::dontSendNotification);
        selector->onChange = [this, port, selector] { ports.onDeviceSelected (port, selector->getSelectedId()); };
        label->attachToComponent (selector, true);
        addAndMakeVisible (selector);
    }
}

void MultiMidiOutPanel::showSelection (int port)
{
    if (auto* selector = deviceSelectors[port])
        selector->setSelectedId (ports.getSelectedId (port), juce::dontSendNotification);
}

void MultiMidiOutPanel::resized()
{
    const auto x = juce::roundToInt (getWidth() * 0.35);
    const auto width = juce::roundToInt (getWidth() * 0.6);
    int y = 0;

    for (auto* selector : deviceSelectors)
    {
        selector->setBounds (x, y, width, MultiMidiOut::rowHeight);
        y += MultiMidiOut::rowHeight + MultiMidiOut::rowHeight / 4;
    }
}
