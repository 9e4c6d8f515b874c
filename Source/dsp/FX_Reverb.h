#pragma once

#include "dsp/DelayLine.h"
#include "dsp/ReverbParts.h"

#include <array>
#include <atomic>

/** The SoundFont synthesiser's reverb (the processor's `gmReverb`): four
    input all-passes and a loop of two stages, each two all-passes, a damping
    low-pass and a line. It adds its reverberation to the synthesiser's dry
    stereo signal in place. Line lengths are given in samples at 32768 Hz and
    scaled to the rate.

    Usable on its own: it owns its lines, allocated when it is made (or
    prepared) for a rate, and its settings.

    Threads: construction and prepare() while nothing processes it (audio
    preparation); setLevel(), setDamping() and MakeRevBuffers() on any thread
    at any time (single atomics, and a rebuild that the audio thread carries
    out before its next sample); process() and processBlock() on the audio
    thread, without allocating.
*/
class FX_Reverb
{
public:
    /** Made for a rate with lines for sizes up to largestSize (MakeRevBuffers):
        wet level 0.25, lines at size 1, feedback 0.425, damping 0.5 / 0.5. */
    explicit FX_Reverb (float sampleRate, float largestSize = 1.0f);

    /** Makes it again for another rate (and block size, which it does not
        need: it keeps no block buffers). Allocates; only while nothing
        processes it. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** As the processor sets it up for the synthesiser: wet level = level
        squared, lines at 0.9, damping hold 0.3 and input 0.7. */
    void configureForSynthesiser (float level) noexcept;

    //==============================================================================
    /** The wet level: level squared. A value that is not finite is ignored. */
    void setLevel (float level) noexcept;

    /** The two damping filters' coefficients. */
    void setDamping (float hold, float input) noexcept;

    /** Rebuilds the ten lines at the size x (lengths scale x constant x x),
        empty and writing from 0; x is limited to the largest size the reverb
        was made for. Carried out before the audio thread's next sample. */
    void MakeRevBuffers (float x) noexcept;

    //==============================================================================
    /** Adds the reverberation of (left + right) / 2 to left and right. */
    void process (float& left, float& right) noexcept;

    /** The same for numSamples samples, in place. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    // For tests
    float getScale() const noexcept { return scale; }
    float getOutputGain() const noexcept { return outputGain.load (std::memory_order_relaxed); }
    int getLineLength (int index) const noexcept { return lines[(size_t) index].length; }

    static constexpr int numLines = 10;

private:
    void build (float sampleRate, float largestSize);
    void applySize (float x) noexcept;
    void serviceRequests() noexcept;
    void processSample (float gain, float hold, float input, float& left, float& right) noexcept;

    float scale = 1.0f;
    float largestSize = 1.0f;
    std::atomic<float> outputGain { 0.25f };
    float feedback = 0.425f;

    // In processing order: four input all-passes, the stage-1 all-passes, the
    // stage-2 all-passes, the stage-1 line, the stage-2 line.
    std::array<DelayLine, numLines> lines;
    std::array<DampingFilter, 2> damping;
    std::atomic<float> dampingHold { 0.5f }, dampingInput { 0.5f };

    std::atomic<float> requestedSize { 1.0f };
    std::atomic<bool> sizeRequested { false };
};
