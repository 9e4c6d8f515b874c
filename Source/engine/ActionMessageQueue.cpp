/*
 * Carries short texts from any thread to a callback on the message thread without making the
 * sender wait. A post copies its text into a ring slot, publishes it through the slot's sequence
 * number and signals the helper thread, which triggers an async update; deliverPending then
 * empties the ring in order. When the ring is full the message is dropped and counted.
 */
#include "ActionMessageQueue.h"

// A bounded multi-producer ring: each slot carries a sequence number that
// tells producers and the consumer whose turn it is, so no lock is needed.

namespace
{
    // Length of text without a trailing, incomplete UTF-8 character.
    size_t completeUtf8Length (const char* text, size_t n) noexcept
    {
        // Steps back over continuation bytes to the last lead byte and checks that its character
        // fits. If 10 bytes end in 0xC3, which starts a two-byte character, 9 + 2 exceeds 10 and
        // the result is 9.
        auto start = n;
        while (start > 0 && (static_cast<unsigned char> (text[start - 1]) & 0xc0) == 0x80)
            --start;
        if (start == 0)
            return n;

        const auto lead = static_cast<unsigned char> (text[start - 1]);
        const size_t expected = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        return (start - 1) + expected <= n ? n : start - 1;
    }
} // namespace

ActionMessageQueue::ActionMessageQueue (std::function<void (const juce::String&)> deliverOnMessageThread)
    : juce::Thread ("TV2Messages"), deliver (std::move (deliverOnMessageThread))
{
    // A power of two lets pos & (capacity - 1) stand for pos modulo capacity.
    static_assert ((capacity & (capacity - 1)) == 0);
    // A sequence equal to a position means the slot is free for that position.
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);

    startThread();
}

ActionMessageQueue::~ActionMessageQueue()
{
    signalThreadShouldExit();
    // Wakes the thread out of its wait so that it sees the exit flag. The pending update is
    // cancelled only after the thread has ended, when it can trigger no more.
    posted.post();
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

void ActionMessageQueue::run()
{
    // Posting a message to the message thread may lock and allocate, which
    // the audio thread must not: this thread does it for the senders.
    for (;;)
    {
        posted.wait();
        if (threadShouldExit())
            return;
        triggerAsyncUpdate();
    }
}

bool ActionMessageQueue::post (const char* text) noexcept
{
    return write (text, nullptr);
}

bool ActionMessageQueue::post (const char* prefix, juce::int64 number) noexcept
{
    char digits[24];
    auto* end = digits + sizeof (digits) - 1;
    *end = 0;
    auto* p = end;
    const bool negative = number < 0;
    // Negating the lowest int64 would overflow, so 1 is added before and again after, as unsigned:
    // -5 gives 4 + 1 = 5.
    auto magnitude = negative ? (juce::uint64) (-(number + 1)) + 1 : (juce::uint64) number;

    do
    {
        *--p = (char) ('0' + (int) (magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);

    if (negative)
        *--p = '-';

    return write (prefix, p);
}

bool ActionMessageQueue::write (const char* a, const char* b) noexcept
{
    auto pos = enqueuePos.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& slot = slots[pos & (capacity - 1)];
        const auto seq = slot.sequence.load (std::memory_order_acquire);
        // Zero means the slot is free. Negative means it still holds a message from the previous
        // lap: with a capacity of 8, position 11 maps to slot 3, whose unread sequence 4 gives -7.
        // Positive means another sender took the position.
        const auto diff = (std::ptrdiff_t) seq - (std::ptrdiff_t) pos;

        if (diff == 0)
        {
            // The winner alone owns the slot until it stores the sequence. On failure pos is
            // reloaded and the loop tries again.
            if (enqueuePos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
            {
                size_t n = 0;
                bool cut = false;
                for (const char* part : { a, b })
                    for (; part != nullptr && *part != 0; ++part)
                    {
                        // Reached only when another byte is waiting, so a text of exactly
                        // maxMessageBytes does not count as cut.
                        if (n == maxMessageBytes) { cut = true; break; }
                        slot.text[n++] = *part;
                    }

                if (cut)
                    n = completeUtf8Length (slot.text, n);

                slot.text[n] = 0;
                // The release store pairs with the acquire load in deliverPending, so the reader
                // sees the whole text.
                slot.sequence.store (pos + 1, std::memory_order_release);
                posted.post();
                return true;
            }
        }
        else if (diff < 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false; // full
        }
        else
        {
            pos = enqueuePos.load (std::memory_order_relaxed);
        }
    }
}

void ActionMessageQueue::deliverPending()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (;;)
    {
        auto& slot = slots[dequeuePos & (capacity - 1)];
        // Stops at the first unpublished position, even if later ones are ready, which keeps the
        // order.
        if (slot.sequence.load (std::memory_order_acquire) != dequeuePos + 1)
            return;

        const juce::String text (juce::CharPointer_UTF8 (slot.text));
        // Frees the slot for the position one lap later, so the text must have been copied before
        // this.
        slot.sequence.store (dequeuePos + capacity, std::memory_order_release);
        ++dequeuePos;

        // Called after the slot is freed and the position advanced, so a callback that posts again
        // finds the ring consistent.
        if (deliver != nullptr)
            deliver (text);
    }
}
