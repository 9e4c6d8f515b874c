/*
 * Keeps each port's remembered device, its row's selected item and its sender in step with the
 * system's device list. A choice, a restored identifier or a changed device count leads to
 * openMidiOutputDevice(), which opens the device first and only then updates the record, the
 * sender and the row. Rows hold item IDs that are valid only for the current items, so after a
 * rebuild each port finds its device again by identifier or name. Messages bypass all of this:
 * sendNow() goes straight to the port's sender.
 */
#include "engine/MultiMidiOut.h"

namespace
{
// The system's software synthesiser on one desktop platform: never offered.
constexpr auto hiddenDeviceName = "Microsoft GS Wavetable Synth";

/** The identifier of the first (or last) device that matches; empty when none does. */
juce::String findDevice (const juce::Array<juce::MidiDeviceInfo>& list,
                         const std::function<bool (const juce::MidiDeviceInfo&)>& matches, bool last)
{
    juce::String found;
    for (const auto& device : list)
    {
        if (matches (device))
        {
            // With last set the loop runs on and a later match overwrites this one: if the second
            // and fourth devices match, the fourth is returned.
            found = device.identifier;
            if (! last)
                break;
        }
    }
    return found;
}
} // namespace

MultiMidiOut::MultiMidiOut (std::unique_ptr<MidiOutputDevices> deviceAccess) : devices (std::move (deviceAccess))
{
    jassert (devices != nullptr);
    for (int port = 0; port < numPorts; ++port)
        senders[(size_t) port] = std::make_unique<MidiPortSender> (port);
    // The array starts as zeros, and 0 is no item's ID; getSelectedText() would find nothing for
    // it.
    selectedIds.fill (noneItemId);
    fillComboBoxes (false);
    startTimer (rescanIntervalMs);
}

MultiMidiOut::~MultiMidiOut()
{
    stopTimer();
    // Each port's messages still queued leave before its device closes.
    for (auto& sender : senders)
        sender.reset();
}

bool MultiMidiOut::isListed (const juce::MidiDeviceInfo& device) const
{
    // Matches the hidden name anywhere in the device's name and in any case, so added text around
    // it does not bring the device back.
    return ! device.name.containsIgnoreCase (hiddenDeviceName);
}

//==============================================================================
void MultiMidiOut::fillComboBoxes (bool restoreSelection)
{
    const auto list = devices->getAvailableOutputs();
    // Counts the hidden device too, because rescan() compares this with the size of the unfiltered
    // list.
    lastDeviceCount = list.size();

    items.clearQuick();
    items.add ({ noneItemId, noneItemText });

    std::array<int, numPorts> sel;
    sel.fill (noneItemId);

    int id = noneItemId + 1;
    for (const auto& device : list)
    {
        // Skipped before an ID is given out, so the IDs stay consecutive: with A, the hidden
        // device and B, A gets 2 and B gets 3.
        if (! isListed (device))
            continue;

        items.add ({ id, device.name });

        // A device whose name changed keeps its port.
        for (auto& port : ports)
            if (port.identifier.isNotEmpty() && port.identifier == device.identifier)
                port.name = device.name;

        // Runs after the names were refreshed above, so a renamed device, or one restored while
        // absent and so still without a name, is matched here. Of devices sharing a name, the last
        // one's ID stays.
        for (int a = 0; a < numPorts; ++a)
            if (ports[(size_t) a].name.isNotEmpty() && ports[(size_t) a].name == device.name)
                sel[(size_t) a] = id;

        ++id;
    }

    for (int a = 0; a < numPorts; ++a)
    {
        if (! restoreSelection)
            continue;

        // Must come before getSelectedText() below, which looks up the new ID in the new items;
        // the old ID may now belong to another device.
        select (a, sel[(size_t) a]);

        // The port's own device when it is there (devices may share a name),
        // else the device of the name its row shows.
        const auto fresh = devices->getAvailableOutputs();
        const auto& own = ports[(size_t) a].identifier;
        const auto shown = getSelectedText (a);
        auto identifier = findDevice (fresh, [&own] (const juce::MidiDeviceInfo& d) { return d.identifier == own; }, true);
        if (identifier.isEmpty() && selectedIds[(size_t) a] != noneItemId)
            identifier = findDevice (fresh, [&shown] (const juce::MidiDeviceInfo& d) { return d.name == shown; }, true);

        // A port whose device is still there stays as it is.
        if (identifier.isNotEmpty() && open[(size_t) a] && ports[(size_t) a].identifier == identifier)
            continue;

        // An identifier still empty here closes the port but keeps its record, which lets a later
        // rebuild find the device again.
        openMidiOutputDevice (a, identifier, false);
    }

    if (onRowsChanged)
        onRowsChanged();
}

void MultiMidiOut::openMidiOutputDevice (int port, const juce::String& identifier, bool interactive)
{
    if (! juce::isPositiveAndBelow (port, numPorts))
        return;

    auto& record = ports[(size_t) port];

    if (interactive)
    {
        if (identifier.isEmpty())
        {
            replaceOutput (port, nullptr);
            record = {};
            select (port, noneItemId);
            return;
        }

        // The device this port already has: nothing to do.
        if (identifier == record.identifier && open[(size_t) port])
        {
            select (port, itemIdForName (record.name, false));
            return;
        }

        // A device that a port uses (or remembers) is refused; the selector
        // shows again what the port has.
        for (const auto& other : ports)
        {
            if (other.identifier.isNotEmpty() && other.identifier == identifier)
            {
                select (port, open[(size_t) port] ? itemIdForName (record.name, false) : noneItemId);
                return;
            }
        }
    }

    // Reached with an empty identifier only when interactive is false; the user's "none" returned
    // above after clearing the record.
    if (identifier.isEmpty())
    {
        // The device went away: the port closes but remembers it.
        replaceOutput (port, nullptr);
        select (port, noneItemId);
        return;
    }

    // Opened before anything of the port changes, so on failure the record and a device already in
    // use stay as they were, and the row goes back to that device or to none.
    auto output = devices->openOutput (identifier);
    if (output == nullptr)
    {
        select (port, open[(size_t) port] ? itemIdForName (record.name, false) : noneItemId);
        if (interactive && onError)
            onError (openErrorText);
        return;
    }

    record.identifier = identifier;
    // The name is read before the next line moves the connection away and leaves the pointer null.
    record.name = output->getName();
    replaceOutput (port, std::move (output));
    select (port, itemIdForName (record.name, false));
}

void MultiMidiOut::onDeviceSelected (int port, int selectedId)
{
    if (! juce::isPositiveAndBelow (port, numPorts))
        return;

    // Stored directly, without select(), since the selector already shows it. It must be stored
    // before opening: if the port has item 2 and a choice of 4 is refused, select() sees 4 change
    // to 2 and reports it; with 2 still stored it would return early and the selector would stay
    // on 4.
    selectedIds[(size_t) port] = selectedId;

    if (selectedId == noneItemId)
    {
        openMidiOutputDevice (port, {}, true);
        return;
    }

    const auto text = getSelectedText (port);
    const auto identifier = findDevice (devices->getAvailableOutputs(),
                                        [&text] (const juce::MidiDeviceInfo& d) { return d.name == text; }, false);
    if (identifier.isNotEmpty())
        openMidiOutputDevice (port, identifier, true);
}

void MultiMidiOut::restorePort (int port, const juce::String& identifier)
{
    if (! juce::isPositiveAndBelow (port, numPorts))
        return;

    juce::String name;
    if (identifier.isNotEmpty())
        for (const auto& device : devices->getAvailableOutputs())
            if (device.identifier == identifier)
                name = device.name; // the last such device

    auto& record = ports[(size_t) port];
    // Stored even when the device is absent, so the identifier survives for later rebuilds and for
    // the options.
    record.identifier = identifier;
    record.name = name;

    if (record.name.isEmpty())
    {
        select (port, noneItemId);
        return;
    }

    select (port, itemIdForName (record.name, true));
    openMidiOutputDevice (port, identifier, false);
}

void MultiMidiOut::rescan()
{
    if (devices->getAvailableOutputs().size() != lastDeviceCount)
        fillComboBoxes (true);
}

//==============================================================================
const MultiMidiOut::PortSelections& MultiMidiOut::getPort (int port) const
{
    // An index out of range is clamped, not refused: -1 gives port 0 and 8 gives port 7.
    return ports[(size_t) juce::jlimit (0, numPorts - 1, port)];
}

bool MultiMidiOut::isOpen (int port) const noexcept
{
    return juce::isPositiveAndBelow (port, numPorts) && open[(size_t) port];
}

int MultiMidiOut::getSelectedId (int port) const noexcept
{
    return juce::isPositiveAndBelow (port, numPorts) ? selectedIds[(size_t) port] : noneItemId;
}

juce::String MultiMidiOut::getSelectedText (int port) const
{
    const auto id = getSelectedId (port);
    for (const auto& item : items)
        if (item.id == id)
            return item.text;
    return {};
}

int MultiMidiOut::itemIdForName (const juce::String& name, bool last) const
{
    int found = noneItemId;
    for (const auto& item : items)
    {
        // The "none" item is passed over, so a device whose name equals its text cannot be taken
        // for it.
        if (item.id != noneItemId && item.text == name)
        {
            found = item.id;
            if (! last)
                break;
        }
    }
    return found;
}

void MultiMidiOut::select (int port, int itemId)
{
    // An unchanged selection is not reported, so onSelectionChanged means the row really has to be
    // redrawn.
    if (selectedIds[(size_t) port] == itemId)
        return;

    selectedIds[(size_t) port] = itemId;
    if (onSelectionChanged)
        onSelectionChanged (port);
}

void MultiMidiOut::replaceOutput (int port, std::unique_ptr<MidiOutputConnection> output)
{
    // Read before the move below empties the pointer. Changing a device only through here keeps
    // this flag in step with the sender.
    open[(size_t) port] = output != nullptr;
    senders[(size_t) port]->setOutput (std::move (output));
}

bool MultiMidiOut::waitUntilDelivered (int timeoutMs)
{
    // One deadline covers all ports: with 500 ms, a first port that takes 300 leaves 200 for the
    // rest. The remainder is computed in signed 64 bits, so being 20 ms late gives 0 and not a
    // huge unsigned wait.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (auto& sender : senders)
        if (! sender->waitUntilDelivered ((int) juce::jmax ((juce::int64) 0, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter())))
            return false;
    return true;
}

//==============================================================================
bool MultiMidiOut::sendNow (int port, const juce::MidiMessage& message)
{
    return sendNow (port, message.getRawData(), message.getRawDataSize());
}

bool MultiMidiOut::sendNow (int port, const juce::uint8* data, int numBytes)
{
    if (! juce::isPositiveAndBelow (port, numPorts))
        return false;

    // The open flags belong to the message thread, so they are not consulted here; push() itself
    // refuses while the port has no device.
    return senders[(size_t) port]->push (data, numBytes);
}
