#include "DSF_PitchShifter.h"

#include "dsp/FastTrig.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

/** Hann window of the default frame size, 0.5 - 0.5 cos (2 pi k / N). */
const float* hannWindow() noexcept
{
    static const auto table = []
    {
        std::array<float, DSF_PitchShifter::defaultFrameSize> w {};
        for (size_t k = 0; k < w.size(); ++k)
            w[k] = (float) (0.5 - 0.5 * std::cos (twoPi * (double) k / (double) w.size()));
        return w;
    }();
    return table.data();
}

/** Phase brought into (-pi, pi]: the same angle, without the precision that a
    sum growing by hundreds of radians per frame loses within a minute. */
double wrapPhase (double phase) noexcept
{
    constexpr double turns = 1.0 / twoPi;
    return phase - twoPi * std::floor ((phase + pi) * turns);
}

float wrapPhase (float phase) noexcept
{
    constexpr auto turns = (float) (1.0 / twoPi);
    return phase - (float) twoPi * std::floor ((phase + (float) pi) * turns);
}
// Bit reversals and twiddle factors of the largest frame, computed once;
// smaller frames use a part of them.
struct FftTables
{
    static constexpr int maxBits = 13;
    static constexpr int size = 1 << maxBits;

    std::array<std::uint16_t, size> reversed {};
    std::array<float, size> twiddles {}; // (cos, sin) of 2 pi k / size, for k < size / 2

    FftTables()
    {
        for (int i = 0; i < size; ++i)
        {
            int j = 0;
            for (int b = 0; b < maxBits; ++b)
                j = (j << 1) | ((i >> b) & 1);
            reversed[(size_t) i] = (std::uint16_t) j;
        }
        for (int k = 0; k < size / 2; ++k)
        {
            twiddles[(size_t) (2 * k)] = (float) std::cos (twoPi * k / (double) size);
            twiddles[(size_t) (2 * k + 1)] = (float) std::sin (twoPi * k / (double) size);
        }
    }
};
} // namespace

DSF_PitchShifter::DSF_PitchShifter (float rate, int samplesPerBlock, int offset)
    : sampleRate (rate), blockLength (samplesPerBlock),
      frameOffset (juce::jlimit (0, defaultFrameSize / defaultOversampling - 1, offset))
{
}

void DSF_PitchShifter::clearState() noexcept
{
    inFifo.fill (0.0f);
    outFifo.fill (0.0f);
    fftWorkspace.fill (0.0f);
    lastPhase.fill (0.0f);
    synthesisReal.fill (0.0f);
    synthesisImag.fill (0.0f);
    sumPhase.fill (0.0f);
    outputAccumulator.fill (0.0f);
    analysisPhase.fill (0.0f);
    analysisMagnitude.fill (0.0f);
    phaseDeviation.fill (0.0f);
}

void DSF_PitchShifter::kroPitchShift (float ratio, const float* input, float* output) noexcept
{
    kroPitchShift (ratio, input, output, blockLength);
}

void DSF_PitchShifter::kroPitchShift (float ratio, const float* input, float* output, int numSamples) noexcept
{
    const auto n = frameSize;
    const auto latency = n - n / oversampling;

    if (initialised == 0)
    {
        clearState();
        initialised = 1;
    }
    // The FIFO starts with the frame's first hop's worth of the wait spent:
    // a frame is taken frameOffset samples sooner, and every hop after.
    if (rover == 0)
        rover = latency + frameOffset;

    for (int i = 0; i < numSamples; ++i)
    {
        // Read before writing: input and output may be one buffer.
        inFifo[(size_t) rover] = input[i];
        output[i] = outFifo[(size_t) (rover - latency)];

        if (++rover >= n)
        {
            rover = latency;
            processFrame (ratio);
        }
    }
}

void DSF_PitchShifter::processFrame (float ratio) noexcept
{
    const auto n = (long) frameSize;
    const auto half = n / 2;
    const auto steps = (long) oversampling;
    const auto stepSize = n / steps;
    const auto latency = n - stepSize;
    const double expectedAdvance = twoPi * (double) stepSize / (double) n;
    const auto* window = hannWindow();

    // Window and transform: bins 0..half land as pairs at the workspace's start.
    // Every other bin is negated, which measures the phases at the frame's
    // centre: the bins of a steady tone then share one phase.
    auto* bins = fftWorkspace.data();
    for (long k = 0; k < n; ++k)
        bins[k] = inFifo[(size_t) k] * window[k];
    realForward (bins, bins, n);
    for (long k = 1; k <= half; k += 2)
    {
        bins[2 * k] = -bins[2 * k];
        bins[2 * k + 1] = -bins[2 * k + 1];
    }

    // Analysis: each bin's magnitude and phase, then how far its phase
    // advanced since the last frame beyond what its centre frequency gives
    // (that arithmetic in double).
    for (long k = 0; k <= half; ++k)
    {
        const auto re = bins[2 * k];
        const auto im = bins[2 * k + 1];
        analysisMagnitude[(size_t) k] = std::sqrt (re * re + im * im);
        analysisPhase[(size_t) k] = FastTrig::atan2 (im, re);
    }

    // Every bin's synthesis phase advances by its own true frequency,
    // shifted. (A bin's centre frequency turns its phase by a whole number
    // of quarter turns per hop, so the deviation needs no double.)
    for (long k = 0; k <= half; ++k)
    {
        const auto phase = analysisPhase[(size_t) k];
        const auto centreTurn = (float) ((double) (k % steps) * expectedAdvance);
        const auto deviation = wrapPhase (phase - lastPhase[(size_t) k] - centreTurn);
        lastPhase[(size_t) k] = phase;
        phaseDeviation[(size_t) k] = deviation;

        const double advance = (double) k * expectedAdvance + (double) deviation;
        sumPhase[(size_t) k] = (float) wrapPhase ((double) sumPhase[(size_t) k] + (double) ratio * advance);
    }

    // Peaks: bins louder than their neighbours. Each peak's region reaches
    // from the bin after the previous region up to the lowest bin before the
    // next peak.
    const auto* magnitude = analysisMagnitude.data();
    size_t numPeaks = 0;
    for (long k = 0; k <= half; ++k)
    {
        const auto m = magnitude[k];
        if (m > 0.0f && (k < 1 || m > magnitude[k - 1]) && (k + 1 > half || m >= magnitude[k + 1]))
            peaks[numPeaks++].peak = (std::int32_t) k;
    }

    // A region's bins that hear its peak's own tone (their true frequency
    // within half a bin of the peak's) take the peak's synthesis phase plus
    // their analysis phase relative to the peak, so the bins of one tone
    // keep the phase relation that gives the tone its level; the others
    // (partials too close to have a peak of their own) keep their own.
    long regionStart = 0;
    for (size_t i = 0; i < numPeaks; ++i)
    {
        auto& region = peaks[i];
        const long peak = region.peak;
        long end = half;
        if (i + 1 < numPeaks)
        {
            const long next = peaks[i + 1].peak;
            end = peak + 1;
            for (long k = peak + 2; k < next; ++k)
                if (magnitude[k] < magnitude[end])
                    end = k;
            end = std::min (end, next - 1);
        }
        region.end = (std::int32_t) end;

        const auto peakDeviation = phaseDeviation[(size_t) peak];
        const auto trueBin = (double) peak + (double) peakDeviation / expectedAdvance;
        region.shift = (float) (trueBin * ((double) ratio - 1.0));

        const auto peakTurn = sumPhase[(size_t) peak] - analysisPhase[(size_t) peak];
        const auto sameTone = 0.5f * (float) expectedAdvance;
        for (long k = regionStart; k <= end; ++k)
            if (std::abs ((float) (k - peak) * (float) expectedAdvance + phaseDeviation[(size_t) k] - peakDeviation) < sameTone)
                sumPhase[(size_t) k] = wrapPhase (peakTurn + analysisPhase[(size_t) k]);
        regionStart = end + 1;
    }

    // The regions move to their peaks' shifted frequencies, by a fraction
    // of a bin as well (read at their fractional new places, Catmull-Rom);
    // regions that overlap after moving add up. The padding takes what
    // lands just outside the spectrum.
    auto* shiftedReal = synthesisReal.data() + synthesisPadding;
    auto* shiftedImag = synthesisImag.data() + synthesisPadding;
    std::fill (synthesisReal.begin(), synthesisReal.end(), 0.0f);
    std::fill (synthesisImag.begin(), synthesisImag.end(), 0.0f);
    regionStart = 0;
    for (size_t i = 0; i < numPeaks; ++i)
    {
        const auto& region = peaks[i];
        const auto whole = (long) std::floor (region.shift);
        const auto g = 1.0f - (region.shift - (float) whole); // between source bins k and k + 1 at j - shift
        const float weights[4] { g * (-0.5f + g * (1.0f - 0.5f * g)), 1.0f + g * g * (-2.5f + 1.5f * g),
                                 g * (0.5f + g * (2.0f - 1.5f * g)), g * g * (-0.5f + 0.5f * g) };

        const auto from = std::max (regionStart, -whole - 1);
        const auto to = std::min ((long) region.end, half - whole);
        for (long k = from; k <= to; ++k)
        {
            float sine, cosine;
            FastTrig::sinCos (sumPhase[(size_t) k] - analysisPhase[(size_t) k], sine, cosine);
            const auto re = bins[2 * k] * cosine - bins[2 * k + 1] * sine;
            const auto im = bins[2 * k] * sine + bins[2 * k + 1] * cosine;
            auto* toReal = shiftedReal + k + whole + 2;
            auto* toImag = shiftedImag + k + whole + 2;
            for (int t = 0; t < 4; ++t)
            {
                toReal[-t] += weights[t] * re;
                toImag[-t] += weights[t] * im;
            }
        }
        regionStart = region.end + 1;
    }

    // The frame's phases go back from its centre to its start.
    for (long k = 0; k <= half; ++k)
    {
        const auto sign = (k & 1) != 0 ? -2.0f : 2.0f;
        bins[2 * k] = sign * shiftedReal[k];
        bins[2 * k + 1] = sign * shiftedImag[k];
    }

    auto* frame = fftWorkspace.data() + n + 2;
    realInverseOfHalfSpectrum (bins, frame, n);

    // Overlap-add. The twice-applied Hann window sums to 1.5 at four-fold
    // overlap: dividing it out leaves an unshifted signal at its own level.
    constexpr float overlapSum = 1.5f;
    const auto scale = 2.0f / ((float) half * (float) steps) / overlapSum;
    for (long k = 0; k < n; ++k)
        outputAccumulator[(size_t) k] += window[k] * frame[k] * scale;

    std::copy_n (outputAccumulator.begin(), stepSize, outFifo.begin());
    std::memmove (outputAccumulator.data(), outputAccumulator.data() + stepSize, sizeof (float) * (size_t) (n - stepSize));
    std::fill_n (outputAccumulator.begin() + (n - stepSize), stepSize, 0.0f);
    std::memmove (inFifo.data(), inFifo.data() + stepSize, sizeof (float) * (size_t) latency);
}

//==============================================================================
void DSF_PitchShifter::kroFft (float* buffer, long frameSize, long sign) noexcept
{
    static_assert (FftTables::size == maxFrameSize);
    static const FftTables tables;

    const auto n = frameSize;
    int bits = 0;
    while ((1L << bits) < n)
        ++bits;

    // Bit-reversal permutation of the complex pairs.
    const auto shift = FftTables::maxBits - bits;
    for (long i = 1; i < n - 1; ++i)
    {
        const long j = tables.reversed[(size_t) i] >> shift;
        if (i < j)
        {
            std::swap (buffer[2 * i], buffer[2 * j]);
            std::swap (buffer[2 * i + 1], buffer[2 * j + 1]);
        }
    }

    // Radix-2 butterflies; within a pass the twiddle factor of the j-th
    // butterfly of each group is e^(sign i pi j / halfSpan). The first pass
    // has only the factor 1.
    for (long i = 0; i + 1 < n; i += 2)
    {
        auto* a = buffer + 2 * i;
        const auto br = a[2], bi = a[3];
        a[2] = a[0] - br;
        a[3] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
    }

    for (long halfSpan = 2; halfSpan < n; halfSpan <<= 1)
    {
        const auto span = halfSpan * 2;
        const auto stride = (long) (maxFrameSize / span);
        const auto s = (float) sign;

        for (long group = 0; group < n; group += span)
        {
            auto* a = buffer + 2 * group;
            auto* b = a + 2 * halfSpan;
            for (long j = 0; j < halfSpan; ++j)
            {
                const auto wr = tables.twiddles[(size_t) (2 * j * stride)];
                const auto wi = s * tables.twiddles[(size_t) (2 * j * stride + 1)];
                const auto br = b[2 * j], bi = b[2 * j + 1];
                const auto tr = br * wr - bi * wi;
                const auto ti = br * wi + bi * wr;
                b[2 * j] = a[2 * j] - tr;
                b[2 * j + 1] = a[2 * j + 1] - ti;
                a[2 * j] += tr;
                a[2 * j + 1] += ti;
            }
        }
    }
}

/*  A real frame x of N samples read as N/2 complex values z[n] = x[2n] +
    i x[2n+1] (the same floats), transformed, then split into the spectra of
    the even and odd samples: X[k] = E[k] + W^k O[k] with W = e^(-2 pi i / N),
    and X[N/2 - k] = conj (E[k] - W^k O[k]). */
void DSF_PitchShifter::realForward (const float* frame, float* bins, long frameSize) noexcept
{
    const auto n = frameSize;
    const auto m = n / 2;
    if (bins != frame)
        std::memcpy (bins, frame, sizeof (float) * (size_t) n);

    kroFft (bins, m, -1);

    const auto r0 = bins[0], i0 = bins[1];
    bins[0] = r0 + i0;
    bins[1] = 0.0f;
    bins[2 * m] = r0 - i0;
    bins[2 * m + 1] = 0.0f;

    const auto step = twoPi / (double) n;
    const auto sr = std::cos (step), si = -std::sin (step);
    double wr = sr, wi = si; // W^k, starting at k = 1

    for (long k = 1; k <= m / 2; ++k)
    {
        auto* a = bins + 2 * k;
        auto* b = bins + 2 * (m - k);
        const auto ar = a[0], ai = a[1], br = b[0], bi = b[1];

        const auto er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const auto orr = 0.5f * (ai + bi), oi = -0.5f * (ar - br);
        const auto tr = (float) wr * orr - (float) wi * oi;
        const auto ti = (float) wr * oi + (float) wi * orr;

        a[0] = er + tr;
        a[1] = ei + ti;
        b[0] = er - tr;
        b[1] = -(ei - ti);

        const auto t = wr * sr - wi * si;
        wi = wr * si + wi * sr;
        wr = t;
    }
}

/*  The real part of the inverse of bins 0..N/2 alone equals the inverse of
    the Hermitian spectrum H with H[0] = Re Y[0], H[N/2] = Re Y[N/2] and
    H[k] = Y[k] / 2 between; that is computed through N/2 complex points:
    z = IFFT (A + iB) with A[k] = H[k] + conj H[N/2-k] and
    B[k] = (H[k] - conj H[N/2-k]) e^(2 pi i k / N), giving x[2n] = Re z[n],
    x[2n+1] = Im z[n]. */
void DSF_PitchShifter::realInverseOfHalfSpectrum (const float* bins, float* frame, long frameSize) noexcept
{
    const auto n = frameSize;
    const auto m = n / 2;

    const auto h0 = bins[0], hm = bins[2 * m];
    frame[0] = h0 + hm;
    frame[1] = h0 - hm;

    const auto step = twoPi / (double) n;
    const auto sr = std::cos (step), si = std::sin (step);
    double er = sr, ei = si; // e^(2 pi i k / N), starting at k = 1

    for (long k = 1; k <= m / 2; ++k)
    {
        const auto* yk = bins + 2 * k;
        const auto* ymk = bins + 2 * (m - k);
        // H[k] and H[m - k]; at k = m/2 they are the same bin.
        const auto hr = 0.5f * yk[0], hi = 0.5f * yk[1];
        const auto gr = 0.5f * ymk[0], gi = 0.5f * ymk[1];

        const auto ar = hr + gr, ai = hi - gi;       // A[k] = H[k] + conj H[m-k]
        const auto dr = hr - gr, di = hi + gi;       // H[k] - conj H[m-k]
        const auto br = dr * (float) er - di * (float) ei; // B[k] = that x e_k
        const auto bi = dr * (float) ei + di * (float) er;

        // C[k] = A[k] + i B[k]; C[m-k] = conj A[k] + i conj B[k].
        frame[2 * k] = ar - bi;
        frame[2 * k + 1] = ai + br;
        frame[2 * (m - k)] = ar + bi;
        frame[2 * (m - k) + 1] = -ai + br;

        const auto t = er * sr - ei * si;
        ei = er * si + ei * sr;
        er = t;
    }

    kroFft (frame, m, 1);
}
