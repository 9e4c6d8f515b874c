/*
 * Implements the MIDI output interfaces on top of the framework's device classes: the device list
 * opens an output by identifier and hands the caller a connection that owns it and forwards each
 * call to it.
 */
#include "platform/MidiOutputDevices.h"

namespace
{
class SystemMidiOutput final : public MidiOutputConnection
{
public:
    explicit SystemMidiOutput (std::unique_ptr<juce::MidiOutput> device) : output (std::move (device)) {}

    juce::String getName() const override { return output->getName(); }
    juce::String getIdentifier() const override { return output->getIdentifier(); }
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class SystemMidiOutputDevices final : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }

    std::unique_ptr<MidiOutputConnection> openOutput (const juce::String& identifier) override
    {
        // An empty identifier never reaches the framework and ends like a failed open, with
        // nullptr.
        if (identifier.isEmpty())
            return {};

        auto device = juce::MidiOutput::openDevice (identifier);
        if (device == nullptr)
            return {};

        // Only a device that did open is wrapped, so the connection uses output without checking
        // it for null.
        return std::make_unique<SystemMidiOutput> (std::move (device));
    }
};
} // namespace

std::unique_ptr<MidiOutputDevices> makeSystemMidiOutputDevices()
{
    return std::make_unique<SystemMidiOutputDevices>();
}
