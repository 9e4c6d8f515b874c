#include "Bench.h"

#include "engine/VrnMidiFileData.h"
#include "widgets/MidifileViewerComponent.h"

#include <algorithm>
#include <vector>

// The piano roll of a 10-minute MIDI file with 20,000 notes on 16 channels in
// 4 tracks, 1024 x 400 pixels. pianoroll_frame_ms: one display frame while the
// file plays (the play bar moves by 1/30 s, the visible part of the roll and
// the bar are painted into a 1024 x 400 image), the mean CPU milliseconds of
// the slower of zoom 0 and zoom 1 (scrolled to the middle), 600 frames each;
// pianoroll_frame_p99_ms the 99th percentile of all frames (the first frame
// at a scroll position also draws the part of the roll that came into view).
// pianoroll_render_ms: giving the roll a file (its notes paired and placed,
// the part on screen drawn), the slower of zoom 0 and zoom 1.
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

// A zoom step of the piano roll as the slider gives them (0.01 at a time,
// from 0 to 1): setZoomX and the paint that shows the roll, on the message
// thread, for the editor's 1014 x 400 roll of a 10-minute file of 46,000
// events (seven tracks of notes on 16 channels and a drum track of 5,750 hits
// without note-offs, 25,875 notes in all, read as the MIDI-file page reads it). pianoroll_zoom_step_ms_46k: the slowest step (CPU time of the
// message thread); pianoroll_zoom_step_median_ms_46k: the middle one.
TOVRANA_BENCHMARK (pianoroll_zoom_step)
{
    constexpr int notes = 23000, tracks = 8;
    constexpr double seconds = 600.0, ticksPerSecond = 960.0;

    juce::Random random (52);
    juce::MidiFile written;
    written.setTicksPerQuarterNote (480);
    for (int t = 0; t < tracks; ++t)
    {
        // The last track is a drum part whose hits have no note-off, as some
        // files give them: it takes two events' room each.
        const bool drums = t == tracks - 1;
        juce::MidiMessageSequence track;
        for (int n = 0; n < (drums ? 2 : 1) * notes / tracks; ++n)
        {
            const auto channel = drums ? 10 : 1 + random.nextInt (16);
            const auto note = drums ? 35 + random.nextInt (47) : 30 + random.nextInt (60);
            const auto start = random.nextDouble() * (seconds - 2.0) * ticksPerSecond;
            const auto length = 60.0 + random.nextDouble() * 900.0;
            track.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))), start);
            if (! drums)
                track.addEvent (juce::MidiMessage::noteOff (channel, note), start + length);
        }
        track.sort();
        written.addTrack (track);
    }
    juce::MemoryOutputStream bytes;
    written.writeTo (bytes);
    const auto file = VrnMidiFileData::fromBytes (bytes.getData(), bytes.getDataSize());
    if (file == nullptr)
    {
        std::printf ("pianoroll_zoom_step: the file does not parse\n");
        return;
    }

    MidifileViewerComponent roll;
    roll.setBounds (5, 180, 1014, 400);
    roll.ShowMidiEvents (file->getMidiFile(), true);
    roll.position = 0.3f;
    juce::Image frame (juce::Image::ARGB, 1014, 400, true);

    std::vector<double> steps;
    for (int step = 1; step <= 100; ++step)
    {
        const auto start = bench::threadCpuSeconds();
        roll.setZoomX ((float) step / 100.0f);
        {
            juce::Graphics g (frame);
            roll.paintEntireComponent (g, true);
        }
        steps.push_back ((bench::threadCpuSeconds() - start) * 1000.0);
    }

    bench::report ("pianoroll_zoom_step_ms_46k", bench::maximum (steps), "ms");
    bench::report ("pianoroll_zoom_step_median_ms_46k", bench::median (steps), "ms");
}
