// The settings rows of the MIDI output ports: captions, items, layout, and
// the user's choices going to the ports and coming back when refused.
#include "support/FakeMidiOutputs.h"

#include "editor/MultiMidiOutPanel.h"

#include <gtest/gtest.h>

TEST (MultiMidiOutPanel, RowsShowThePortsAndReportChoices)
{
    auto fake = std::make_unique<testkit::FakeMidiOutputs>();
    auto state = fake->state;
    state->devices.add ({ "Synth A", "a" });
    MultiMidiOut ports (std::move (fake));
    MultiMidiOutPanel panel (ports);
    panel.setSize (400, MultiMidiOut::totalHeight);

    EXPECT_EQ (panel.getLabel (0)->getText(), "MIDI Output 1: ");
    EXPECT_EQ (panel.getLabel (7)->getText(), "MIDI Output 8: ");
    EXPECT_EQ (panel.getSelector (2)->getBounds(), juce::Rectangle<int> (140, 60, 240, 24));
    EXPECT_EQ (panel.getSelector (0)->getText(), "<< none >>");

    // A choice opens the port; the same device on another port is refused
    // and that selector shows "<< none >>" again.
    panel.getSelector (1)->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (ports.isOpen (1));
    panel.getSelector (4)->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (ports.isOpen (4));
    EXPECT_EQ (panel.getSelector (4)->getSelectedId(), MultiMidiOut::noneItemId);

    // A new device rebuilds the rows at the next rescan; port 1 keeps its device.
    state->devices.add ({ "Synth B", "b" });
    ports.rescan();
    EXPECT_EQ (panel.getSelector (6)->getNumItems(), 3);
    EXPECT_EQ (panel.getSelector (1)->getText(), "Synth A");
    EXPECT_EQ (panel.getSelector (7)->getBounds().getY(), 7 * 30);
}
