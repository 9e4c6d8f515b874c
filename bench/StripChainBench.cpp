#include "Bench.h"
#include "BenchAudio.h"
#include "BusyStrip.h"

#include "dsp/StripLanes.h"
#include "dsp/TVStripChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int numStrips = 128, blockSize = 512, seconds = 4;

// A strip working as hard as it can: the gate open, the compressor and the
// limiter acting on a loud signal, every band boosting or cutting.
std::unique_ptr<TVStripChain> makeBusyStrip (int index)
{
    auto strip = std::make_unique<TVStripChain> (rate);
    bench::makeChainBusy (*strip, index);

    strip->setEqualizerOn (true);
    strip->setVolume (0.757f);
    strip->setPan (0.3f);
    strip->setSends (0.5f, 0.25f);
    return strip;
}

} // namespace

// 128 stereo strips with dynamics and equaliser on: in SIMD lanes, a pack of
// strips at a time, as the engine renders them; then block by block through
// each strip's own scalar chain; then sample by sample across all strips.
// One core; times are CPU time of the benchmark's thread (the machine may be
// busy with other work) and, for the lanes, also the wall clock. The
// real-time factor is the time taken per second of audio (below 1 keeps up).
TOVRANA_BENCHMARK (strip_chain)
{
    std::vector<std::unique_ptr<TVStripChain>> strips;
    for (int i = 0; i < numStrips; ++i)
        strips.push_back (makeBusyStrip (i));

    const auto source = bench::noiseSamples ((int) rate, 42);
    const auto numBlocks = seconds * (int) rate / blockSize;
    float sink = 0.0f;

    const auto sourceOffset = [] (int block, int strip)
    { return (std::ptrdiff_t) ((block * blockSize + strip * 997) % ((int) rate - blockSize)); };

    // Each strip's block, as the engine keeps it.
    struct Block
    {
        std::vector<float> left, right, sendA, sendB;
    };
    std::vector<Block> blocks ((size_t) numStrips);
    std::vector<StripLanes::Strip> lanes;
    for (int s = 0; s < numStrips; ++s)
    {
        auto& b = blocks[(size_t) s];
        for (auto* channel : { &b.left, &b.right, &b.sendA, &b.sendB })
            channel->resize ((size_t) blockSize);
        lanes.push_back ({ strips[(size_t) s].get(), b.left.data(), b.right.data(), b.sendA.data(), b.sendB.data() });
    }

    const auto renderLanes = [&] (int numBlocksToRender)
    {
        for (int block = 0; block < numBlocksToRender; ++block)
        {
            for (int s = 0; s < numStrips; ++s)
            {
                auto& b = blocks[(size_t) s];
                std::copy_n (source.begin() + sourceOffset (block, s), blockSize, b.left.begin());
                std::copy_n (source.begin() + sourceOffset (block, s) + 1, blockSize, b.right.begin());
            }
            StripLanes::process (lanes.data(), numStrips, blockSize);
            for (const auto& b : blocks)
                sink += b.left[0] + b.right[7] + b.sendA[3] + b.sendB[5];
        }
    };

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize), sendA ((size_t) blockSize),
        sendB ((size_t) blockSize);
    const auto renderBlocks = [&] (int numBlocksToRender)
    {
        for (int block = 0; block < numBlocksToRender; ++block)
        {
            for (int s = 0; s < numStrips; ++s)
            {
                std::copy_n (source.begin() + sourceOffset (block, s), blockSize, left.begin());
                std::copy_n (source.begin() + sourceOffset (block, s) + 1, blockSize, right.begin());
                strips[(size_t) s]->processBlock (left.data(), right.data(), sendA.data(), sendB.data(), blockSize);
                sink += left[0] + right[7] + sendA[3] + sendB[5];
            }
        }
    };

    const auto cpuSeconds = [] (const std::function<void()>& fn)
    {
        const auto start = bench::threadCpuSeconds();
        fn();
        return bench::threadCpuSeconds() - start;
    };

    renderLanes (numBlocks / 8); // warm up: envelopes settle, compressor acting
    double lanesWallSeconds = 0.0;
    const auto lanesSeconds = cpuSeconds ([&] { lanesWallSeconds = bench::timeSeconds ([&] { renderLanes (numBlocks); }); });
    const auto blockSeconds = cpuSeconds ([&] { renderBlocks (numBlocks); });

    const auto numFrames = numBlocks * blockSize;
    const auto interleavedSeconds = cpuSeconds (
        [&]
        {
            juce::ScopedNoDenormals noDenormals;
            for (int i = 0; i < numFrames; ++i)
            {
                const auto x = source[(size_t) (i % ((int) rate - 1))];
                for (auto& strip : strips)
                {
                    auto l = x, r = -x;
                    strip->process (l, r);
                    sink += l + r + strip->sendAOut;
                }
            }
        });

    const auto audioSeconds = (double) numFrames / rate;
    const auto stripFrames = (double) numFrames * numStrips;
    bench::report ("strip_chain_ns", lanesSeconds * 1e9 / stripFrames, "ns");
    bench::report ("strip_chain_wall_ns", lanesWallSeconds * 1e9 / stripFrames, "ns");
    bench::report ("strip_chain_rtf_128", lanesSeconds / audioSeconds, "x");
    bench::report ("strip_chain_lanes_per_pack", StripLanes::lanesPerPack(), StripLanes::instructionSet());
    bench::report ("strip_chain_scalar_ns", blockSeconds * 1e9 / stripFrames, "ns");
    bench::report ("strip_chain_interleaved_ns_per_sample", interleavedSeconds * 1e9 / stripFrames, "ns");
    bench::report ("strip_chain_checksum", std::isfinite (sink) ? 1.0 : 0.0, "ok");
}
