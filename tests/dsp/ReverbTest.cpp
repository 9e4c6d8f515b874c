// FX2, the song's reverb, and the synthesiser's reverb: their geometry at a
// rate, the impulse reaching both sides together, emptying, and changes
// carried out between samples while another thread processes.
#include <gtest/gtest.h>

#include "dsp/CVrnReverb.h"
#include "dsp/FX_Reverb.h"
#include "dsp/TV2DelayFx.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
void runSilence (CVrnReverb& reverb, int numSamples)
{
    float l, r;
    for (int i = 0; i < numSamples; ++i)
        reverb.process (0.0f, l, r);
}
} // namespace

//==============================================================================
// What the settings do to the network at 48 kHz: the pre-delay (12000
// samples at most, 595 at construction), the size of the tank all-passes,
// and the all-pass coefficients of the diffusion.
TEST (Reverb, SettingsShapeTheNetwork)
{
    CVrnReverb reverb (48000.0f);
    EXPECT_EQ (reverb.getPreDelayMaxLength(), 12000);
    EXPECT_EQ (reverb.getPreDelayLength(), 595);
    EXPECT_EQ (reverb.getTankDiffuser (0).maxLength, (int) (48000.0f * 3.25f * 0.0381f));

    struct Case
    {
        float preDelay;
        int preDelayLength;
        float size, sizeFraction;
        float diffusion, inputCoefficient, tankCoefficient;
    };
    for (const auto& c : { Case { 1.0f, 12000, 1.0f, 1.0f, 1.0f, 0.71f, 0.81f },
                           Case { 0.0f, 120, 0.0f, 0.08f, 0.0f, 0.01f, 0.11f },
                           Case { 0.2f, 595, 0.5f, 0.31f, 0.7f, 0.595662f, 0.695662f } })
    {
        SCOPED_TRACE (c.preDelay);
        reverb.setPreDelay (c.preDelay);
        reverb.setSize (c.size);
        reverb.setDiffusion (c.diffusion);
        runSilence (reverb, 1); // length changes happen between samples

        EXPECT_EQ (reverb.getPreDelayLength(), c.preDelayLength);
        for (int i = 0; i < 8; ++i)
        {
            const auto& line = reverb.getTankDiffuser (i);
            EXPECT_EQ (line.length, (int) ((float) line.maxLength * c.sizeFraction));
        }
        EXPECT_NEAR (reverb.getInputDiffusion(), c.inputCoefficient, 1e-5);
        EXPECT_NEAR (reverb.getTankDiffusion(), c.tankCoefficient, 1e-5);
    }

    reverb.setDecay (1.0f);
    EXPECT_FLOAT_EQ (reverb.getDecay(), 0.92f);
    reverb.setDecay (0.0f);
    EXPECT_FLOAT_EQ (reverb.getDecay(), 0.3f);
}

// An impulse reaches the left and the right output on the same sample,
// after the pre-delay; Reset empties the tail before the next sample.
TEST (Reverb, ImpulseReachesBothSidesTogetherAndResetEmptiesIt)
{
    for (const auto preDelay : { 0.0f, 0.2f, 0.7f })
    {
        SCOPED_TRACE (preDelay);
        CVrnReverb reverb (48000.0f);
        reverb.setPreDelay (preDelay);
        reverb.setLevel (1.0f);

        std::vector<float> left (20000), right (20000);
        for (size_t i = 0; i < left.size(); ++i)
            reverb.process (i == 0 ? 1.0f : 0.0f, left[i], right[i]);

        auto first = [] (const std::vector<float>& v)
        {
            for (size_t i = 0; i < v.size(); ++i)
                if (std::abs (v[i]) > 1.0e-4f)
                    return (int) i;
            return -1;
        };
        EXPECT_GE (first (left), reverb.getPreDelayLength() - 1);
        EXPECT_EQ (first (left), first (right));

        reverb.Reset();
        float l = 1.0f, r = 1.0f;
        reverb.process (0.0f, l, r);
        EXPECT_EQ (l, 0.0f);
        EXPECT_EQ (r, 0.0f);
    }
}

// The synthesiser's reverb: lines scaled from 32768 Hz, set up as the
// synthesiser uses it (stage-1 line 3782 samples at 44.1 kHz), adding its
// reverberation to the dry signal.
TEST (Reverb, SynthesiserReverbLinesAndOutput)
{
    FX_Reverb reverb (44100.0f);
    EXPECT_EQ (reverb.getLineLength (8), (int) (44100.0f / 32768.0f * 3123.0f));

    reverb.configureForSynthesiser (0.4f);
    EXPECT_FLOAT_EQ (reverb.getOutputGain(), 0.16f);
    float left = 0.0f, right = 0.0f;
    reverb.process (left, right); // the new lengths apply before this sample
    EXPECT_EQ (reverb.getLineLength (8), 3782);
    EXPECT_EQ (reverb.getLineLength (0), (int) (44100.0f / 32768.0f * 123.0f * 0.9f));

    // A dry impulse passes, and the reverberation follows on both sides.
    left = right = 1.0f;
    reverb.process (left, right);
    EXPECT_NEAR (left, 1.0f, 0.01f);
    EXPECT_NE (left, 1.0f);
    float tailLeft = 0.0f, tailRight = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        reverb.process (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        tailLeft = std::max (tailLeft, std::abs (l));
        tailRight = std::max (tailRight, std::abs (r));
    }
    EXPECT_GT (tailLeft, 1.0e-3f);
    EXPECT_GT (tailRight, 1.0e-3f);
}

// The message thread resizes, shortens the pre-delay, empties and switches
// while the audio thread processes block after block: every change lands
// between samples, so nothing reads outside a line and the output stays
// finite.
TEST (Reverb, ChangesWhileProcessingLandBetweenSamples)
{
    CVrnReverb reverb (48000.0f);
    FX_Reverb synthReverb (48000.0f);
    TV2DelayFx delay (48000.0f);
    reverb.setLevel (1.0f);
    delay.setTime (0.001f);

    std::atomic<bool> stop { false }, bad { false };
    std::thread audio (
        [&]
        {
            juce::Random random (3);
            std::vector<float> in (256), l (256), r (256), dl (256), dr (256);
            while (! stop.load())
            {
                for (auto& x : in)
                    x = random.nextFloat() - 0.5f;
                reverb.processBlock (in.data(), l.data(), r.data(), 256);
                delay.processBlock (in.data(), dl.data(), dr.data(), 256);
                std::vector<float> sl (in), sr (in);
                synthReverb.processBlock (sl.data(), sr.data(), 256);
                for (size_t i = 0; i < 256; ++i)
                    if (! std::isfinite (l[i] + r[i] + dl[i] + dr[i] + sl[i] + sr[i]))
                        bad = true;
            }
        });

    juce::Random random (5);
    for (int i = 0; i < 3000; ++i)
    {
        reverb.setSize (random.nextFloat());
        reverb.setPreDelay (random.nextFloat());
        if (i % 7 == 0)
            reverb.Reset();
        synthReverb.MakeRevBuffers (0.1f + 0.9f * random.nextFloat());
        delay.setToggle (i % 2 == 0);
        delay.setTime (random.nextFloat());
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_FALSE (bad.load());
}
