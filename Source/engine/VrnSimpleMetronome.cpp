#include "VrnSimpleMetronome.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// One click starts at this envelope value and falls to 0 over the click length.
constexpr float clickStartEnvelope = 0.125f;

// A position in the first tenth of a beat still has that beat's click to come.
constexpr double clickableFractionOfBeat = 0.1;
} // namespace

VrnSimpleMetronome::Busy::Busy (std::atomic<bool>& busyFlag) noexcept : flag (busyFlag)
{
    // The audio thread holds the flag for at most one block's clicks.
    while (flag.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
}

VrnSimpleMetronome::VrnSimpleMetronome (const TV2ClickSettings& clickSettings) : settings (clickSettings)
{
    // 8.1757989 Hz is MIDI note 0; each note a semitone above the last.
    auto frequency = 8.1757989f;
    for (auto& f : noteFrequencies)
    {
        f = frequency;
        frequency *= 1.059463094359f;
    }

    prepare (44100.0);
}

//==============================================================================
float VrnSimpleMetronome::swingIncrementFor (double beatsPerMinute, double rate) noexcept
{
    return rate > 0.0 ? (float) (beatsPerMinute / 60.0 / rate * juce::MathConstants<double>::pi) : 0.0f;
}

float VrnSimpleMetronome::swingAmplitudeFor (double beatsPerMinute) noexcept
{
    return (float) (((beatsPerMinute - 20.0) * -0.8 / 340.0 + 1.0) * juce::MathConstants<double>::halfPi);
}

float VrnSimpleMetronome::getRodAngle() const noexcept
{
    return std::sin (swingPhase.load (relaxed)) * swingAmplitude.load (relaxed) - pi * 0.5f;
}

void VrnSimpleMetronome::recomputeTiming() noexcept
{
    // One beat is a 1/beatUnit note: 240 / (tempo x beatUnit) seconds. Kept
    // with its fraction, so that beat n starts at the sample n x this gives.
    samplesPerBeat = sampleRate * 240.0 / (tempo.load (relaxed) * (double) beatUnit);
    samplesPerBar = samplesPerBeat * (double) beatsPerBar.load (relaxed);
    recomputeCountInEnd();
}

/*  The count-in's clock is at k x samplesPerBeat (plus one) on its click k;
    with n clicks the song's next beat is due at n x samplesPerBeat. The song
    starts that beat's distance from its start position earlier: a whole
    beat when the start is on a beat (its click is then the song's first),
    less otherwise, so that the count-in ends inside its last beat. */
void VrnSimpleMetronome::recomputeCountInEnd() noexcept
{
    const auto clicks = (double) countInBars.load (relaxed) * (double) beatsPerBar.load (relaxed);
    const auto intoBeat = samplesPerBeat > 0.0
                              ? countInStartPosition - samplesPerBeat * std::floor (countInStartPosition / samplesPerBeat)
                              : 0.0;

    // Start positions are whole samples; within half a sample of a beat counts as on it.
    countInStartsOnBeat = intoBeat < 0.5;
    countInEnd = clicks * samplesPerBeat - (countInStartsOnBeat ? 0.0 : samplesPerBeat - intoBeat);
}

std::int64_t VrnSimpleMetronome::beatIndexAt (double samplePosition) const noexcept
{
    return samplesPerBeat > 0.0 ? (std::int64_t) std::floor (samplePosition / samplesPerBeat) : 0;
}

void VrnSimpleMetronome::updateBarAndBeat (std::int64_t beatIndex) noexcept
{
    const auto perBar = (std::int64_t) beatsPerBar.load (relaxed);
    const auto barIndex = beatIndex >= 0 ? beatIndex / perBar : (beatIndex - perBar + 1) / perBar;
    bar.store ((int) (barIndex + 1), relaxed);
    beat.store ((int) (beatIndex - barIndex * perBar + 1), relaxed);
}

//==============================================================================
void VrnSimpleMetronome::prepare (double rate)
{
    const Busy hold (busy);

    sampleRate = rate;
    radiansPerHertz = rate > 0.0 ? (float) (juce::MathConstants<double>::twoPi / rate) : 0.0f;
    clickIncrement = clickPhase = 0.0f;
    envelope.store (0.0f, relaxed);

    // The envelope's fall follows the new rate at once, so that a count-in
    // going on through a device change keeps short clicks.
    const auto length = settings.clickLength.load (relaxed);
    envelopeStep = rate > 0.0 && length > 0.0f ? clickStartEnvelope / (length * (float) rate) : clickStartEnvelope;

    recomputeTiming();
    swingIncrement = swingIncrementFor (tempo.load (relaxed), rate);
    swingAmplitude.store (swingAmplitudeFor (tempo.load (relaxed)), relaxed);
    displayGeneration.fetch_add (1, std::memory_order_release);
}

void VrnSimpleMetronome::configureForSong (const TV2DataSets::SongStructure& song)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);

    setTempoUnderBusy (song.Tempo);
    beatsPerBar.store (juce::jmax (1, song.divBars), relaxed);
    beatUnit = juce::jmax (1, song.divBeats);
    recomputeTiming();
    setEnabledUnderBusy (song.MetronomeSwitch);
    countInBars.store (juce::jmax (0, song.MetronomeCountIn), relaxed);
    recomputeCountInEnd();
}

void VrnSimpleMetronome::setTempoUnderBusy (double beatsPerMinute) noexcept
{
    if (! std::isfinite (beatsPerMinute) || beatsPerMinute <= 0.0)
        return;

    tempo.store (beatsPerMinute, relaxed);
    swingIncrement = swingIncrementFor (beatsPerMinute, sampleRate);
    swingAmplitude.store (swingAmplitudeFor (beatsPerMinute), relaxed);
    recomputeTiming();
    displayGeneration.fetch_add (1, std::memory_order_release);
}

void VrnSimpleMetronome::setTempo (double beatsPerMinute)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);
    setTempoUnderBusy (beatsPerMinute);
}

void VrnSimpleMetronome::setTimeSignature (int newBeatsPerBar, int newBeatUnit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);
    beatsPerBar.store (juce::jmax (1, newBeatsPerBar), relaxed);
    beatUnit = juce::jmax (1, newBeatUnit);
    recomputeTiming();
}

void VrnSimpleMetronome::setEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);
    setEnabledUnderBusy (on);
}

void VrnSimpleMetronome::setEnabledUnderBusy (bool on) noexcept
{
    enabled.store (on, relaxed);
    resetUnderBusy();
    pendulumEnabled.store (on, relaxed);
    if (! on)
        putPendulumAtRest();
    displayGeneration.fetch_add (1, std::memory_order_release);
}

void VrnSimpleMetronome::setCountInBars (int bars)
{
    const Busy hold (busy);
    countInBars.store (juce::jmax (0, bars), relaxed);
    recomputeCountInEnd();
}

void VrnSimpleMetronome::setState (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);

    running.store (on, relaxed);
    resetUnderBusy();

    // The count-in leads to the play position followed until now (until a
    // setPlayPosition says otherwise), and runs on its own clock from 0.
    if (on && countInBars.load (relaxed) > 0 && enabled.load (relaxed))
    {
        countInCounter.store (countInBars.load (relaxed) + 1, relaxed);
        countInStartPosition = position;
        recomputeCountInEnd();
        position = 0.0;
    }

    pendulumRunning.store (on, relaxed);
    if (! on)
        putPendulumAtRest();
    displayGeneration.fetch_add (1, std::memory_order_release);
}

void VrnSimpleMetronome::Reset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);
    resetUnderBusy();
}

void VrnSimpleMetronome::resetUnderBusy() noexcept
{
    if (! (sampleRate > 0.0))
        return;

    const auto length = settings.clickLength.load (relaxed);
    envelopeStep = length > 0.0f ? clickStartEnvelope / (length * (float) sampleRate) : clickStartEnvelope;
    envelope.store (0.0f, relaxed);
    countInCounter.store (-1, relaxed);
    lastBeat = -1;

    putPendulumAtRest();
    if (pendulumEnabled.load (relaxed) && pendulumRunning.load (relaxed))
    {
        auto phase = restingSwingPhase + swingIncrement;
        if (phase > twoPi)
            phase -= twoPi;
        swingPhase.store (phase, relaxed);
    }

    // The views repaint at their next refresh.
    displayGeneration.fetch_add (1, std::memory_order_release);
}

void VrnSimpleMetronome::setPlayPosition (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);
    moveUnderBusy (seconds);
}

void VrnSimpleMetronome::followJump (double seconds) noexcept
{
    // The message thread holds the state for a few instructions at most; the
    // audio thread never waits for it, and the position then follows the
    // play position from the next block as it would without a jump.
    if (busy.exchange (true, std::memory_order_acquire))
        return;

    moveUnderBusy (seconds);
    busy.store (false, std::memory_order_release);
}

void VrnSimpleMetronome::moveUnderBusy (double seconds) noexcept
{
    const auto target = std::round (sampleRate * (std::isfinite (seconds) ? seconds : 0.0));

    // Counting in, the clicks keep their own clock; the song will start here.
    if (countInCounter.load (relaxed) > 0)
    {
        countInStartPosition = target;
        recomputeCountInEnd();
        return;
    }

    position = target;
    const auto beatIndex = beatIndexAt (position);
    const auto intoBeat = samplesPerBeat > 0.0 ? (std::fmod (position, samplesPerBeat) + 1.0) / samplesPerBeat : 0.0;
    lastBeat = intoBeat < clickableFractionOfBeat ? -1 : beatIndex;
    updateBarAndBeat (beatIndex);
    displayGeneration.fetch_add (1, std::memory_order_release);
}

void VrnSimpleMetronome::cancelCountIn()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Busy hold (busy);
    countInCounter.store (-1, relaxed);
}

juce::String VrnSimpleMetronome::getBarsAndBeatsAsString() const
{
    if (! enabled.load (relaxed))
        return "---.--";

    const auto shownBar = bar.load (relaxed);
    const auto shownBeat = beat.load (relaxed);
    if (countInCounter.load (relaxed) > 0)
        return juce::String::formatted ("%3d.%2d", shownBar - countInBars.load (relaxed) - 1,
                                        beatsPerBar.load (relaxed) - shownBeat + 1);

    return juce::String::formatted ("%3d.%2d", shownBar, shownBeat);
}

//==============================================================================
int VrnSimpleMetronome::takeCountInCue (int numSamples) noexcept
{
    if (numSamples <= 0 || heldForCue || busy.exchange (true, std::memory_order_acquire))
        return -1;

    if (running.load (relaxed) && enabled.load (relaxed) && countInCounter.load (relaxed) > 0)
    {
        // Sample i of the block has the clock at position + i + 1.
        const auto frame = std::max (0.0, std::ceil (countInEnd - position - 1.0));
        if (frame < (double) numSamples)
        {
            heldForCue = true;
            return (int) frame;
        }
    }

    busy.store (false, std::memory_order_release);
    return -1;
}

void VrnSimpleMetronome::renderBlock (float* output, const double* playPositions, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Held since takeCountInCue(), or taken now; the message thread holding
    // it makes a silent block.
    if (! std::exchange (heldForCue, false) && busy.exchange (true, std::memory_order_acquire))
    {
        std::fill_n (output, numSamples, 0.0f);
        return;
    }

    if (! running.load (relaxed))
    {
        std::fill_n (output, numSamples, 0.0f);
        busy.store (false, std::memory_order_release);
        return;
    }

    const bool isEnabledNow = enabled.load (relaxed);
    const bool swinging = pendulumEnabled.load (relaxed) && pendulumRunning.load (relaxed);
    const auto level = settings.clickLevel.load (relaxed);
    const auto beatNote = juce::jlimit (0, 127, settings.beatNote.load (relaxed));
    const auto accentNote = juce::jlimit (0, 127, settings.accentNote.load (relaxed));
    const auto perBar = (std::int64_t) beatsPerBar.load (relaxed);

    auto counter = countInCounter.load (relaxed);
    // The swing adds a small step per sample: summed in double precision.
    auto phase = (double) swingPhase.load (relaxed);
    auto env = envelope.load (relaxed);
    auto beatIndex = beatIndexAt (position);

    for (int i = 0; i < numSamples; ++i)
    {
        bool countingIn = counter > 0 && isEnabledNow;
        if (countingIn)
        {
            // Counting in: the metronome's own clock; the play position waits.
            position += 1.0;

            if (position >= countInEnd)
            {
                // The song starts on this sample: from here the play position
                // leads. A start on a beat clicks that beat now; a start
                // between beats clicks the next one.
                countingIn = false;
                counter = -1;
                position = playPositions[i];
                lastBeat = countInStartsOnBeat ? -1 : beatIndexAt (position);
                if (onCountInEnd != nullptr)
                    onCountInEnd();
            }
        }

        if (! countingIn)
        {
            if (swinging)
            {
                phase += (playPositions[i] - position) * (double) swingIncrement;
                if (phase > twoPi || phase < 0.0)
                    phase -= twoPi * std::floor (phase / twoPi);
            }
            position = playPositions[i];
        }

        beatIndex = beatIndexAt (position);

        if (! isEnabledNow)
        {
            output[i] = 0.0f;
            continue;
        }

        if (beatIndex != lastBeat)
        {
            lastBeat = beatIndex;
            auto tone = beatNote;

            if (beatIndex % perBar == 0)
            {
                phase = restingSwingPhase + (swinging ? (double) swingIncrement : 0.0);

                // Bars of the count-in left (its end comes with the song's start).
                if (countingIn && counter > 1)
                    --counter;
                tone = accentNote;
            }

            clickIncrement = noteFrequencies[(size_t) tone] * radiansPerHertz;
            clickPhase = 0.0f;
            env = clickStartEnvelope;
        }

        clickPhase += clickIncrement;
        if (clickPhase >= twoPi)
            clickPhase -= twoPi;
        env -= envelopeStep;
        output[i] = env > 0.0f ? std::tanh (5.0f * std::sin (clickPhase)) * env * level : 0.0f;
    }

    updateBarAndBeat (beatIndex);
    countInCounter.store (counter, relaxed);
    swingPhase.store ((float) phase, relaxed);
    envelope.store (env, relaxed);

    busy.store (false, std::memory_order_release);
}
