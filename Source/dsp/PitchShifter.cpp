/*
 * Shifts the pitch of a signal by reading it back through two delay taps whose delays sweep
 * steadily, each fading out around its jump while the other carries the sound. Init sets the
 * sample rate and delay length that retune divides by, so it comes before any processing. Retune
 * turns semitones into a sweep frequency and crossfade width; Process then advances both phasors
 * one step per sample and derives gains and delays from them.
 */
#include "PitchShifter.h"

#include "dsp/FastTrig.h"

#include <algorithm>
#include <cmath>

namespace daisysp
{
namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float twoPi = 2.0f * pi;
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

void PitchShifter::DelayLine::clear() noexcept
{
    samples.fill (0.0f);
    writePosition = 0;
    integralDelay = 1;
    fraction = 0.0f;
}

void PitchShifter::DelayLine::write (float sample) noexcept
{
    samples[(size_t) writePosition] = sample;
    writePosition = writePosition > 0 ? writePosition - 1 : maxDelay - 1;
}

// Writing moves downwards, so the newest sample lies at writePosition + 1 and a delay of 1 reads
// it. A delay of 2.25 gives three quarters of the second newest sample and one quarter of the
// third.
float PitchShifter::DelayLine::read() const noexcept
{
    static_assert ((maxDelay & (maxDelay - 1)) == 0, "positions wrap by masking");
    constexpr std::int64_t wrap = maxDelay - 1;
    const auto a = samples[(size_t) ((writePosition + integralDelay) & wrap)];
    const auto b = samples[(size_t) ((writePosition + integralDelay + 1) & wrap)];
    return a + (b - a) * fraction;
}

void PitchShifter::DelayLine::setDelay (float delay) noexcept
{
    const auto whole = (std::int64_t) delay;
    fraction = delay - (float) whole;
    integralDelay = std::min<std::int64_t> (whole, maxDelay - 1);
}

void PitchShifter::Phasor::setFrequency (float hertz) noexcept
{
    frequency.store (hertz, relaxed);
    increment.store (twoPi * hertz / sampleRate, relaxed);
}

// Returns the phase as 0..1 before advancing it. The wrap is a single subtraction, so an increment
// must not exceed one full turn.
float PitchShifter::Phasor::process() noexcept
{
    const auto out = phase / twoPi;
    phase += increment.load (relaxed);
    if (phase > twoPi)
        phase -= twoPi;
    if (phase < 0.0f)
        phase = 0.0f;
    return out;
}

//==============================================================================
void PitchShifter::Init (float rate) noexcept
{
    sampleRate = rate;
    for (auto& tap : taps)
        tap.clear();

    delayLength = maxDelay;
    for (auto& phasor : phasors)
        phasor.sampleRate = rate;
    phasors[0].phase = 0.0f;
    // Half a turn apart: the crossfade in Process relies on this, and equal increments preserve
    // it.
    phasors[1].phase = pi;
    recalcPending = true;
    retune (semitones.load (relaxed));

    delayLength = (std::uint32_t) std::min (std::floor (rate * 0.05f), (float) maxDelay);
    // Without this, retune would return early on unchanged semitones and keep a frequency based on
    // the previous delay length.
    recalcPending = true;
    retune (semitones.load (relaxed));
}

void PitchShifter::Clear() noexcept
{
    for (auto& tap : taps)
        tap.clear();
    phasors[0].phase = 0.0f;
    phasors[1].phase = pi;
}

void PitchShifter::SetTransposition (float newSemitones) noexcept
{
    retune (newSemitones);
}

void PitchShifter::retune (float newSemitones) noexcept
{
    if (newSemitones == semitones.load (relaxed) && ! recalcPending)
        return;

    semitones.store (newSemitones, relaxed);
    const auto ratio = std::pow (2.0f, newSemitones / 12.0f);
    const bool up = newSemitones > 0.0f;
    shiftUp.store (up, relaxed);

    // At 48 kHz with 2400 samples of delay, +12 semitones gives a ratio of 2 and 20 sweeps per
    // second: the delay shrinks by about one sample per sample, so the tap reads at double speed.
    auto frequency = (up ? ratio - 1.0f : 1.0f - ratio) * sampleRate / (float) delayLength;
    if (frequency < 0.0f)
        frequency = 0.0f;
    modulationFrequency.store (frequency, relaxed);
    // The lower limit keeps Process from dividing by zero when the frequency is 0.
    crossfadeFraction.store (std::clamp (crossfadeSeconds * frequency, 1.0e-6f, 0.5f), relaxed);

    for (auto& phasor : phasors)
        phasor.setFrequency (frequency);

    recalcPending = false;
}

float PitchShifter::Process (float& input) noexcept
{
    float fades[2] { phasors[0].process(), phasors[1].process() };

    // A tap is silent around its jump (a fade of 0 or 1) and at full gain
    // around the middle of its sweep; between, it crosses over to the other
    // tap, half a sweep away, as sine and cosine of one angle (equal power).
    // With a fraction of 0.5 this is sin (fade x pi).
    const auto fraction = crossfadeFraction.load (relaxed);
    for (size_t n = 0; n < 2; ++n)
    {
        const auto fromMiddle = std::abs (fades[n] - 0.5f);
        // The taps' distances from the middle add up to 0.5, so their through values add up to 1
        // and one tap's sine is the other's cosine.
        const auto through = std::clamp ((0.25f + 0.5f * fraction - fromMiddle) / fraction, 0.0f, 1.0f);
        float cosine;
        FastTrig::sinCos (through * (0.5f * pi), gains[n], cosine);
    }

    // Rising pitch: the delay shrinks.
    if (shiftUp.load (relaxed))
        for (auto& fade : fades)
            fade = 1.0f - fade;

    for (size_t n = 0; n < 2; ++n)
        tapDelays[n] = fades[n] * (float) (delayLength - 1);

    float out = 0.0f;
    for (size_t n = 0; n < 2; ++n)
    {
        auto& tap = taps[n];
        // Written before reading, so that a delay of 1 means the current input.
        tap.write (input);
        tap.setDelay (tapDelays[n]);
        out += tap.read() * gains[n];
    }
    return out;
}
} // namespace daisysp
