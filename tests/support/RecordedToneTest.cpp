// The measure of a tone recorded from the device, on takes made here: a
// steady sine cut into device cycles of 256 frames, some of them lost, got
// twice or left silent as a loaded machine does, and tones that are really
// off, which the measure must not excuse.
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int cycle = 256;

enum class Break { lost, repeated, silent };

struct BreakAt
{
    int cycleIndex; // the take's cycle at which it happens
    Break kind;
};

/** Two seconds of the sine as a recorder would take them, cycle by cycle. */
juce::AudioBuffer<float> take (double hz, float amplitude, std::vector<BreakAt> breaks = {})
{
    juce::AudioBuffer<float> recorded (1, 2 * (int) rate);
    juce::int64 source = 0;
    for (int k = 0; k * cycle < recorded.getNumSamples(); ++k)
    {
        auto kind = -1;
        for (const auto& b : breaks)
            if (b.cycleIndex == k)
                kind = (int) b.kind;

        if (kind == (int) Break::lost)
            source += cycle;
        else if (kind == (int) Break::repeated)
            source -= cycle;

        for (int i = 0; i < cycle && k * cycle + i < recorded.getNumSamples(); ++i, ++source)
        {
            const auto value = amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * (double) source / rate);
            recorded.setSample (0, k * cycle + i, kind == (int) Break::silent ? 0.0f : (float) value);
        }
    }
    return recorded;
}
} // namespace

// Breaks of every kind spoil the quarter second they fall in, and only that
// one: the rest measure the tone exactly. A count of zero crossings across
// the same breaks is several hertz off.
TEST (RecordedTone, TheQuarterSecondsWithABrokenCycleAreLeftOut)
{
    struct Case
    {
        const char* name;
        std::vector<BreakAt> breaks;
        int wholeQuarters;
    };
    const Case cases[] = {
        { "clean", {}, 8 },
        { "a lost cycle", { { 60, Break::lost } }, 7 },
        { "a cycle twice", { { 60, Break::repeated } }, 7 },
        { "a silent cycle", { { 60, Break::silent } }, 7 },
        { "the recorder's first cycles silent", { { 0, Break::silent }, { 1, Break::silent } }, 7 },
        { "one of each in four quarters",
          { { 10, Break::lost }, { 60, Break::silent }, { 110, Break::repeated }, { 160, Break::lost }, { 161, Break::silent } },
          4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto recorded = take (1000.0, 0.5f, c.breaks);
        const auto tone = testkit::measureRecordedTone (recorded, 0, 0, recorded.getNumSamples(), rate, 1000.0);
        SCOPED_TRACE (tone.describe());
        EXPECT_EQ (tone.quarters, 8);
        EXPECT_EQ (tone.wholeQuarters, c.wholeQuarters);
        EXPECT_NEAR (tone.frequency, 1000.0, 0.05);
        EXPECT_NEAR (tone.rms, 0.5 / std::sqrt (2.0), 1.0e-3);
    }
}

// A tone that is off stays off in the measure: a wrong rate or pitch is not
// mistaken for a broken take, and a take with no whole quarter says so.
TEST (RecordedTone, AToneThatIsOffIsMeasuredAsItIs)
{
    struct Case
    {
        double hz;
        float amplitude;
    };
    for (const auto& c : { Case { 1005.0, 0.5f }, Case { 1020.0, 0.5f }, Case { 980.0, 0.1f }, Case { 1000.0, 0.05f } })
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz at " + juce::String (c.amplitude));
        const auto recorded = take (c.hz, c.amplitude);
        const auto tone = testkit::measureRecordedTone (recorded, 0, 0, recorded.getNumSamples(), rate, 1000.0);
        EXPECT_EQ (tone.wholeQuarters, 8) << tone.describe();
        EXPECT_NEAR (tone.frequency, c.hz, 0.05);
        EXPECT_NEAR (tone.rms, c.amplitude / std::sqrt (2.0), 1.0e-3);
    }

    std::vector<BreakAt> everyQuarter;
    for (int k = 20; k < 375; k += 47)
        everyQuarter.push_back ({ k, Break::silent });
    const auto broken = take (1000.0, 0.5f, everyQuarter);
    const auto tone = testkit::measureRecordedTone (broken, 0, 0, broken.getNumSamples(), rate, 1000.0);
    EXPECT_EQ (tone.wholeQuarters, 0) << tone.describe();
    EXPECT_EQ (tone.frequency, 0.0);

    juce::AudioBuffer<float> silence (1, (int) rate);
    silence.clear();
    EXPECT_EQ (testkit::measureRecordedTone (silence, 0, 0, silence.getNumSamples(), rate, 1000.0).wholeQuarters, 0);
}
