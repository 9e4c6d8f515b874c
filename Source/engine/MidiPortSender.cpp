#include "engine/MidiPortSender.h"

#include <cstring>

namespace
{
constexpr int headerBytes = 8;

/** Generations wrap; a is not later than b when it lies at most half the
    range before it. */
bool notLaterThan (juce::uint32 a, juce::uint32 b) noexcept
{
    return (juce::int32) (a - b) <= 0;
}
} // namespace

MidiPortSender::MidiPortSender (int portIndex) : juce::Thread ("TV2MidiOut" + juce::String (portIndex + 1))
{
    static_assert (sizeof (Header) == headerBytes);
}

MidiPortSender::~MidiPortSender()
{
    if (! isThreadRunning())
        return;

    // The queue empties (the last All Notes Off reach the instruments) and
    // the device closes before the thread ends. A device too slow to take
    // the queue in a while has the rest dropped; the thread is never killed
    // in the middle of a send.
    setOutput (nullptr);
    if (! waitUntilDelivered (lastMessagesMs))
        discarding.store (true, std::memory_order_relaxed);
    signalThreadShouldExit();
    wake.post();
    waitForThreadToExit (-1);
}

//==============================================================================
void MidiPortSender::setOutput (std::unique_ptr<MidiOutputConnection> newOutput)
{
    const bool opens = newOutput != nullptr;
    if (! isThreadRunning())
    {
        if (! opens)
            return; // never opened: nothing to close

        storage.assign ((size_t) queueBytes, 0);
        startThread (juce::Thread::Priority::high);
    }

    // The device goes into the list before any message of its generation
    // can be queued, so the port's thread finds it when it meets one.
    const auto next = generation + 1;
    {
        const std::lock_guard<std::mutex> lock (changesLock);
        changes.emplace_back (next, std::move (newOutput));
        changesWaiting.fetch_add (1, std::memory_order_relaxed);
    }
    {
        const juce::SpinLock::ScopedLockType lock (writeLock);
        generation = next;
        accepting = opens;
        publishedGeneration.store (next, std::memory_order_release);
    }
    wake.post();
}

bool MidiPortSender::waitUntilDelivered (int timeoutMs)
{
    const auto target = accepted.load (std::memory_order_acquire);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (finished.load (std::memory_order_acquire) < target || changesWaiting.load (std::memory_order_acquire) > 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

//==============================================================================
bool MidiPortSender::push (const juce::uint8* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes <= 0)
        return false;

    {
        const juce::SpinLock::ScopedLockType lock (writeLock);
        const auto total = headerBytes + numBytes;
        if (! accepting || fifo.getFreeSpace() < total)
            return false;

        const Header header { (juce::uint32) numBytes, generation };
        int start1, size1, start2, size2;
        fifo.prepareToWrite (total, start1, size1, start2, size2);
        int writeIndex = start1;
        write (&header, headerBytes, writeIndex);
        write (data, numBytes, writeIndex);
        fifo.finishedWrite (total);
        accepted.fetch_add (1, std::memory_order_release);
    }
    wake.post();
    return true;
}

void MidiPortSender::write (const void* source, int numBytes, int& writeIndex) noexcept
{
    // One record lies in at most two pieces: up to the end of the storage,
    // and from its start.
    const auto* bytes = static_cast<const juce::uint8*> (source);
    const auto first = juce::jmin (numBytes, queueBytes - writeIndex);
    std::memcpy (storage.data() + writeIndex, bytes, (size_t) first);
    std::memcpy (storage.data(), bytes + first, (size_t) (numBytes - first));
    writeIndex = (writeIndex + numBytes) % queueBytes;
}

void MidiPortSender::read (void* destination, int numBytes, int start) const noexcept
{
    auto* bytes = static_cast<juce::uint8*> (destination);
    const auto first = juce::jmin (numBytes, queueBytes - start);
    std::memcpy (bytes, storage.data() + start, (size_t) first);
    std::memcpy (bytes + first, storage.data(), (size_t) (numBytes - first));
}

//==============================================================================
void MidiPortSender::run()
{
    for (;;)
    {
        wake.wait();
        deliverQueued();
        if (threadShouldExit())
            break;
    }
    takeUpOutputsUntil (publishedGeneration.load (std::memory_order_acquire));
    output.reset();
}

void MidiPortSender::deliverQueued()
{
    for (;;)
    {
        // Read before looking at the queue: once a change is published, every
        // message of the generations before it is in the queue.
        const auto published = publishedGeneration.load (std::memory_order_acquire);
        if (fifo.getNumReady() < headerBytes)
        {
            takeUpOutputsUntil (published);
            return;
        }

        int start1, size1, start2, size2;
        fifo.prepareToRead (headerBytes, start1, size1, start2, size2);
        Header header;
        read (&header, headerBytes, start1);
        message.resize (header.numBytes);
        read (message.data(), (int) header.numBytes, (start1 + headerBytes) % queueBytes);
        fifo.finishedRead (headerBytes + (int) header.numBytes);

        if (header.generation != outputGeneration)
            takeUpOutputsUntil (header.generation);

        if (output != nullptr && ! discarding.load (std::memory_order_relaxed))
            output->sendMessageNow (juce::MidiMessage (message.data(), (int) message.size()));

        finished.fetch_add (1, std::memory_order_release);
    }
}

void MidiPortSender::takeUpOutputsUntil (juce::uint32 wanted)
{
    std::vector<std::unique_ptr<MidiOutputConnection>> leaving;
    {
        const std::lock_guard<std::mutex> lock (changesLock);
        while (! changes.empty() && notLaterThan (changes.front().first, wanted))
        {
            leaving.push_back (std::move (output));
            output = std::move (changes.front().second);
            outputGeneration = changes.front().first;
            changes.pop_front();
            changesWaiting.fetch_sub (1, std::memory_order_release);
        }
    }
    // The devices let go close here, on this thread, outside the lock.
}
