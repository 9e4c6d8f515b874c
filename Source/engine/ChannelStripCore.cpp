/*
 * Joins a track's disk streamer to its signal chain through a four-channel block buffer: channels
 * 0 and 1 take the streamed source, 2 and 3 the sends. A block is rendered whole by runJob() or
 * renderBlock(), or in two halves, where readSource() fills the buffer and laneOf() hands out the
 * chain with the same four channels. Whether the file opened is settled once in the constructor,
 * and setRunning() depends on it. Update() copies the track record's settings into the chain, so
 * it has to be called again after the record changes.
 */
#include "ChannelStripCore.h"

TVChannelStripCore::TVChannelStripCore (TV2DataSets::TrackStructure* trackRecord, float deviceSampleRate,
                                        int deviceSamplesPerBlock)
    : juce::ThreadPoolJob ("TV2CS_" + trackRecord->UUID),
      track (trackRecord),
      sampleRate (deviceSampleRate),
      samplesPerBlock (juce::jmax (0, deviceSamplesPerBlock)),
      streamer (trackRecord->fileURL, deviceSampleRate, trackRecord->UUID),
      chain (deviceSampleRate),
      dynamics (chain.dynamics),
      fader (chain.fader),
      meter (chain.meter),
      sendAOut (chain.sendAOut),
      sendBOut (chain.sendBOut),
      currentLevel (chain.currentLevel),
      jobNumSamples (samplesPerBlock)
{
    blockBuffer.setSize (4, samplesPerBlock);
    blockBuffer.clear();

    fileLoaded = streamer.isLoaded();

    // A track whose file cannot be read keeps the facts it had.
    if (fileLoaded)
    {
        const auto& facts = streamer.getFileFacts();
        track->fileSampleRate = facts.sampleRate;
        track->fileBitsPerSample = facts.bitsPerSample;
        track->fileNumChannels = facts.numChannels;
        // The file's own frames over its own rate, whatever the device runs at: 441000 frames at
        // 44100 give 10 seconds.
        track->lengthSeconds = (double) facts.lengthInFrames / (double) facts.sampleRate;
        track->lengthSamples = streamer.getLengthInDeviceFrames();
    }
}

TVChannelStripCore::~TVChannelStripCore()
{
    if (fileLoaded)
    {
        streamer.setRunning (false);
        chain.resetProcessingState();
    }
    // The streamer waits for its thread when it goes.
}

//==============================================================================
juce::ThreadPoolJob::JobStatus TVChannelStripCore::runJob()
{
    renderBlock (jobNumSamples.load (std::memory_order_relaxed));
    return jobHasFinished;
}

void TVChannelStripCore::setNumSamplesForJob (int numSamples) noexcept
{
    // A strip built for 512 samples renders 512 when asked for 1024, and 0 for a negative count.
    jobNumSamples.store (juce::jlimit (0, samplesPerBlock, numSamples), std::memory_order_relaxed);
}

void TVChannelStripCore::renderBlock (int numSamples, const TVStripStreamer::Jump* jumps, int numJumps) noexcept
{
    const auto n = readSource (numSamples, jumps, numJumps);
    // Takes n, the count readSource() limited, rather than numSamples, so the chain stays inside
    // the buffer.
    chain.processBlock (blockBuffer.getWritePointer (0), blockBuffer.getWritePointer (1),
                        blockBuffer.getWritePointer (2), blockBuffer.getWritePointer (3), n);
}

int TVChannelStripCore::readSource (int numSamples, const TVStripStreamer::Jump* jumps, int numJumps,
                                    int startFrame) noexcept
{
    const auto n = juce::jlimit (0, blockBuffer.getNumSamples(), numSamples);
    streamer.readBlock (blockBuffer.getWritePointer (0), blockBuffer.getWritePointer (1), n, jumps, numJumps, startFrame);
    return n;
}

StripLanes::Strip TVChannelStripCore::laneOf() noexcept
{
    // These pointers hold only while blockBuffer keeps its size.
    return { &chain, blockBuffer.getWritePointer (0), blockBuffer.getWritePointer (1), blockBuffer.getWritePointer (2),
             blockBuffer.getWritePointer (3) };
}

//==============================================================================
bool TVChannelStripCore::setRunning (bool shouldRun, bool waitForStart)
{
    // The caller gets the same false as from a strip that was standing still.
    if (! fileLoaded)
        return false;

    const auto wasRunning = streamer.setRunning (shouldRun, waitForStart);
    if (! shouldRun)
        chain.resetProcessingState();

    return wasRunning;
}

void TVChannelStripCore::Update (int index)
{
    // A negative index keeps the strip's place and refreshes the chain alone.
    if (index >= 0)
        stripIndex = index;

    chain.setMute (track->toggleMute);
    chain.setVolume (track->volume);
    chain.setPan (track->pan);
    chain.setPhase (track->phase);
    chain.setSends (track->sendA, track->sendB);
    chain.setDynamicsOn (track->toggleDyn);
    chain.setEqualizerOn (track->toggleEq);
}
