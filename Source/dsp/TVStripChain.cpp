/*
 * Runs a track's frames through polarity, dynamics, equaliser and output stage, and turns the
 * track's settings into atomics that the audio side loads. Audio can take two routes:
 * processBlock() renders a block here, while beginBlock() copies settings and state into a Run for
 * outside code to work on, and endBlock() takes the results back. Both carry out a pending reset
 * before touching any state.
 */
#include "TVStripChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

TVStripChain::TVStripChain (float sampleRate) : dynamics (sampleRate), equalizer (sampleRate), meter (sampleRate)
{
    dynamics.setSnapshot (VRD1_DSP::DefaultParameters);

    for (size_t i = 0; i < defaultBandFrequencies.size(); ++i)
    {
        equalizer.addNewBand();
        equalizer.setBandFrequency ((int) i, defaultBandFrequencies[i]);
    }
}

void TVStripChain::setVolume (float position) noexcept
{
    fader.volume.store (position, std::memory_order_relaxed);
}

void TVStripChain::setMute (bool muted) noexcept
{
    // Muting has its own factor, so the stored volume survives it and unmuting needs no second
    // setVolume().
    fader.muteFactor.store (muted ? 0.0f : 1.0f, std::memory_order_relaxed);
}

void TVStripChain::setPan (float pan) noexcept
{
    const auto gains = MixerLaws::panLaw (pan);
    panLeft.store (gains.left, std::memory_order_relaxed);
    panRight.store (gains.right, std::memory_order_relaxed);
}

void TVStripChain::setPhase (float polarity) noexcept
{
    // Reduced to a bare sign so that polarity can't change the level: -0.5 gives -1, while 0 gives
    // 1.
    phase.store (polarity < 0.0f ? -1.0f : 1.0f, std::memory_order_relaxed);
}

void TVStripChain::setSends (float a, float b) noexcept
{
    sendA.store (a, std::memory_order_relaxed);
    sendB.store (b, std::memory_order_relaxed);
}

void TVStripChain::setDynamicsOn (bool on) noexcept
{
    dynamics.setDynamicsOn (on);
}

void TVStripChain::setEqualizerOn (bool on) noexcept
{
    equalizer.bypass.store (! on, std::memory_order_relaxed);
    if (! on)
        equalizer.requestStateClear();
}

void TVStripChain::resetProcessingState() noexcept
{
    // Just raises a flag; the audio side clears the state itself, and several requests before its
    // next block or frame become one reset.
    resetRequested.store (true, std::memory_order_release);
}

void TVStripChain::fallSilent (int numSamples) noexcept
{
    // Below any meter's scale the level is silence (and never a denormal).
    meter.level *= std::pow (meter.releaseCoefficient, (float) numSamples);
    if (meter.level < 1.0e-9f)
        meter.level = 0.0f;
    currentLevel.store (meter.level, std::memory_order_relaxed);
}

// Each stage depends only on its own state and on the stage before it for the
// same frame, so running the block stage by stage gives the frames process()
// gives, and lets the equaliser run its bands side by side.
void TVStripChain::processBlock (float* left, float* right, float* sendAOutput, float* sendBOutput,
                                 int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    serviceResetRequest();

    const auto polarity = phase.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] *= polarity;
        right[i] *= polarity;
    }

    dynamics.processBlock (left, right, numSamples);
    equalizer.processBlock (left, right, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        auto l = left[i], r = right[i];
        outputStage (l, r);
        left[i] = l;
        right[i] = r;
        // outputStage() leaves its sends in members that the next frame overwrites, so they must
        // be copied out inside the loop.
        sendAOutput[i] = sendAOut;
        sendBOutput[i] = sendBOut;
    }
}

//==============================================================================
TVStripChain::Run TVStripChain::beginBlock() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    // Must precede the copies below: endBlock() would otherwise write the old fader gain back over
    // the cleared one.
    serviceResetRequest();

    // Values are matched to Run's members by position, so both orders must change together; the
    // two send outputs keep their default of 0.
    Run run { phase.load (relaxed),
              dynamics.begin(),
              equalizer.begin(),
              fader.currentTarget(),
              fader.smoothedGain,
              panLeft.load (relaxed),
              panRight.load (relaxed),
              sendA.load (relaxed),
              sendB.load (relaxed),
              meter.level,
              meter.releaseCoefficient };
    return run;
}

void TVStripChain::endBlock (const Run& run) noexcept
{
    dynamics.end (run.dynamics);
    equalizer.end (run.equalizer);
    fader.smoothedGain = run.faderGain;
    meter.level = run.meterLevel;
    sendAOut = run.sendAOut;
    sendBOut = run.sendBOut;
    currentLevel.store (run.meterLevel, std::memory_order_relaxed);
}
