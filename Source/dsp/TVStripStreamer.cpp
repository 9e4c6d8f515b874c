#include "dsp/TVStripStreamer.h"

#include "dsp/AudioFileFormats.h"
#include "dsp/PcmWavReader.h"
#include "dsp/StemLimits.h"
#include "library/LocalMediaFile.h"

#include <algorithm>
#include <cmath>

namespace
{
/** A buffer length for frames, rounded up so that the buffer's channels
    lie the reader's store alignment apart: the reader then stores both
    channels' floats past the processor's caches. */
int alignedLength (int frames)
{
    constexpr int floats = PcmWavReader::streamingStoreAlignment / (int) sizeof (float);
    return (frames + floats - 1) / floats * floats;
}
} // namespace

TVStripStreamer::TVStripStreamer (const juce::URL& fileReference, float deviceSampleRate,
                                  const juce::String& streamingThreadName)
    : juce::Thread (streamingThreadName, streamingStackBytes),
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

    // Only channel 0 plays, and channel 1 of a two-channel file. Each buffer
    // holds the first frame of the next one too, for the interpolation.
    numBufferChannels = facts.numChannels == 2 ? 2 : 1;
    bufferA.setSize (numBufferChannels, alignedLength (halfBufferFrames + 1));
    bufferB.setSize (numBufferChannels, alignedLength (halfBufferFrames + 1));
    bufferB.clear();
    readInto (bufferA, 0, halfBufferFrames + 1);
    beginExchange (0, bufferA, 0, halfBufferFrames, halfBufferFrames);
    preReadFrames = juce::jmax (1, (int) std::ceil (preReadSeconds * (double) facts.sampleRate));
    catchUpFrames = juce::jmax (1, halfBufferFrames / 4);

    if (facts.sampleRate != sampleRate)
    {
        rateRatio = (double) (facts.sampleRate / sampleRate);
        playFunction = &TVStripStreamer::PlayFileInterpolated;
    }

    step = rateRatio;
}

void TVStripStreamer::setPlaySpeed (double speed) noexcept
{
    requestedSpeed.store (std::isfinite (speed) && speed > 0.0 ? speed : 1.0, std::memory_order_relaxed);
    modeGeneration.fetch_add (1, std::memory_order_release);
}

void TVStripStreamer::applyPlayMode (std::uint32_t generation) noexcept
{
    modeTaken = generation;
    const auto speed = requestedSpeed.load (std::memory_order_relaxed);
    step = rateRatio * speed;
    playFunction = speed == 1.0 && rateRatio == 1.0 ? &TVStripStreamer::PlayFileNonInterpolated
                                                     : &TVStripStreamer::PlayFileInterpolated;
    readIndex = std::floor (readIndex);
}

TVStripStreamer::~TVStripStreamer()
{
    // The framework's stopThread (timeout) would kill a thread that is still
    // reading; ask it to end, wake it and wait for it instead.
    running.store (false);
    signalThreadShouldExit();
    diskWork.post();
    waitForThreadToExit (-1);

    freeRetiredPreReads();
    delete pendingPreReads.exchange (nullptr);
    delete preReads;
}

bool TVStripStreamer::openReader (const juce::URL& fileReference)
{
    const auto file = localMediaFile (fileReference);
    if (file == juce::File())
        return false;

    // A header can claim anything: the format chunks are checked before the
    // framework's readers see them, and the reader's facts after.
    reader = StemLimits::openReader (formatManager, file);
    if (reader == nullptr)
        return false;

    // PCM WAV stems, the usual ones, are read in large blocks straight into
    // the buffers as floats; the framework's reader takes the rest.
    if (auto direct = PcmWavReader::open (file, *reader))
    {
        reader = std::move (direct);
        readsDirectly = true;
    }
    return true;
}

juce::uint64 TVStripStreamer::getLengthInDeviceFrames() const noexcept
{
    const auto length = (juce::uint64) juce::jmax ((juce::int64) 0, facts.lengthInFrames);
    return rateRatio == 1.0 ? length : (juce::uint64) ((double) length / rateRatio);
}

juce::int64 TVStripStreamer::frameForSeconds (double seconds) const noexcept
{
    // Past the file's end everything reads as silence: no need to go further
    // than the end (which also keeps the frame number in range).
    const auto frames = std::isfinite (seconds) ? seconds * (double) facts.sampleRate : 0.0;
    return (juce::int64) juce::jlimit (0.0, (double) juce::jmax ((juce::int64) 0, facts.lengthInFrames), frames);
}

//==============================================================================
bool TVStripStreamer::setRunning (bool shouldRun, bool waitForStart)
{
    if (! isLoaded())
        return false;

    const juce::ScopedLock sl (threadControlLock);

    // Waiting is set before running, so the audio thread never sees it run
    // without the wait.
    waitingForStart.store (shouldRun && waitForStart, std::memory_order_release);
    const auto wasRunning = running.exchange (shouldRun);
    diskWork.post(); // to start, or to end

    if (shouldRun)
        startStreamingThread();

    return wasRunning;
}

void TVStripStreamer::startStreamingThread()
{
    // Called under threadControlLock.
    if (threadWanted)
        return;

    // The thread of the last run has decided to end (under this lock) but may
    // not have returned yet; the framework would refuse to start a new one
    // while it exists.
    waitForThreadToExit (-1);
    threadWanted = true;
    startThread (juce::Thread::Priority::normal);
}

bool TVStripStreamer::hasDiskWork() const noexcept
{
    return running.load() || preReadsBuilt.load() != preReadsWanted.load();
}

void TVStripStreamer::run()
{
    for (;;)
    {
        while (hasDiskWork() && ! threadShouldExit())
        {
            freeRetiredPreReads();

            // Sleeps until asked for something: the audio thread posts the
            // wake signal with each refill it asks for and each set of
            // pre-reads it gives up, which takes no lock. Refills come first.
            const auto held = refillsHeld.load (std::memory_order_relaxed);
            if (! held && refillRequested.exchange (false, std::memory_order_acq_rel))
                refill();
            else if (! held && preReadsBuilt.load() != preReadsWanted.load())
                buildPreReads();
            else
            {
                diskWork.wait();
                streamingWakeUps.fetch_add (1, std::memory_order_relaxed);
            }
        }

        {
            const juce::ScopedLock sl (threadControlLock);
            if (hasDiskWork() && ! threadShouldExit())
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

    // The buffer after exchange n must hold the frames that follow its front
    // buffer, whatever refills came late or jumps came before. The start
    // read belongs to n only when n has not moved on meanwhile (if it has,
    // the audio thread has asked again).
    const auto n = exchangeCount.load (std::memory_order_acquire);
    if (refilledFor.load (std::memory_order_relaxed) == n)
        return;

    const auto start = nextBufferStart[n & 1].load (std::memory_order_acquire);
    const auto length = nextBufferLength[n & 1].load (std::memory_order_acquire);
    if (exchangeCount.load (std::memory_order_acquire) != n)
        return;

    readInto (bufferFor (n + 1), start, length + 1);
    filePosition.store (start, std::memory_order_relaxed);

    refilledFor.store (n, std::memory_order_release);
    refillCount.fetch_add (1, std::memory_order_relaxed);
}

void TVStripStreamer::readInto (juce::AudioBuffer<float>& buffer, juce::int64 startFrame, int numFrames)
{
    // Readers fill what lies beyond the file's end with zeros.
    numFrames = juce::jmin (numFrames, buffer.getNumSamples());
    if (! reader->read (buffer.getArrayOfWritePointers(), numBufferChannels, startFrame, numFrames))
        buffer.clear();
}

void TVStripStreamer::setSamplePositionInSeconds (double seconds)
{
    if (! isLoaded())
        return;

    const auto frame = frameForSeconds (seconds);

    const juce::ScopedLock sl (readerLock);

    // A strip that has not played since it was opened or positioned there
    // holds the frames in front already (a new song starts where its strips
    // were opened): reading them again would give the same samples.
    if (exchangeCount.load (std::memory_order_relaxed) == positionedExchange && readIndex == 0.0 && frontStart == frame)
        return;

    repositioning.store (true);

    const auto n = exchangeCount.load (std::memory_order_relaxed) + 1;
    auto& front = bufferFor (n);
    readInto (front, frame, halfBufferFrames + 1);
    filePosition.store (frame, std::memory_order_relaxed);
    readIndex = 0.0;
    beginExchange (n, front, frame, halfBufferFrames, halfBufferFrames);
    positionedExchange = n;

    repositioning.store (false, std::memory_order_release);
}

//==============================================================================
void TVStripStreamer::beginExchange (juce::int64 n, const juce::AudioBuffer<float>& front, juce::int64 start,
                                     int length, int nextLength) noexcept
{
    frontBuffer = &front;
    frontStart = start;
    frontLength = length;
    followingLength = nextLength;

    nextBufferStart[n & 1].store (start + length, std::memory_order_release);
    nextBufferLength[n & 1].store (nextLength, std::memory_order_release);
    exchangeCount.store (n, std::memory_order_release);
    refillRequested.store (true, std::memory_order_release);
    diskWork.post();
}

void TVStripStreamer::exchangeBuffers() noexcept
{
    readIndex -= (double) frontLength;

    const auto n = exchangeCount.load (std::memory_order_relaxed);
    if (refilledFor.load (std::memory_order_acquire) != n)
        lateRefills.fetch_add (1, std::memory_order_relaxed);

    beginExchange (n + 1, bufferFor (n + 1), frontStart + frontLength, followingLength, halfBufferFrames);
}

void TVStripStreamer::readBlock (float* left, float* right, int numFrames) noexcept
{
    // As readFrame(): a streamer waiting for its start stays silent.
    readBlock (left, right, numFrames, nullptr, 0, numFrames);
}

void TVStripStreamer::readBlock (float* left, float* right, int numFrames, const Jump* jumps, int numJumps,
                                 int startFrame) noexcept
{
    takePlayMode();

    // Waiting for the start: silence up to it, the file from there on.
    int done = 0;
    if (waitingForStart.load (std::memory_order_acquire))
    {
        done = juce::jlimit (0, juce::jmax (0, numFrames), startFrame);
        if (done > 0)
        {
            juce::FloatVectorOperations::clear (left, done);
            juce::FloatVectorOperations::clear (right, done);
        }
        if (done >= numFrames)
            return;
        waitingForStart.store (false, std::memory_order_relaxed);
    }

    if (repositioning.load (std::memory_order_acquire))
    {
        readFrames (left + done, right + done, numFrames - done);
        return;
    }

    for (int j = 0; j < numJumps; ++j)
    {
        const auto at = juce::jlimit (done, numFrames, jumps[j].atFrame);
        readFrames (left + done, right + done, at - done);
        jumpTo (jumps[j].seconds);
        done = at;
    }

    readFrames (left + done, right + done, numFrames - done);
}

void TVStripStreamer::readFrames (float* left, float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    if (! running.load (std::memory_order_relaxed) || repositioning.load (std::memory_order_acquire))
    {
        juce::FloatVectorOperations::clear (left, numFrames);
        juce::FloatVectorOperations::clear (right, numFrames);
        return;
    }

    if (isInterpolating())
    {
        for (int i = 0; i < numFrames; ++i)
        {
            PlayFileInterpolated (left[i], right[i]);
            advance();
        }
        return;
    }

    // At the device's rate the play position moves a whole frame at a time:
    // runs of the front buffer are copied, up to its end.
    for (int done = 0; done < numFrames;)
    {
        const auto i = (int) readIndex;
        const auto count = juce::jmin (numFrames - done, frontLength - i);
        if (count <= 0)
        {
            PlayFileNonInterpolated (left[done], right[done]);
            advance();
            ++done;
            continue;
        }

        const auto* first = frontBuffer->getReadPointer (0, i);
        juce::FloatVectorOperations::copy (left + done, first, count);
        juce::FloatVectorOperations::copy (right + done, numBufferChannels == 2 ? frontBuffer->getReadPointer (1, i) : first, count);
        done += count;

        readIndex += (double) count;
        if (readIndex >= (double) frontLength)
            exchangeBuffers();
    }
}

void TVStripStreamer::PlayFileInterpolated (float& left, float& right) noexcept
{
    const auto i = (int) readIndex;
    const auto fraction = readIndex - (double) i;

    const auto interpolate = [&] (int channel)
    {
        const auto* samples = frontBuffer->getReadPointer (channel);
        const auto a = (double) samples[i];
        const auto b = (double) samples[i + 1];
        return (float) (a + (b - a) * fraction);
    };

    left = right = interpolate (0);

    if (numBufferChannels == 2)
        right = interpolate (1);
}

void TVStripStreamer::PlayFileNonInterpolated (float& left, float& right) noexcept
{
    const auto i = (int) readIndex;
    left = right = frontBuffer->getReadPointer (0)[i];

    if (numBufferChannels == 2)
        right = frontBuffer->getReadPointer (1)[i];
}

//==============================================================================
void TVStripStreamer::setJumpTargets (const std::vector<double>& seconds)
{
    if (! isLoaded())
        return;

    freeRetiredPreReads();

    std::vector<juce::int64> frames;
    for (const auto s : seconds)
    {
        const auto frame = frameForSeconds (s);
        if (std::find (frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back (frame);
        if ((int) frames.size() == maxJumpTargets)
            break;
    }

    {
        // No targets at first need no set read (and no thread to read it).
        const juce::ScopedLock sl (targetsLock);
        if (frames == wantedFrames && (preReadsWanted.load() != 0 || frames.empty()))
            return;

        wantedFrames = std::move (frames);
        preReadsWanted.fetch_add (1);
    }
    diskWork.post();

    const juce::ScopedLock sl (threadControlLock);
    startStreamingThread();
}

void TVStripStreamer::buildPreReads()
{
    std::vector<juce::int64> frames;
    juce::uint32 generation = 0;
    {
        const juce::ScopedLock sl (targetsLock);
        frames = wantedFrames;
        generation = preReadsWanted.load();
    }

    auto set = std::make_unique<PreReadSet>();
    for (const auto frame : frames)
    {
        // Newer targets, a stop of the disk or the end of the thread: begin again later.
        if (preReadsWanted.load() != generation || refillsHeld.load() || threadShouldExit())
            return;

        // A refill asked for meanwhile is due sooner than any pre-read.
        if (refillRequested.exchange (false, std::memory_order_acq_rel))
            refill();

        auto same = std::find_if (lastBuilt.begin(), lastBuilt.end(),
                                  [frame] (const auto& p) { return p->startFrame == frame; });
        if (same != lastBuilt.end())
        {
            set->entries.push_back (*same);
        }
        else
        {
            auto preRead = std::make_shared<PreRead>();
            preRead->startFrame = frame;
            preRead->frames.setSize (numBufferChannels, alignedLength (preReadFrames + 1));

            const juce::ScopedLock sl (readerLock);
            readInto (preRead->frames, frame, preReadFrames + 1);
            set->entries.push_back (std::move (preRead));
        }

        set->bytes += (size_t) numBufferChannels * (size_t) (preReadFrames + 1) * sizeof (float);
    }

    lastBuilt = set->entries;
    delete pendingPreReads.exchange (set.release(), std::memory_order_acq_rel); // one never taken over
    preReadsBuilt.store (generation, std::memory_order_release);
}

void TVStripStreamer::freeRetiredPreReads() noexcept
{
    delete retiredPreReads.exchange (nullptr, std::memory_order_acq_rel);
}

void TVStripStreamer::adoptPreReads() noexcept
{
    // The set played from stays until playback has left its pre-read; the
    // set given up goes once another thread has freed the one before.
    if (isPlayingPreRead() || pendingPreReads.load (std::memory_order_relaxed) == nullptr
        || retiredPreReads.load (std::memory_order_acquire) != nullptr)
        return;

    auto* fresh = pendingPreReads.exchange (nullptr, std::memory_order_acq_rel);
    if (fresh == nullptr)
        return;

    retiredPreReads.store (preReads, std::memory_order_release);
    diskWork.post(); // the streaming thread frees it
    preReads = fresh;
    preReadBytes.store (fresh->bytes, std::memory_order_relaxed);
}

bool TVStripStreamer::canJumpTo (double seconds) const noexcept
{
    if (! isLoaded())
        return true;
    if (preReads == nullptr)
        return false;

    const auto frame = frameForSeconds (seconds);
    for (const auto& entry : preReads->entries)
        if (entry->startFrame == frame)
            return true;
    return false;
}

void TVStripStreamer::jumpTo (double seconds) noexcept
{
    if (! isLoaded() || preReads == nullptr)
        return;

    const auto frame = frameForSeconds (seconds);
    for (const auto& entry : preReads->entries)
    {
        if (entry->startFrame == frame)
        {
            readIndex = 0.0;
            beginExchange (exchangeCount.load (std::memory_order_relaxed) + 1, entry->frames, frame, preReadFrames,
                           catchUpFrames);
            return;
        }
    }
}
