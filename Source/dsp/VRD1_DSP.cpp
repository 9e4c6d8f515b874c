/*
 * Turns a track's dynamics settings into linear gains and follower times, and runs gate,
 * compressor, limiter and output meter over stereo audio. Settings pass through relaxed atomics:
 * setSnapshot() stores them and begin() loads them into a Run, a local copy the stages work on.
 * end() must follow each begin(), since only it writes the follower states back and publishes the
 * gains and level for display. process() does this round trip for one frame, processBlock() once
 * per block.
 */
#include "VRD1_DSP.h"

#include "dsp/Wavefront.h"
#include "library/RecordLimits.h"

const VRD1_DSP::ParameterStruct VRD1_DSP::DefaultParameters {};

//==============================================================================
VRD1_DSP::VRD1_DSP (float sampleRate) noexcept
{
    for (auto* follower : { &gateDetector, &gateSmoother, &compDetector, &limiterDetector, &outputDetector })
        follower->sampleRate = sampleRate;

    // setSnapshot() leaves the limiter and output followers alone, so their times are set here.
    limiterDetector.setTimes (20.0f, 1000.0f);
    outputDetector.setTimes (50.0f, 1500.0f);
}

void VRD1_DSP::setSnapshot (const ParameterStruct& snapshot) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    parameters = snapshot;
    // Works in place on the stored copy, so it has to come before the values below are derived
    // from it.
    TV2DataSets::RecordLimits::checkDynamics (parameters);
    const auto& p = parameters;

    gateThresholdGain.store (MixerLaws::dbToGain (p.gateThreshold), relaxed);
    // Strictly above the floor: a threshold of exactly -96 dB leaves the gate off.
    gateActive.store (p.gateThreshold > gateFloorDb, relaxed);
    gateDetector.setTimes (p.gateAttack, p.gateRelease);
    gateSmoother.setTimes (p.gateAttack, p.gateRelease);

    compThresholdGain.store (MixerLaws::dbToGain (p.threshold), relaxed);
    compRatio.store (p.ratio, relaxed);
    compDetector.setTimes (p.attack, p.release);
    makeupFactor.store (MixerLaws::dbToGain (p.makeupGain), relaxed);

    compressorActive.store (p.compressorOn, relaxed);
    limiterThresholdGain.store (MixerLaws::dbToGain (p.limiterThreshold), relaxed);
    dynamicsActive.store (p.dynamicsOn, relaxed);
}

void VRD1_DSP::setDynamicsOn (bool on) noexcept
{
    parameters.dynamicsOn = on;
    dynamicsActive.store (on, std::memory_order_relaxed);
}

//==============================================================================
VRD1_DSP::Run VRD1_DSP::begin() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    Run run;
    run.gateLevel = gateDetector.run();
    run.gateSmoother = gateSmoother.run();
    run.compLevel = compDetector.run();
    run.limiterLevel = limiterDetector.run();
    run.output = outputDetector.run();
    run.active = dynamicsActive.load (relaxed);
    run.gateOn = gateActive.load (relaxed);
    run.compOn = compressorActive.load (relaxed);
    run.gateThreshold = gateThresholdGain.load (relaxed);
    run.compThreshold = compThresholdGain.load (relaxed);
    // Gain is (envelope / threshold) to this power. At ratio 4 it is -0.75, so an envelope 4 times
    // the threshold gets a gain of about 0.35 and comes out about 1.41 times the threshold. Ratio
    // 1 gives 0, a gain of 1 throughout.
    run.compExponent = 1.0f / compRatio.load (relaxed) - 1.0f;
    run.makeup = makeupFactor.load (relaxed);
    run.limiterThreshold = limiterThresholdGain.load (relaxed);
    return run;
}

void VRD1_DSP::end (const Run& run) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    gateDetector.keep (run.gateLevel);
    gateSmoother.keep (run.gateSmoother);
    compDetector.keep (run.compLevel);
    limiterDetector.keep (run.limiterLevel);
    outputDetector.keep (run.output);

    // With the section off the gains read 1 (nothing acts).
    gateGain.store (run.gateGain, relaxed);
    compGain.store (run.compGain, relaxed);
    limiterGain.store (run.limiterGain, relaxed);
    outputLevel.store (run.output.envelope, relaxed);
}

void VRD1_DSP::process (float& left, float& right) noexcept
{
    auto run = begin();
    if (run.active)
    {
        run.gate (left, right);
        run.compress (left, right);
        run.limit (left, right);
    }
    run.measure (left, right);
    end (run);
}

// The block runs the four stages as a wavefront (see Wavefront.h): the same
// frames as process() frame by frame, in less time.
void VRD1_DSP::processBlock (float* left, float* right, int numSamples) noexcept
{
    // Leaves before begin(), so an empty block changes neither states nor display values.
    if (numSamples <= 0)
        return;

    auto run = begin();
    if (run.active)
    {
        // Frames may overlap in different stages because each stage touches only its own followers
        // and gain in the Run. A field shared between stages would break the match with process().
        runAsWavefront<4> (numSamples,
                           [&] (auto stage, int i)
                           {
                               if constexpr (stage == 0)
                                   run.gate (left[i], right[i]);
                               else if constexpr (stage == 1)
                                   run.compress (left[i], right[i]);
                               else if constexpr (stage == 2)
                                   run.limit (left[i], right[i]);
                               else
                                   run.measure (left[i], right[i]);
                           });
    }
    else
    {
        // With the section off the audio passes unchanged, but the output level still follows it.
        for (int i = 0; i < numSamples; ++i)
            run.measure (left[i], right[i]);
    }
    end (run);
}

// The displayed gains and level keep their last values until the next end().
void VRD1_DSP::resetState() noexcept
{
    for (auto* follower : { &gateDetector, &gateSmoother, &compDetector, &limiterDetector, &outputDetector })
        follower->reset();
}
