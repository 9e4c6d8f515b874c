#pragma once

// The response of an equaliser measured at its output, for the equaliser's
// own tests and for those of its editor.

#include "dsp/VrnEqualizerCore.h"
#include "support/GoldenSection.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <vector>

/** The response measured from the equaliser's own output: the impulse response
    of the left channel (from the state the equaliser is in, normally cleared),
    then its spectrum at any frequency. */
struct MeasuredResponse
{
    MeasuredResponse (VrnEqualizerCore& eq, float rate) : sampleRate (rate), impulse (1 << 16)
    {
        for (size_t i = 0; i < impulse.size(); ++i)
        {
            auto left = i == 0 ? 1.0f : 0.0f, right = 0.0f;
            eq.process (left, right);
            impulse[i] = left;
        }
    }

    double gainDbAt (double hz) const
    {
        const auto w = juce::MathConstants<double>::twoPi * hz / sampleRate;
        const std::complex<double> step (std::cos (w), -std::sin (w));
        std::complex<double> z (1.0, 0.0), sum (0.0, 0.0);
        for (auto x : impulse)
        {
            sum += (double) x * z;
            z *= step;
        }
        return 20.0 * std::log10 (std::abs (sum));
    }

    /** The frequency of the peak (boost) or dip (cut) between lo and hi. */
    double centreBetween (double lo, double hi, bool boost) const
    {
        const auto value = [&] (double logHz) { return (boost ? 1.0 : -1.0) * gainDbAt (std::exp (logHz)); };
        return std::exp (testkit::argMax (value, std::log (lo), std::log (hi), 1e-5));
    }

    float sampleRate;
    std::vector<float> impulse;
};
