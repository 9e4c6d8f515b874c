/*
 * Checks the parametric equaliser as a filter and as a holder of settings. The filter tests set
 * bands on a core, run samples through processBlock or process, and compare either the measured
 * response or the exact bits of the output. The settings tests feed text or a map of strings and
 * read the bands back, expecting bad input to be refused as a whole. No equaliser is shared
 * between tests; most start from the same six flat bands at the default frequencies, so an
 * unchanged band can be told by its default value.
 */
#include <gtest/gtest.h>

#include "dsp/MeasuredEqResponse.h"
#include "dsp/TVStripChain.h"
#include "dsp/VrnEqualizerCore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <vector>

namespace
{
// The usual starting point: one band per default frequency, all at 0 dB. A band must be added
// before it can be addressed, and it takes the next index, so i always names the band just added.
std::unique_ptr<VrnEqualizerCore> makeSixBands (float rate)
{
    auto eq = std::make_unique<VrnEqualizerCore> (rate);
    for (size_t i = 0; i < TVStripChain::defaultBandFrequencies.size(); ++i)
    {
        eq->addNewBand();
        eq->setBandFrequency ((int) i, TVStripChain::defaultBandFrequencies[i]);
    }
    return eq;
}

// Noise with a fixed seed, so each call with the same length gives the same samples. About half of
// them are up to 8 times full scale. numSamples must be above 0, as it is used as a divisor below.
std::vector<float> awkwardSignal (int numSamples)
{
    juce::Random random (7);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = (random.nextFloat() * 2.0f - 1.0f) * (random.nextBool() ? 1.0f : 8.0f);

    // Values a flat band must hand on untouched even when they look like zero.
    const float specials[] = { -0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), -1.0e-40f, 1.0e-30f, 1.0e30f };
    // Spreads the special values 37 samples apart, at 0, 37, 74 and so on up to 185; the remainder
    // keeps the index inside a shorter signal.
    for (size_t i = 0; i < std::size (specials); ++i)
        samples[i * 37 % samples.size()] = specials[i];
    return samples;
}

// Compares the bytes because == takes -0.0f and 0.0f as equal, and a lost sign is one of the
// changes the tests look for.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

//==============================================================================
// Each band, boosting or cutting, peaks or dips at the frequency its handle shows.
TEST (Equalizer, EachBandIsCentredAtItsShownFrequency)
{
    for (const auto rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        auto frequencies = std::vector<float> (TVStripChain::defaultBandFrequencies.begin(),
                                               TVStripChain::defaultBandFrequencies.end());
        // The two ends of the range the filters accept, beside the defaults.
        frequencies.push_back (20.0f);
        frequencies.push_back (20000.0f);

        for (const auto hz : frequencies)
        {
            for (const auto db : { 12.0f, -12.0f, 24.0f, -24.0f })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz rate, band at " + juce::String (hz) + " Hz, "
                              + juce::String (db) + " dB");

                // A new core for each combination, so no filter state or setting carries over from
                // the one before.
                VrnEqualizerCore eq (rate);
                eq.addNewBand();
                eq.setBandFrequency (0, hz);
                eq.setBandGain (0, db);

                const MeasuredResponse response (eq, rate);
                // Looks for the extreme within a factor of 1.3 on either side, a peak for a boost
                // and a dip for a cut. The upper end stays just below half the sample rate: at
                // 44100 Hz a 20000 Hz band would be searched up to 26000 Hz, so it stops at about
                // 22028 Hz.
                const auto centre =
                    response.centreBetween (hz / 1.3, juce::jmin (hz * 1.3, 0.4995 * rate), db > 0.0f);
                EXPECT_NEAR (centre / hz, 1.0, 0.02);

                // Up to the middle of the range the band reaches the gain it shows.
                if (hz <= 2000.0f && std::abs (db) <= 12.0f)
                    EXPECT_NEAR (response.gainDbAt (hz), db, 0.5);
            }
        }
    }
}

TEST (Equalizer, FlatBandsAreTransparentToTheBit)
{
    // With denormals flushed, arithmetic on the smallest test values gives 0, and -0.0f + 0.0f
    // gives +0.0f. A flat band therefore cannot simply add a zero contribution; the sample itself
    // has to come through.
    juce::ScopedNoDenormals noDenormals; // as on the audio thread
    auto eq = makeSixBands (48000.0f);
    const auto input = awkwardSignal (4096);

    const auto check = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        auto left = input, right = input;
        // The right side is the input backwards, so swapped or mixed channels show up; right[i]
        // must equal the input at size - 1 - i.
        std::reverse (right.begin(), right.end());
        eq->processBlock (left.data(), right.data(), (int) left.size());

        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_TRUE (sameBits (left[i], input[i])) << "block, left " << i;
            ASSERT_TRUE (sameBits (right[i], input[input.size() - 1 - i])) << "block, right " << i;

            // The same samples again through the single-frame path, on the same filters and with
            // the right side negated.
            auto l = input[i], r = -input[i];
            eq->process (l, r);
            ASSERT_TRUE (sameBits (l, input[i])) << "frame " << i;
            ASSERT_TRUE (sameBits (r, -input[i])) << "frame " << i;
        }
    };

    check ("fresh");

    // Back at 0 dB after boosting: the filters hold state, the output still may not change.
    for (int b = 0; b < 6; ++b)
        eq->setBandGain (b, 9.0f);
    // This output is not looked at; the run only fills the filters' states while all six bands
    // boost.
    auto left = input, right = input;
    eq->processBlock (left.data(), right.data(), (int) left.size());
    for (int b = 0; b < 6; ++b)
        eq->setBandGain (b, 0.0f);
    check ("after a boost");
}

// A block runs the bands side by side; it must give what frame by frame gives.
TEST (Equalizer, BlocksGiveTheSameSamplesAsSingleFrames)
{
    auto byBlock = makeSixBands (44100.0f);
    auto byFrame = makeSixBands (44100.0f);
    // Includes a flat band in the middle, so a block has to treat bands with and without gain in
    // one pass.
    const float gains[] = { 6.0f, -9.0f, 0.0f, 12.0f, -3.0f, 24.0f };
    for (int b = 0; b < 6; ++b)
    {
        byBlock->setBandGain (b, gains[b]);
        byFrame->setBandGain (b, gains[b]);
    }

    const auto input = awkwardSignal (3000);
    auto left = input, right = input;
    std::reverse (right.begin(), right.end());
    auto expectedLeft = left, expectedRight = right;

    int start = 0;
    // Lengths below, at and just above the six bands, then long ones. They add up to 1533, and the
    // remaining 1467 samples follow in one call. Filter state has to carry over each boundary, or
    // the bits differ from there on.
    for (const auto size : { 1, 2, 5, 6, 7, 512, 1000 })
    {
        byBlock->processBlock (left.data() + start, right.data() + start, size);
        start += size;
    }
    byBlock->processBlock (left.data() + start, right.data() + start, (int) input.size() - start);

    for (size_t i = 0; i < input.size(); ++i)
        byFrame->process (expectedLeft[i], expectedRight[i]);

    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_TRUE (sameBits (left[i], expectedLeft[i])) << "left " << i;
        ASSERT_TRUE (sameBits (right[i], expectedRight[i])) << "right " << i;
    }
}

TEST (Equalizer, FrequencyIsStoredAsSetAndFilteredWithinTheBandsLimits)
{
    VrnEqualizerCore eq (48000.0f);
    for (int i = 0; i < 3; ++i)
        eq.addNewBand();

    // Two different ranges are at work: getBand returns the frequency as it was asked for, while
    // the coefficient is computed from one limited to 20 to 20000 Hz. Band 0, set to 30000, must
    // therefore filter exactly like band 2, set to 20000, and band 1 like a band at 20.
    eq.setBandFrequency (0, 30000.0f);
    eq.setBandFrequency (1, 10.0f);
    eq.setBandFrequency (2, 20000.0f);
    EXPECT_EQ (eq.getBand (0).frequency, 30000.0f);
    EXPECT_EQ (eq.getBand (1).frequency, 10.0f);
    EXPECT_EQ (eq.getBand (0).left.g.load(), eq.getBand (2).left.g.load());
    EXPECT_EQ (eq.getBand (1).right.g.load(), VrnEqualizerCore::bandCoefficient (20.0f, 0.0f, 48000.0f));

    eq.setBandGain (1, -6.0f);
    // The factor is the linear gain less 1: -6 dB gives 0.5012 - 1 = -0.4988, and 0 dB gives
    // exactly 0.
    EXPECT_FLOAT_EQ (eq.getBand (1).left.gainFactor.load(), std::pow (10.0f, -6.0f / 20.0f) - 1.0f);

    // Values that are not numbers never reach the filters.
    eq.setBandGain (1, std::numeric_limits<float>::quiet_NaN());
    // The refused value leaves the earlier one in place, so the band still reads -6 dB and 10 Hz
    // instead of a default.
    eq.setBandFrequency (1, std::numeric_limits<float>::infinity());
    EXPECT_EQ (eq.getBand (1).gainDb, -6.0f);
    EXPECT_EQ (eq.getBand (1).frequency, 10.0f);
}

//==============================================================================
TEST (Equalizer, ScreenMapping)
{
    using E = VrnEqualizerCore;
    // The width covers ten octaves from 20 Hz, x = width * log2(hz / 20) / 10. For 1000 Hz,
    // log2(50) = 5.644, which gives 225.75 of 400; the right edge is 20 * 1024 = 20480 Hz, a
    // little above the highest band frequency.
    EXPECT_NEAR (E::frequencyToX (1000.0f, 400.0f), 225.75f, 0.01f);
    EXPECT_FLOAT_EQ (E::xToFrequency (0.0f, 400.0f), 20.0f);
    EXPECT_FLOAT_EQ (E::xToFrequency (400.0f, 400.0f), 20480.0f);
    EXPECT_NEAR (E::xToFrequency (E::frequencyToX (919.0f, 333.0f), 333.0f), 919.0f, 0.01f);

    EXPECT_FLOAT_EQ (E::yToGain (0.0f, 200.0f), 24.0f);
    EXPECT_FLOAT_EQ (E::yToGain (100.0f, 200.0f), 0.0f);
    EXPECT_FLOAT_EQ (E::yToGain (200.0f, 200.0f), -24.0f);
    // The height spans 48 dB with +24 at the top, so -6 dB lies (24 + 6) / 48 * 200 = 125 down.
    EXPECT_FLOAT_EQ (E::gainToY (-6.0f, 200.0f), 125.0f);
}

//==============================================================================
TEST (Equalizer, EqualizerDataIsReadStrictly)
{
    // One text and what should become of it. Rejected texts have no expected bands, as they are
    // compared with the state before the call.
    struct Case
    {
        const char* text;
        bool accepted;
        std::vector<std::pair<float, float>> firstBands; // expected afterwards
    };

    // Defaults are 199.8, 379.6 and 919 Hz at 0 dB for the first three bands.
    const std::vector<Case> cases {
        { "", true, { { 199.8f, 0.0f }, { 379.6f, 0.0f }, { 919.0f, 0.0f } } },
        { "100,3;250.5,-6;", true, { { 100.0f, 3.0f }, { 250.5f, -6.0f }, { 919.0f, 0.0f } } },
        { "100,3;250.5,-6", true, { { 100.0f, 3.0f }, { 250.5f, -6.0f }, { 919.0f, 0.0f } } },
        { " 1e3 , +2.5 ;", true, { { 1000.0f, 2.5f }, { 379.6f, 0.0f }, { 919.0f, 0.0f } } },
        { "1000,40;5,-99;30000,0.5;", true, { { 1000.0f, 24.0f }, { 20.0f, -24.0f }, { 20000.0f, 0.5f } } },
        { "1,1;2,2;3,3;4,4;5,5;6,6;7,7;", true, { { 20.0f, 1.0f }, { 20.0f, 2.0f }, { 20.0f, 3.0f } } },
        { "nan,0;", false, {} },
        { "1000,inf;", false, {} },
        { "1000,-inf;", false, {} },
        { "1e999,0;", false, {} },
        { "1000,1e4294967297;", false, {} }, // read as 10 by the framework (its exponent overflowed)
        { "1e99999999999,0;", false, {} },
        { "1000;", false, {} },
        { "1000,;", false, {} },
        { ",3;", false, {} },
        { "1000,3,4;", false, {} },
        { "abc,0;", false, {} },
        { "1000,3x;", false, {} },
        { "0x10,3;", false, {} },
        { "1000,3;;2000,0;", false, {} },
        { "1000,3;garbage", false, {} },
        { "100,3;200,1e;", false, {} },
    };

    // Pairs go to the bands in order, and bands without a pair keep their values. The last
    // semicolon may be missing; spaces, a plus sign and an exponent are accepted. Finite numbers
    // out of range are limited, so 5,-99 becomes 20 Hz at -24 dB, and a seventh pair has no effect
    // on the result.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.text + "\"");
        auto eq = makeSixBands (48000.0f);
        const auto before = eq->getEqParametersAsCSVString();

        EXPECT_EQ (eq->setEqParametersFromCSVString (c.text), c.accepted);

        if (! c.accepted)
        {
            // The whole text must be checked before any band is set: in "100,3;200,1e;" the first
            // pair is good, yet band 0 must stay as it was.
            EXPECT_EQ (eq->getEqParametersAsCSVString(), before);
            continue;
        }
        for (size_t i = 0; i < c.firstBands.size(); ++i)
        {
            EXPECT_FLOAT_EQ (eq->getBand ((int) i).frequency, c.firstBands[i].first) << "band " << i;
            EXPECT_FLOAT_EQ (eq->getBand ((int) i).gainDb, c.firstBands[i].second) << "band " << i;
        }
    }
}

TEST (Equalizer, EqualizerDataTextReadsBackToTheSameBands)
{
    auto eq = makeSixBands (48000.0f);
    const float gains[] = { 1.5f, -2.25f, 0.0f, 23.9f, -24.0f, 7.0f };
    for (int b = 0; b < 6; ++b)
        eq->setBandGain (b, gains[b]);
    eq->setBandFrequency (3, 1234.5f);

    const auto text = eq->getEqParametersAsCSVString();
    // Pins the written form: frequency, comma, gain, semicolon, with no trailing zeros, so 919 Hz
    // at 0 dB is written as 919,0.
    EXPECT_TRUE (text.startsWith ("199.8,1.5;379.6,-2.25;919,0;1234.5,23.9;")) << text;
    EXPECT_TRUE (text.endsWith (";"));

    // Starts from the defaults, so the 1234.5 Hz of band 3 and all the gains can only have come
    // from the text.
    auto copy = makeSixBands (48000.0f);
    ASSERT_TRUE (copy->setEqParametersFromCSVString (text));
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_FLOAT_EQ (copy->getBand (b).frequency, eq->getBand (b).frequency);
        EXPECT_FLOAT_EQ (copy->getBand (b).gainDb, eq->getBand (b).gainDb);
        // Reading the text must also recompute the filter, not just the values shown.
        EXPECT_FLOAT_EQ (copy->getBand (b).left.g.load(), eq->getBand (b).left.g.load());
    }
}

TEST (Equalizer, SnapshotSetsTheBandsAndReportsEach)
{
    // Builds the complete set of twelve entries, Freq0 to Freq5 and Gain0 to Gain5. The gains run
    // from -2 to 3 dB, different for each band, so a mix-up of bands would show.
    const auto fullMap = []
    {
        std::map<juce::String, juce::String> map;
        const char* freqs[] = { "80", "300", "600", "1000", "3200", "5400" };
        for (int b = 0; b < 6; ++b)
        {
            map["Freq" + juce::String (b)] = freqs[b];
            map["Gain" + juce::String (b)] = juce::String (b - 2);
        }
        return map;
    };

    struct Case
    {
        const char* what;
        std::function<void (std::map<juce::String, juce::String>&)> edit;
        bool applied;
    };

    // One entry beyond the twelve is tolerated and two are not. A single unreadable or infinite
    // value refuses the whole map, although the other bands' entries are good.
    const std::vector<Case> cases {
        { "twelve entries", [] (auto&) {}, true },
        { "thirteen entries", [] (auto& m) { m["Other"] = "1"; }, true },
        { "fourteen entries", [] (auto& m) { m["Other"] = "1"; m["More"] = "2"; }, false },
        { "empty", [] (auto& m) { m.clear(); }, false },
        { "a value that is not a number", [] (auto& m) { m["Gain4"] = "loud"; }, false },
        { "a value that is not finite", [] (auto& m) { m["Freq1"] = "inf"; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto eq = makeSixBands (48000.0f);
        std::vector<std::tuple<int, float, float>> reports;
        eq->onEqBandChanged = [&] (int band, float hz, float db) { reports.emplace_back (band, hz, db); };

        auto map = fullMap();
        c.edit (map);
        eq->setSnapshot (map, true);

        if (! c.applied)
        {
            // A refused map must leave no trace: no report is sent, and band 0 keeps its default
            // instead of taking 80 Hz.
            EXPECT_TRUE (reports.empty());
            EXPECT_FLOAT_EQ (eq->getBand (0).frequency, 199.8f);
            continue;
        }
        // Stops here on a wrong count, since the next check reads element 3. That report is band 3
        // with 1000 Hz and 3 - 2 = 1 dB.
        ASSERT_EQ (reports.size(), 6u);
        EXPECT_EQ (reports[3], std::make_tuple (3, 1000.0f, 1.0f));
        EXPECT_FLOAT_EQ (eq->getBand (5).frequency, 5400.0f);
        EXPECT_FLOAT_EQ (eq->getBand (0).gainDb, -2.0f);
    }

    // A band missing a key keeps its settings; values beyond the controls' range are limited.
    auto eq = makeSixBands (48000.0f);
    auto map = fullMap();
    // Leaves eleven entries, which is still accepted. Band 1 has its Freq1 of 300 but no gain, and
    // must keep 379.6 Hz: a band is set from both keys or not at all.
    map.erase ("Gain1");
    map["Freq2"] = "10";
    map["Gain3"] = "60";
    eq->setSnapshot (map, false);
    EXPECT_FLOAT_EQ (eq->getBand (1).frequency, 379.6f);
    EXPECT_FLOAT_EQ (eq->getBand (2).frequency, 20.0f);
    EXPECT_FLOAT_EQ (eq->getBand (3).gainDb, 24.0f);
}

TEST (Equalizer, BypassSkipsTheBandsAndAClearRequestEmptiesThem)
{
    auto eq = makeSixBands (48000.0f);
    eq->setBandGain (2, 12.0f);
    for (int i = 0; i < 100; ++i)
    {
        auto l = std::sin ((float) i), r = l;
        eq->process (l, r);
    }
    // Makes sure there is state to clear; otherwise the zeros expected at the end would prove
    // nothing.
    ASSERT_NE (eq->getBand (2).left.s2, 0.0f);

    eq->bypass = true;
    // The request has to be carried out by the end of the next process call even though bypass is
    // on. Otherwise old state would be heard when the bands are switched back in.
    eq->requestStateClear();
    auto l = 0.25f, r = -0.5f;
    eq->process (l, r);
    EXPECT_EQ (l, 0.25f);
    EXPECT_EQ (r, -0.5f);
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_EQ (eq->getBand (b).left.s1, 0.0f);
        EXPECT_EQ (eq->getBand (b).right.s2, 0.0f);
    }
}
