#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

/** How far the song has moved on, as the engine produces it and as the
    listener hears it: two running totals of song seconds, which only grow
    (a seek or a jump does not move them, a stopped transport holds them,
    the play speed counts).

    The audio thread notes every block it renders: when the device asked for
    it and how far the block moved the song. What a block produces leaves
    the device one block later (the subgroups output what they processed in
    the previous block) and is heard the device's output latency after the
    device took it; so the heard total follows the produced one by a block,
    the latency and the time since the last block. The difference between
    the two is how far the play position runs ahead of what is heard.

    blockRendered: the audio thread only (no lock, no allocation). The
    readers and setOutputLatency: any thread. setTimeSource before the first
    block only.
*/
class AudioOutputClock
{
public:
    AudioOutputClock();

    /** Seconds of a steady clock; the system's monotonic clock unless a test gives another. */
    void setTimeSource (std::function<double()> secondsNow);
    double now() const { return timeSource(); }

    /** The device plays a block this many samples after it took it. */
    void setOutputLatency (int samples) noexcept;
    int getOutputLatency() const noexcept { return latencySamples.load (std::memory_order_relaxed); }

    /** Audio thread: the device asked at `when` (seconds of the time source)
        for numSamples at sampleRate, and they moved the song on by
        songSeconds (0 while it stands). */
    void blockRendered (double when, int numSamples, double sampleRate, double songSeconds) noexcept;

    /** Song seconds produced so far. */
    double getProduced() const noexcept { return produced.load (std::memory_order_acquire); }

    /** Song seconds heard by the moment `when`, and by now. */
    double getHeardAt (double when) const noexcept;
    double getHeard() const { return getHeardAt (now()); }

private:
    /** One block as the device plays it: from `start` (plus the latency), for
        `duration` seconds, carrying the song from `total` to total + `advance`. */
    struct Record
    {
        std::atomic<juce::uint32> sequence { 0 }; // odd while being written
        std::atomic<double> start { 0.0 }, duration { 0.0 }, rate { 0.0 }, total { 0.0 }, advance { 0.0 };
    };

    struct Snapshot
    {
        double start, duration, rate, total, advance;
    };

    bool read (const Record& r, Snapshot& s) const noexcept;

    static constexpr int numRecords = 16;
    std::array<Record, numRecords> records;
    std::atomic<juce::uint64> numWritten { 0 };

    // Audio thread: the block rendered last, which the device plays next.
    double producedTotal = 0.0, pendingTotal = 0.0, pendingAdvance = 0.0;
    std::atomic<double> produced { 0.0 };
    std::atomic<int> latencySamples { 0 };

    std::function<double()> timeSource;

    JUCE_DECLARE_NON_COPYABLE (AudioOutputClock)
};
