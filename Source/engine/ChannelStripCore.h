#pragma once

#include "dsp/StripLanes.h"
#include "dsp/TVStripChain.h"
#include "dsp/TVStripStreamer.h"
#include "library/TV2DataSets.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <utility>

/** The audio of one track's channel strip: the track's file streamed from
    disk (TVStripStreamer) through the strip's signal chain (TVStripChain).

    The processor builds one per track of the current song for its sample
    rate and block size (addChannelStrip), owns it in its list of strips and
    renders it on the audio thread: sample by sample through Process(), or a
    block at a time as a job of the strip thread pool (runJob() into
    blockBuffer). The mixer page shows it through a TVChannelStrip bound to
    it, which goes before the core does.

    Threads: construction, destruction, Update() and setRunning() on the
    message thread; setSamplePositionInSeconds() on the message thread or a
    seek worker, while the engine does not render the strip; Process() and
    runJob() on the audio thread or a strip-pool thread, never two at once,
    without locks or allocation.
*/
class TVChannelStripCore : public juce::ThreadPoolJob
{
public:
    /** Builds the strip for the track (not owned; it outlives the strip) and
        opens its file: a local file only, anything else counts as missing.
        Writes the run-time file facts of the track. Message thread. */
    TVChannelStripCore (TV2DataSets::TrackStructure* track, float sampleRate, int samplesPerBlock);

    /** Stops the streaming and waits for the streaming thread to end. */
    ~TVChannelStripCore() override;

    //==============================================================================
    /** Renders the block size set by setNumSamplesForJob() into blockBuffer
        (left, right, send A, send B). */
    JobStatus runJob() override;

    /** The number of samples the next runJob() renders: the device's block,
        limited to the block size the strip was built for. */
    void setNumSamplesForJob (int numSamples) noexcept;

    /** Renders numSamples (limited to the prepared block size) into
        blockBuffer, what runJob() does, with the jumps of the block (see
        TVStripStreamer::readBlock) carried out where they fall. */
    void renderBlock (int numSamples, const TVStripStreamer::Jump* jumps = nullptr, int numJumps = 0) noexcept;

    /** The first half of renderBlock(): reads numSamples source frames
        (limited to the prepared block size) into blockBuffer's left and
        right with the block's jumps carried out where they fall, and returns
        how many. The engine then runs the chains of several strips at once
        in SIMD lanes (laneOf()). */
    int readSource (int numSamples, const TVStripStreamer::Jump* jumps = nullptr, int numJumps = 0,
                    int startFrame = 0) noexcept;

    /** The strip's chain over its blockBuffer, as one lane of StripLanes. */
    StripLanes::Strip laneOf() noexcept;

    /** The strip's next output frame: the source frame (silence while the
        strip does not run) through the signal chain. Leaves sendAOut,
        sendBOut and currentLevel set. */
    void Process (float& left, float& right) noexcept
    {
        streamer.readFrame (left, right);
        chain.process (left, right);
    }

    //==============================================================================
    /** Starts (true) or stops (false) the strip with the transport and
        returns whether it ran. Starting makes sure its streaming thread
        runs; stopping resets the processing state, and the streaming thread
        then ends by itself. Strips without a file do nothing. Started with
        waitForStart, it stays silent in its place until the engine starts
        it on a sample (readSource's startFrame). */
    bool setRunning (bool shouldRun, bool waitForStart = false);

    bool isRunning() const noexcept { return streamer.isRunning(); }

    /** Moves playback to a song position in seconds (nothing without a file). */
    void setSamplePositionInSeconds (double seconds) { streamer.setSamplePositionInSeconds (seconds); }

    /** Clears envelopes, band states and the fader's smoothing: the strip fades
        in from silence when it plays again. */
    void resetProcessingState() noexcept { chain.resetProcessingState(); }

    /** Pushes the track record into the signal chain; index >= 0 also sets
        stripIndex. Message thread. */
    void Update (int index);

    /** Left and right gains of the pan. */
    std::pair<float, float> getPanGains() const noexcept
    {
        return { chain.panLeft.load (std::memory_order_relaxed), chain.panRight.load (std::memory_order_relaxed) };
    }

    //==============================================================================
    TV2DataSets::TrackStructure* const track;

    /** The strip's place on the mixer page, 0-based. */
    int stripIndex = 0;

    /** Held by the audio thread while it adds the strip into the track's
        subgroups, and by whoever replaces the track's OutputSubGroup list. */
    juce::SpinLock groupLock;

    /** One rendered block: left, right, send A, send B. */
    juce::AudioBuffer<float> blockBuffer;

    const float sampleRate;
    const int samplesPerBlock;

    /** The audio source and the signal chain. */
    TVStripStreamer streamer;
    TVStripChain chain;

    // The chain's parts under the strip's names.
    VRD1_DSP& dynamics;
    FaderGain& fader;
    LevelFollower& meter;
    const float& sendAOut;
    const float& sendBOut;
    const std::atomic<float>& currentLevel;

    /** A reader was created for the track's file. */
    bool fileLoaded = false;

private:
    std::atomic<int> jobNumSamples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVChannelStripCore)
};
