// Audio import: a 10-minute stereo 48 kHz 16-bit FLAC file converted to a
// WAV file in a song's media folder, its time and the memory it takes above
// what the process held before (the peak resident size, reset first); the
// CPU time of the converting thread beside the wall clock, which on a
// shared machine says more about the other work than about the import.
#include "Bench.h"

#include "media/AudioFileImport.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unknown. */
double statusKb (const char* field)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith (juce::String (field) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
    return -1.0;
}

/** Music-like content: two tones with a little noise, in blocks. */
juce::File writeFlac (const juce::File& file, double rate, double seconds)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, 48000);
    juce::Random random (27);
    const auto total = (juce::int64) (rate * seconds);
    for (juce::int64 done = 0; done < total; done += block.getNumSamples())
    {
        const auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), total - done);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (done + i) / rate;
                block.setSample (c, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * t)
                                                 + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t)
                                                 + 0.05 * (random.nextDouble() * 2.0 - 1.0)));
            }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
    return file;
}
} // namespace

TOVRANA_BENCHMARK (audio_import)
{
    const auto folder = juce::File::createTempFile ("tovrana-bench-import");
    folder.createDirectory();
    const auto source = writeFlac (folder.getChildFile ("ten minutes.flac"), 48000.0, 600.0);

    std::vector<double> seconds, cpuSeconds, megabytes, gaps;
    for (int run = 0; run < 3; ++run)
    {
        const auto media = folder.getChildFile ("media");
        media.deleteRecursively();

        juce::File ("/proc/self/clear_refs").replaceWithText ("5"); // the peak starts again from here
        const auto before = statusKb ("VmRSS");
        AudioFileImport::Outcome outcome;
        const auto cpuBefore = bench::threadCpuSeconds();
        // The longest time between two progress reports (what the label can show).
        auto last = juce::Time::getMillisecondCounterHiRes();
        double gap = 0.0;
        const auto progress = [&] (double)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            gap = juce::jmax (gap, now - last);
            last = now;
            return true;
        };
        seconds.push_back (bench::timeSeconds ([&] { outcome = AudioFileImport::convertInto (source, media, progress); }));
        gaps.push_back (gap);
        cpuSeconds.push_back (bench::threadCpuSeconds() - cpuBefore);
        megabytes.push_back ((statusKb ("VmHWM") - before) / 1024.0);
        if (! outcome.ok())
            std::cerr << "import failed: " << outcome.why << std::endl;
    }

    bench::report ("import_flac10min_s", bench::median (seconds), "s");
    bench::report ("import_flac10min_cpu_s", bench::median (cpuSeconds), "s");
    bench::report ("import_progress_max_gap_ms", bench::maximum (gaps), "ms");
    bench::report ("import_flac10min_mb", bench::maximum (megabytes), "MB");
    folder.deleteRecursively();
}
