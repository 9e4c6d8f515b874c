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
