#pragma once

#include "engine/MidiPortSender.h"
#include "platform/MidiOutputDevices.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>

/** The program's eight MIDI output ports. Each port can be connected to one
    MIDI output device; it carries the markers' MIDI messages, the MIDI-file
    player's events when it is the MIDI-file output, and the MIDI-file reset
    message. A port remembers its device by identifier (stored by the
    processor in the options "MidiOutput0" to "MidiOutput7"), closes when the
    device goes away and opens again when it comes back.

    The processor owns one (midiOutputs). This is the ports' logic and the
    model of the settings rows (one device selector per port, the same items
    in each: ID 1 "<< none >>", then the devices from ID 2); the panel that
    shows the rows (MultiMidiOutPanel) draws from it and reports the user's
    choices to onDeviceSelected.

    Threads: everything runs on the message thread except sendNow(), which
    any thread may call (the audio thread sends markers' messages and the
    MIDI file's events, the message thread the silencing and the chase of a
    stop, a move or a transposition, often while it holds the audio
    callback's lock). sendNow() only copies the message into the port's
    queue, without allocating or waiting; the port's own thread writes the
    queue to the device, so a slow or stuck device delays only its own
    port's messages, never the audio or the user interface. A port's device
    is replaced or closed in order with its messages: every message accepted
    while a device was open reaches that device, and the device is closed on
    the port's thread once they have left.
*/
class MultiMidiOut : private juce::Timer
{
public:
    static constexpr int numPorts = 8;
    static constexpr int rowHeight = 24;
    static constexpr int totalHeight = numPorts * (rowHeight + rowHeight / 4);
    static constexpr int rescanIntervalMs = 1000;
    static constexpr int noneItemId = 1;
    static constexpr auto noneItemText = "<< none >>";
    static constexpr auto openErrorText = "Unable to open this MIDI Out port.";

    /** Fills the rows from the devices' list and starts the 1000 ms rescan. */
    explicit MultiMidiOut (std::unique_ptr<MidiOutputDevices> devices);

    /** Stops the rescan and closes every port. */
    ~MultiMidiOut() override;

    struct PortSelections
    {
        juce::String identifier; // the chosen device; empty when none was chosen
        juce::String name;       // that device's name as last seen
    };

    struct Item
    {
        int id = 0;
        juce::String text;
    };

    //==============================================================================
    // Message thread

    /** Rebuilds the rows from the devices' list; with restoreSelection every
        port is connected again to the device its row shows (a port already
        open on that device is left as it is) or closed when the row shows
        none. */
    void fillComboBoxes (bool restoreSelection);

    /** Connects, replaces or closes a port's device. interactive is true for
        the user's choice: then an empty identifier forgets the port's device,
        a device that a port already uses is refused, and a failure is
        reported through onError. */
    void openMidiOutputDevice (int port, const juce::String& identifier, bool interactive);

    /** The user chose the item selectedId in port's selector. */
    void onDeviceSelected (int port, int selectedId);

    /** Start-up: the port takes the remembered identifier and opens its
        device when it is present; otherwise it stays closed, keeps the
        identifier and opens at the first rescan that finds the device. */
    void restorePort (int port, const juce::String& identifier);

    /** The rescan: when the number of devices changed, the rows are rebuilt
        and the ports follow their devices. */
    void rescan();

    const PortSelections& getPort (int port) const;
    bool isOpen (int port) const noexcept;

    const juce::Array<Item>& getItems() const noexcept { return items; }
    int getSelectedId (int port) const noexcept;
    juce::String getSelectedText (int port) const;

    /** The text of a failed open chosen by the user; the editor shows it. */
    std::function<void (const juce::String&)> onError;

    /** The rows were rebuilt (the panel makes its selectors again). */
    std::function<void()> onRowsChanged;

    /** A port's selection changed from here, not from its selector. */
    std::function<void (int port)> onSelectionChanged;

    /** Waits until every message accepted so far has been written to its
        device (or dropped with a device that closed) and every device let
        go has been closed; false when that took longer than timeoutMs. */
    bool waitUntilDelivered (int timeoutMs);

    //==============================================================================
    // Any thread

    /** Hands the message to the port when it exists and is open; its thread
        sends it at once. Otherwise, or when the port's queue is full (a
        device that has stopped taking messages), the message is dropped.
        Returns whether it was accepted. Never allocates or blocks. */
    bool sendNow (int port, const juce::MidiMessage& message);

    /** The same, for the bytes of one message. */
    bool sendNow (int port, const juce::uint8* data, int numBytes);


private:
    void timerCallback() override { rescan(); }
    void select (int port, int itemId);
    int itemIdForName (const juce::String& name, bool last) const;
    bool isListed (const juce::MidiDeviceInfo& device) const;
    void replaceOutput (int port, std::unique_ptr<MidiOutputConnection> output);

    std::unique_ptr<MidiOutputDevices> devices;
    std::array<PortSelections, numPorts> ports;
    std::array<std::unique_ptr<MidiPortSender>, numPorts> senders; // made with the ports, never replaced
    std::array<bool, numPorts> open {};                        // message thread's view
    std::array<int, numPorts> selectedIds {};
    juce::Array<Item> items;
    int lastDeviceCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMidiOut)
};
