#include "engine/AudioOutputClock.h"

AudioOutputClock::AudioOutputClock()
    : timeSource ([] { return juce::Time::getMillisecondCounterHiRes() * 0.001; })
{
}

void AudioOutputClock::setTimeSource (std::function<double()> secondsNow)
{
    if (secondsNow != nullptr)
        timeSource = std::move (secondsNow);
}

void AudioOutputClock::setOutputLatency (int samples) noexcept
{
    latencySamples.store (juce::jmax (0, samples), std::memory_order_relaxed);
}

void AudioOutputClock::blockRendered (double when, int numSamples, double sampleRate, double songSeconds) noexcept
{
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    // The device plays the block rendered before this one.
    const auto index = numWritten.load (std::memory_order_relaxed);
    auto& r = records[(size_t) (index % numRecords)];
    const auto sequence = r.sequence.load (std::memory_order_relaxed);
    r.sequence.store (sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    r.start.store (when, std::memory_order_relaxed);
    r.duration.store (numSamples / sampleRate, std::memory_order_relaxed);
    r.rate.store (sampleRate, std::memory_order_relaxed);
    r.total.store (pendingTotal, std::memory_order_relaxed);
    r.advance.store (pendingAdvance, std::memory_order_relaxed);
    r.sequence.store (sequence + 2, std::memory_order_release);
    numWritten.store (index + 1, std::memory_order_release);

    pendingTotal = producedTotal;
    pendingAdvance = songSeconds;
    producedTotal += songSeconds;
    produced.store (producedTotal, std::memory_order_release);
}

bool AudioOutputClock::read (const Record& r, Snapshot& s) const noexcept
{
    const auto before = r.sequence.load (std::memory_order_acquire);
    s.start = r.start.load (std::memory_order_relaxed);
    s.duration = r.duration.load (std::memory_order_relaxed);
    s.rate = r.rate.load (std::memory_order_relaxed);
    s.total = r.total.load (std::memory_order_relaxed);
    s.advance = r.advance.load (std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_acquire);
    return (before & 1) == 0 && r.sequence.load (std::memory_order_relaxed) == before;
}

/*  The newest block the device had begun to play by `when` tells how far the
    listener has got: its start total plus its advance in proportion to the
    time it has played. A block that has played whole holds its end until
    the next one starts, so a device that stops calling stops the total. */
double AudioOutputClock::getHeardAt (double when) const noexcept
{
    const auto count = numWritten.load (std::memory_order_acquire);
    const auto latency = (double) latencySamples.load (std::memory_order_relaxed);
    double earliest = -1.0;

    for (juce::uint64 k = count; k > 0 && count - k < (juce::uint64) numRecords - 1; --k)
    {
        Snapshot s {};
        if (! read (records[(size_t) ((k - 1) % numRecords)], s))
            continue; // written over meanwhile: an older one follows

        const auto heardFrom = s.start + latency / s.rate;
        if (heardFrom <= when)
            return s.total + s.advance * juce::jlimit (0.0, 1.0, (when - heardFrom) / s.duration);
        earliest = s.total;
    }

    // No block kept here is heard yet: the listener is where the oldest begins.
    return earliest >= 0.0 ? earliest : 0.0;
}
