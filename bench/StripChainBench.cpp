#include "Bench.h"
#include "BenchAudio.h"
#include "BusyStrip.h"

#include "dsp/TVStripChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

// 128 stereo strips with dynamics and equaliser on, rendered block by block as
// the strip pool renders them, then sample by sample across all strips as the
// engine's single-threaded loop does. One core; the real-time factor is the
// time taken per second of audio (below 1 keeps up).
TOVRANA_BENCHMARK (strip_chain)
{
    std::vector<std::unique_ptr<TVStripChain>> strips;
    for (int i = 0; i < numStrips; ++i)
        strips.push_back (makeBusyStrip (i));

    const auto source = bench::noiseSamples ((int) rate, 42);
    const auto numBlocks = seconds * (int) rate / blockSize;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize), sendA ((size_t) blockSize),
        sendB ((size_t) blockSize);
    float sink = 0.0f;

    const auto renderBlocks = [&] (int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            for (int s = 0; s < numStrips; ++s)
            {
                const auto offset = (size_t) ((block * blockSize + s * 997) % ((int) rate - blockSize));
                std::copy_n (source.begin() + (std::ptrdiff_t) offset, blockSize, left.begin());
                std::copy_n (source.begin() + (std::ptrdiff_t) offset + 1, blockSize, right.begin());
                strips[(size_t) s]->processBlock (left.data(), right.data(), sendA.data(), sendB.data(), blockSize);
                sink += left[0] + right[7] + sendA[3] + sendB[5];
            }
        }
    };

    renderBlocks (numBlocks / 8); // warm up: envelopes settle, compressor acting
    const auto blockSeconds = bench::timeSeconds ([&] { renderBlocks (numBlocks); });

    const auto numFrames = numBlocks * blockSize;
    const auto interleavedSeconds = bench::timeSeconds (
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
    const auto stripSamples = (double) numFrames * numStrips;
    bench::report ("strip_chain_ns_per_sample", blockSeconds * 1e9 / stripSamples, "ns");
    bench::report ("strip_chain_rtf_128", blockSeconds / audioSeconds, "x");
    bench::report ("strip_chain_interleaved_ns_per_sample", interleavedSeconds * 1e9 / stripSamples, "ns");
    bench::report ("strip_chain_interleaved_rtf_128", interleavedSeconds / audioSeconds, "x");
    bench::report ("strip_chain_checksum", std::isfinite (sink) ? 1.0 : 0.0, "ok");
}
