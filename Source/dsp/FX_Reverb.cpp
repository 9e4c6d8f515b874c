/*
 * Mixes the input to mono, diffuses it through four all-passes and feeds it to two cross-coupled
 * stages whose damped outputs are added to left and right. Setters only store atomics; a size
 * change is a stored request that the processing calls pick up before their first sample, so the
 * lines are resized on the processing thread. Building allocates for the largest size, and later
 * resizes only shorten or restore lengths within that memory.
 */
#include "FX_Reverb.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Line lengths in samples at 32768 Hz, in processing order.
constexpr float lineConstants[FX_Reverb::numLines] { 123.0f,  245.0f,  725.0f,  1156.0f, 1975.0f,
                                                     2274.0f, 2156.0f, 1856.0f, 3123.0f, 2945.0f };
constexpr size_t stage1Line = 8, stage2Line = 9;
} // namespace

FX_Reverb::FX_Reverb (float sampleRate, float largest)
{
    build (sampleRate, largest);
}

void FX_Reverb::prepare (double sampleRate, int)
{
    build ((float) sampleRate, largestSize);
}

void FX_Reverb::build (float sampleRate, float largest)
{
    scale = sampleRate / 32768.0f;
    largestSize = std::isfinite (largest) && largest > 0.0f ? largest : 1.0f;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        lines[i].build (scale * lineConstants[i] * largestSize);
        lines[i].gain = 0.5f;
    }
    // Rebuilding returns the lines to size 1 (or the largest, if smaller) and drops a pending
    // request below, whereas level and damping keep their values.
    applySize (std::min (1.0f, largestSize));
    for (auto& d : damping)
        d.state = 0.0f;
    sizeRequested.store (false, relaxed);
}

void FX_Reverb::configureForSynthesiser (float level) noexcept
{
    setLevel (level);
    MakeRevBuffers (0.9f);
    setDamping (0.3f, 0.7f);
}

void FX_Reverb::setLevel (float level) noexcept
{
    if (std::isfinite (level))
        outputGain.store (level * level, relaxed);
}

void FX_Reverb::setDamping (float hold, float input) noexcept
{
    // One non-finite value rejects the pair, leaving both old coefficients.
    if (! (std::isfinite (hold) && std::isfinite (input)))
        return;
    dampingHold.store (hold, relaxed);
    dampingInput.store (input, relaxed);
}

void FX_Reverb::MakeRevBuffers (float x) noexcept
{
    if (! std::isfinite (x))
        return;
    requestedSize.store (std::min (x, largestSize), relaxed);
    sizeRequested.store (true, std::memory_order_release);
}

void FX_Reverb::applySize (float x) noexcept
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // At 48000 Hz scale is about 1.465, so the 123 line at size 0.9 gets 162 samples.
        lines[i].setLength (DelayLine::lengthFor (scale * lineConstants[i] * x));
        lines[i].clear();
    }
}

void FX_Reverb::serviceRequests() noexcept
{
    // The flag is lowered before the size is read, so a request arriving in between raises it
    // again and is applied at the next call.
    if (sizeRequested.load (relaxed) && sizeRequested.exchange (false, std::memory_order_acquire))
        applySize (requestedSize.load (relaxed));
}

//==============================================================================
void FX_Reverb::process (float& left, float& right) noexcept
{
    serviceRequests();
    processSample (outputGain.load (relaxed), dampingHold.load (relaxed), dampingInput.load (relaxed), left, right);
}

void FX_Reverb::processBlock (float* left, float* right, int numSamples) noexcept
{
    // Requests and settings are taken once here, so changes made during the block wait for the
    // next one.
    serviceRequests();
    const auto gain = outputGain.load (relaxed);
    const auto hold = dampingHold.load (relaxed);
    const auto input = dampingInput.load (relaxed);
    for (int i = 0; i < numSamples; ++i)
        processSample (gain, hold, input, left[i], right[i]);
}

void FX_Reverb::processSample (float gain, float hold, float input, float& left, float& right) noexcept
{
    auto d = (left + right) * 0.5f;
    for (size_t i = 0; i < 4; ++i)
        d = lines[i].allPass (d);

    // Stage 1 reads the stage-2 line's oldest sample; stage 2 writes that
    // line at the same place afterwards.
    auto o1 = lines[stage2Line].oldest() * feedback + d;
    o1 = lines[4].allPass (o1);
    o1 = lines[5].allPass (o1);
    o1 = damping[0].process (o1, hold, input);
    lines[stage1Line].push (o1);

    // This line was pushed just above, so its oldest sample is length - 1 steps old, against
    // length for the stage-2 read.
    auto o2 = lines[stage1Line].oldest() * feedback + d;
    o2 = lines[6].allPass (o2);
    o2 = lines[7].allPass (o2);
    o2 = damping[1].process (o2, hold, input);
    lines[stage2Line].push (o2);

    left += o1 * gain;
    right += o2 * gain;
}
