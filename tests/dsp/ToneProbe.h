#pragma once

// Measures tones in rendered audio: the amplitude of one frequency (a
// Hann-windowed single-frequency transform) and the frequency of the
// strongest tone within a range.

#include "support/GoldenSection.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace toneprobe
{
/** The amplitude of the sine at hz in samples (1 for a full-scale sine). */
inline double amplitudeAt (const float* samples, size_t count, double rate, double hz)
{
    const auto w = juce::MathConstants<double>::twoPi * hz / rate;
    const std::complex<double> step (std::cos (w), -std::sin (w));
    std::complex<double> z (1.0, 0.0), sum (0.0, 0.0);
    double windowSum = 0.0;
    for (size_t n = 0; n < count; ++n)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) n / (double) count);
        sum += (double) samples[n] * window * z;
        windowSum += window;
        z *= step;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

inline double amplitudeAt (const std::vector<float>& samples, double rate, double hz)
{
    return amplitudeAt (samples.data(), samples.size(), rate, hz);
}

/** The frequency of the strongest tone between lo and hi: the strongest bin
    of a zero-padded FFT, then a golden-section search over amplitudeAt
    around it. */
inline double peakFrequency (const std::vector<float>& samples, double rate, double lo, double hi)
{
    const auto value = [&] (double hz) { return amplitudeAt (samples, rate, hz); };

    int order = 1;
    while ((size_t) (1 << order) < 4 * samples.size())
        ++order;
    const auto size = (size_t) 1 << order;
    std::vector<float> spectrum (2 * size, 0.0f);
    for (size_t n = 0; n < samples.size(); ++n)
        spectrum[n] = samples[n] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) n / (double) samples.size()));
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data());

    const auto binHz = rate / (double) size;
    auto bestBin = (size_t) std::ceil (lo / binHz);
    for (auto k = bestBin; (double) k * binHz <= hi && k < size / 2; ++k)
        if (spectrum[k] > spectrum[bestBin])
            bestBin = k;

    return testkit::argMax (value, ((double) bestBin - 1.0) * binHz, ((double) bestBin + 1.0) * binHz, 1e-4);
}

inline double cents (double hz, double reference)
{
    return 1200.0 * std::log2 (hz / reference);
}

inline std::vector<float> sine (double hz, double rate, size_t count, float amplitude = 0.5f)
{
    std::vector<float> v (count);
    for (size_t n = 0; n < count; ++n)
        v[n] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) n / rate);
    return v;
}

inline double rms (const float* samples, size_t count)
{
    double sum = 0.0;
    for (size_t n = 0; n < count; ++n)
        sum += (double) samples[n] * samples[n];
    return std::sqrt (sum / (double) count);
}

/** Levels of a stretch in dB against a reference RMS: of the whole stretch,
    and of its quietest and loudest windows (window samples long, a quarter
    window apart), which show a level that swings within the stretch. */
struct Levels
{
    double whole = 0.0, lowest = 0.0, highest = 0.0;
    double swing() const { return highest - lowest; }
};

inline Levels levels (const float* samples, size_t count, size_t window, double referenceRms)
{
    const auto db = [referenceRms] (double r) { return 20.0 * std::log10 (std::max (r, 1.0e-9) / referenceRms); };
    Levels result;
    result.whole = db (rms (samples, count));
    result.lowest = 1.0e9;
    result.highest = -1.0e9;
    for (size_t start = 0; start + window <= count; start += std::max<size_t> (1, window / 4))
    {
        const auto level = db (rms (samples + start, window));
        result.lowest = std::min (result.lowest, level);
        result.highest = std::max (result.highest, level);
    }
    return result;
}
} // namespace toneprobe
