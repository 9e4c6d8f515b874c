#include "dsp/TVStripStreamer.h"

#include "dsp/AudioFileFormats.h"
#include "dsp/StemLimits.h"
#include "library/LocalMediaFile.h"

#include <cmath>

TVStripStreamer::TVStripStreamer (const juce::URL& fileReference, float deviceSampleRate,
                                  const juce::String& streamingThreadName)
    : juce::Thread (streamingThreadName),
      sampleRate (deviceSampleRate),
      halfBufferFrames (juce::jmax (1, (int) deviceSampleRate))
{
    AudioFileFormats::registerAll (formatManager);

    if (! openReader (fileReference))
        return;

    const auto& r = *reader;
    facts.sampleRate = (float) r.sampleRate;
    facts.bitsPerSample = (int) r.bitsPerSample;
    facts.numChannels = (int) r.numChannels;
    facts.lengthInFrames = r.lengthInSamples;

    // Only channel 0 plays, and channel 1 of a two-channel file.
    numBufferChannels = facts.numChannels == 2 ? 2 : 1;
    bufferA.setSize (numBufferChannels, halfBufferFrames);
    bufferB.setSize (numBufferChannels, halfBufferFrames);
    bufferB.clear();

    // Ready to play from the start: the first buffer read and the second
    // asked for, as after any positioning (otherwise a strip started without
    // one plays its first second and then a second of silence).
    setSamplePositionInSeconds (0.0);

    if (facts.sampleRate != sampleRate)
    {
        rateRatio = (double) (facts.sampleRate / sampleRate);
        playFunction = &TVStripStreamer::PlayFileInterpolated;
    }
}

TVStripStreamer::~TVStripStreamer()
{
    // The framework's stopThread (timeout) would kill a thread that is still
    // reading; ask it to end, wake it and wait for it instead.
    running.store (false);
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

bool TVStripStreamer::openReader (const juce::URL& fileReference)
{
    const auto file = localMediaFile (fileReference);
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;

    // A header can claim anything: the format chunks are checked before the
    // framework's readers see them, and the reader's facts after.
    if (! StemLimits::headerIsReadable (*stream))
        return false;

    // Every registered format is tried on the stream, whatever the file's
    // name says; the stream goes back to its start between attempts.
    reader.reset (formatManager.createReaderFor (std::move (stream)));

    if (reader != nullptr && ! StemLimits::readerIsReadable (*reader))
        reader.reset();

    return reader != nullptr;
}

juce::uint64 TVStripStreamer::getLengthInDeviceFrames() const noexcept
{
    const auto length = (juce::uint64) juce::jmax ((juce::int64) 0, facts.lengthInFrames);
    return rateRatio == 1.0 ? length : (juce::uint64) ((double) length / rateRatio);
}

//==============================================================================
bool TVStripStreamer::setRunning (bool shouldRun)
{
    if (! isLoaded())
        return false;

    const juce::ScopedLock sl (threadControlLock);
    const auto wasRunning = running.exchange (shouldRun);

    if (shouldRun && ! threadWanted)
    {
        // The thread of the last run has decided to end (under this lock) but
        // may not have returned yet; the framework would refuse to start a
        // new one while it exists.
        waitForThreadToExit (-1);
        threadWanted = true;
        startThread (juce::Thread::Priority::normal);
    }

    return wasRunning;
}

void TVStripStreamer::run()
{
    for (;;)
    {
        while (running.load() && ! threadShouldExit())
        {
            // The audio thread only raises a flag (it may not wake anyone),
            // so the thread looks for it: every 10 ms is soon enough for a
            // buffer of a second, and a song of 128 strips then costs a
            // tenth of a core in looking instead of more than one core.
            if (! refillsHeld.load (std::memory_order_relaxed)
                && refillRequested.exchange (false, std::memory_order_acq_rel))
                refill();
            else
                wait (10);
        }

        {
            const juce::ScopedLock sl (threadControlLock);
            if (running.load() && ! threadShouldExit())
                continue; // started again while this thread was on its way out

            threadWanted = false;
        }

        if (onStreamingThreadEnding)
            onStreamingThreadEnding();
        return;
    }
}

void TVStripStreamer::refill()
{
    const juce::ScopedLock sl (readerLock);

    // The back buffer of exchange n must hold the frames that follow the
    // front buffer, whatever refills came late before.
    const auto n = exchangeCount.load (std::memory_order_acquire);
    if (refilledFor.load (std::memory_order_relaxed) == n)
        return;

    const auto start = positionBase + (n + 1) * (juce::int64) halfBufferFrames;
    auto& target = bufferFor (n + 1);
    readInto (target, start);
    filePosition.store (start, std::memory_order_relaxed);

    nextFrameLeft.store (target.getSample (0, 0), std::memory_order_relaxed);
    nextFrameRight.store (numBufferChannels == 2 ? target.getSample (1, 0) : 0.0f, std::memory_order_relaxed);

    refilledFor.store (n, std::memory_order_release);
    refillCount.fetch_add (1, std::memory_order_relaxed);
}

void TVStripStreamer::readInto (juce::AudioBuffer<float>& buffer, juce::int64 startFrame)
{
    // Readers fill what lies beyond the file's end with zeros.
    if (! reader->read (buffer.getArrayOfWritePointers(), numBufferChannels, startFrame, halfBufferFrames))
        buffer.clear();
}

void TVStripStreamer::setSamplePositionInSeconds (double seconds)
{
    if (! isLoaded())
        return;

    // Past the file's end everything reads as silence: no need to go further
    // than the end (which also keeps the frame number in range).
    auto frames = std::isfinite (seconds) ? seconds * (double) facts.sampleRate : 0.0;
    frames = juce::jlimit (0.0, (double) juce::jmax ((juce::int64) 0, facts.lengthInFrames), frames);
    const auto frame = (juce::int64) frames;

    const juce::ScopedLock sl (readerLock);
    repositioning.store (true);

    positionBase = frame;
    filePosition.store (frame, std::memory_order_relaxed);
    exchangeCount.store (0, std::memory_order_relaxed);
    refilledFor.store (-1, std::memory_order_relaxed);
    frontBuffer = &bufferA;
    readIndex = 0.0;
    readInto (bufferA, frame);

    refillRequested.store (true, std::memory_order_release);
    repositioning.store (false, std::memory_order_release);
}

//==============================================================================
void TVStripStreamer::exchangeBuffers() noexcept
{
    readIndex -= (double) halfBufferFrames;

    const auto n = exchangeCount.load (std::memory_order_relaxed);
    if (refilledFor.load (std::memory_order_acquire) != n)
        lateRefills.fetch_add (1, std::memory_order_relaxed);

    exchangeCount.store (n + 1, std::memory_order_release);
    frontBuffer = &bufferFor (n + 1);
    refillRequested.store (true, std::memory_order_release);
}

void TVStripStreamer::readBlock (float* left, float* right, int numFrames) noexcept
{
    if (! running.load (std::memory_order_relaxed) || repositioning.load (std::memory_order_acquire))
    {
        juce::FloatVectorOperations::clear (left, numFrames);
        juce::FloatVectorOperations::clear (right, numFrames);
        return;
    }

    for (int i = 0; i < numFrames; ++i)
    {
        (this->*playFunction) (left[i], right[i]);
        advance();
    }
}

void TVStripStreamer::PlayFileInterpolated (float& left, float& right) noexcept
{
    const auto i = (int) readIndex;
    const auto fraction = readIndex - (double) i;
    const auto atLastFrame = i + 1 == halfBufferFrames;

    const auto interpolate = [&] (int channel, float next)
    {
        const auto* samples = frontBuffer->getReadPointer (channel);
        const auto a = (double) samples[i];
        const auto b = (double) (atLastFrame ? next : samples[i + 1]);
        return (float) (a + (b - a) * fraction);
    };

    left = right = interpolate (0, nextFrameLeft.load (std::memory_order_relaxed));

    if (numBufferChannels == 2)
        right = interpolate (1, nextFrameRight.load (std::memory_order_relaxed));
}

void TVStripStreamer::PlayFileNonInterpolated (float& left, float& right) noexcept
{
    const auto i = (int) readIndex;
    left = right = frontBuffer->getReadPointer (0)[i];

    if (numBufferChannels == 2)
        right = frontBuffer->getReadPointer (1)[i];
}
