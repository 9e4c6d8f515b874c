// The delay and the reverb in the engine's block: fed by the strips' sends,
// heard on the effect-return subgroups only, switched and set from the
// effect page's controls, rebuilt by audio preparation.
#include "support/EngineFixture.h"
#include "support/TestKit.h"

#include "engine/SubGroupCore.h"

using namespace TV2DataSets;
using testkit::Engine;
using Delay = EffectControls::Delay;
using Reverb = EffectControls::Reverb;

namespace
{
constexpr int blockSize = Engine::blockSize;

class EngineEffects : public testkit::TempHomeTest
{
};

/** The loudest sample of device channel ch over n blocks. */
float loudest (Engine& e, int ch, int numBlocks)
{
    float peak = 0.0f;
    for (int b = 0; b < numBlocks; ++b)
        peak = std::max (peak, e.render().getMagnitude (ch, 0, blockSize));
    return peak;
}
} // namespace

//==============================================================================
// A stem sent to the delay (send A) and the reverb (send B) is heard dry on
// its own subgroup and through both effects on the effect-return subgroup
// only; the delay's share of the reverb input feeds the reverb from the
// delay alone.
TEST_F (EngineEffects, ReturnsReachTheEffectSubgroupsOnly)
{
    Engine e;
    auto& strip = e.addTrack (testkit::sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0 });
    strip.track->sendA = 1.0f;
    strip.track->sendB = 0.0f;
    strip.Update (-1);
    e.setGroup (0, 0, 1, 0.757f);
    e.setGroup (2, 4, 5, 0.757f);
    e.setGroup (3, 6, 7, 0.757f);

    auto& p = *e.processor;
    p.setEffectSubOutputs ({ 2 });
    p.setDelayControl (Delay::Time, 0.01f);
    p.setDelayControl (Delay::Level, 1.0f);
    p.setDelayControl (Delay::Toggle, 1.0f);
    p.setReverbControl (Reverb::Level, 1.0f);
    p.setReverbControl (Reverb::InputFromFX1, 1.0f);
    p.setReverbControl (Reverb::Toggle, 1.0f);
    EXPECT_TRUE (e.song->FX1Data.on);
    EXPECT_TRUE (e.song->FX2Data.on);
    EXPECT_EQ (e.song->FX1toFX2, 1.0f);
    e.start (2.0);

    for (int b = 0; b < 60; ++b)
        e.render();
    EXPECT_GT (p.effectBuffers.getMagnitude (PluginProjectAudioProcessor::reverbLeft, 0, blockSize), 1.0e-3f)
        << "the delay feeds the reverb";
    EXPECT_GT (loudest (e, 4, 10), 0.05f);
    EXPECT_GT (loudest (e, 0, 10), 0.3f);
    for (const auto ch : { 2, 3, 6, 7 })
        EXPECT_EQ (loudest (e, ch, 4), 0.0f) << "channel " << ch;

    // Moved to subgroup 3: heard there, and subgroup 2 falls silent.
    p.setEffectSubOutputs ({ 3 });
    e.render();
    e.render();
    EXPECT_EQ (loudest (e, 4, 4), 0.0f);
    EXPECT_GT (loudest (e, 6, 4), 0.05f);
}

// Switching the reverb off silences its tail at once (the strips fall
// silent, the delay is off); on again, nothing of the old tail comes back.
// The delay and reverb keep ringing while the strips are skipped.
TEST_F (EngineEffects, ReverbOffCutsTheTailAndOnAgainStartsEmpty)
{
    Engine e;
    auto& strip = e.addTrack (testkit::sineStem (scratch(), "a.wav", 440.0, 0.5f, 0.3), { 0 });
    strip.track->sendB = 1.0f;
    strip.Update (-1);
    e.setGroup (0, 0, 1, 0.0f); // the dry stem is not heard
    e.setGroup (2, 4, 5, 0.757f);
    auto& p = *e.processor;
    p.setEffectSubOutputs ({ 2 });
    p.setReverbControl (Reverb::Level, 1.0f);
    p.setReverbControl (Reverb::Decay, 1.0f);
    p.setReverbControl (Reverb::Toggle, 1.0f);
    e.start (2.0);

    for (int b = 0; b < 70; ++b) // past the stem's end at 0.3 s
        e.render();
    p.isLoading = true;
    EXPECT_GT (loudest (e, 4, 4), 0.01f) << "the tail rings on";

    p.setReverbControl (Reverb::Toggle, 0.0f);
    e.render(); // the subgroup's block from before the switch
    EXPECT_EQ (loudest (e, 4, 20), 0.0f);

    p.setReverbControl (Reverb::Toggle, 1.0f);
    EXPECT_LT (loudest (e, 4, 40), 1.0e-6f);
}

// The delay's time knob in sync mode selects a note value at the song's
// tempo; switching sync off keeps the time that sounds and the knob shows
// it; a tapped time is stored as it is. The knob position always names
// what the delay plays.
TEST_F (EngineEffects, DelayTimeKnobAndSync)
{
    Engine e;
    auto& p = *e.processor;
    e.song->Tempo = 120.0;

    p.setDelayControl (Delay::Sync, 1.0f);
    p.setDelayControl (Delay::Time, 0.4f); // "1/4": 500 ms
    EXPECT_FLOAT_EQ (e.song->FX1Data.time, 0.1f);
    EXPECT_FLOAT_EQ (p.delayFx->getTimeTarget(), 0.1f);
    EXPECT_FLOAT_EQ (p.getDelayTimeKnobPosition(), 6.0f / 15.0f);

    // Sync off: the page sends the stored time through the time knob again.
    p.setDelayControl (Delay::Sync, 0.0f);
    p.setDelayControl (Delay::Time, e.song->FX1Data.time);
    EXPECT_FLOAT_EQ (p.delayFx->getTimeTarget(), 0.1f);
    EXPECT_FLOAT_EQ (p.getDelayTimeKnobPosition(), 0.1f);

    // Sync on again: the knob at 0.1 selects "1/2 D" (index 1).
    p.setDelayControl (Delay::Sync, 1.0f);
    p.setDelayControl (Delay::Time, e.song->FX1Data.time);
    EXPECT_FLOAT_EQ (e.song->FX1Data.time, 240.0f / (120.0f * 1.333f) * 1000.0f / 5000.0f);
    EXPECT_FLOAT_EQ (p.getDelayTimeKnobPosition(), 1.0f / 15.0f);

    EXPECT_TRUE (p.setDelayTime (0.37f));
    EXPECT_EQ (e.song->FX1Data.time, 0.37f);
    EXPECT_EQ (p.delayFx->getTimeTarget(), 0.37f);
}

// Preparing for a new rate rebuilds both effects for it: the delay still
// holds 5 s, the reverb's pre-delay 250 ms; the song's settings apply again.
TEST_F (EngineEffects, PreparationRebuildsTheEffectsForTheRate)
{
    Engine e;
    auto& p = *e.processor;
    p.setDelayControl (Delay::Level, 0.8f);
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        p.prepareToPlay (rate, blockSize);
        EXPECT_EQ (p.delayFx->getLineLength(), (int) (rate * 5.0));
        EXPECT_EQ (p.reverbFx->getPreDelayMaxLength(), (int) (rate * 0.25));
        EXPECT_FLOAT_EQ (p.delayFx->getLevelTarget(), 0.25f) << "construction settings";

        EXPECT_TRUE (p.restoreDelayFromSong());
        EXPECT_TRUE (p.restoreReverbFromSong());
        EXPECT_FLOAT_EQ (p.delayFx->getLevelTarget(), 0.64f);
        EXPECT_FLOAT_EQ (p.reverbFx->getOutputGain(), 0.04f);
    }
}

// While only silence passes through them the effects rest (no work per
// sample), but never cut a tail short: a sound's echo four seconds later
// still comes back, and only once it has died away does the delay rest,
// until the next sound wakes it.
TEST_F (EngineEffects, ADelayRestsOverSilenceButNeverLosesAnEcho)
{
    Engine e;
    auto& strip = e.addTrack (testkit::sineStem (scratch(), "a.wav", 440.0, 0.5f, 0.1), { 0 });
    strip.track->sendA = 1.0f;
    strip.Update (-1);
    e.setGroup (0, 0, 1, 0.757f);
    e.setGroup (2, 4, 5, 0.757f);

    auto& p = *e.processor;
    p.setEffectSubOutputs ({ 2 });
    p.setDelayControl (Delay::Time, 0.8f); // 4 s
    p.setDelayControl (Delay::Feedback, 0.0f);
    p.setDelayControl (Delay::Level, 1.0f);
    p.setDelayControl (Delay::Toggle, 1.0f);
    e.start (30.0);

    const auto blocksPerSecond = Engine::rate / blockSize;
    const auto secondOf = [&] (int block) { return block / blocksPerSecond; };
    double echoAt = -1.0;
    bool restedBeforeTheEcho = false;
    int block = 0;
    for (; secondOf (block) < 8.0; ++block)
    {
        const auto out = e.render();
        if (echoAt < 0.0 && secondOf (block) > 1.0 && out.getMagnitude (4, 0, blockSize) > 0.05f)
            echoAt = secondOf (block);
        restedBeforeTheEcho = restedBeforeTheEcho || (echoAt < 0.0 && p.delayGate.isResting());
    }
    EXPECT_NEAR (echoAt, 4.0, 0.5) << "the echo came back";
    EXPECT_FALSE (restedBeforeTheEcho);

    for (; secondOf (block) < 16.0; ++block)
        e.render();
    EXPECT_TRUE (p.delayGate.isResting()) << "the tail has died";
    EXPECT_EQ (loudest (e, 4, 4), 0.0f);

    // A new sound wakes it, and its echo comes back too.
    p.setPlayPosition (0.0);
    double secondEcho = -1.0;
    for (int b = 0; b < (int) (6.0 * blocksPerSecond) && secondEcho < 0.0; ++b)
        if (e.render().getMagnitude (4, 0, blockSize) > 0.05f && b > (int) blocksPerSecond)
            secondEcho = secondOf (b);
    EXPECT_NEAR (secondEcho, 4.0, 0.5);
    EXPECT_FALSE (p.delayGate.isResting());
}
