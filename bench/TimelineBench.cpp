#include "Bench.h"

#include "widgets/TimeLineX2.h"

#include <algorithm>
#include <vector>

// One frame of the song timeline during playback: the cursor moves by one
// display frame (1/30 s) with following on, and the timeline (ruler, 200
// markers, the owner's waveform image, the cursor, the status line) is
// painted into a 1024 x 100 image. A one-hour song at zoom 1, a quarter of
// the largest zoom, half of it and the largest (360): 900 frames each
// (30 s of playback) after a jump to the middle of the song. Reported, in CPU
// time of the drawing thread (what a frame costs, without the time other
// programs take the core): the mean milliseconds per frame of the slowest
// zoom, the 99th percentile of all frames, and the largest memory the
// timeline's images held.
TOVRANA_BENCHMARK (timeline_frame_ms)
{
    constexpr int frames = 900;
    constexpr float frameSeconds = 1.0f / 30.0f;

    TimeLineX2 timeline (true, true, true);
    timeline.setSize (1024, 100);
    timeline.paintWaveform = [] (juce::Image*) {}; // the owner draws only when the range changes
    timeline.Setup (3600.0f, 120.0f, 4, 4);
    for (int i = 0; i < 200; ++i)
        timeline.markers.add ({ 17.5f * (float) i + 3.0f, juce::Colour (0xfff64c6b) });

    juce::Image frame (juce::Image::ARGB, 1024, 100, true);
    std::vector<double> all;
    double worstMean = 0.0;
    size_t memory = 0;

    for (const auto zoomFraction : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        timeline.zoom = juce::jmax (1.0f, timeline.maxZoom * zoomFraction);
        timeline.Recalculate();

        auto position = 1800.0f;
        double total = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const auto start = bench::threadCpuSeconds();
            {
                timeline.setCursorPositionInSeconds (position);
                juce::Graphics g (frame);
                timeline.paintEntireComponent (g, true);
            }
            const auto seconds = bench::threadCpuSeconds() - start;
            position += frameSeconds;
            total += seconds;
            all.push_back (seconds * 1000.0);
            memory = std::max (memory, timeline.getImageMemoryBytes());
        }
        worstMean = std::max (worstMean, total * 1000.0 / frames);
    }

    std::sort (all.begin(), all.end());
    bench::report ("timeline_frame_ms", worstMean, "ms");
    bench::report ("timeline_frame_p99_ms", all[(size_t) ((double) all.size() * 0.99)], "ms");
    bench::report ("timeline_memory_mb", (double) memory / (1024.0 * 1024.0), "MB");
}
