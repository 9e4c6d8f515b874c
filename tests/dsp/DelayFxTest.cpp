// FX1, the delay: echo timing to the sample, the switch, the level, and a
// feedback loop that never runs away.
#include <gtest/gtest.h>

#include "dsp/TV2DelayFx.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;

struct Output
{
    std::vector<float> left, right;
};

/** Runs input (then silence up to numSamples) through the delay, sample by sample. */
Output run (TV2DelayFx& fx, const std::vector<float>& input, int numSamples)
{
    Output out;
    out.left.resize ((size_t) numSamples);
    out.right.resize ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        fx.process (i < (int) input.size() ? input[(size_t) i] : 0.0f, out.left[(size_t) i], out.right[(size_t) i]);
    return out;
}

int firstNonZero (const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
            return (int) i;
    return -1;
}

/** A delay whose smoothed time has reached the time set: switching it off and
    on lets the smoothing take the target at once. */
void settle (TV2DelayFx& fx)
{
    fx.setToggle (false);
    fx.setToggle (true);
}
} // namespace

//==============================================================================
// At 48 kHz each line holds 5 s (240000 samples). An impulse leaves the left
// line t x 240000 + 1 samples later and the right line (spread 0.5) half
// that again later; a time of 0 is limited to 0.001 of the line (5 ms).
TEST (DelayFx, ImpulseTimingToTheSample)
{
    struct Case
    {
        float time, spread;
        int left, right;
    };
    for (const auto& c : { Case { 0.5f, 0.5f, 120001, 120001 + 60001 }, Case { 0.0f, 0.5f, 241, 241 + 121 },
                           Case { 0.25f, 0.0f, 60001, 60002 } })
    {
        SCOPED_TRACE (c.time);
        TV2DelayFx fx (rate);
        EXPECT_EQ (fx.getLineLength(), 240000);
        fx.setTime (c.time);
        fx.setSpread (c.spread);
        fx.setFeedback (0.0f);
        settle (fx);

        const auto out = run (fx, { 1.0f }, c.right + 100);
        EXPECT_EQ (firstNonZero (out.left), c.left);
        EXPECT_EQ (firstNonZero (out.right), c.right);
    }
}

// Switching the delay off silences it at once and empties its lines: back on,
// it stays silent until new input arrives. A level of 0 settles on silence.
TEST (DelayFx, SwitchingOffEmptiesAndLevelZeroIsSilence)
{
    TV2DelayFx fx (rate);
    fx.setTime (0.01f); // 50 ms
    fx.setFeedback (0.8f);
    fx.setLevel (1.0f);
    settle (fx);

    auto out = run (fx, std::vector<float> (200, 0.5f), 12000);
    ASSERT_GT (std::abs (out.left.back()) + std::abs (out.right.back()), 1.0e-4f) << "the echoes are still ringing";

    fx.setToggle (false);
    out = run (fx, {}, 2000);
    EXPECT_EQ (firstNonZero (out.left), -1);
    EXPECT_EQ (firstNonZero (out.right), -1);

    fx.setToggle (true);
    out = run (fx, {}, 24000);
    EXPECT_EQ (firstNonZero (out.left), -1) << "nothing of the old echoes is left in the lines";
    EXPECT_EQ (firstNonZero (out.right), -1);

    // Echoes again, then the level to 0: the output fades to exactly 0.
    run (fx, std::vector<float> (200, 0.5f), 12000);
    fx.setLevel (0.0f);
    out = run (fx, {}, 24000);
    EXPECT_EQ (fx.getSmoothedLevel(), 0.0f);
    EXPECT_EQ (out.left.back(), 0.0f);
    EXPECT_EQ (out.right.back(), 0.0f);
}

// With feedback 1 the echoes never grow, for any filter settings and with
// or without drive: one minute after a burst of noise the output is finite,
// bounded, and dying away.
TEST (DelayFx, FullFeedbackStaysBoundedForAMinute)
{
    struct Case
    {
        float lowPass, highPass, drive, time;
    };
    for (const auto& c : { Case { 10000.0f, 20.0f, 0.0f, 0.002f }, Case { 100.0f, 20.0f, 0.0f, 0.002f },
                           Case { 300.0f, 200.0f, 0.0f, 0.001f }, Case { 10000.0f, 2000.0f, 0.5f, 0.01f },
                           Case { 20000.0f, 100.0f, 0.0f, 0.5f } })
    {
        SCOPED_TRACE (juce::String (c.lowPass) + " / " + juce::String (c.highPass) + " drive " + juce::String (c.drive));
        TV2DelayFx fx (rate);
        fx.setLowPass (c.lowPass);
        fx.setHighPass (c.highPass);
        fx.setDrive (c.drive);
        fx.setTime (c.time);
        fx.setFeedback (1.0f);
        fx.setLevel (1.0f);
        fx.setSpread (1.0f);
        settle (fx);

        juce::Random random (7);
        std::vector<float> burst ((size_t) rate);
        for (auto& x : burst)
            x = random.nextFloat() - 0.5f;

        const auto seconds = 60;
        const auto out = run (fx, burst, (int) rate * seconds);

        float peak = 0.0f, early = 0.0f, lastSecond = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const auto m = std::max (std::abs (out.left[i]), std::abs (out.right[i]));
            ASSERT_TRUE (std::isfinite (m)) << "sample " << i;
            peak = std::max (peak, m);
            if (i < 12 * (size_t) rate)
                early = std::max (early, m);
            if (i >= out.left.size() - (size_t) rate)
                lastSecond = std::max (lastSecond, m);
        }
        EXPECT_LT (peak, 20.0f);
        EXPECT_GT (early, 0.0f);
        EXPECT_LE (lastSecond, early) << "the echoes do not grow";
    }
}

// The loop's filters boost a little near their corners; the feedback is
// held where the loop gain stays below 1, and only there.
TEST (DelayFx, FeedbackLimitFollowsTheFilters)
{
    TV2DelayFx fx (rate);
    for (const auto& [lowPass, highPass] : { std::pair { 10000.0f, 100.0f }, std::pair { 100.0f, 20.0f },
                                             std::pair { 150.0f, 100.0f }, std::pair { 100.0f, 2000.0f } })
    {
        fx.setLowPass (lowPass);
        fx.setHighPass (highPass);
        const auto peak = TV2DelayFx::filterPathPeakGain (fx.getLowPassCoefficient(), fx.getHighPassCoefficient());

        // The peak a sine sweep measures through the two filters.
        TV2DelayFx one (rate);
        one.setLowPass (lowPass);
        one.setHighPass (highPass);
        one.setFeedback (0.0f);
        one.setLevel (1.0f);
        one.setTime (0.0f);
        one.setSpread (0.0f);
        float measured = 0.0f;
        for (float hz = 5.0f; hz < 20000.0f; hz *= 1.06f)
        {
            settle (one); // empty, so each frequency starts from rest
            const auto n = (int) (rate * std::max (0.05f, 10.0f / hz)) + 300;
            std::vector<float> sine ((size_t) n);
            for (int i = 0; i < n; ++i)
                sine[(size_t) i] = std::sin (2.0f * 3.14159265f * hz * (float) i / rate);
            const auto out = run (one, sine, n);
            float top = 0.0f;
            for (int i = n * 6 / 10; i < n; ++i)
                top = std::max (top, std::abs (out.left[(size_t) i]));
            measured = std::max (measured, top / 0.999999f);
        }
        SCOPED_TRACE (juce::String (lowPass) + " / " + juce::String (highPass));
        EXPECT_NEAR (peak, measured, 0.02f * std::max (peak, 0.05f));
        EXPECT_NEAR (fx.getFeedbackLimit(), 0.98f / peak, 1.0e-4f);
    }
}
