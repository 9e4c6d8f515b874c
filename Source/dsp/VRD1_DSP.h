#pragma once

#include <juce_core/juce_core.h>

#include "dsp/EnvelopeFollower.h"
#include "library/SettingsBlocks.h"

#include <atomic>
#include <cmath>

/** The dynamics processor of one channel strip: gate, compressor, limiter and
    the level after them. Each strip owns one, made for the device rate.

    It runs on a track's settings as the library keeps them (DynamicsBlock).

    Threads: setSnapshot() and setDynamicsOn() run on the message thread and
    write only atomics and follower coefficients, so a change takes effect
    between two samples; process() and resetState() belong to the audio thread.
    The display reads gateGain, compGain, limiterGain and outputLevel.
*/
class VRD1_DSP
{
public:
    /** The dynamics snapshot of one track, as the library stores it. */
    using ParameterStruct = TV2DataSets::DynamicsBlock;

    static const ParameterStruct DefaultParameters;

    /** Made for the device rate with everything at 0 and every switch off;
        the owner then applies a snapshot. */
    explicit VRD1_DSP (float sampleRate) noexcept;

    /** Applies a snapshot, brought into the ranges the controls can set (a
        preset or a pasted snapshot may come from a file): thresholds and
        coefficients change, envelopes and gains keep their values. */
    void setSnapshot (const ParameterStruct& snapshot) noexcept;

    /** The strip's dynamics switch: `dynamicsOn` of the parameters and the
        switch the audio thread reads. */
    void setDynamicsOn (bool on) noexcept;

    /** The gate, compressor and limiter (when the section is on), then the
        level after them. */
    void process (float& left, float& right) noexcept;

    /** The same for a block, in place; gives the frames process() would give
        frame by frame. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    /** Clears the envelopes of every follower. */
    void resetState() noexcept;

    //==============================================================================
    ParameterStruct parameters;                // message thread
    std::atomic<bool> dynamicsActive { false };
    std::atomic<float> gateThresholdGain { 0.0f };
    std::atomic<float> gateGain { 0.0f };      // display: gate gain of the last sample
    std::atomic<bool> gateActive { false };
    std::atomic<float> compThresholdGain { 0.0f };
    std::atomic<float> compRatio { 0.0f };
    std::atomic<float> makeupFactor { 0.0f };
    std::atomic<float> compGain { 0.0f };      // display: before makeup
    std::atomic<bool> compressorActive { false };
    std::atomic<float> limiterThresholdGain { 0.0f };
    std::atomic<float> limiterGain { 0.0f };   // display
    std::atomic<float> outputLevel { 0.0f };   // display: envelope after the section
    EnvelopeFollower gateDetector;
    EnvelopeFollower gateSmoother;
    EnvelopeFollower compDetector;
    EnvelopeFollower limiterDetector;          // fixed 20 ms attack, 1000 ms release
    EnvelopeFollower outputDetector;           // fixed 50 ms attack, 1500 ms release

    static constexpr float gateFloorDb = -96.0f; // a gate threshold at or below this does not gate

    /** A working copy of the settings and followers for a run of frames, with
        one function per stage: begin() takes it at the start of a block (the
        settings as they are then), end() keeps its state and display values.
        Audio thread. */
    struct Run
    {
        static constexpr float detectorOffset = 1e-8f;

        static float monoLevel (float left, float right) noexcept
        {
            return std::abs ((left + right) * 0.5f) + detectorOffset;
        }

        void gate (float& left, float& right) noexcept
        {
            const auto level = gateOn ? gateLevel.follow (monoLevel (left, right)) : 1.0f;
            gateGain = gateSmoother.follow (gateThreshold < level ? 1.0f : detectorOffset);
            left *= gateGain;
            right *= gateGain;
        }

        void compress (float& left, float& right) noexcept
        {
            const auto envelope = compLevel.follow (monoLevel (left, right));
            compGain = compThreshold >= envelope ? 1.0f : std::pow (envelope / compThreshold, compExponent);
            if (compOn)
            {
                left *= compGain * makeup;
                right *= compGain * makeup;
            }
        }

        void limit (float& left, float& right) noexcept
        {
            const auto envelope = limiterLevel.follow (monoLevel (left, right));
            limiterGain = limiterThreshold >= envelope ? 1.0f : limiterThreshold / envelope;
            left *= limiterGain;
            right *= limiterGain;
        }

        void measure (float left, float right) noexcept { output.follow (monoLevel (left, right)); }

        EnvelopeFollower::Run gateLevel, gateSmoother, compLevel, limiterLevel, output;
        bool active, gateOn, compOn;
        float gateThreshold, compThreshold, compExponent, makeup, limiterThreshold;
        float gateGain = 1.0f, compGain = 1.0f, limiterGain = 1.0f;
    };

    Run begin() const noexcept;
    void end (const Run& run) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (VRD1_DSP)
};
