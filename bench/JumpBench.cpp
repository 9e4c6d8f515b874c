#include "Bench.h"
#include "BenchAudio.h"

#include "dsp/TVStripStreamer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr float rate = 48000.0f;
constexpr int numStrips = 128, blockSize = 256, numTargets = TVStripStreamer::maxJumpTargets;
constexpr double songSeconds = 40.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Asks the system to forget the file's cached pages, so the next read comes
    from the disk (only this program's own files). */
void dropFromCache (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync (fd);
    ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close (fd);
}

} // namespace

// 128 stereo 48 kHz 16-bit stems, each strip with 16 jump targets spread over
// the song. Pre-read: the time the streaming threads take to read every
// target of every strip, and the memory the pre-reads take. Refill after a
// jump: from the block that jumps (every strip at once, as in the engine) to
// the moment every strip's streaming thread has read the quarter second that
// follows the target's pre-read, with the files in the system's cache and
// with them dropped from it first; each strip plays preReadSeconds from its
// pre-read, so that refill has that long (jump_preread_ms) before the strip
// runs dry. Then the whole buffer after the quarter, which has the quarter's
// 250 ms (jump_next_refill_*).
TOVRANA_BENCHMARK (jump_refill)
{
    const auto folder = juce::File::createTempFile ("tovrana-jump-bench");
    folder.createDirectory();
    const auto stems = bench::writeNoiseStems (folder, numStrips, rate, songSeconds, 29);

    std::vector<double> targets;
    for (int t = 0; t < numTargets; ++t)
        targets.push_back (1.0 + t * (songSeconds - 4.0) / numTargets);

    {
        std::vector<std::unique_ptr<TVStripStreamer>> strips;
        for (int i = 0; i < numStrips; ++i)
            strips.push_back (std::make_unique<TVStripStreamer> (juce::URL (stems[(size_t) i]), rate, "jump" + juce::String (i)));

        const auto allStrips = [&strips] (auto condition)
        {
            for (auto& s : strips)
                if (! condition (*s))
                    return false;
            return true;
        };

        const auto fillStart = nowMs();
        for (auto& s : strips)
            s->setJumpTargets (targets);
        while (! allStrips ([] (auto& s) { return s.arePreReadsReady(); }))
            juce::Thread::sleep (1);
        bench::report ("jump_preread_fill_ms_16x128", nowMs() - fillStart, "ms");

        size_t bytes = 0;
        for (auto& s : strips)
        {
            s->adoptPreReads();
            bytes += s->getPreReadBytes();
        }
        bench::report ("jump_preread_mib_16x128", (double) bytes / (1024.0 * 1024.0), "MiB");
        bench::report ("jump_preread_ms", 1000.0 * TVStripStreamer::preReadSeconds, "ms");

        for (auto& s : strips)
        {
            s->setSamplePositionInSeconds (0.0);
            s->setRunning (true);
        }

        juce::AudioBuffer<float> block (2, blockSize);
        for (const auto cold : { false, true })
        {
            std::vector<double> refillMs, nextRefillMs;
            for (int round = 0; round < 2 * numTargets; ++round)
            {
                while (! allStrips ([] (auto& s) { return s.isBackBufferReady(); }))
                    juce::Thread::sleep (1);
                if (cold)
                    for (const auto& file : stems)
                        dropFromCache (file);

                const TVStripStreamer::Jump jump { 0, targets[(size_t) ((round * 7) % numTargets)] };
                const auto start = nowMs();
                for (auto& s : strips)
                    s->readBlock (block.getWritePointer (0), block.getWritePointer (1), blockSize, &jump, 1);
                while (! allStrips ([] (auto& s) { return s.isBackBufferReady(); }))
                    juce::Thread::sleep (0);
                refillMs.push_back (nowMs() - start);

                // Through the pre-read: the whole buffer after the short one
                // is asked for; it has the short one's time.
                for (int done = 0; done < strips.front()->getPreReadFrames() + blockSize; done += blockSize)
                    for (auto& s : strips)
                        s->readBlock (block.getWritePointer (0), block.getWritePointer (1), blockSize);
                const auto next = nowMs();
                while (! allStrips ([] (auto& s) { return s.isBackBufferReady(); }))
                    juce::Thread::sleep (0);
                nextRefillMs.push_back (nowMs() - next);
            }

            const juce::String kind (cold ? "cold_" : "");
            bench::report ("jump_refill_" + kind + "median_ms_128", bench::percentile (refillMs, 0.5), "ms");
            bench::report ("jump_refill_" + kind + "p90_ms_128", bench::percentile (refillMs, 0.9), "ms");
            bench::report ("jump_refill_" + kind + "max_ms_128", bench::percentile (refillMs, 1.0), "ms");
            bench::report ("jump_next_refill_" + kind + "max_ms_128", bench::percentile (nextRefillMs, 1.0), "ms");
        }
    }

    folder.deleteRecursively();
}
