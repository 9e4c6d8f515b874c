/*
 * Feeds steady frames, silence, a sine and noise through a mixer strip and compares outputs, sends
 * and levels with values worked out from the mixer laws. Frames are processed in place, while the
 * sends and levels stay in the chain as members, so they are read after the last frame. The fader
 * glides towards its setting, so tests of settled values first run thousands of frames. The last
 * test runs two equally configured chains side by side, one by blocks and one by frames, and
 * demands identical bits.
 */
#include <gtest/gtest.h>

#include "dsp/MixerLaws.h"
#include "dsp/TVStripChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;

struct Frame
{
    float left, right, sendA, sendB;
};

/** Runs a steady frame through the chain long enough for the fader's
    smoothing to arrive, and returns the last output frame. */
Frame settle (TVStripChain& chain, float left, float right, int samples = 20000)
{
    Frame f {};
    for (int i = 0; i < samples; ++i)
    {
        // The input is loaded again for every frame because process overwrites both arguments with
        // its output; otherwise the strip would be fed its own result.
        f.left = left;
        f.right = right;
        chain.process (f.left, f.right);
    }
    f.sendA = chain.sendAOut;
    f.sendB = chain.sendBOut;
    return f;
}

bool sameBits (float a, float b)
{
    // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while a NaN matches
    // one with the same bits.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

//==============================================================================
TEST (StripChain, FaderScale)
{
    struct Case
    {
        float position, db, gain;
    };
    const Case cases[] {
        { 0.0f, -72.0f, 0.0f },          // silence
        { 0.757f, 0.036f, 1.0042f },     // about 0 dB
        { 1.0f, 6.0f, 1.9953f },         // +6 dB
        { 0.5f, -8.014f, 0.39747f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_NEAR (MixerLaws::faderPositionToDb (c.position), c.db, 0.01f);
        // At position 0 the gain must be true silence: -72 dB would be a gain of about 2.5e-4,
        // which is outside the tolerance.
        EXPECT_NEAR (MixerLaws::faderPositionToGain (c.position), c.gain, 2e-4f);
        if (c.position > 0.0f)
            EXPECT_NEAR (MixerLaws::faderDbToPosition (c.db), c.position, 1e-3f);

        // Through a whole strip: polarity, flat dynamics and bands, centred pan.
        TVStripChain chain (rate);
        chain.setVolume (c.position);
        const auto out = settle (chain, 0.5f, 0.5f);
        EXPECT_NEAR (out.left, 0.5f * c.gain, 1e-4f);
        EXPECT_NEAR (out.right, 0.5f * c.gain, 1e-4f);
    }
}

TEST (StripChain, FaderSmoothsMuteAndRestartsFromSilence)
{
    juce::ScopedNoDenormals noDenormals; // as on the audio thread: the fade ends in 0
    TVStripChain chain (rate);
    chain.setVolume (1.0f);
    chain.setSends (0.5f, 1.0f);
    const auto unmuted = settle (chain, 0.25f, 0.25f);
    const auto gain = MixerLaws::faderPositionToGain (1.0f);

    chain.setMute (true);
    auto l = 0.25f, r = 0.25f;
    for (int i = 0; i < 100; ++i)
    {
        l = r = 0.25f;
        chain.process (l, r);
    }
    // Each frame keeps 99% of the fader's gain, so after 100 frames about 0.366 of it is left:
    // 0.25 x 1.9953 x 0.366 is about 0.183.
    const auto expected = 0.25f * gain * std::pow (0.99f, 100.0f);
    EXPECT_NEAR (l, expected, 1e-4f);
    EXPECT_NEAR (chain.sendAOut, 0.5f * expected, 1e-4f);
    // Dividing by the unmuted send leaves only the fade, which shows that the sends follow the
    // fader down.
    EXPECT_NEAR (chain.sendBOut / unmuted.sendB, std::pow (0.99f, 100.0f), 1e-3f);
    // After 20,100 muted frames in all, the remaining gain is far below the smallest float, so an
    // exact zero can be asked for.
    EXPECT_EQ (settle (chain, 0.25f, 0.25f).left, 0.0f);

    // After a reset (the transport stopped) the first frame rises from silence.
    chain.setMute (false);
    // Brings the fader back up first; without this the gain would already be zero and the reset
    // would have nothing to show.
    settle (chain, 0.25f, 0.25f);
    const auto meterBefore = chain.meter.level;
    chain.resetProcessingState();
    l = r = 0.25f;
    chain.process (l, r);
    // One smoothing step up from zero gives the target gain times the coefficient; a gain that
    // survived the reset would give the full level at once.
    EXPECT_NEAR (l, 0.25f * gain * FaderGain::newCoefficient, 1e-6f);
    EXPECT_GT (chain.meter.level, 0.9f * meterBefore); // the meter is not reset
}

// Sends are taken after the fader, before the pan, from both sides.
TEST (StripChain, PanAndSends)
{
    struct Case
    {
        float pan, left, right;
    };
    // The centre leaves both sides at full gain, and turning away from it lowers only the opposite
    // side, in a straight line: at 0.25 the right side gets 2 x 0.25 = 0.5.
    const Case cases[] {
        { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 0.5f }, { 0.5f, 1.0f, 1.0f }, { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        const auto law = MixerLaws::panLaw (c.pan);
        EXPECT_FLOAT_EQ (law.left, c.left);
        EXPECT_FLOAT_EQ (law.right, c.right);

        TVStripChain chain (rate);
        chain.setVolume (1.0f);
        chain.setPan (c.pan);
        chain.setSends (0.5f, 0.25f);

        const auto gain = MixerLaws::faderPositionToGain (1.0f);
        // The two sides differ so that swapped channels, or a send taken from one side alone,
        // would show.
        const auto out = settle (chain, 0.4f, 0.2f);
        EXPECT_NEAR (out.left, 0.4f * gain * c.left, 1e-4f);
        EXPECT_NEAR (out.right, 0.2f * gain * c.right, 1e-4f);

        // The mean of both sides after the fader, 0.3 x 1.9953 or about 0.599. It does not contain
        // the pan, so the sends and the level must come out the same in all five cases.
        const auto mono = (0.4f + 0.2f) * 0.5f * gain;
        EXPECT_NEAR (out.sendA, 0.5f * mono, 1e-4f);
        EXPECT_NEAR (out.sendB, 0.25f * mono, 1e-4f);
        EXPECT_NEAR (chain.currentLevel.load(), mono, 1e-4f);
    }
}

TEST (StripChain, PolarityFlipsBothSidesBeforeEverythingElse)
{
    TVStripChain chain (rate);
    chain.setPhase (-1.0f);
    chain.setSends (1.0f, 0.0f);
    const auto out = settle (chain, 0.3f, 0.1f);
    EXPECT_LT (out.left, 0.0f);
    EXPECT_LT (out.right, 0.0f);
    EXPECT_LT (out.sendA, 0.0f);
    // The level is a magnitude and stays positive although every sample is negative.
    EXPECT_GT (chain.currentLevel.load(), 0.0f);
}

// The level after the dynamics is taken before the equaliser and the fader;
// the meter after the fader.
TEST (StripChain, WhereTheLevelsAreTaken)
{
    TVStripChain chain (rate);
    chain.setVolume (0.0f);
    chain.setEqualizerOn (true);
    chain.equalizer.setBandGain (5, 24.0f);

    const auto out = settle (chain, 0.5f, 0.5f, 100000);
    EXPECT_EQ (out.left, 0.0f);
    EXPECT_LT (chain.currentLevel.load(), 1e-6f);
    // With the fader closed, a level taken after it would be zero; this one still reads the
    // input's 0.5.
    EXPECT_NEAR (chain.dynamics.outputLevel.load(), 0.5f, 1e-5f);
}

TEST (StripChain, MeterJumpsUpAndFallsToOnePercentInASecond)
{
    TVStripChain chain (rate);
    chain.setVolume (0.757f);
    settle (chain, 1.0f, 1.0f);
    const auto peak = chain.currentLevel.load();
    EXPECT_NEAR (peak, MixerLaws::faderPositionToGain (0.757f), 1e-4f);

    // One second of silence. A fall to 1% over 48000 frames means a factor of about 0.999904 per
    // frame.
    for (int i = 0; i < (int) rate; ++i)
    {
        auto l = 0.0f, r = 0.0f;
        chain.process (l, r);
    }
    // Dividing by the peak takes the fader's gain out of the check, so only the fall is measured.
    EXPECT_NEAR (chain.currentLevel.load() / peak, 0.01f, 5e-4f);
}

TEST (StripChain, EqualizerSwitch)
{
    TVStripChain chain (rate);
    chain.equalizer.setBandGain (2, 12.0f);
    chain.setVolume (1.0f);

    // Off: the bands are skipped.
    chain.setEqualizerOn (false);
    std::vector<float> l (256), r (256), a (256), b (256);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = std::sin (0.1f * (float) i);
    // processBlock works in place, so each run gets a copy and the source stays whole for the next
    // one.
    auto offL = l, offR = r;
    chain.processBlock (offL.data(), offR.data(), a.data(), b.data(), 256);
    // A filter state still at zero proves that the band never ran, which the output alone could
    // not tell.
    EXPECT_EQ (chain.equalizer.getBand (2).left.s2, 0.0f);

    chain.setEqualizerOn (true);
    auto onL = l, onR = r;
    chain.processBlock (onL.data(), onR.data(), a.data(), b.data(), 256);
    EXPECT_NE (chain.equalizer.getBand (2).left.s2, 0.0f);

    // Switching off clears the band states before the next frame.
    chain.setEqualizerOn (false);
    // A single frame is enough, because the states must be cleared before it is processed, not
    // faded out over a block.
    chain.processBlock (l.data(), r.data(), a.data(), b.data(), 1);
    for (int band = 0; band < chain.equalizer.getNumBands(); ++band)
    {
        EXPECT_EQ (chain.equalizer.getBand (band).left.s1, 0.0f);
        EXPECT_EQ (chain.equalizer.getBand (band).right.s2, 0.0f);
        EXPECT_EQ (chain.equalizer.getBand (band).right.hp, 0.0f);
    }
}

// The strip pool renders blocks; the engine's single-threaded loop renders
// frames. Both must give the same samples, with every stage at work and
// settings changing between blocks.
TEST (StripChain, BlocksGiveTheSameSamplesAsSingleFrames)
{
    juce::ScopedNoDenormals noDenormals;
    TVStripChain byBlock (rate), byFrame (rate);

    auto settings = VRD1_DSP::DefaultParameters;
    settings.gateThreshold = -30.0f;
    settings.gateAttack = 1.0f;
    settings.threshold = -18.0f;
    settings.ratio = 3.0f;
    settings.makeupGain = 4.0f;
    settings.limiterThreshold = -4.0f;
    settings.dynamicsOn = true;

    const auto configure = [&] (TVStripChain& chain, int step)
    {
        chain.dynamics.setSnapshot (settings);
        chain.setEqualizerOn (true);
        // Spreads the gains over -12 to 12 dB and moves every band at each step: band 2 at step 1
        // gives (14 + 5) % 25 - 12 = 7.
        for (int band = 0; band < 6; ++band)
            chain.equalizer.setBandGain (band, (float) ((band * 7 + step * 5) % 25 - 12));
        chain.setVolume (step % 2 == 0 ? 0.9f : 0.6f);
        chain.setPan (0.2f * (float) step);
        chain.setPhase (step == 3 ? -1.0f : 1.0f);
        chain.setSends (0.3f, 0.7f);
        chain.setMute (step == 4);
    };

    // The fixed seed repeats the same noise on each run, so a failure can be reproduced.
    juce::Random random (3);
    int step = 0;
    // Both chains live through all the sizes, so filter, dynamics and fader states must also carry
    // over correctly from one block to the next.
    for (const auto size : { 480, 1, 3, 7, 1024, 256, 64 })
    {
        SCOPED_TRACE (size);
        configure (byBlock, step);
        configure (byFrame, step);
        // The block before this one was muted, so the reset meets a strip that is just opening
        // again.
        if (step == 5)
        {
            byBlock.resetProcessingState();
            byFrame.resetProcessingState();
        }
        ++step;

        std::vector<float> left ((size_t) size), right ((size_t) size), sendA ((size_t) size),
            sendB ((size_t) size);
        // About one sample in four is scaled down to at most 0.01, or -40 dB, below the gate's
        // threshold of -30; the others reach up to 0.9.
        for (auto& s : left)
            s = (random.nextFloat() * 2.0f - 1.0f) * (random.nextInt (4) == 0 ? 0.01f : 0.9f);
        for (auto& s : right)
            s = random.nextFloat() * 2.0f - 1.0f;

        // Copied before processBlock overwrites the input, so that both chains get the same
        // frames.
        auto expectedLeft = left, expectedRight = right;
        byBlock.processBlock (left.data(), right.data(), sendA.data(), sendB.data(), size);

        for (size_t i = 0; i < (size_t) size; ++i)
        {
            byFrame.process (expectedLeft[i], expectedRight[i]);
            // Stops at the first differing sample: the states have parted by then, and later
            // differences would only follow from it.
            ASSERT_TRUE (sameBits (left[i], expectedLeft[i])) << i;
            ASSERT_TRUE (sameBits (right[i], expectedRight[i])) << i;
            ASSERT_TRUE (sameBits (sendA[i], byFrame.sendAOut)) << i;
            ASSERT_TRUE (sameBits (sendB[i], byFrame.sendBOut)) << i;
        }

        // The levels and gains hold their latest values, so they are compared once per block, when
        // both chains have processed the same number of frames.
        EXPECT_EQ (byBlock.currentLevel.load(), byFrame.currentLevel.load());
        EXPECT_EQ (byBlock.dynamics.gateGain.load(), byFrame.dynamics.gateGain.load());
        EXPECT_EQ (byBlock.dynamics.compGain.load(), byFrame.dynamics.compGain.load());
        EXPECT_EQ (byBlock.dynamics.limiterGain.load(), byFrame.dynamics.limiterGain.load());
        EXPECT_EQ (byBlock.dynamics.outputLevel.load(), byFrame.dynamics.outputLevel.load());
    }
}
