#include "Bench.h"

#include "dsp/DSF_PitchShifter.h"
#include "dsp/PitchShifter.h"
#include "dsp/TVSubGroupBus.h"
#include "dsp/ToneProbe.h"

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

struct LevelFigures
{
    double worstWholeDb = 0.0;  // the largest departure of a second's level from the input's
    double worstWindowDb = 0.0; // the largest departure of a 20 ms window's level
    double worstSwingDb = 0.0;  // the largest spread of the 20 ms levels within a second
    double medianSwingDb = 0.0;
};

/** Sines of 100 Hz to 5 kHz shifted by 1, 2, 7 and 12 semitones either
    way, their level measured over the second after the shifter settled. */
LevelFigures shiftedSineLevels (bool phaseVocoder)
{
    constexpr double frequencies[] { 100.0, 150.0, 220.0, 350.0, 500.0, 700.0, 950.0, 1300.0, 1800.0, 2500.0, 3500.0, 5000.0 };
    constexpr float shifts[] { -12.0f, -7.0f, -2.0f, -1.0f, 1.0f, 2.0f, 7.0f, 12.0f };
    const auto settled = (size_t) (phaseVocoder ? 2 * DSF_PitchShifter::latencySamples : (int) (0.1 * rate));
    const auto window = (size_t) (0.02 * rate);

    LevelFigures figures;
    std::vector<double> swings;
    for (const auto hz : frequencies)
        for (const auto semitones : shifts)
        {
            auto signal = toneprobe::sine (hz, rate, settled + (size_t) rate + blockSize);
            if (phaseVocoder)
            {
                auto shifter = std::make_unique<DSF_PitchShifter> (rate, blockSize);
                const auto ratio = std::pow (2.0f, semitones / 12.0f);
                for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
                    shifter->kroPitchShift (ratio, signal.data() + start, signal.data() + start);
            }
            else
            {
                auto shifter = std::make_unique<daisysp::PitchShifter>();
                shifter->Init (rate);
                shifter->SetTransposition (semitones);
                for (auto& x : signal)
                    x = shifter->Process (x);
            }

            const auto level = toneprobe::levels (signal.data() + settled, (size_t) rate, window, 0.5 / std::sqrt (2.0));
            figures.worstWholeDb = std::max (figures.worstWholeDb, std::abs (level.whole));
            figures.worstWindowDb = std::max ({ figures.worstWindowDb, std::abs (level.lowest), std::abs (level.highest) });
            figures.worstSwingDb = std::max (figures.worstSwingDb, level.swing());
            swings.push_back (level.swing());
        }
    figures.medianSwingDb = bench::median (swings);
    return figures;
}
} // namespace

// How the shifters keep the level of a shifted tone: the phase vocoder
// (its 20 ms levels stay within 1 dB of the input) and the delay-line
// shifter, whose crossfades let a tone swell or cancel across its taps.
TOVRANA_BENCHMARK (pitch_levels)
{
    const auto pv = shiftedSineLevels (true);
    bench::report ("pitch_pv_level_error_db_worst", pv.worstWindowDb, "dB");
    bench::report ("pitch_pv_level_second_error_db_worst", pv.worstWholeDb, "dB");

    const auto delay = shiftedSineLevels (false);
    bench::report ("pitch_delay_level_swing_db_worst", delay.worstSwingDb, "dB");
    bench::report ("pitch_delay_level_swing_db_median", delay.medianSwingDb, "dB");
    bench::report ("pitch_delay_level_second_error_db_worst", delay.worstWholeDb, "dB");
}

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
