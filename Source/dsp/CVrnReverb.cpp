/*
 * Produces a stereo reverb tail from a mono input. Each sample is band-limited, pre-delayed and
 * diffused, then fed into a ring of four stages, each made of two all-passes, a damping filter and
 * a delay line; left and right are taken from two of the damping filters. Setters only store
 * atomics: plain coefficients are picked up by loadSettings(), while changes to the delay memory
 * are left as requests that serviceRequests() carries out before the next sample or block, so the
 * lines are not altered in the middle of one.
 */
#include "CVrnReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

constexpr float inputDiffuserSeconds[] { 0.0047f, 0.0068f, 0.0101f, 0.0136f };
constexpr float tankDiffuserSeconds[] { 0.0381f, 0.0534f, 0.044f, 0.0409f, 0.0482f, 0.0604f, 0.0388f, 0.0421f };
constexpr float tankLineSeconds[] { 0.1086f, 0.0898f, 0.1213f, 0.1356f };
constexpr float tankDiffuserScale = 3.25f; // the tank all-passes are built for size 1
constexpr float maxPreDelaySeconds = 0.25f;
} // namespace

//==============================================================================
CVrnStudioReverb::CVrnStudioReverb (float rate)
    : sampleRate (rate),
      filterScale (0.25f * rate),
      preDelay (maxPreDelaySeconds * rate)
{
    // The same fraction that setPreDelay() computes for 0.2: 0.04 * 0.99 + 0.01 = 0.0496.
    preDelay.setLength ((int) ((float) preDelay.maxLength * 0.0496f));

    for (size_t i = 0; i < inputDiffusers.size(); ++i)
    {
        inputDiffusers[i].build (rate * inputDiffuserSeconds[i]);
        inputDiffusers[i].gain = 0.595662f;
    }
    for (size_t i = 0; i < tankDiffusers.size(); ++i)
    {
        tankDiffusers[i].build (rate * tankDiffuserScale * tankDiffuserSeconds[i]);
        tankDiffusers[i].gain = 0.695662f;
    }
    for (size_t i = 0; i < tankLines.size(); ++i)
        tankLines[i].build (rate * tankLineSeconds[i]);
    // Applied directly, as no processing can run yet. It needs the tank all-passes built, since it
    // scales their maxLength.
    applySize (0.5f);
}

void CVrnStudioReverb::setSize (float v) noexcept
{
    if (! std::isfinite (v))
        return;
    // The value goes in before the flag is released, so whoever takes the flag sees this value or
    // a newer one. Several calls between two blocks collapse into the last.
    requestedSize.store (v, relaxed);
    sizeRequested.store (true, std::memory_order_release);
}

void CVrnStudioReverb::applySize (float v) noexcept
{
    // Size 0.5 gives 0.31, which times the build scale of 3.25 is about 1, so the all-passes then
    // run near their listed times. Size 1 uses the full built length, and 0 still leaves 8 %.
    const auto f = v * v * 0.92f + 0.08f;
    for (auto& line : tankDiffusers)
    {
        line.setLength ((int) ((float) line.maxLength * f));
        // Drops what was recorded at the old length. The tank lines keep their contents, so the
        // tail is thinned rather than cut off.
        line.clear();
    }
}

//==============================================================================
CVrnReverb::CVrnReverb (float rate)
    : CVrnStudioReverb (rate),
      highPassG (0.01f),
      lowPassG (0.7f),
      modulator1 (rate, 0.0035f, 4.08407f),
      modulator2 (rate, 0.003f, 5.6548667f),
      inputHighPass (rate),
      inputLowPass (rate)
{
}

void CVrnReverb::setLevel (float v) noexcept
{
    if (std::isfinite (v))
        outputGain.store (v * v, relaxed);
}

void CVrnReverb::setDecay (float v) noexcept
{
    // Maps 0..1 to 0.3..0.92. This is the feedback factor of every stage, and it has to stay below
    // 1 for the tail to die away.
    if (std::isfinite (v))
        decay.store (v * 0.62f + 0.3f, relaxed);
}

void CVrnReverb::setDamping (float v) noexcept
{
    if (std::isfinite (v))
        dampingHold.store (v * 0.95f, relaxed);
}

void CVrnReverb::setDiffusion (float v) noexcept
{
    const auto c = std::sqrt (v) * 0.7f + 0.01f;
    // Tests the result instead of v, because a negative v only becomes NaN in the square root.
    if (! std::isfinite (c))
        return;
    inputDiffusion.store (c, relaxed);
    tankDiffusion.store (c + 0.1f, relaxed);
}

void CVrnReverb::setPreDelay (float v) noexcept
{
    if (! std::isfinite (v))
        return;
    // The limit keeps a v above 1 from asking for more than the built length; 0.5 gives 0.2575 of
    // it.
    const auto fraction = std::min (std::max (v * v * 0.99f + 0.01f, 0.0f), 1.0f);
    requestedPreDelayLength.store ((int) ((float) preDelay.maxLength * fraction), relaxed);
    preDelayRequested.store (true, std::memory_order_release);
}

void CVrnReverb::setHighShelf (float v) noexcept
{
    // The 4 undoes the quarter in filterScale. The square gives finer control at low settings;
    // setLowShelf() is linear.
    if (std::isfinite (v))
        highPassG.store (v * v * filterScale * inputHighPass.invRate * 4.0f, relaxed);
}

void CVrnReverb::setLowShelf (float v) noexcept
{
    if (std::isfinite (v))
        lowPassG.store (v * filterScale * inputLowPass.invRate * 4.0f, relaxed);
}

void CVrnReverb::Reset() noexcept
{
    resetRequested.store (true, std::memory_order_release);
}

//==============================================================================
void CVrnReverb::serviceRequests() noexcept
{
    // The plain load comes first so that the usual case, with nothing requested, costs no atomic
    // write per sample. The acquire pairs with the setters' release.
    auto taken = [] (std::atomic<bool>& flag)
    { return flag.load (relaxed) && flag.exchange (false, std::memory_order_acquire); };

    if (taken (sizeRequested))
        applySize (requestedSize.load (relaxed));
    if (taken (preDelayRequested))
        preDelay.setLength (requestedPreDelayLength.load (relaxed));
    // Comes last, so the lines are cleared at their new lengths.
    if (taken (resetRequested))
        clearAll();
}

void CVrnReverb::clearAll() noexcept
{
    preDelay.clear();
    for (auto& line : inputDiffusers)
        line.clear();
    for (auto& line : tankDiffusers)
        line.clear();
    for (auto& line : tankLines)
        line.clear();
    inputHighPass.clearState();
    inputLowPass.clearState();
    for (auto& d : damping)
        d.state = 0.0f;
}

CVrnReverb::Settings CVrnReverb::loadSettings() const noexcept
{
    // Read once, so that hold and 1 - hold add up to 1 even if setDamping() runs meanwhile.
    const auto hold = dampingHold.load (relaxed);
    return { outputGain.load (relaxed),     decay.load (relaxed),         hold,
             1.0f - hold,                   inputDiffusion.load (relaxed), tankDiffusion.load (relaxed),
             highPassG.load (relaxed),      lowPassG.load (relaxed) };
}

void CVrnReverb::process (float input, float& left, float& right) noexcept
{
    serviceRequests();
    processSample (loadSettings(), input, left, right);
}

void CVrnReverb::processBlock (const float* input, float* left, float* right, int numSamples) noexcept
{
    serviceRequests();
    // One snapshot serves the whole block; a setter called during it is heard from the next block
    // on.
    const auto settings = loadSettings();
    for (int i = 0; i < numSamples; ++i)
        processSample (settings, input[i], left[i], right[i]);
}

void CVrnReverb::processSample (const Settings& s, float input, float& left, float& right) noexcept
{
    modulator1.advance();
    modulator2.advance();
    const float taps[] { modulator1.at (modulator1.phase), modulator1.atLaggingTap(),
                         modulator2.at (modulator2.phase), modulator2.atLaggingTap() };

    // Band-limited input; the tiny offset keeps the tank out of denormals.
    const auto highPassed = inputHighPass.step (2.0f * input, s.highPassG).highPass;
    const auto bandLimited = inputLowPass.step (highPassed, s.lowPassG).lowPass + 0.00000001f;

    preDelay.push (bandLimited);
    auto d = preDelay.oldest();

    for (auto& line : inputDiffusers)
        d = line.allPass (d, s.inputDiffusion);

    // Stage n reads the line of the stage before it (stage 1 the last one's,
    // before that is written in this sample), then writes its own.
    for (size_t stage = 0; stage < 4; ++stage)
    {
        const auto& source = tankLines[(stage + 3) % 4];
        const auto length = (float) source.length;
        // The modulated tap shifts the read point by a fraction of the line: a tap of 0.01 on a
        // length of 4800 reads at 4752.
        const auto r = source.readAt (length - length * taps[stage]);

        // Every stage receives the same diffused input on top of the decayed feedback.
        auto y = r * s.decay + d;
        y = tankDiffusers[2 * stage].allPass (y, s.tankDiffusion);
        y = tankDiffusers[2 * stage + 1].allPass (y, s.tankDiffusion);
        y = damping[stage].process (y, s.dampingHold, s.dampingInput);
        tankLines[stage].push (y);
    }

    // Stages 0 and 2 lie opposite each other in the ring, which makes the sides differ. The gain
    // is applied outside the loop, so the level does not affect the decay.
    left = damping[0].state * s.outputGain;
    right = damping[2].state * s.outputGain;
}
