/*
 * Measures how much of one core the delay and the reverbs use, by timing 20 s of audio processed
 * as fast as it goes. Noise is generated before the timing starts and then read in a sliding
 * window. The same delay and reverb objects run through the combined pass first and the separate
 * passes after it, so their internal state carries over from pass to pass.
 */
#include "Bench.h"
#include "BenchAudio.h"

#include "dsp/CVrnReverb.h"
#include "dsp/FX_Reverb.h"
#include "dsp/TV2DelayFx.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockSize = 256, seconds = 20;
} // namespace

// The song's delay and reverb as the engine runs them, 256-sample blocks at
// 48 kHz on noise: the delay with modulation and drive, the reverb fed by
// its send plus the delay's return. The share of one core they take
// (fx_cpu_percent; target below 3 %), and each alone. Also the
// synthesiser's reverb.
TOVRANA_BENCHMARK (fx)
{
    TV2DelayFx delay (rate);
    delay.setTime (0.3f);
    delay.setFeedback (0.6f);
    delay.setDrive (0.3f);
    delay.setModAmount (0.2f);
    delay.setModRate (1.0f);
    delay.setLevel (0.5f);

    CVrnReverb reverb (rate);
    reverb.setLevel (0.5f);

    FX_Reverb synthReverb (rate);
    synthReverb.configureForSynthesiser (0.4f);

    const auto sendA = bench::noiseSamples ((int) rate, 1), sendB = bench::noiseSamples ((int) rate, 2);
    std::vector<float> delayLeft (blockSize), delayRight (blockSize), reverbIn (blockSize), reverbLeft (blockSize),
        reverbRight (blockSize);
    // 20 * 48000 / 256 = 3750 blocks.
    const auto numBlocks = seconds * (int) rate / blockSize;
    // Collects a sample of each block's output so that the optimiser cannot drop the processing as
    // unused; the comparison at the end reads it.
    float sink = 0.0f;

    // Wraps at 48000 - 256 = 47744, so a whole block fits behind each offset. Block 187 starts at
    // 47872 % 47744 = 128, which shifts the second pass through the noise against the first.
    auto offsetOf = [] (int block) { return (size_t) ((block * blockSize) % ((int) rate - blockSize)); };

    auto runDelay = [&] (int block)
    {
        delay.processBlock (sendA.data() + offsetOf (block), delayLeft.data(), delayRight.data(), blockSize);
        sink += delayLeft[0];
    };
    // Reads the buffers that runDelay filled, so in the combined pass runDelay must come first for
    // the same block. In the reverb-only pass they keep the delay's last block, and only the send
    // changes.
    auto runReverb = [&] (int block)
    {
        const auto* b = sendB.data() + offsetOf (block);
        for (int i = 0; i < blockSize; ++i)
            reverbIn[(size_t) i] = (delayLeft[(size_t) i] + delayRight[(size_t) i]) * 0.3f + b[i];
        reverb.processBlock (reverbIn.data(), reverbLeft.data(), reverbRight.data(), blockSize);
        sink += reverbLeft[0];
    };

    // Covers all four timings: decaying tails could otherwise reach denormal values, which are
    // slow to compute and would distort the figures.
    const juce::ScopedNoDenormals noDenormals;
    const auto both = bench::timeSeconds ([&] {
        for (int block = 0; block < numBlocks; ++block)
        {
            runDelay (block);
            runReverb (block);
        }
    });
    const auto delayOnly = bench::timeSeconds ([&] {
        for (int block = 0; block < numBlocks; ++block)
            runDelay (block);
    });
    const auto reverbOnly = bench::timeSeconds ([&] {
        for (int block = 0; block < numBlocks; ++block)
            runReverb (block);
    });
    const auto synth = bench::timeSeconds ([&] {
        for (int block = 0; block < numBlocks; ++block)
        {
            // The synthesiser's reverb gets its input and returns its output in the same two
            // buffers, so both are refilled for each block. These copies count towards its time.
            std::copy (sendA.begin() + (long) offsetOf (block), sendA.begin() + (long) offsetOf (block) + blockSize,
                       reverbLeft.begin());
            std::copy (sendB.begin() + (long) offsetOf (block), sendB.begin() + (long) offsetOf (block) + blockSize,
                       reverbRight.begin());
            synthReverb.processBlock (reverbLeft.data(), reverbRight.data(), blockSize);
            sink += reverbLeft[0];
        }
    });

    // 3750 * 256 / 48000 = 20 s; a pass that takes 0.6 s is thus reported as 3 %.
    const auto audioSeconds = (double) numBlocks * blockSize / rate;
    bench::report ("fx_cpu_percent", 100.0 * both / audioSeconds, "%");
    bench::report ("fx_delay_cpu_percent", 100.0 * delayOnly / audioSeconds, "%");
    bench::report ("fx_reverb_cpu_percent", 100.0 * reverbOnly / audioSeconds, "%");
    bench::report ("fx_synth_reverb_cpu_percent", 100.0 * synth / audioSeconds, "%");
    if (sink == 12345.0f)
        bench::report ("fx_sink", sink, "");
}
