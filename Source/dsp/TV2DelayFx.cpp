#include "TV2DelayFx.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

bool isFinite (float v) noexcept
{
    return std::isfinite (v);
}

/** Largest loop gain the feedback may give: below 1, so echoes always die away. */
constexpr float maxLoopGain = 0.98f;

constexpr double pi = 3.14159265358979323846;
} // namespace

//==============================================================================
TV2DelayFx::StateVariableFilter::StateVariableFilter (float rate, float hz) noexcept
    : k (2.0f / rate), g (hz * (2.0f / rate))
{
}

void TV2DelayFx::StateVariableFilter::setFrequency (float hz) noexcept
{
    g.store (std::min (std::max (hz, 20.0f), maxHz) * k, relaxed);
}

//==============================================================================
TV2DelayFx::TV2DelayFx (float rate)
    : lineLeft (0.001f * rate * maxDelayMs),
      lineRight (0.001f * rate * maxDelayMs),
      lfoIncrement (2.0f / rate),
      sampleRate (rate),
      modRateBase (rate),
      timeCoefficient (std::exp (std::log (0.01f) / (0.25f * rate))),
      lowPass (rate, 10000.0f),
      highPass (rate, 100.0f)
{
    updateFeedbackLimit();
}

void TV2DelayFx::setLevel (float v) noexcept
{
    if (isFinite (v))
        levelTarget.store (v * v, relaxed);
}

void TV2DelayFx::setTime (float fraction) noexcept
{
    if (isFinite (fraction))
        time.store (fraction, relaxed);
}

void TV2DelayFx::setFeedback (float amount) noexcept
{
    if (isFinite (amount))
        feedback.store (amount, relaxed);
}

void TV2DelayFx::setSpread (float amount) noexcept
{
    if (isFinite (amount))
        spread.store (amount, relaxed);
}

void TV2DelayFx::setLowPass (float hz) noexcept
{
    if (! isFinite (hz))
        return;
    lowPass.setFrequency (hz);
    updateFeedbackLimit();
}

void TV2DelayFx::setHighPass (float hz) noexcept
{
    if (! isFinite (hz))
        return;
    highPass.setFrequency (hz);
    updateFeedbackLimit();
}

void TV2DelayFx::setDrive (float amount) noexcept
{
    if (isFinite (amount))
        drive.store (amount, relaxed);
}

void TV2DelayFx::setModRate (float hz) noexcept
{
    if (isFinite (hz))
        lfoIncrement.store (hz / modRateBase, relaxed);
}

void TV2DelayFx::setModAmount (float amount) noexcept
{
    if (isFinite (amount))
        modDepth.store (amount * 0.025f, relaxed);
}

void TV2DelayFx::setToggle (bool on) noexcept
{
    if (! on)
        clearRequested.store (true, std::memory_order_release);
    enabled.store (on, std::memory_order_release);
}

/*  Both filters have damping 1 (a quality of 1), so each boosts by up to
    about 1.2 dB near its corner, and two corners close together boost more.
    With the feedback near 1 the loop then gains at those frequencies and the
    echoes grow without end; the feedback is held below the value at which
    the loop's largest gain reaches maxLoopGain. */
void TV2DelayFx::updateFeedbackLimit() noexcept
{
    const auto peak = filterPathPeakGain (lowPass.g.load (relaxed), highPass.g.load (relaxed));
    feedbackLimit.store (peak > 0.0f ? maxLoopGain / peak : 1.0e6f, relaxed);
}

float TV2DelayFx::filterPathPeakGain (float lowPassCoefficient, float highPassCoefficient) noexcept
{
    using Complex = std::complex<double>;

    // The filter as a linear state-space step (state s1, s2; input v), taken
    // from the recurrence itself so that the two always agree.
    struct Response
    {
        explicit Response (float coefficient)
        {
            StateVariableFilter probe (2.0f, 0.0f);
            auto run = [&] (float s1, float s2, float v, int column)
            {
                probe.s1 = s1;
                probe.s2 = s2;
                const auto l = probe.process (v, coefficient);
                a[0][column] = probe.s1, a[1][column] = probe.s2;
                low[column] = l, high[column] = probe.hp;
            };
            run (1.0f, 0.0f, 0.0f, 0);
            run (0.0f, 1.0f, 0.0f, 1);
            run (0.0f, 0.0f, 1.0f, 2);
        }

        Complex at (Complex z, bool highOutput) const
        {
            // H(z) = C (zI - A)^-1 B + D, where column 2 holds B and D.
            const auto& c = highOutput ? high : low;
            const Complex m00 = z - a[0][0], m01 = -a[0][1], m10 = -a[1][0], m11 = z - a[1][1];
            const auto det = m00 * m11 - m01 * m10;
            const auto x0 = (m11 * a[0][2] - m01 * a[1][2]) / det;
            const auto x1 = (-m10 * a[0][2] + m00 * a[1][2]) / det;
            return c[0] * x0 + c[1] * x1 + c[2];
        }

        double a[2][3] {};
        double low[3] {}, high[3] {};
    };

    const Response lowPassResponse (lowPassCoefficient), highPassResponse (highPassCoefficient);

    // Log-spaced frequencies from 1e-5 of the sample rate up to half of it.
    constexpr int numPoints = 600;
    double peak = 0.0;
    for (int i = 0; i <= numPoints; ++i)
    {
        const auto w = pi * std::pow (2.0e-5, 1.0 - (double) i / numPoints);
        const auto z = std::polar (1.0, w);
        peak = std::max (peak, std::abs (lowPassResponse.at (z, false) * highPassResponse.at (z, true)));
    }
    return (float) peak;
}

//==============================================================================
TV2DelayFx::Settings TV2DelayFx::loadSettings() const noexcept
{
    return { levelTarget.load (relaxed),
             time.load (relaxed),
             std::min (feedback.load (relaxed), feedbackLimit.load (relaxed)),
             spread.load (relaxed),
             drive.load (relaxed),
             modDepth.load (relaxed),
             lfoIncrement.load (relaxed),
             lowPass.g.load (relaxed),
             highPass.g.load (relaxed) };
}

void TV2DelayFx::serviceRequests() noexcept
{
    if (! (clearRequested.load (relaxed) && clearRequested.exchange (false, std::memory_order_acquire)))
        return;

    smoothedTime = time.load (relaxed);
    lineLeft.clear();
    lineRight.clear();
    lowPass.clearState();
    highPass.clearState();
    lastLeft = lastRight = 0.0f;
    lfoPhase = 0.0f;
}

// The switch is read before the requests: a delay switched off and on again
// is then seen emptied before it plays.
void TV2DelayFx::process (float x, float& left, float& right) noexcept
{
    const auto on = enabled.load (std::memory_order_acquire);
    serviceRequests();
    if (! on)
    {
        left = right = 0.0f;
        return;
    }
    processSample (loadSettings(), x, left, right);
}

void TV2DelayFx::processBlock (const float* input, float* left, float* right, int numSamples) noexcept
{
    const auto on = enabled.load (std::memory_order_acquire);
    serviceRequests();
    if (! on)
    {
        std::fill (left, left + std::max (0, numSamples), 0.0f);
        std::fill (right, right + std::max (0, numSamples), 0.0f);
        return;
    }

    const auto settings = loadSettings();
    for (int i = 0; i < numSamples; ++i)
        processSample (settings, input[i], left[i], right[i]);
}

void TV2DelayFx::processSample (const Settings& s, float x, float& left, float& right) noexcept
{
    // Triangle modulator, phase in (-0.5, 0.5].
    lfoPhase += s.lfoIncrement;
    if (lfoPhase > 0.5f)
        lfoPhase -= 1.0f;
    const auto triangle = 2.0f * std::abs (lfoPhase);

    const auto target = s.time + s.modDepth * triangle;
    smoothedTime = target + (smoothedTime - target) * timeCoefficient;
    const auto t = std::min (std::max (smoothedTime, 0.001f), 0.99f);

    const auto n = (float) lineLeft.length;
    lastLeft = lineLeft.readAt (n - t * n - 1.0f);

    const auto in = x + lastRight * s.feedback;
    auto v = in;
    if (s.drive != 0.0f)
    {
        const auto sat = std::tanh (8.0f * s.drive * in);
        v = ((1.0f - s.drive) * in + s.drive * sat / (std::abs (sat) + 1.0f)) * (1.0f - 0.75f * s.drive);
    }

    const auto low = lowPass.process (v, s.lowPassG);
    highPass.process (low, s.highPassG);
    lineLeft.push (highPass.hp);

    const auto m = (float) lineRight.length;
    lastRight = lineRight.readAt (m - (t * s.spread) * m - 1.0f);
    lineRight.push (lastLeft);

    // Smoothed output gain; it settles on 0 for a level of 0.
    level = level * levelHold + s.levelTarget * levelNew;
    if (s.levelTarget == 0.0f && level < 1.0e-7f)
        level = 0.0f;

    left = lastLeft * level;
    right = lastRight * level;
}
