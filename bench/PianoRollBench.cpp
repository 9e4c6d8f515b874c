#include "Bench.h"

#include "widgets/MidifileViewerComponent.h"

#include <algorithm>
#include <vector>

// The piano roll of a 10-minute MIDI file with 20,000 notes on 16 channels in
// 4 tracks, 1024 x 400 pixels. pianoroll_frame_ms: one display frame while the
// file plays (the play bar moves by 1/30 s, the visible part of the roll and
// the bar are painted into a 1024 x 400 image), the mean CPU milliseconds of
// the slower of zoom 0 and zoom 1 (scrolled to the middle), 600 frames each;
// pianoroll_frame_p99_ms the 99th percentile of all frames.
// pianoroll_render_ms: drawing the whole roll once (a load, a zoom or a
// channel mute), the slower of zoom 0 and zoom 1.
TOVRANA_BENCHMARK (pianoroll_frame_ms)
{
    constexpr int notes = 20000, tracks = 4, frames = 600;
    constexpr double seconds = 600.0, ticksPerSecond = 960.0;

    juce::Random random (34);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    for (int t = 0; t < tracks; ++t)
    {
        juce::MidiMessageSequence track;
        for (int n = 0; n < notes / tracks; ++n)
        {
            const auto channel = 1 + random.nextInt (16);
            const auto note = 30 + random.nextInt (60);
            const auto start = random.nextDouble() * (seconds - 2.0) * ticksPerSecond;
            const auto length = 60.0 + random.nextDouble() * 900.0;
            track.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))), start);
            track.addEvent (juce::MidiMessage::noteOff (channel, note), start + length);
        }
        track.sort();
        track.updateMatchedPairs();
        file.addTrack (track);
    }

    MidifileViewerComponent roll;
    roll.setBounds (0, 0, 1024, 400);
    juce::Image frame (juce::Image::ARGB, 1024, 400, true);

    double worstMean = 0.0, worstRender = 0.0;
    std::vector<double> all;
    for (const auto zoom : { 0.0f, 1.0f })
    {
        roll.zoomX = zoom;
        const auto renderStart = bench::threadCpuSeconds();
        roll.ShowMidiEvents (file, false);
        worstRender = std::max (worstRender, bench::threadCpuSeconds() - renderStart);
        roll.setOffsetX (0.5f);

        double total = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            roll.position = 0.45f + (float) i / (30.0f * (float) seconds);
            const auto start = bench::threadCpuSeconds();
            {
                juce::Graphics g (frame);
                roll.paintEntireComponent (g, true);
            }
            const auto took = bench::threadCpuSeconds() - start;
            total += took;
            all.push_back (took * 1000.0);
        }
        worstMean = std::max (worstMean, total * 1000.0 / frames);
    }

    bench::report ("pianoroll_frame_ms", worstMean, "ms");
    bench::report ("pianoroll_frame_p99_ms", bench::percentile (all, 0.99), "ms");
    bench::report ("pianoroll_render_ms", worstRender * 1000.0, "ms");
}
