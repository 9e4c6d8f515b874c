#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** One open MIDI output device: messages written to it leave at once.

    Whoever owns it decides which threads may send; the real device may be
    written from one thread at a time. */
class MidiOutputConnection
{
public:
    virtual ~MidiOutputConnection() = default;

    /** The device's name and identifier as the system gave them when it opened. */
    virtual juce::String getName() const = 0;
    virtual juce::String getIdentifier() const = 0;

    /** Sends the message immediately (not scheduled). */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

/** The system's MIDI output devices: listed with name and identifier and
    opened by identifier. The program's one way to reach them, so tests can
    give the engine a double (machines without a MIDI sequencer list no
    device at all). Message thread only. */
class MidiOutputDevices
{
public:
    virtual ~MidiOutputDevices() = default;

    /** The devices available now, in the system's order. */
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;

    /** Opens the device with this identifier; nullptr when it cannot be opened. */
    virtual std::unique_ptr<MidiOutputConnection> openOutput (const juce::String& identifier) = 0;
};

/** The real devices, through the framework's MIDI output (the ALSA sequencer
    on Linux). Without a sequencer the list is empty and nothing opens. */
std::unique_ptr<MidiOutputDevices> makeSystemMidiOutputDevices();
