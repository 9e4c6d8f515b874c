#include "Bench.h"
#include "BenchAudio.h"

#include "dsp/TVStripChain.h"
#include "dsp/TVStripStreamer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int numStrips = 128, numFiles = 8, blockSize = 512;
constexpr double fileSeconds = 10.0, pacedSeconds = 4.0;

struct Strip
{
    Strip (const juce::File& file, int index)
        : streamer (juce::URL (file), rate, "bench" + juce::String (index)), chain (rate)
    {
        chain.setPan (0.4f);
        chain.setSends (0.3f, 0.2f);
    }

    void render (juce::AudioBuffer<float>& block)
    {
        auto* l = block.getWritePointer (0);
        auto* r = block.getWritePointer (1);
        streamer.readBlock (l, r, blockSize);
        chain.processBlock (l, r, block.getWritePointer (2), block.getWritePointer (3), blockSize);
    }

    TVStripStreamer streamer;
    TVStripChain chain;
};

int totalLateRefills (const std::vector<std::unique_ptr<Strip>>& strips)
{
    int late = 0;
    for (auto& s : strips)
        late += s->streamer.getLateRefills();
    return late;
}
} // namespace

// 128 stereo strips streaming their files as the engine plays them: first
// positioning every strip (one second read per strip), then four seconds
// paced like a 48 kHz device with 512-sample blocks (late refills should be
// 0), one second of the streaming threads only polling, then four seconds of
// audio rendered as fast as the strips go (the late refills show whether the
// streaming threads keep up with that).
TOVRANA_BENCHMARK (strip_streaming)
{
    const auto folder = juce::File::createTempFile ("tovrana-bench-streaming");
    folder.createDirectory();
    const auto files = bench::writeNoiseStems (folder, numFiles, rate, fileSeconds, 3);

    {
        std::vector<std::unique_ptr<Strip>> strips;
        for (int i = 0; i < numStrips; ++i)
            strips.push_back (std::make_unique<Strip> (files[(size_t) (i % numFiles)], i));

        const auto positionSeconds = bench::timeSeconds ([&] {
            for (auto& s : strips)
                s->streamer.setSamplePositionInSeconds (0.5);
        });

        for (auto& s : strips)
            s->streamer.setRunning (true);

        juce::AudioBuffer<float> block (4, blockSize);
        const auto numBlocks = (int) (pacedSeconds * rate / blockSize);
        const auto blockMs = 1000.0 * blockSize / rate;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        double renderSeconds = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            renderSeconds += bench::timeSeconds ([&] {
                for (auto& s : strips)
                    s->render (block);
            });

            const auto due = start + (b + 1) * blockMs;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (due > now)
                juce::Thread::sleep ((int) (due - now));
        }

        const auto pacedLate = totalLateRefills (strips);

        // What the polling threads cost while the strips only play: process
        // CPU time per wall-clock second with nothing else running.
        const auto cpuBefore = juce::Time::getMillisecondCounterHiRes();
        const auto processBefore = std::clock();
        juce::Thread::sleep (1000);
        const auto idleCpu = (double) (std::clock() - processBefore) / CLOCKS_PER_SEC
                           / ((juce::Time::getMillisecondCounterHiRes() - cpuBefore) / 1000.0);

        const auto unpacedBlocks = (int) (4.0 * rate / blockSize);
        for (int b = 0; b < unpacedBlocks; ++b)
            for (auto& s : strips)
                s->render (block);

        bench::report ("strip_streaming_position_ms_per_strip", positionSeconds * 1000.0 / numStrips, "ms");
        bench::report ("strip_streaming_rtf_128", renderSeconds / pacedSeconds, "x");
        bench::report ("strip_streaming_late_refills_paced_128", pacedLate, "refills");
        bench::report ("strip_streaming_late_refills_unpaced_128", totalLateRefills (strips) - pacedLate, "refills");
        bench::report ("strip_streaming_polling_cores_128", idleCpu, "cores");
    }

    folder.deleteRecursively();
}

// What the streaming threads' reading costs: 128 strips, each streaming a
// file of its own (so the files' data come from the system's cache in
// memory, not from the processor's, as with a real song's stems), played
// with the chain in 256-sample blocks as fast as they go for six seconds,
// five times from the start. The CPU time of every thread but the one that
// renders, per refill (one second of a 16-bit stereo stem read and
// converted into the strip's buffer), and as a share of one core per second
// of song: medians of the five.
TOVRANA_BENCHMARK (strip_refills)
{
    constexpr int refillStrips = 128, refillBlock = 256, rounds = 5;
    constexpr double refillFileSeconds = 8.0, refillPlaySeconds = 6.0;

    const auto folder = juce::File::createTempFile ("tovrana-bench-refills");
    folder.createDirectory();
    const auto files = bench::writeNoiseStems (folder, refillStrips, rate, refillFileSeconds, 5);

    {
        std::vector<std::unique_ptr<Strip>> strips;
        for (int i = 0; i < refillStrips; ++i)
            strips.push_back (std::make_unique<Strip> (files[(size_t) i], i));
        for (auto& s : strips)
            s->streamer.setRunning (true);

        const auto refillCount = [&]
        {
            int refills = 0;
            for (auto& s : strips)
                refills += s->streamer.getRefillCount();
            return refills;
        };

        const auto waitForRefills = [&]
        {
            for (auto& s : strips)
                while (! s->streamer.isBackBufferReady())
                    juce::Thread::sleep (1);
        };

        std::vector<double> microsPerRefill, cpuRtf, microsPerPositioning;
        juce::AudioBuffer<float> block (4, refillBlock);
        const auto numBlocks = (int) (refillPlaySeconds * rate / refillBlock);

        for (int round = 0; round < rounds; ++round)
        {
            // Positioning reads the first second on this thread (the same
            // reading as a refill's, without the streaming thread's waking)
            // and asks for the second; neither is counted as a refill.
            const auto positioningBefore = bench::threadCpuSeconds();
            for (auto& s : strips)
                s->streamer.setSamplePositionInSeconds (round == 0 ? 0.0 : 0.001 * round);
            microsPerPositioning.push_back (1.0e6 * (bench::threadCpuSeconds() - positioningBefore) / refillStrips);
            waitForRefills();

            const auto refillsBefore = refillCount();
            const auto processBefore = bench::processCpuSeconds();
            const auto renderBefore = bench::threadCpuSeconds();
            for (int b = 0; b < numBlocks; ++b)
            {
                for (auto& s : strips)
                {
                    auto* l = block.getWritePointer (0);
                    auto* r = block.getWritePointer (1);
                    s->streamer.readBlock (l, r, refillBlock);
                    s->chain.processBlock (l, r, block.getWritePointer (2), block.getWritePointer (3), refillBlock);
                }
            }
            waitForRefills(); // the refills the last exchanges asked for

            const auto readingCpu = (bench::processCpuSeconds() - processBefore) - (bench::threadCpuSeconds() - renderBefore);
            microsPerRefill.push_back (1.0e6 * readingCpu / juce::jmax (1, refillCount() - refillsBefore));
            cpuRtf.push_back (readingCpu / refillPlaySeconds);
        }

        bench::report ("strip_refill_cpu_us", bench::median (microsPerRefill), "us");
        bench::report ("strip_refill_cpu_rtf_128", bench::median (cpuRtf), "x");
        bench::report ("strip_refill_read_us", bench::median (microsPerPositioning), "us");
        bench::report ("strip_refills_late_128", totalLateRefills (strips), "refills");
    }

    folder.deleteRecursively();
}
