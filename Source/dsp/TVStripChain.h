#pragma once

#include "dsp/FaderGain.h"
#include "dsp/LevelFollower.h"
#include "dsp/VRD1_DSP.h"
#include "dsp/VrnEqualizerCore.h"

#include <array>
#include <atomic>

/** What a channel strip does to each frame of its track, in this order:
    polarity, dynamics (gate, compressor, limiter), the level after them, the
    equaliser, the fader, a mono tap, the pan, the two effect sends (post-fader,
    pre-pan, mono) and the meter.

    The strip owns one, feeds it the frames it reads from its file (or silence
    when it does not play) and hands its output to the engine. It knows nothing
    of files or windows.

    Threads: the setters and resetProcessingState() run on the message thread
    and write only atomics, so each takes effect between two samples; process()
    and processBlock() run on the audio thread or a strip-pool thread, never two
    at once. The display reads currentLevel and the dynamics' gains.
*/
class TVStripChain
{
public:
    /** Where a new strip's six equaliser bands sit, all at 0 dB. */
    static constexpr std::array<float, 6> defaultBandFrequencies { 199.8f, 379.6f, 919.0f, 1818.0f, 3616.0f, 9010.0f };

    /** Made for the device rate: dynamics at their defaults (compressor stage
        on, section off), six flat bands, the fader at 0.757 rising from
        silence, the pan centred, no sends. */
    explicit TVStripChain (float sampleRate);

    //==============================================================================
    /** The track's settings, pushed by the strip from its record. */
    void setVolume (float position) noexcept;
    void setMute (bool muted) noexcept;
    void setPan (float pan) noexcept;
    void setPhase (float polarity) noexcept;
    void setSends (float a, float b) noexcept;
    void setDynamicsOn (bool on) noexcept;
    /** Off also clears the band states, so the bands start afresh when back on. */
    void setEqualizerOn (bool on) noexcept;

    /** Clears the envelopes, the band states and the fader's smoothed gain at
        the next sample (the transport stopped): the strip then fades in from
        silence. The meter keeps falling as it was. */
    void resetProcessingState() noexcept;

    /** A block of numSamples silent frames that is not rendered (the strip
        rests while the transport stands): the meter falls as it would over
        them. Audio thread. */
    void fallSilent (int numSamples) noexcept;

    //==============================================================================
    /** Turns one source frame into the strip's output frame, and leaves
        sendAOut, sendBOut and currentLevel set. */
    void process (float& left, float& right) noexcept;

    /** A block: left and right hold the source frames and receive the output;
        the sends go to their own channels. Flushes denormals while it runs.
        Gives the samples process() gives frame by frame, in about half the
        time, with the settings taken at the block's start. */
    void processBlock (float* left, float* right, float* sendAOutput, float* sendBOutput, int numSamples) noexcept;

    //==============================================================================
    /** Everything a run of frames needs, taken at the start of a block with
        the settings as they are then: the strips' SIMD lanes (StripLanes)
        work on these and hand them back. beginBlock() carries out a pending
        reset first; endBlock() keeps the state and the display values.
        Audio thread. */
    struct Run
    {
        float polarity;
        VRD1_DSP::Run dynamics;
        VrnEqualizerCore::Run equalizer;
        float faderTarget, faderGain; // the target and the smoothed gain
        float panLeft, panRight, sendA, sendB;
        float meterLevel, meterRelease;
        float sendAOut = 0.0f, sendBOut = 0.0f; // of the run's last frame
    };

    Run beginBlock() noexcept;
    void endBlock (const Run& run) noexcept;

    //==============================================================================
    VRD1_DSP dynamics;
    VrnEqualizerCore equalizer;
    FaderGain fader;
    std::atomic<float> panLeft { 1.0f }, panRight { 1.0f };
    LevelFollower meter;
    std::atomic<float> phase { 1.0f };
    std::atomic<float> sendA { 0.0f }, sendB { 0.0f };
    float sendAOut = 0.0f, sendBOut = 0.0f;
    std::atomic<float> currentLevel { 0.0f };

private:
    void serviceResetRequest() noexcept;
    void outputStage (float& left, float& right) noexcept;

    std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_NON_COPYABLE (TVStripChain)
};

//==============================================================================
inline void TVStripChain::serviceResetRequest() noexcept
{
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_acquire))
    {
        dynamics.resetState();
        equalizer.clearState();
        fader.reset();
    }
}

// Fader, mono tap, pan, sends and meter.
inline void TVStripChain::outputStage (float& left, float& right) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    const auto gain = fader.nextGain();
    left *= gain;
    right *= gain;

    const auto mono = (left + right) * 0.5f;
    left *= panLeft.load (relaxed);
    right *= panRight.load (relaxed);

    sendAOut = mono * sendA.load (relaxed);
    sendBOut = mono * sendB.load (relaxed);

    currentLevel.store (meter.process (std::abs (mono)), relaxed);
}

inline void TVStripChain::process (float& left, float& right) noexcept
{
    serviceResetRequest();

    const auto polarity = phase.load (std::memory_order_relaxed);
    left *= polarity;
    right *= polarity;

    dynamics.process (left, right);
    equalizer.process (left, right);
    outputStage (left, right);
}
