#include "Bench.h"

#include "dsp/TVSubGroupBus.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <time.h>

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockSize = 256;
constexpr int numGroups = 8;
constexpr int seconds = 20;

using bench::threadCpuSeconds;

struct Figures
{
    double cpuPercent = 0.0;
    double blockMaxMs = 0.0;
    double blockP999Ms = 0.0;
    double blockP99Ms = 0.0;
};

/** Eight subgroup buses shifted by 3 semitones in one mode, each fed a loud
    stereo mix of sines, processed block by block on one thread as the
    engine's single-threaded path does; the share of one core is the CPU
    time taken per second of audio, and each block's CPU time is kept (the
    machine's other programs do not count). */
Figures shiftEightGroups (bool phaseVocoder)
{
    std::vector<std::unique_ptr<TVSubGroupBus>> groups;
    for (int g = 0; g < numGroups; ++g)
    {
        groups.push_back (std::make_unique<TVSubGroupBus>());
        groups.back()->vocoderGrid = g; // as the subgroups set it
        groups.back()->prepare (rate, blockSize, phaseVocoder);
        groups.back()->setPitchSemitones (3.0f);
    }

    // One second of input, different for each group.
    std::vector<std::array<std::vector<float>, 2>> inputs ((size_t) numGroups);
    for (int g = 0; g < numGroups; ++g)
        for (int side = 0; side < 2; ++side)
        {
            auto& samples = inputs[(size_t) g][(size_t) side];
            samples.resize ((size_t) rate);
            for (size_t i = 0; i < samples.size(); ++i)
            {
                const auto t = (double) i / rate;
                samples[i] = (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * (110.0 * (g + 1) + side) * t)
                                      + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1234.5 * t));
            }
        }

    const auto blocksPerSecond = (int) rate / blockSize;
    const auto runBlocks = [&] (int numBlocks, std::vector<double>* blockMs)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            const auto offset = (size_t) ((b % blocksPerSecond) * blockSize);
            const auto start = threadCpuSeconds();
            for (int g = 0; g < numGroups; ++g)
            {
                auto& bus = *groups[(size_t) g];
                bus.addBlock (inputs[(size_t) g][0].data() + offset, inputs[(size_t) g][1].data() + offset, blockSize);
                bus.writeIndex = blockSize;
                bus.processChunk();
            }
            if (blockMs != nullptr)
                blockMs->push_back (1000.0 * (threadCpuSeconds() - start));
        }
    };

    runBlocks (blocksPerSecond, nullptr); // the faders fade in, the shifters fill

    std::vector<double> blockMs;
    const auto numBlocks = seconds * blocksPerSecond;
    blockMs.reserve ((size_t) numBlocks);
    const auto before = threadCpuSeconds();
    runBlocks (numBlocks, &blockMs);
    const auto taken = threadCpuSeconds() - before;

    std::sort (blockMs.begin(), blockMs.end());
    Figures f;
    f.cpuPercent = 100.0 * taken / ((double) numBlocks * blockSize / rate);
    f.blockMaxMs = blockMs.back();
    f.blockP999Ms = blockMs[(size_t) (0.999 * (double) (blockMs.size() - 1))];
    f.blockP99Ms = blockMs[(size_t) (0.99 * (double) (blockMs.size() - 1))];
    return f;
}
} // namespace

// Pitch shifting of all eight subgroups at 48 kHz in 256-sample blocks, one
// core: the phase vocoder (a frame every other block) and the delay-line
// shifter. Half the block's deadline is 2.67 ms.
TOVRANA_BENCHMARK (pitch_shift)
{
    const auto pv = shiftEightGroups (true);
    bench::report ("pitch_pv_cpu_percent_8", pv.cpuPercent, "%");
    bench::report ("pitch_pv_block_p99_ms_8", pv.blockP99Ms, "ms");
    bench::report ("pitch_pv_block_p999_ms_8", pv.blockP999Ms, "ms");
    bench::report ("pitch_pv_block_max_ms_8", pv.blockMaxMs, "ms");

    const auto delay = shiftEightGroups (false);
    bench::report ("pitch_delay_cpu_percent_8", delay.cpuPercent, "%");
    bench::report ("pitch_delay_block_max_ms_8", delay.blockMaxMs, "ms");

    bench::report ("pitch_block_half_deadline_ms", 500.0 * blockSize / rate, "ms");
}
