#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** The phase-vocoder pitch shifter of one channel of a subgroup: short-time
    Fourier analysis of 2048-sample frames every 512 samples, each bin's true
    frequency from its phase advance, bins moved to the shifted frequency,
    and resynthesis by overlap-add. Output lags input by latencySamples
    (2048).

    The bins of one tone move together: each spectral peak takes the bins
    around it (up to the lowest bin before the next peak) to its shifted
    frequency, to a fraction of a bin, keeping the shape they have. Every
    bin's synthesis phase advances by its own shifted frequency; the bins
    that hear the peak's own tone then take the peak's phase plus their
    analysis phase relative to it. Bins moved one by one, each with a phase
    of its own, lose the phase relations that give a windowed tone its
    level: a shifted tone came out up to 8 dB quieter, by an amount that
    depended on its frequency. Partials too close to have peaks of their
    own (the harmonics of a low bass note) keep their own frequencies.

    All storage is inline (about 370 KB): audio preparation makes one per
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

    /** Forgets what it has heard: the next call starts from silence, as a
        new object's first does (its buffers are cleared there). */
    void reset() noexcept
    {
        initialised = 0;
        rover = 0;
    }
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

    static constexpr size_t maxBins = maxFrameSize / 2 + 1;
    static constexpr long synthesisPadding = 2;

    /** A spectral peak of this frame and the bins that move with it. */
    struct PeakRegion
    {
        std::int32_t peak;   // the peak's bin
        std::int32_t end;    // the region's last bin
        float shift;         // how far it moves, in bins
    };

    std::array<float, maxFrameSize> inFifo;
    std::array<float, maxFrameSize> outFifo;
    std::array<float, 2 * maxFrameSize> fftWorkspace;
    /** Each bin's analysis phase in the previous frame. */
    std::array<float, maxBins> lastPhase;
    std::array<float, 2 * maxFrameSize> outputAccumulator;
    /** Each bin's phase in this frame, measured at the frame's centre. */
    std::array<float, maxBins> analysisPhase;
    /** Each bin's magnitude in this frame. */
    std::array<float, maxBins> analysisMagnitude;
    /** How far each bin's phase advanced over the hop beyond its centre
        frequency's advance, within (-pi, pi]: its true frequency's offset. */
    std::array<float, maxBins> phaseDeviation;
    /** The shifted spectrum (phases at the frame's centre), real and
        imaginary parts, with synthesisPadding entries either side. */
    std::array<float, maxBins + 2 * synthesisPadding> synthesisReal;
    std::array<float, maxBins + 2 * synthesisPadding> synthesisImag;
    std::array<PeakRegion, maxBins> peaks;
    /** Each bin's synthesis phase, within (-pi, pi]. */
    std::array<float, maxBins> sumPhase;

public:
    /** Write position in inFifo; 0 before the first call. */
    std::int64_t rover = 0;
    std::int64_t initialised = 0;
};
