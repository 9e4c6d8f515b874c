#pragma once

#include "dsp/DelayLine.h"
#include "dsp/ReverbParts.h"

#include <array>
#include <atomic>

/** The network of FX2, the song's reverb: a pre-delay of up to 250 ms, four
    input all-passes, and a tank of four stages, each a modulated read of the
    previous stage's line plus the diffused input, two all-passes, a damping
    low-pass and a line of its own. Its size scales the tank all-passes.

    CVrnReverb is this network with its controls; see there for the threads.
*/
class CVrnStudioReverb
{
public:
    explicit CVrnStudioReverb (float sampleRate);

    /** The size, 0 to 1: each tank all-pass uses (v^2 x 0.92 + 0.08) of its
        length and is emptied. Message thread: carried out by the audio
        thread before its next sample. */
    void setSize (float v) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }

    // For tests and the display.
    int getPreDelayLength() const noexcept { return preDelay.length; }
    int getPreDelayMaxLength() const noexcept { return preDelay.maxLength; }
    const DelayLine& getTankDiffuser (int index) const noexcept { return tankDiffusers[(size_t) index]; }
    const DelayLine& getTankLine (int index) const noexcept { return tankLines[(size_t) index]; }
    const DelayLine& getInputDiffuser (int index) const noexcept { return inputDiffusers[(size_t) index]; }

protected:
    void applySize (float v) noexcept;

    float sampleRate;
    float filterScale;

    DelayLine preDelay;
    std::array<DelayLine, 4> inputDiffusers;
    std::array<DelayLine, 8> tankDiffusers;
    std::array<DelayLine, 4> tankLines;
    std::array<DampingFilter, 4> damping;

    std::atomic<float> requestedSize { 0.5f };
    std::atomic<bool> sizeRequested { false };
};

/** FX2, the song's reverb (the processor's `reverbFx`), built by audio
    preparation for the device rate. Its input is the strips' send B plus the
    delay's return; the processor adds its output into the effect-return
    subgroups while the reverb is switched on.

    The settings arrive as control values from 0 to 1 and are converted once,
    when set. Threads: the setters run on the message thread. Single values
    are atomics the audio thread reads at the start of each call; whatever
    changes a length or empties a buffer (size, pre-delay, Reset) is a request
    that the audio thread carries out before its next sample, so it never
    sees a half-changed length. Nothing is allocated after construction.
*/
class CVrnReverb : public CVrnStudioReverb
{
public:
    using CStudioReverb = CVrnStudioReverb;

    explicit CVrnReverb (float sampleRate);

    //==============================================================================
    // Settings (message thread). A value that is not a finite number is ignored.

    /** The output gain: level squared. */
    void setLevel (float v) noexcept;

    /** The feedback of each tank stage: v x 0.62 + 0.3. */
    void setDecay (float v) noexcept;

    /** The damping filters hold v x 0.95 of their state. */
    void setDamping (float v) noexcept;

    /** The input all-passes' coefficient sqrt(v) x 0.7 + 0.01; the tank's 0.1 more. */
    void setDiffusion (float v) noexcept;

    /** The pre-delay: (v^2 x 0.99 + 0.01) of 250 ms. */
    void setPreDelay (float v) noexcept;

    /** The input's band limits: the high-pass coefficient from v^2, the low-pass from v. */
    void setHighShelf (float v) noexcept;
    void setLowShelf (float v) noexcept;

    /** Empties every line and filter state before the next sample the audio
        thread processes. Called when the reverb is switched off, so it
        starts from silence when it comes back on. */
    void Reset() noexcept;

    //==============================================================================
    // Audio thread

    /** One sample of input into left and right. */
    void process (float input, float& left, float& right) noexcept;

    /** numSamples samples of input into left and right. */
    void processBlock (const float* input, float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    // For tests and the display
    float getOutputGain() const noexcept { return outputGain.load (std::memory_order_relaxed); }
    float getDecay() const noexcept { return decay.load (std::memory_order_relaxed); }
    float getDampingHold() const noexcept { return dampingHold.load (std::memory_order_relaxed); }
    float getInputDiffusion() const noexcept { return inputDiffusion.load (std::memory_order_relaxed); }
    float getTankDiffusion() const noexcept { return tankDiffusion.load (std::memory_order_relaxed); }
    float getInputHighPassCoefficient() const noexcept { return highPassG.load (std::memory_order_relaxed); }
    float getInputLowPassCoefficient() const noexcept { return lowPassG.load (std::memory_order_relaxed); }

private:
    struct Settings
    {
        float outputGain, decay, dampingHold, dampingInput, inputDiffusion, tankDiffusion, highPassG, lowPassG;
    };

    Settings loadSettings() const noexcept;
    void serviceRequests() noexcept;
    void clearAll() noexcept;
    void processSample (const Settings& s, float input, float& left, float& right) noexcept;

    std::atomic<float> outputGain { 0.0625f };
    std::atomic<float> decay { 0.734f };
    std::atomic<float> dampingHold { 0.475f };
    std::atomic<float> inputDiffusion { 0.595662f };
    std::atomic<float> tankDiffusion { 0.695662f };
    std::atomic<float> highPassG, lowPassG;

    std::atomic<int> requestedPreDelayLength { 1 };
    std::atomic<bool> preDelayRequested { false };
    std::atomic<bool> resetRequested { false };

    ReverbModulator modulator1, modulator2;
    ReverbInputFilter inputHighPass, inputLowPass;
};
