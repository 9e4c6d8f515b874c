#pragma once

#include "platform/WakeSignal.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>

/** Hands action messages from the audio thread and from worker threads to the
    message thread without locking or allocating on the sending side.

    Senders copy the text into a fixed slot of a bounded ring (several
    producers may post at once) and wake a small thread of the queue's own
    (a semaphore post, which takes no lock); that thread asks the message
    thread to drain the ring, which it does in order, passing each text to
    the deliver function. Nothing runs while nothing is posted: the program
    does not poll for messages. A full ring drops the message and counts it.
    Owned by the processor; created and destroyed on the message thread.
*/
class ActionMessageQueue final : private juce::Thread,
                                 private juce::AsyncUpdater
{
public:
    static constexpr int capacity = 256;        // power of two
    static constexpr size_t maxMessageBytes = 120; // longer texts are cut

    explicit ActionMessageQueue (std::function<void (const juce::String&)> deliverOnMessageThread);
    ~ActionMessageQueue() override;

    /** Any thread: queues text (UTF-8, cut at maxMessageBytes). Lock-free and
        allocation-free. Returns false when the ring is full. */
    bool post (const char* text) noexcept;

    /** Any thread: queues prefix followed by a decimal number, for messages
        such as "markerShowTextForIndex=3", without allocating. */
    bool post (const char* prefix, juce::int64 number) noexcept;

    /** Message thread: delivers everything queued so far, in order. */
    void deliverPending();

    /** How many messages were dropped because the ring was full. */
    juce::uint32 getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    struct Slot
    {
        std::atomic<size_t> sequence { 0 };
        char text[maxMessageBytes + 1] {};
    };

    void run() override;
    void handleAsyncUpdate() override { deliverPending(); }
    bool write (const char* a, const char* b) noexcept;

    std::function<void (const juce::String&)> deliver;
    std::array<Slot, capacity> slots;
    std::atomic<size_t> enqueuePos { 0 };
    size_t dequeuePos = 0; // message thread only
    std::atomic<juce::uint32> dropped { 0 };
    WakeSignal posted;

    JUCE_DECLARE_NON_COPYABLE (ActionMessageQueue)
};
