#pragma once

// A double of the system's MIDI output devices: the test plugs devices in
// and out, makes opening fail, makes a device slow, and reads what each
// device received and on which threads. The ports write to their devices
// from threads of their own: read what a device received once the ports
// have delivered (MultiMidiOut::waitUntilDelivered).

#include "platform/MidiOutputDevices.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testkit
{
class FakeMidiOutputs final : public MidiOutputDevices
{
public:
    struct State
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        juce::StringArray refusedIdentifiers; // opening these fails
        std::map<juce::String, std::vector<juce::MidiMessage>> received; // by identifier
        std::map<juce::String, int> openCount;                          // connections made
        std::map<juce::String, int> liveConnections;                    // connections not yet closed
        std::map<juce::String, int> sendMilliseconds;                   // how long a send blocks
        std::map<juce::String, std::vector<std::thread::id>> sendingThreads; // one per message received
        std::mutex mutex; // the devices are written from the ports' threads
    };

    FakeMidiOutputs() : state (std::make_shared<State>()) {}
    explicit FakeMidiOutputs (std::shared_ptr<State> shared) : state (std::move (shared)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return state->devices; }

    std::unique_ptr<MidiOutputConnection> openOutput (const juce::String& identifier) override
    {
        if (state->refusedIdentifiers.contains (identifier))
            return {};

        for (const auto& device : state->devices)
            if (device.identifier == identifier)
                return std::make_unique<Connection> (state, device);

        return {};
    }

    std::shared_ptr<State> state;

private:
    class Connection final : public MidiOutputConnection
    {
    public:
        Connection (std::shared_ptr<State> s, juce::MidiDeviceInfo info) : shared (std::move (s)), device (std::move (info))
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);
            ++shared->openCount[device.identifier];
            ++shared->liveConnections[device.identifier];
        }

        ~Connection() override
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);
            --shared->liveConnections[device.identifier];
        }

        juce::String getName() const override { return device.name; }
        juce::String getIdentifier() const override { return device.identifier; }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            int blockFor = 0;
            {
                const std::lock_guard<std::mutex> lock (shared->mutex);
                blockFor = shared->sendMilliseconds[device.identifier];
            }
            if (blockFor > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (blockFor));

            const std::lock_guard<std::mutex> lock (shared->mutex);
            shared->received[device.identifier].push_back (message);
            shared->sendingThreads[device.identifier].push_back (std::this_thread::get_id());
        }

    private:
        std::shared_ptr<State> shared;
        juce::MidiDeviceInfo device;
    };
};

/** The raw bytes of each message, for comparisons. */
inline std::vector<std::vector<int>> bytesOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<std::vector<int>> result;
    for (const auto& m : messages)
        result.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    return result;
}
} // namespace testkit
