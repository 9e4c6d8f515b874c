// The song's delay (FX1) and reverb (FX2): their settings from the effect
// page and the song, and their place in the engine's block.
#include "PluginProcessor.h"

#include "engine/SubGroupCore.h"
#include "dsp/BPMSyncCalculator.h"

using namespace TV2DataSets;

namespace
{
void applyDelayControl (TV2DelayFx& fx, EffectControls::Delay control, float value)
{
    using C = EffectControls::Delay;
    switch (control)
    {
        case C::Time: fx.setTime (value); break;
        case C::Level: fx.setLevel (value); break;
        case C::Feedback: fx.setFeedback (value); break;
        case C::Spread: fx.setSpread (value); break;
        case C::HighPass: fx.setHighPass (value); break;
        case C::LowPass: fx.setLowPass (value); break;
        case C::Drive: fx.setDrive (value); break;
        case C::ModRate: fx.setModRate (value); break;
        case C::ModAmount: fx.setModAmount (value); break;
        case C::Toggle: fx.setToggle (value > 0.0f); break;
        case C::Sync: break; // only how the time knob reads
    }
}

/** The song's field of a delay knob (nullptr for the switches). */
float* delayField (DelayBlock& block, EffectControls::Delay control)
{
    using C = EffectControls::Delay;
    switch (control)
    {
        case C::Time: return &block.time;
        case C::Level: return &block.level;
        case C::Feedback: return &block.feedback;
        case C::Spread: return &block.spread;
        case C::HighPass: return &block.highPass;
        case C::LowPass: return &block.lowPass;
        case C::Drive: return &block.drive;
        case C::ModRate: return &block.modRate;
        case C::ModAmount: return &block.modAmount;
        case C::Toggle:
        case C::Sync: break;
    }
    return nullptr;
}

/** The song's field of a reverb knob (nullptr for the switch). */
float* reverbField (SongStructure& song, EffectControls::Reverb control)
{
    using C = EffectControls::Reverb;
    auto& block = song.FX2Data;
    switch (control)
    {
        case C::InputFromFX1: return &song.FX1toFX2;
        case C::Level: return &block.level;
        case C::Decay: return &block.decay;
        case C::Damp: return &block.damp;
        case C::Diffusion: return &block.diffusion;
        case C::PreDelay: return &block.preDelay;
        case C::Size: return &block.size;
        case C::HiShelf: return &block.hiShelf;
        case C::LoShelf: return &block.loShelf;
        case C::Toggle: break;
    }
    return nullptr;
}
} // namespace

//==============================================================================
bool PluginProjectAudioProcessor::setDelayControl (EffectControls::Delay control, float value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return false;

    auto& block = song->FX1Data;
    if (control == EffectControls::Delay::Time)
        return setDelayTime (BPMSyncCalculator::delayTimeForKnob (value, block.sync, song->Tempo));

    if (control == EffectControls::Delay::Toggle)
        block.on = value > 0.0f;
    else if (control == EffectControls::Delay::Sync)
        block.sync = value > 0.0f;
    else
        *delayField (block, control) = value;

    applyDelayControl (*delayFx, control, value);
    return true;
}

bool PluginProjectAudioProcessor::setDelayTime (float fraction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return false;

    song->FX1Data.time = fraction;
    delayFx->setTime (fraction);
    return true;
}

bool PluginProjectAudioProcessor::setReverbControl (EffectControls::Reverb control, float value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return false;

    auto& reverb = *reverbFx;
    using C = EffectControls::Reverb;
    if (control == C::Toggle)
    {
        const auto on = value > 0.0f;
        song->FX2Data.on = on;
        // Off: the audio thread no longer runs the reverb, and empties it
        // before it runs it again.
        if (! on)
            reverb.Reset();
        reverbOn.store (on, std::memory_order_release);
        return true;
    }

    *reverbField (*song, control) = value;
    switch (control)
    {
        case C::InputFromFX1: fx1ToFx2.store (value); break;
        case C::Level: reverb.setLevel (value); break;
        case C::Decay: reverb.setDecay (value); break;
        case C::Damp: reverb.setDamping (value); break;
        case C::Diffusion: reverb.setDiffusion (value); break;
        case C::PreDelay: reverb.setPreDelay (value); break;
        case C::Size: reverb.setSize (value); break;
        case C::HiShelf: reverb.setHighShelf (value); break;
        case C::LoShelf: reverb.setLowShelf (value); break;
        case C::Toggle: break;
    }
    return true;
}

bool PluginProjectAudioProcessor::restoreDelayFromSong()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return false;

    const auto& block = song->FX1Data;
    auto& fx = *delayFx;
    fx.setTime (block.time);
    fx.setToggle (block.on);
    fx.setLevel (block.level);
    fx.setFeedback (block.feedback);
    fx.setSpread (block.spread);
    fx.setHighPass (block.highPass);
    fx.setLowPass (block.lowPass);
    fx.setDrive (block.drive);
    fx.setModRate (block.modRate);
    fx.setModAmount (block.modAmount);
    return true;
}

bool PluginProjectAudioProcessor::restoreReverbFromSong()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return false;

    const auto& block = song->FX2Data;
    auto& reverb = *reverbFx;
    reverbOn.store (block.on, std::memory_order_release);
    fx1ToFx2.store (song->FX1toFX2);
    reverb.setLevel (block.level);
    reverb.setDecay (block.decay);
    reverb.setDamping (block.damp);
    reverb.setDiffusion (block.diffusion);
    reverb.setPreDelay (block.preDelay);
    reverb.setSize (block.size);
    reverb.setHighShelf (block.hiShelf);
    reverb.setLowShelf (block.loShelf);
    return true;
}

float PluginProjectAudioProcessor::getDelayTimeKnobPosition() const
{
    const auto* song = getCurrentSong();
    if (song == nullptr)
        return 0.0f;
    return BPMSyncCalculator::knobForDelayTime (song->FX1Data.time, song->FX1Data.sync, song->Tempo);
}

//==============================================================================
/*  Audio thread. The delay runs on the send-A sum and its return goes into
    the effect-return subgroups; the reverb, while it is on, runs on the
    send-B sum plus the delay's return times fx1ToFx2, and its return goes
    to the same subgroups. Added after the strips, block by block, so each
    subgroup receives the same additions in the same order as sample by
    sample. */
void PluginProjectAudioProcessor::renderEffects (int n)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto* delayLeftOut = effectBuffers.getWritePointer (delayLeft);
    auto* delayRightOut = effectBuffers.getWritePointer (delayRight);
    const auto* delayInput = sendSums.getReadPointer (0);

    // An effect whose input is silent and whose tail has died rests (its
    // return is silence) until sound comes in again.
    if (! delayFx->isEnabled())
    {
        delayGate.reset();
        delayFx->processBlock (delayInput, delayLeftOut, delayRightOut, n); // silence, and pending settings
    }
    else if (delayGate.mustRun (delayInput, nullptr, n))
    {
        delayFx->processBlock (delayInput, delayLeftOut, delayRightOut, n);
        delayGate.noteOutput (delayLeftOut, delayRightOut, n);
        addToRoutedGroups (effectReturnGroups, delayLeftOut, delayRightOut, n);
    }
    else
    {
        juce::FloatVectorOperations::clear (delayLeftOut, n);
        juce::FloatVectorOperations::clear (delayRightOut, n);
    }

    // Acquired: an emptying asked for when the reverb was switched off is
    // seen before the reverb runs again.
    if (! reverbOn.load (std::memory_order_acquire))
    {
        reverbGate.reset();
        return;
    }

    auto* input = effectBuffers.getWritePointer (reverbInput);
    juce::FloatVectorOperations::add (input, delayLeftOut, delayRightOut, n);
    juce::FloatVectorOperations::multiply (input, fx1ToFx2.load (relaxed), n);
    juce::FloatVectorOperations::add (input, sendSums.getReadPointer (1), n);

    if (! reverbGate.mustRun (input, nullptr, n))
        return;

    auto* reverbLeftOut = effectBuffers.getWritePointer (reverbLeft);
    auto* reverbRightOut = effectBuffers.getWritePointer (reverbRight);
    reverbFx->processBlock (input, reverbLeftOut, reverbRightOut, n);
    reverbGate.noteOutput (reverbLeftOut, reverbRightOut, n);
    addToRoutedGroups (effectReturnGroups, reverbLeftOut, reverbRightOut, n);
}
