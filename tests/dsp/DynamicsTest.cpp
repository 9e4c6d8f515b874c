#include <gtest/gtest.h>

#include "dsp/VRD1_DSP.h"

#include <cstring>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;

float dbToGain (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

// The followers settle to within a few thousand steps of the last bit (their
// coefficients lie close to 1), so steady gains are compared in decibels.
constexpr double toleranceDb = 0.01;

double toDb (float gain)
{
    return 20.0 * std::log10 ((double) gain);
}

struct Result
{
    float output, gate, comp, limiter, level;
};

/** Feeds a steady level (the same on both sides) until every envelope has
    settled, and returns the last frame and the gains shown. */
Result settle (const VRD1_DSP::ParameterStruct& settings, float input)
{
    VRD1_DSP dynamics (rate);
    dynamics.setSnapshot (settings);

    std::vector<float> left ((size_t) rate), right ((size_t) rate);
    for (int second = 0; second < 8; ++second)
    {
        std::fill (left.begin(), left.end(), input);
        std::fill (right.begin(), right.end(), input);
        dynamics.processBlock (left.data(), right.data(), (int) left.size());
    }
    EXPECT_EQ (left.back(), right.back());
    return { left.back(), dynamics.gateGain.load(), dynamics.compGain.load(), dynamics.limiterGain.load(),
             dynamics.outputLevel.load() };
}
} // namespace

// Steady levels against the static curves of the gate, the compressor (ratio
// and makeup in decibels) and the limiter.
TEST (Dynamics, SteadyLevelsGetTheGainsOfEachStage)
{
    struct Case
    {
        const char* what;
        std::function<void (VRD1_DSP::ParameterStruct&)> settings;
        double inputDb;
        double gateDb, compDb, limiterDb; // expected gains; the output is input x all of them x makeup
    };

    constexpr double closed = -160.0; // the gate's floor of 1e-8
    const std::vector<Case> cases {
        { "defaults, section on: everything passes", [] (auto&) {}, -6.0, 0, 0, 0 },
        { "defaults above full scale: ratio 1.1, then the limiter",
          [] (auto&) {}, 6.0, 0, (1.0 / 1.1 - 1.0) * 6.0, -6.0 * (1.0 / 1.1) },
        { "gate open above its threshold", [] (auto& p) { p.gateThreshold = -40.0f; }, -30.0, 0, 0, 0 },
        { "gate closed below its threshold", [] (auto& p) { p.gateThreshold = -40.0f; }, -50.0, closed, 0, 0 },
        { "gate at -96 dB does not gate silence", [] (auto& p) { p.gateThreshold = -96.0f; }, -200.0, 0, 0, 0 },
        { "gate at -95.9 dB closes on silence", [] (auto& p) { p.gateThreshold = -95.9f; }, -200.0, closed, 0, 0 },
        { "compressor below its threshold: makeup only",
          [] (auto& p) { p.threshold = -10.0f; p.ratio = 4.0f; p.makeupGain = 3.0f; }, -20.0, 0, 0, 0 },
        { "compressor 12 dB above a 4:1 threshold takes 9 dB off",
          [] (auto& p) { p.threshold = -20.0f; p.ratio = 4.0f; p.makeupGain = 6.0f; }, -8.0, 0, -9.0, 0 },
        { "compressor 10 dB above 2:1",
          [] (auto& p) { p.threshold = -30.0f; p.ratio = 2.0f; p.makeupGain = -2.0f; }, -20.0, 0, -5.0, 0 },
        { "compressor stage off: gain shown, not applied",
          [] (auto& p) { p.threshold = -20.0f; p.ratio = 4.0f; p.compressorOn = false; }, -8.0, 0, -9.0, 0 },
        { "limiter holds the level at its threshold",
          [] (auto& p) { p.limiterThreshold = -12.0f; }, -3.0, 0, 0, -9.0 },
        { "limiter after makeup",
          [] (auto& p) { p.threshold = -20.0f; p.ratio = 4.0f; p.makeupGain = 12.0f; p.limiterThreshold = -6.0f; },
          -8.0, 0, -9.0, -(-8.0 - 9.0 + 12.0 + 6.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = VRD1_DSP::DefaultParameters;
        settings.dynamicsOn = true;
        c.settings (settings);

        const auto input = dbToGain (c.inputDb);
        const auto r = settle (settings, input);
        const auto makeup = settings.compressorOn ? (double) settings.makeupGain : 0.0;
        const auto appliedComp = settings.compressorOn ? c.compDb : 0.0;

        EXPECT_NEAR (toDb (r.gate), c.gateDb, toleranceDb);
        EXPECT_NEAR (toDb (r.comp), c.compDb, toleranceDb);
        EXPECT_NEAR (toDb (r.limiter), c.limiterDb, toleranceDb);
        EXPECT_NEAR (toDb (r.output), c.inputDb + c.gateDb + appliedComp + makeup + c.limiterDb, toleranceDb);
        EXPECT_NEAR (toDb (r.level), toDb (std::abs (r.output) + 1e-8f), toleranceDb);
    }
}

TEST (Dynamics, SectionOffPassesTheSignalAndShowsNoReduction)
{
    auto settings = VRD1_DSP::DefaultParameters;
    settings.threshold = -40.0f;
    settings.limiterThreshold = -20.0f;
    settings.gateThreshold = -10.0f;
    settings.dynamicsOn = false;

    const auto r = settle (settings, 0.7f);
    EXPECT_EQ (r.output, 0.7f);
    EXPECT_EQ (r.gate, 1.0f);
    EXPECT_EQ (r.comp, 1.0f);
    EXPECT_EQ (r.limiter, 1.0f);
    EXPECT_NEAR (toDb (r.level), toDb (0.7f), toleranceDb); // measured either way
}

TEST (Dynamics, FollowerCoversNinetyNinePercentOfAStepInItsTime)
{
    for (const auto ms : { 0.5f, 20.0f, 250.0f })
    {
        SCOPED_TRACE (ms);
        EnvelopeFollower follower;
        follower.sampleRate = rate;
        follower.setTimes (ms, ms * 3.0f);

        const auto samples = (int) std::lround (rate * ms * 0.001f);
        for (int i = 0; i < samples; ++i)
            follower.follow (1.0f);
        EXPECT_NEAR (follower.envelope, 0.99f, 0.002f);

        for (int i = 0; i < samples * 3; ++i)
            follower.follow (0.0f);
        EXPECT_NEAR (follower.envelope, 0.99f * 0.01f, 0.002f);
    }
}

// A snapshot from a preset file may hold anything; what reaches the audio
// thread is what the controls could have set, and loud input stays finite.
TEST (Dynamics, SnapshotsAreBroughtIntoTheControlRanges)
{
    auto p = VRD1_DSP::DefaultParameters;
    p.gateAttack = std::numeric_limits<float>::quiet_NaN();
    p.threshold = std::numeric_limits<float>::infinity();
    p.ratio = 0.0f;
    p.makeupGain = 90.0f;
    p.dynamicsOn = true;

    VRD1_DSP dynamics (rate);
    dynamics.setSnapshot (p);
    EXPECT_EQ (dynamics.parameters.gateAttack, VRD1_DSP::DefaultParameters.gateAttack);
    EXPECT_EQ (dynamics.parameters.threshold, VRD1_DSP::DefaultParameters.threshold);
    EXPECT_EQ (dynamics.parameters.ratio, 1.1f);
    EXPECT_EQ (dynamics.parameters.makeupGain, 20.0f);
    EXPECT_TRUE (dynamics.parameters.dynamicsOn);

    std::vector<float> left (4800, 30.0f), right (4800, -10.0f);
    dynamics.processBlock (left.data(), right.data(), (int) left.size());
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
    EXPECT_LE (std::abs (left.back() + right.back()) * 0.5f, 1.01f); // the limiter at 0 dB holds the mono level
}
