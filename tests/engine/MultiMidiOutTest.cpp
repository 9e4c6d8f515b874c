// The eight MIDI output ports: choosing devices, refusing a device twice,
// following devices that come and go, and sends that never reach a closed
// device. The system's own devices are only smoke-tested: this machine has
// no MIDI sequencer, so the logic runs against a double.
#include "support/FakeMidiOutputs.h"

#include "engine/MultiMidiOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testkit::FakeMidiOutputs;

namespace
{
juce::MidiDeviceInfo device (const juce::String& name, const juce::String& id) { return { name, id }; }

struct Ports
{
    explicit Ports (std::initializer_list<juce::MidiDeviceInfo> devices)
    {
        auto fake = std::make_unique<FakeMidiOutputs>();
        state = fake->state;
        state->devices.addArray (devices);
        ports = std::make_unique<MultiMidiOut> (std::move (fake));
        ports->onError = [this] (const juce::String& text) { errors.add (text); };
    }

    int itemFor (const juce::String& name) const
    {
        for (const auto& item : ports->getItems())
            if (item.text == name)
                return item.id;
        return -1;
    }

    void choose (int port, const juce::String& name) { ports->onDeviceSelected (port, itemFor (name)); }
    /** What the device received, once the ports have delivered everything sent so far. */
    size_t receivedBy (const juce::String& id)
    {
        EXPECT_TRUE (ports->waitUntilDelivered (10000));
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->received[id].size();
    }

    std::shared_ptr<FakeMidiOutputs::State> state;
    std::unique_ptr<MultiMidiOut> ports;
    juce::StringArray errors;
};

const juce::MidiMessage noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
} // namespace

TEST (MultiMidiOut, WithoutDevicesOnTheRealSystemEverySendIsDropped)
{
    MultiMidiOut ports (makeSystemMidiOutputDevices());

    ASSERT_EQ (ports.getItems().size(), 1);
    EXPECT_EQ (ports.getItems()[0].text, "<< none >>");
    EXPECT_EQ (MultiMidiOut::totalHeight, 240);

    ports.openMidiOutputDevice (0, "no-such-device", false);
    for (int port = -1; port <= MultiMidiOut::numPorts; ++port)
    {
        EXPECT_FALSE (ports.isOpen (port));
        EXPECT_FALSE (ports.sendNow (port, noteOn)) << port;
    }
}

TEST (MultiMidiOut, ChoosingListsAndOpensDevicesButRefusesOneAlreadyInUse)
{
    Ports p ({ device ("Synth A", "a"), device ("Microsoft GS Wavetable Synth", "gs"), device ("Keys", "k1"),
               device ("Keys", "k2") });

    juce::StringArray texts;
    for (const auto& item : p.ports->getItems())
        texts.add (item.text);
    EXPECT_EQ (texts, juce::StringArray ({ "<< none >>", "Synth A", "Keys", "Keys" })) << "the system synthesiser is hidden";

    p.choose (0, "Synth A");
    ASSERT_TRUE (p.ports->isOpen (0));
    EXPECT_EQ (p.ports->getPort (0).identifier, "a");
    EXPECT_TRUE (p.ports->sendNow (0, noteOn));
    EXPECT_EQ (p.receivedBy ("a"), 1u);

    // Two devices of one name: the first in the list opens.
    p.choose (1, "Keys");
    EXPECT_EQ (p.ports->getPort (1).identifier, "k1");

    // Port 1's device chosen for port 2, and again after port 2 has a device
    // of its own: refused, port 1 keeps it and port 2 keeps what it had.
    p.choose (2, "Synth A");
    EXPECT_FALSE (p.ports->isOpen (2));
    EXPECT_EQ (p.ports->getSelectedId (2), MultiMidiOut::noneItemId);
    p.state->devices.add (device ("Drums", "d"));
    p.ports->fillComboBoxes (true);
    p.choose (2, "Drums");
    p.choose (2, "Synth A");
    EXPECT_EQ (p.ports->getPort (2).identifier, "d");
    EXPECT_EQ (p.ports->getSelectedText (2), "Drums");
    EXPECT_EQ (p.ports->getPort (0).identifier, "a");
    EXPECT_EQ (p.state->openCount["a"], 1);
    EXPECT_TRUE (p.errors.isEmpty()) << "a refusal shows no message";

    // "<< none >>" closes the port and forgets its device.
    p.ports->onDeviceSelected (0, MultiMidiOut::noneItemId);
    EXPECT_FALSE (p.ports->isOpen (0));
    EXPECT_TRUE (p.ports->getPort (0).identifier.isEmpty());
    EXPECT_FALSE (p.ports->sendNow (0, noteOn));
    EXPECT_TRUE (p.ports->waitUntilDelivered (10000));
    EXPECT_EQ (p.state->liveConnections["a"], 0);
}

TEST (MultiMidiOut, AFailedChoiceIsReportedAndKeepsThePort)
{
    Ports p ({ device ("Synth A", "a"), device ("Broken", "b") });
    p.state->refusedIdentifiers.add ("b");

    p.choose (3, "Synth A");
    p.choose (3, "Broken");
    EXPECT_EQ (p.errors, juce::StringArray ("Unable to open this MIDI Out port."));
    EXPECT_EQ (p.ports->getPort (3).identifier, "a");
    EXPECT_EQ (p.ports->getSelectedText (3), "Synth A");
    EXPECT_TRUE (p.ports->sendNow (3, noteOn));

    // A restore that fails says nothing.
    p.ports->restorePort (4, "b");
    EXPECT_EQ (p.errors.size(), 1);
    EXPECT_FALSE (p.ports->isOpen (4));
}

TEST (MultiMidiOut, PortsFollowTheirDevicesOutAndBackInWithoutReopeningTheOthers)
{
    Ports p ({ device ("Synth A", "a"), device ("Expander", "x") });
    int selectionReports = 0;
    p.ports->onSelectionChanged = [&selectionReports] (int port) { selectionReports += port == 3 ? 1 : 0; };

    p.choose (1, "Synth A");
    p.choose (3, "Expander");
    ASSERT_TRUE (p.ports->isOpen (3));

    // Unplugged: port 3 closes at the next rescan, shows none, remembers the device.
    p.state->devices.remove (1);
    p.ports->rescan();
    EXPECT_FALSE (p.ports->isOpen (3));
    EXPECT_EQ (p.ports->getSelectedId (3), MultiMidiOut::noneItemId);
    EXPECT_EQ (p.ports->getPort (3).identifier, "x");
    EXPECT_FALSE (p.ports->sendNow (3, noteOn));
    EXPECT_GE (selectionReports, 1);

    // Port 1's device stayed: it was not opened again.
    EXPECT_EQ (p.state->openCount["a"], 1);
    EXPECT_TRUE (p.ports->sendNow (1, noteOn));

    // Plugged in again, at another place in the list: port 3 reopens.
    p.state->devices.insert (0, device ("Expander", "x"));
    p.ports->rescan();
    ASSERT_TRUE (p.ports->isOpen (3));
    EXPECT_EQ (p.ports->getSelectedText (3), "Expander");
    EXPECT_TRUE (p.ports->sendNow (3, noteOn));
    EXPECT_EQ (p.receivedBy ("x"), 1u);
    EXPECT_EQ (p.state->openCount["a"], 1);

    // A rescan with the same number of devices changes nothing.
    p.ports->rescan();
    EXPECT_EQ (p.state->openCount["x"], 2);

    // Devices that share a name each keep their port through a rescan.
    p.state->devices.add (device ("Keys", "k1"));
    p.state->devices.add (device ("Keys", "k2"));
    p.ports->rescan();
    p.choose (4, "Keys");
    p.ports->restorePort (5, "k2");
    p.state->devices.add (device ("Drums", "d"));
    p.ports->rescan();
    EXPECT_EQ (p.ports->getPort (4).identifier, "k1");
    EXPECT_EQ (p.ports->getPort (5).identifier, "k2");
    EXPECT_EQ (p.state->openCount["k1"], 1);
    EXPECT_EQ (p.state->openCount["k2"], 1);
}

TEST (MultiMidiOut, ARememberedDeviceAbsentAtStartOpensWhenItArrives)
{
    Ports p ({ device ("Synth A", "a") });

    p.ports->restorePort (0, "a");
    p.ports->restorePort (3, "gone");
    EXPECT_TRUE (p.ports->isOpen (0));
    EXPECT_FALSE (p.ports->isOpen (3));
    EXPECT_EQ (p.ports->getSelectedId (3), MultiMidiOut::noneItemId);
    EXPECT_EQ (p.ports->getPort (3).identifier, "gone") << "kept, so it is stored again at shut-down";

    p.state->devices.add (device ("Renamed Expander", "gone"));
    p.ports->rescan();
    EXPECT_TRUE (p.ports->isOpen (3));
    EXPECT_EQ (p.ports->getPort (3).name, "Renamed Expander");
}

// The audio thread sends while the message thread opens and closes the
// port: no send reaches a device after it was closed (AddressSanitizer
// would see a freed connection), and every send to an open port arrives.
TEST (MultiMidiOut, SendsWhileThePortIsReplacedNeverReachAClosedDevice)
{
    Ports p ({ device ("Synth A", "a"), device ("Synth B", "b") });
    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };

    std::thread audio ([&]
    {
        while (! stop.load())
            if (p.ports->sendNow (5, noteOn))
                ++sent;
    });

    for (int i = 0; i < 400; ++i)
        p.ports->onDeviceSelected (5, i % 3 == 2 ? MultiMidiOut::noneItemId : p.itemFor (i % 3 == 0 ? "Synth A" : "Synth B"));

    stop = true;
    audio.join();
    EXPECT_EQ ((size_t) sent.load(), p.receivedBy ("a") + p.receivedBy ("b"));
}
