// A local check against FluidSynth, the reference SoundFont renderer on
// Linux: a short General MIDI file rendered by it and by this engine with the
// same SoundFont; each note's onset must agree within 1 ms and its pitch
// within 5 cents. It runs only when asked (TOVRANA_PEER_CHECK=1) and
// FluidSynth is installed (Debian package fluidsynth); the set-up does not
// install it, so CI skips it.
#include "dsp/CVrnSoundFont.h"
#include "dsp/SoundFontTestKit.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

struct Note
{
    double seconds;
    int channel, program, key;
    int wheel = 8192; // set just before the note
    bool pitched = true;
};

// Each note lasts 0.5 s and starts 1 s after the one before; times fall on
// 64-sample blocks at 48 kHz, where both renderers start notes.
const Note notes[] = {
    { 0.5, 1, 0, 60 },         // piano
    { 1.5, 1, 0, 72 },
    { 2.5, 2, 73, 69 },        // flute
    { 3.5, 2, 73, 81 },
    { 4.5, 3, 19, 48 },        // church organ
    { 5.5, 4, 40, 76 },        // violin
    { 6.5, 5, 56, 64 },        // trumpet
    { 7.5, 2, 73, 69, 16383 }, // flute bent up 2 semitones
    { 8.5, 10, 0, 38, 8192, false }, // snare of the standard kit (onset only)
};
constexpr double endSeconds = 10.0;

juce::MidiMessageSequence sequence()
{
    juce::MidiMessageSequence s;
    const auto at = [] (juce::MidiMessage m, double seconds)
    {
        m.setTimeStamp (seconds);
        return m;
    };
    for (const auto& n : notes)
    {
        if (n.channel != 10)
            s.addEvent (at (juce::MidiMessage::programChange (n.channel, n.program), n.seconds - 0.25));
        s.addEvent (at (juce::MidiMessage::pitchWheel (n.channel, n.wheel), n.seconds - 0.25));
        s.addEvent (at (juce::MidiMessage::noteOn (n.channel, n.key, (juce::uint8) 100), n.seconds));
        s.addEvent (at (juce::MidiMessage::noteOff (n.channel, n.key), n.seconds + 0.5));
    }
    s.addEvent (at (juce::MidiMessage::controllerEvent (1, 7, 127), endSeconds));
    s.sort();
    return s;
}

/** The sequence as a file: 120 BPM, 480 ticks a quarter (1 tick = 1/960 s). */
void writeMidiFile (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000));
    for (const auto* e : sequence())
    {
        auto m = e->message;
        m.setTimeStamp (std::round (m.getTimeStamp() * 960.0));
        track.addEvent (m);
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    midi.writeTo (out);
}

/** This engine's render: events at their sample times, blocks of 64. */
std::vector<float> renderHere (const juce::File& font)
{
    CVrnSoundFont synth ((float) rate);
    EXPECT_TRUE (synth.loadFile (font));
    synth.prepareToRender (block);

    const auto events = sequence();
    const auto total = (int) (endSeconds * rate);
    std::vector<float> mono ((size_t) total);
    std::vector<float> dry (2 * block), sends (2 * block);
    int next = 0;
    for (int start = 0; start < total; start += block)
    {
        for (; next < events.getNumEvents() && events.getEventTime (next) * rate < start + block; ++next)
            synth.HandleMidiMessage (events.getEventPointer (next)->message);
        std::fill (dry.begin(), dry.end(), 0.0f);
        synth.renderBlock (dry.data(), sends.data(), sends.data(), block);
        for (int i = 0; i < block && start + i < total; ++i)
            mono[(size_t) (start + i)] = dry[(size_t) i] + dry[(size_t) (block + i)];
    }
    return mono;
}

std::vector<float> renderWithFluidSynth (const juce::File& font, const juce::File& midi, const juce::File& wav)
{
    juce::ChildProcess fluid;
    const juce::StringArray command { "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5",
                                      "-r", "48000", "-F", wav.getFullPathName(), font.getFullPathName(),
                                      midi.getFullPathName() };
    if (! fluid.start (command) || ! fluid.waitForProcessToFinish (60000))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    if (reader == nullptr || reader->sampleRate != rate)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<float> mono ((size_t) buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            mono[(size_t) i] += buffer.getSample (c, i);
    return mono;
}

/** When the note becomes audible: the first sample from 20 ms before its
    time that reaches 3 % (-30 dB) of its peak over 300 ms, in seconds. A
    low threshold measures when the sound starts rather than how its layers
    and levels build up (the two renderers weigh an instrument's layers by
    different level laws); the notes before have died away below it. */
double onset (const std::vector<float>& x, double noteSeconds)
{
    const auto from = (int) ((noteSeconds - 0.02) * rate), to = (int) ((noteSeconds + 0.3) * rate);
    float peak = 0.0f;
    for (int i = from; i < to && i < (int) x.size(); ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    for (int i = from; i < to && i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) >= 0.03f * peak)
            return i / rate;
    return -1.0;
}

/** The fundamental over 100 ms from 150 ms into the note: the lag near the
    key's period with the strongest autocorrelation, refined between lags. */
double pitch (const std::vector<float>& x, double noteSeconds, double expectedHz)
{
    const auto start = (size_t) ((noteSeconds + 0.15) * rate);
    const auto length = (size_t) (0.1 * rate);
    const auto expectedLag = rate / expectedHz;
    const auto correlation = [&] (int lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i < length; ++i)
            sum += (double) x[start + i] * x[start + i + (size_t) lag];
        return sum;
    };
    int best = 0;
    double bestValue = -1e300;
    for (auto lag = (int) (expectedLag * 0.9); lag <= (int) (expectedLag * 1.1) + 1; ++lag)
        if (const auto c = correlation (lag); c > bestValue)
            best = lag, bestValue = c;
    const auto before = correlation (best - 1), after = correlation (best + 1);
    const auto shift = 0.5 * (before - after) / (before - 2.0 * bestValue + after);
    return rate / (best + shift);
}
} // namespace

TEST (SoundFontPeer, OnsetsAndPitchesMatchFluidSynth)
{
    const auto* asked = std::getenv ("TOVRANA_PEER_CHECK");
    if (asked == nullptr || juce::String (asked) != "1")
        GTEST_SKIP() << "a local check: set TOVRANA_PEER_CHECK=1 (needs the fluidsynth package)";

    const auto folder = juce::File::createTempFile ("peer");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto font = folder.getChildFile ("TV2.sf2"), midi = folder.getChildFile ("song.mid"),
               wav = folder.getChildFile ("reference.wav");
    ASSERT_TRUE (sf2test::writePackagedFont (font));
    writeMidiFile (midi);

    const auto reference = renderWithFluidSynth (font, midi, wav);
    ASSERT_GT (reference.size(), (size_t) (9.5 * rate)) << "fluidsynth did not render (is it installed?)";
    const auto here = renderHere (font);

    // FluidSynth's file renderer starts each MIDI event one 64-sample block
    // after its time, where this engine starts it on time: that latency is
    // measured (the median difference, which must be that one block) and
    // taken out before each note's onset is compared.
    std::vector<double> differences;
    for (const auto& n : notes)
    {
        const auto ours = onset (here, n.seconds), theirs = onset (reference, n.seconds);
        ASSERT_GE (ours, 0.0);
        ASSERT_GE (theirs, 0.0);
        differences.push_back (theirs - ours);
    }
    auto sorted = differences;
    std::sort (sorted.begin(), sorted.end());
    const auto latency = sorted[sorted.size() / 2];
    EXPECT_NEAR (latency * rate, (double) block, 4.0);

    double worstOnsetMs = 0.0, worstCents = 0.0;
    for (size_t k = 0; k < std::size (notes); ++k)
    {
        const auto& n = notes[k];
        SCOPED_TRACE (juce::String (n.seconds) + " s, key " + juce::String (n.key));
        const auto onsetMs = (differences[k] - latency) * 1000.0;
        EXPECT_NEAR (onsetMs, 0.0, 1.0);
        std::printf ("  %4.1f s, key %3d: onset %+.3f ms", n.seconds, n.key, onsetMs);
        worstOnsetMs = std::max (worstOnsetMs, std::abs (onsetMs));

        if (n.pitched)
        {
            const auto expected = 440.0 * std::pow (2.0, (n.key - 69 + (n.wheel == 16383 ? 2 : 0)) / 12.0);
            const auto cents = 1200.0 * std::log2 (pitch (here, n.seconds, expected) / pitch (reference, n.seconds, expected));
            EXPECT_NEAR (cents, 0.0, 5.0);
            std::printf (", pitch %+.2f cents", cents);
            worstCents = std::max (worstCents, std::abs (cents));
        }
        std::printf ("\n");
    }
    std::printf ("peer check: reference latency %.0f samples; worst onset difference %.3f ms, worst pitch difference %.2f cents\n",
                 latency * rate, worstOnsetMs, worstCents);
    folder.deleteRecursively();
}
