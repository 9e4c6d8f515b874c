#pragma once

#include "platform/MidiOutputDevices.h"
#include "platform/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/** The queue and the thread of one MIDI output port. Any thread hands a
    message to push(), which copies its bytes into the queue and wakes the
    port's thread; that thread writes the messages to the port's device in
    the order they came. A device that takes long (or stops taking messages)
    then holds up only this thread: the audio thread and the message thread,
    which send while they hold the audio callback's lock, never wait for it.

    The device is changed in order with the messages: each change starts a
    new generation; every message carries the generation it was accepted in
    and leaves on that generation's device, which the port's thread takes up
    when it reaches the message, closing the one before. A device that went
    out of use is closed on the port's thread, after its last message.

    Owned by MultiMidiOut, one per port. Threads: push() from any thread;
    everything else on the message thread.
*/
class MidiPortSender final : private juce::Thread
{
public:
    /** How many bytes of messages (each with 8 bytes of bookkeeping) the
        queue holds while the device is busy: a long system-exclusive dump
        fits, and a device that stopped taking messages fills it only after
        minutes of music. */
    static constexpr int queueBytes = 256 * 1024;

    /** How long the end of the program waits for a busy device to take the
        messages still queued. */
    static constexpr int lastMessagesMs = 2000;

    explicit MidiPortSender (int portIndex);

    /** Closes the device after the messages still queued have left (those
        that have not within lastMessagesMs are dropped). */
    ~MidiPortSender() override;

    /** The port's device from now on; nullptr closes the port (messages are
        refused until a device is set again). The first device starts the
        port's thread and makes its queue. */
    void setOutput (std::unique_ptr<MidiOutputConnection> output);

    /** Waits until every message accepted so far has left (or was dropped
        with a device that closed) and every device let go has been closed;
        false when that took longer than timeoutMs. */
    bool waitUntilDelivered (int timeoutMs);

    /** Any thread: queues one message for the device. False, and nothing is
        queued, while the port has no device or when the queue has no room.
        Copies the bytes without allocating and never waits for the device. */
    bool push (const juce::uint8* data, int numBytes) noexcept;

private:
    struct Header
    {
        juce::uint32 numBytes;
        juce::uint32 generation;
    };

    void run() override;
    void deliverQueued();
    void takeUpOutputsUntil (juce::uint32 generation);
    void write (const void* source, int numBytes, int& writeIndex) noexcept;
    void read (void* destination, int numBytes, int start) const noexcept;

    juce::AbstractFifo fifo { queueBytes };
    std::vector<juce::uint8> storage; // made with the first device, before push() may use it

    // Guards accepting, generation and the writing side of the queue, for the
    // few instructions of a copy; producers take it one at a time.
    juce::SpinLock writeLock;
    bool accepting = false;
    juce::uint32 generation = 0;

    // The generation whose change is complete; read by the port's thread.
    std::atomic<juce::uint32> publishedGeneration { 0 };

    // Devices waiting to be taken up by the port's thread, with the
    // generation each starts; the lock is never held around a send.
    std::mutex changesLock;
    std::deque<std::pair<juce::uint32, std::unique_ptr<MidiOutputConnection>>> changes;
    std::atomic<int> changesWaiting { 0 };

    std::atomic<juce::uint64> accepted { 0 }, finished { 0 };
    std::atomic<bool> discarding { false };
    WakeSignal wake;

    // The port's thread's own.
    std::unique_ptr<MidiOutputConnection> output;
    juce::uint32 outputGeneration = 0;
    std::vector<juce::uint8> message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPortSender)
};
