#pragma once

#include <array>
#include <cstdint>

/** The phase-vocoder pitch shifter of one channel of a subgroup: short-time
    Fourier analysis of 2048-sample frames every 512 samples, each bin's true
    frequency from its phase advance, bins moved to the shifted frequency,
    and resynthesis by overlap-add. Output lags input by latencySamples
    (2048).

    All storage is inline (about 352 KB): audio preparation makes one per
    channel and nothing is allocated while it runs. A new object starts
    silent; the first call clears its buffers.

    Threads: kroPitchShift() on one thread at a time (the audio thread or a
    group-pool thread); the object holds no shared state.
*/
class DSF_PitchShifter
{
public:
    static constexpr long maxFrameSize = 8192;
    static constexpr int defaultFrameSize = 2048;
    static constexpr int defaultOversampling = 4;

    /** How late the output is: a whole frame. The input waits in its FIFO
        for frameSize - frameSize / oversampling samples before a frame
        takes it, and the overlap-add hands each hop out over the hop after
        its frame, which adds frameSize / oversampling. */
    static constexpr int latencySamples = defaultFrameSize;

    /** frameOffset (0 to frameSize / oversampling - 1) moves the frames
        that many samples earlier within each hop, leaving the latency as it
        is: shifters whose frames fall in different blocks spread the work. */
    DSF_PitchShifter (float sampleRate, int blockLength, int frameOffset = 0);

    /** Shifts blockLength samples of input by ratio (2 is an octave up) into
        output; input and output may be the same buffer. */
    void kroPitchShift (float ratio, const float* input, float* output) noexcept;

    /** The same for numSamples samples (a shorter block). */
    void kroPitchShift (float ratio, const float* input, float* output, int numSamples) noexcept;

    /** In-place complex FFT of frameSize interleaved (real, imaginary) pairs,
        frameSize a power of two up to maxFrameSize; sign -1 forward, +1
        inverse; not normalised. */
    static void kroFft (float* buffer, long frameSize, long sign) noexcept;

    /** The transforms of one real frame of frameSize samples that the
        shifter uses, each through a complex FFT of half the size.
        realForward: frame (frameSize samples) into bins 0 to frameSize/2 as
        interleaved pairs (frameSize + 2 floats), as kroFft forward gives
        them for the frame with zero imaginary parts.
        realInverseOfHalfSpectrum: bins 0 to frameSize/2 (the upper bins taken
        as zero) into the real part of their inverse kroFft, frameSize samples
        (frame must not overlap bins). */
    static void realForward (const float* frame, float* bins, long frameSize) noexcept;
    static void realInverseOfHalfSpectrum (const float* bins, float* frame, long frameSize) noexcept;

    //==============================================================================
    float sampleRate;
    int blockLength;
    int frameOffset;
    std::int64_t frameSize = defaultFrameSize;
    std::int64_t oversampling = defaultOversampling;

private:
    void processFrame (float ratio) noexcept;
    void clearState() noexcept;

    std::array<float, maxFrameSize> inFifo;
    std::array<float, maxFrameSize> outFifo;
    std::array<float, 2 * maxFrameSize> fftWorkspace;
    std::array<float, maxFrameSize / 2 + 1> lastPhase;
    std::array<float, maxFrameSize / 2 + 1> sumPhase;
    std::array<float, 2 * maxFrameSize> outputAccumulator;
    std::array<float, maxFrameSize> analysisFrequency;
    std::array<float, maxFrameSize> analysisMagnitude;
    std::array<float, maxFrameSize> synthesisFrequency;
    std::array<float, maxFrameSize> synthesisMagnitude;

public:
    /** Write position in inFifo; 0 before the first call. */
    std::int64_t rover = 0;
    std::int64_t initialised = 0;
};
