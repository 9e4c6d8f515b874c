// The strips' SIMD lanes against each strip's own scalar chain, on every
// instruction set this processor runs, over thousands of random settings.
#include <gtest/gtest.h>

#include "dsp/MixerLaws.h"
#include "dsp/StripLanes.h"
#include "dsp/TVStripChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;

/** Every setting of a strip drawn at random, extremes included: dynamics on
    or off, the gate at its off value, the compressor switched off, each band
    flat, boosting or cutting anywhere from 20 Hz to 20 kHz, the pan at its
    ends and centre, either polarity, muted, the equaliser off. */
struct Settings
{
    VRD1_DSP::ParameterStruct dynamics;
    bool equaliserOn = false;
    float bandFrequency[6] {}, bandGain[6] {};
    float pan = 0.5f, volume = 0.757f, phase = 1.0f, sendA = 0.0f, sendB = 0.0f;
    bool mute = false;

    static Settings random (juce::Random& r)
    {
        const auto uniform = [&r] (float low, float high) { return low + (high - low) * r.nextFloat(); };
        const auto chance = [&r] (float p) { return r.nextFloat() < p; };

        Settings s;
        auto& d = s.dynamics;
        d.dynamicsOn = chance (0.6f);
        d.compressorOn = chance (0.7f);
        d.gateThreshold = chance (0.3f) ? -96.0f : uniform (-96.0f, 0.0f);
        d.gateAttack = uniform (0.05f, 250.0f);
        d.gateRelease = uniform (20.0f, 5000.0f);
        d.threshold = uniform (-40.0f, 20.0f);
        d.ratio = chance (0.2f) ? 50.0f : uniform (1.1f, 50.0f);
        d.attack = uniform (0.5f, 100.0f);
        d.release = uniform (50.0f, 5000.0f);
        d.makeupGain = uniform (-20.0f, 20.0f);
        d.limiterThreshold = uniform (-20.0f, 20.0f);

        s.equaliserOn = chance (0.7f);
        for (int b = 0; b < 6; ++b)
        {
            s.bandFrequency[b] = 20.0f * std::pow (1000.0f, r.nextFloat());
            s.bandGain[b] = chance (0.3f) ? 0.0f : uniform (-24.0f, 24.0f);
        }

        const auto panChoice = r.nextInt (5);
        s.pan = panChoice == 0 ? 0.0f : panChoice == 1 ? 1.0f : panChoice == 2 ? 0.5f : r.nextFloat();
        s.volume = chance (0.1f) ? 0.0f : r.nextFloat();
        s.mute = chance (0.1f);
        s.phase = chance (0.5f) ? -1.0f : 1.0f;
        s.sendA = r.nextFloat();
        s.sendB = r.nextFloat();
        return s;
    }

    void applyTo (TVStripChain& chain) const
    {
        chain.dynamics.setSnapshot (dynamics);
        chain.setEqualizerOn (equaliserOn);
        for (int b = 0; b < 6; ++b)
        {
            chain.equalizer.setBandFrequency (b, bandFrequency[b]);
            chain.equalizer.setBandGain (b, bandGain[b]);
        }
        chain.setPan (pan);
        chain.setVolume (volume);
        chain.setMute (mute);
        chain.setPhase (phase);
        chain.setSends (sendA, sendB);
    }
};

/** A source that exercises the chain: noise at levels from whisper to well
    over full scale, with silences that open and close the gate, and a sine. */
void fillSource (juce::Random& r, int kind, float level, float* left, float* right, int n, int start)
{
    for (int i = 0; i < n; ++i)
    {
        const auto t = start + i;
        const auto gated = kind == 1 && (t / 300) % 3 == 0 ? 0.0f : 1.0f;
        const auto tone = kind == 2 ? std::sin (0.01f * (float) t) : 0.0f;
        left[i] = level * (gated * (r.nextFloat() * 2.0f - 1.0f) + tone);
        right[i] = kind == 3 ? left[i] : level * (gated * (r.nextFloat() * 2.0f - 1.0f) - tone);
    }
}

struct Strip
{
    std::unique_ptr<TVStripChain> chain;
    std::vector<float> left, right, sendA, sendB;

    explicit Strip (int maxBlock)
        : chain (std::make_unique<TVStripChain> (rate)), left ((size_t) maxBlock), right ((size_t) maxBlock),
          sendA ((size_t) maxBlock), sendB ((size_t) maxBlock)
    {
    }

    StripLanes::Strip lane() { return { chain.get(), left.data(), right.data(), sendA.data(), sendB.data() }; }
};

double dbDifference (float a, float b)
{
    return std::abs (MixerLaws::gainToDb (std::max (a, 1e-30f)) - MixerLaws::gainToDb (std::max (b, 1e-30f)));
}

bool sameBits (const float* a, const float* b, int n)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}

/** Restores the best instruction set when a test ends. */
struct BestInstructionSetAfterwards
{
    ~BestInstructionSetAfterwards() { StripLanes::useInstructionSetForTest (0); }
};
} // namespace

//==============================================================================
// Thousands of random settings, 37 strips at a time (so the last pack is
// partly empty), in blocks of sizes around the lanes' chunks, with settings
// changed, states reset and equalisers switched between blocks. Each strip
// in lanes is compared with its own scalar chain fed the same frames: within
// 1e-6 (relative above full scale) for everything but the compressor, whose
// gain comes from a logarithm and exponential of its own and stays within
// 0.001 dB; the samples of a strip whose compressor has worked stay within
// 1e-5, what that gain's last bits allow. The same strips rendered one per pack give the same samples to
// the bit: no lane sees another.
TEST (StripLanes, MatchTheScalarChainOnEveryInstructionSet)
{
    const BestInstructionSetAfterwards restore;
    const auto instructionSets = StripLanes::instructionSetsHere();
    ASSERT_FALSE (instructionSets.empty());

    constexpr int numStrips = 37, rounds = 60;
    const int blockSizes[] { 256, 1, 64, 65, 7, 200 };
    constexpr int maxBlock = 256;

    for (const auto instructionSet : instructionSets)
    {
        StripLanes::useInstructionSetForTest (instructionSet);
        const juce::String name = StripLanes::instructionSetName (instructionSet);
        ASSERT_EQ (name, juce::String (StripLanes::instructionSet()));
        SCOPED_TRACE (name);

        juce::ScopedNoDenormals noDenormals; // the scalar chain runs so on the audio thread
        juce::Random random (1234);
        double worstSampleDifference = 0.0, worstCompressedDifference = 0.0, worstCompressorDb = 0.0;
        int parameterSets = 0, compressingStrips = 0;

        for (int round = 0; round < rounds; ++round)
        {
            std::vector<Strip> lanes, alone, scalar;
            for (int s = 0; s < numStrips; ++s)
            {
                lanes.emplace_back (maxBlock);
                alone.emplace_back (maxBlock);
                scalar.emplace_back (maxBlock);
            }

            // Strips whose compressor has worked on their samples this round:
            // what follows it (and the limiter's and equaliser's states) takes
            // the last bits of its gain along.
            std::vector<bool> compressed ((size_t) numStrips, false);

            std::vector<int> kinds;
            std::vector<float> levels;
            for (int s = 0; s < numStrips; ++s)
            {
                kinds.push_back (random.nextInt (4));
                levels.push_back (std::pow (10.0f, -3.0f + 3.5f * random.nextFloat()));
            }

            int position = 0;
            for (size_t blockIndex = 0; blockIndex < std::size (blockSizes); ++blockIndex)
            {
                const auto n = blockSizes[blockIndex];
                std::vector<StripLanes::Strip> pack;
                for (int s = 0; s < numStrips; ++s)
                {
                    // New settings for every strip at the start, for some later.
                    if (blockIndex == 0 || random.nextInt (4) == 0)
                    {
                        const auto settings = Settings::random (random);
                        for (auto* set : { &lanes, &alone, &scalar })
                            settings.applyTo (*(*set)[(size_t) s].chain);
                        if (settings.dynamics.dynamicsOn && settings.dynamics.compressorOn)
                            compressed[(size_t) s] = true;
                        ++parameterSets;
                    }
                    if (blockIndex == 3 && s % 5 == 0)
                        for (auto* set : { &lanes, &alone, &scalar })
                            (*set)[(size_t) s].chain->resetProcessingState();

                    auto& strip = scalar[(size_t) s];
                    fillSource (random, kinds[(size_t) s], levels[(size_t) s], strip.left.data(), strip.right.data(), n, position);
                    for (auto* copy : { &lanes[(size_t) s], &alone[(size_t) s] })
                    {
                        std::copy_n (strip.left.begin(), n, copy->left.begin());
                        std::copy_n (strip.right.begin(), n, copy->right.begin());
                    }
                    pack.push_back (lanes[(size_t) s].lane());
                }
                position += n;

                StripLanes::process (pack.data(), numStrips, n);
                for (auto& strip : alone)
                {
                    const auto one = strip.lane();
                    StripLanes::process (&one, 1, n);
                }

                for (int s = 0; s < numStrips; ++s)
                {
                    auto& expected = scalar[(size_t) s];
                    auto& got = lanes[(size_t) s];
                    expected.chain->processBlock (expected.left.data(), expected.right.data(), expected.sendA.data(),
                                                  expected.sendB.data(), n);

                    const auto& dynamics = expected.chain->dynamics;
                    const auto compressing = dynamics.dynamicsActive.load() && dynamics.compGain.load() < 1.0f;
                    compressingStrips += compressing ? 1 : 0;

                    const auto tolerance = compressed[(size_t) s] ? 1e-5f : 1e-6f;
                    const std::vector<float>* channels[][2] { { &expected.left, &got.left }, { &expected.right, &got.right },
                                                              { &expected.sendA, &got.sendA }, { &expected.sendB, &got.sendB } };
                    for (const auto& channel : channels)
                    {
                        for (int i = 0; i < n; ++i)
                        {
                            const auto want = (*channel[0])[(size_t) i], have = (*channel[1])[(size_t) i];
                            const auto difference = std::abs (want - have) / std::max (1.0f, std::abs (want));
                            auto& worst = compressed[(size_t) s] ? worstCompressedDifference : worstSampleDifference;
                            worst = std::max (worst, (double) difference);
                            ASSERT_LE (difference, tolerance) << "round " << round << ", strip " << s << ", block " << blockIndex
                                                          << ", frame " << i << ": " << want << " against " << have;
                        }
                    }

                    const auto& lane = got.chain->dynamics;
                    const auto compDb = dbDifference (dynamics.compGain.load(), lane.compGain.load());
                    worstCompressorDb = std::max (worstCompressorDb, compDb);
                    ASSERT_LE (compDb, 0.001) << "round " << round << ", strip " << s;
                    ASSERT_LE (dbDifference (dynamics.gateGain.load(), lane.gateGain.load()), 0.001);
                    ASSERT_LE (dbDifference (dynamics.limiterGain.load(), lane.limiterGain.load()), 0.001);
                    ASSERT_NEAR (dynamics.outputLevel.load(), lane.outputLevel.load(), tolerance * std::max (1.0f, dynamics.outputLevel.load()));
                    ASSERT_NEAR (expected.chain->currentLevel.load(), got.chain->currentLevel.load(),
                                 tolerance * std::max (1.0f, expected.chain->currentLevel.load()));
                    ASSERT_EQ (expected.chain->sendAOut, expected.sendA[(size_t) n - 1]);
                    ASSERT_NEAR (got.chain->sendAOut, expected.chain->sendAOut, tolerance * std::max (1.0f, std::abs (expected.chain->sendAOut)));

                    const auto& single = alone[(size_t) s];
                    ASSERT_TRUE (sameBits (single.left.data(), got.left.data(), n) && sameBits (single.right.data(), got.right.data(), n)
                                 && sameBits (single.sendA.data(), got.sendA.data(), n) && sameBits (single.sendB.data(), got.sendB.data(), n))
                        << "strip " << s << " depends on its pack";
                }
            }
        }

        EXPECT_GT (parameterSets, 3000);
        EXPECT_GT (compressingStrips, 150) << "the compressor must be at work in many strips";
        std::printf ("[ lanes    ] %s: %d lanes, %d settings, worst sample difference %.3g (compressed strips %.3g),"
                     " worst compressor gain %.3g dB\n",
                     name.toRawUTF8(), StripLanes::lanesPerPack(), parameterSets, worstSampleDifference,
                     worstCompressedDifference, worstCompressorDb);
    }
}
