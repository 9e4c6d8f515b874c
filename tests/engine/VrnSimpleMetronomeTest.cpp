// The metronome on its own: timing, the count-in, where clicks fall (also far
// into a song), the switch, following the play position, the click's length
// and the flash, the pendulum's motion, and the message thread changing the
// state while the audio thread renders.
#include "dsp/ToneProbe.h"

#include "engine/VrnSimpleMetronome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double accentHz = 1567.98; // note 91
constexpr double beatHz = 1046.50;   // note 84

/** A metronome with its own click options, prepared for a rate. */
struct Metronome
{
    explicit Metronome (double rate = 48000.0)
    {
        metronome.prepare (rate);
        metronome.onCountInEnd = [this]
        {
            ++countInEnds;
            countInEndPosition = metronome.getPosition();
        };
    }

    /** numSamples samples with the play position standing at position, or
        advancing from it by one per sample. */
    std::vector<float> render (int numSamples, double position, bool advancing, int blockSize = 512)
    {
        std::vector<float> out ((size_t) numSamples);
        std::vector<double> positions ((size_t) blockSize);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - start);
            for (int i = 0; i < n; ++i)
                positions[(size_t) i] = position + (advancing ? (double) (start + i) : 0.0);
            metronome.renderBlock (out.data() + start, positions.data(), n);
        }
        return out;
    }

    TV2ClickSettings settings;
    VrnSimpleMetronome metronome { settings };
    int countInEnds = 0;
    double countInEndPosition = -1.0;
};

/** Sample indexes where a click starts (sound after silence). */
std::vector<size_t> clickStarts (const std::vector<float>& out)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f && (i == 0 || out[i - 1] == 0.0f))
            starts.push_back (i);
    return starts;
}

bool isAccent (const std::vector<float>& out, size_t start)
{
    const std::vector<float> click (out.begin() + (std::ptrdiff_t) start, out.begin() + (std::ptrdiff_t) start + 2000);
    return toneprobe::amplitudeAt (click, 48000.0, accentHz) > toneprobe::amplitudeAt (click, 48000.0, beatHz);
}

TV2DataSets::SongStructure song (double tempo, int beatsPerBar, int beatUnit, bool on, int countIn)
{
    TV2DataSets::SongStructure s;
    s.Tempo = tempo;
    s.divBars = beatsPerBar;
    s.divBeats = beatUnit;
    s.MetronomeSwitch = on;
    s.MetronomeCountIn = countIn;
    return s;
}
} // namespace

//==============================================================================
// Beat and bar lengths for tempo, time signature and rate, and the bar and
// beat of a position.
TEST (Metronome, TimingAndBarsAndBeats)
{
    struct Case
    {
        double rate, tempo;
        int beatsPerBar, beatUnit;
        double samplesPerBeat;
        double seconds;
        const char* shown;
    };
    for (const auto& c : { Case { 48000.0, 120.0, 4, 4, 24000.0, 2.25, "  2. 1" },
                           Case { 48000.0, 120.0, 6, 8, 12000.0, 2.25, "  2. 4" },
                           Case { 44100.0, 121.0, 4, 4, 44100.0 * 60.0 / 121.0, 0.0, "  1. 1" },
                           Case { 48000.0, 60.0, 3, 4, 48000.0, 100.0, " 34. 2" } })
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM " + juce::String (c.beatsPerBar) + "/" + juce::String (c.beatUnit));
        Metronome m (c.rate);
        m.metronome.configureForSong (song (c.tempo, c.beatsPerBar, c.beatUnit, true, 0));
        EXPECT_DOUBLE_EQ (m.metronome.getSamplesPerBeat(), c.samplesPerBeat);
        EXPECT_DOUBLE_EQ (m.metronome.getSamplesPerBar(), c.samplesPerBeat * c.beatsPerBar);

        m.metronome.setPlayPosition (c.seconds);
        EXPECT_EQ (m.metronome.getBarsAndBeatsAsString(), c.shown);
    }
}

// A count-in of two bars in 4/4: eight clicks on the metronome's own clock
// (accents on each bar's first), shown as " -2. 4" ... " -1. 1"; then the next
// downbeat ends it once, at position 0, with an accented click, and the
// metronome follows the play position: when the transport starts there,
// the next click is beat 2, not the downbeat again.
TEST (Metronome, CountInPlaysItsBarsThenEndsOnTheDownbeat)
{
    Metronome m;
    m.metronome.configureForSong (song (120.0, 4, 4, true, 2));
    m.metronome.setState (true);
    ASSERT_TRUE (m.metronome.isCountingIn());

    // One sample at a time, so that the text after each click can be read.
    std::vector<float> out;
    juce::StringArray shownAtClicks;
    for (int i = 0; i < 2 * 96000 + 10000; ++i)
    {
        const auto sample = m.render (1, 0.0, false, 1)[0];
        if (sample != 0.0f && (out.empty() || out.back() == 0.0f))
            shownAtClicks.add (m.metronome.getBarsAndBeatsAsString());
        out.push_back (sample);
    }

    // The count-in's clock is at 1 on its first sample, so beat k begins on
    // sample k x 24000 - 1.
    const auto starts = clickStarts (out);
    ASSERT_EQ (starts.size(), 9u);
    for (size_t k = 0; k < starts.size(); ++k)
    {
        EXPECT_EQ (starts[k], k == 0 ? 0 : k * 24000 - 1) << "click " << k;
        EXPECT_EQ (isAccent (out, starts[k]), k % 4 == 0) << "click " << k;
    }
    EXPECT_EQ (shownAtClicks.joinIntoString (","), " -2. 4, -2. 3, -2. 2, -2. 1, -1. 4, -1. 3, -1. 2, -1. 1,  1. 1");

    EXPECT_EQ (m.countInEnds, 1);
    EXPECT_EQ (m.countInEndPosition, 0.0);
    EXPECT_FALSE (m.metronome.isCountingIn());
    EXPECT_TRUE (m.metronome.isRunning());

    // The transport starts from 0.
    const auto playing = m.render (50000, 0.0, true);
    EXPECT_EQ (clickStarts (playing), (std::vector<size_t> { 24000, 48000 }));
    EXPECT_FALSE (isAccent (playing, 24000));
    EXPECT_EQ (m.countInEnds, 1);
}

// Beats keep their fraction of a sample: at 121 BPM and 44.1 kHz beat 500
// (from 0) clicks on sample ceil (500 x 44100 x 60 / 121) = 10933885, not
// 384 samples (8.7 ms) early as whole samples per beat would put it.
TEST (Metronome, FarBeatsClickOnTheirExactSample)
{
    Metronome m (44100.0);
    m.metronome.configureForSong (song (121.0, 4, 4, true, 0));
    m.metronome.setState (true);

    const auto out = m.render (10933885 + 1000, 0.0, true, 4096);
    const auto starts = clickStarts (out);
    ASSERT_EQ (starts.size(), 501u);
    EXPECT_EQ (starts[500], 10933885u);
    EXPECT_EQ (starts[499], (size_t) std::ceil (499.0 * 44100.0 * 60.0 / 121.0));
}

// Switched off, the metronome counts in nothing, stays silent and shows
// "---.--"; switched on again while running, the beat under the position
// clicks at once.
TEST (Metronome, SwitchedOffItIsSilent)
{
    Metronome m;
    m.metronome.configureForSong (song (120.0, 4, 4, false, 2));
    m.metronome.setState (true);
    EXPECT_FALSE (m.metronome.isCountingIn());
    EXPECT_EQ (m.metronome.getBarsAndBeatsAsString(), "---.--");

    const auto off = m.render (96000, 0.0, true);
    EXPECT_TRUE (clickStarts (off).empty());
    EXPECT_EQ (m.countInEnds, 0);

    m.metronome.setEnabled (true);
    EXPECT_EQ (clickStarts (m.render (1000, 96000.0 + 12000.0, true)), (std::vector<size_t> { 0 }));
}

// Following a move of the play position: into the first tenth of a beat
// the beat clicks at once; further in, the next beat is the next click.
// During a count-in the move is ignored.
TEST (Metronome, PlayPositionMovesDecideTheNextClick)
{
    struct Case
    {
        double beatsIn;
        size_t firstClick; // samples after the move
    };
    for (const auto& c : { Case { 3.0, 0 }, Case { 3.09, 0 }, Case { 3.11, 21360 }, Case { 3.5, 12000 } })
    {
        SCOPED_TRACE (c.beatsIn);
        Metronome m;
        m.metronome.configureForSong (song (120.0, 4, 4, true, 0));
        m.metronome.setState (true);

        const auto position = std::round (c.beatsIn * 24000.0);
        m.metronome.setPlayPosition (position / 48000.0);
        const auto starts = clickStarts (m.render (30000, position, true));
        ASSERT_FALSE (starts.empty());
        EXPECT_EQ (starts[0], c.firstClick);
    }

    Metronome m;
    m.metronome.configureForSong (song (120.0, 4, 4, true, 1));
    m.metronome.setState (true);
    m.render (100, 0.0, false);
    m.metronome.setPlayPosition (30.0);
    EXPECT_EQ (m.metronome.getPosition(), 100.0) << "the count-in keeps its own clock";
}

// "ClickLength" 3 at 44.1 kHz: a click lasts 0.35 s (15435 samples), and the
// flash's opacity falls linearly from 1 at its start to 0 at its end.
TEST (Metronome, ClickLengthAndFlashFade)
{
    Metronome m (44100.0);
    m.settings.clickLength = 0.35f;
    m.metronome.configureForSong (song (60.0, 4, 4, true, 0));
    m.metronome.setState (true);

    EXPECT_FLOAT_EQ (m.metronome.getFlashOpacity(), 0.0f);
    m.render (1, 0.0, true);
    EXPECT_NEAR (m.metronome.getFlashOpacity(), 1.0f, 1e-3f);

    std::vector<float> click { 0.0f };
    for (const auto n : { 7716, 7716, 1000 })
    {
        const auto part = m.render (n, (double) click.size(), true);
        click.insert (click.end(), part.begin(), part.end());
        const auto elapsed = (double) click.size() - 1.0;
        EXPECT_NEAR (m.metronome.getFlashOpacity(), std::max (0.0, 1.0 - elapsed / 15435.0), 1e-3) << elapsed;
    }

    size_t last = 0;
    for (size_t i = 0; i < click.size(); ++i)
        if (click[i] != 0.0f)
            last = i;
    EXPECT_NEAR ((double) last, 15434.0, 2.0);
}

// Faults of whole-bar beat bookkeeping that the count-in must not have: in
// a one-beat bar (a MIDI file's 1/4) every beat clicks and a count-in of two
// bars ends after two clicks; and a device change in the middle of a
// count-in keeps its clicks short.
TEST (Metronome, CountInsEndInOneBeatBarsAndThroughADeviceChange)
{
    {
        Metronome m;
        m.metronome.configureForSong (song (120.0, 1, 4, true, 2));
        m.metronome.setState (true);
        const auto out = m.render (60000, 0.0, false);
        EXPECT_EQ (clickStarts (out), (std::vector<size_t> { 0, 23999, 47999 }));
        EXPECT_EQ (m.countInEnds, 1);
    }
    {
        Metronome m;
        m.metronome.configureForSong (song (120.0, 4, 4, true, 1));
        m.metronome.setState (true);
        m.render (30000, 0.0, false);
        m.metronome.prepare (48000.0);
        const auto out = m.render (70000, 0.0, false);
        const auto starts = clickStarts (out);
        ASSERT_EQ (starts.size(), 3u);
        EXPECT_EQ (out[starts[0] + (size_t) (0.16 * 48000.0)], 0.0f) << "the click after the change ends";
    }
}

// The pendulum swings half a swing per beat while it runs and is on: up at
// each beat, furthest out half-way between; it rests straight up when off.
TEST (Metronome, PendulumSwingsHalfASwingPerBeat)
{
    constexpr auto up = -juce::MathConstants<float>::halfPi;
    const auto amplitude = VrnSimpleMetronome::swingAmplitudeFor (120.0);
    EXPECT_NEAR (amplitude, (1.0 - 100.0 * 0.8 / 340.0) * juce::MathConstants<double>::halfPi, 1e-6);

    Metronome m;
    m.metronome.configureForSong (song (120.0, 4, 4, true, 0));
    m.metronome.setState (true);
    EXPECT_FLOAT_EQ (m.metronome.getRodAngle(), up);

    m.render (24000 + 12000, 0.0, true);
    EXPECT_NEAR (std::abs (m.metronome.getRodAngle() - up), amplitude, 1e-3) << "half-way through beat 2";
    m.render (12000, 36000.0, true);
    EXPECT_NEAR (m.metronome.getRodAngle(), up, 1e-3) << "at beat 3";

    m.metronome.setEnabled (false);
    m.render (6000, 48000.0, true);
    EXPECT_FLOAT_EQ (m.metronome.getRodAngle(), up);
    EXPECT_FALSE (m.metronome.isPendulumEnabled());
}

// The message thread starts, stops, moves and reconfigures the metronome
// while another thread renders it without pause: neither waits for the
// other for long, and the click never exceeds its level.
TEST (Metronome, MessageThreadChangesWhileTheAudioThreadRenders)
{
    Metronome m;
    m.metronome.configureForSong (song (240.0, 3, 4, true, 1));

    std::atomic<bool> stop { false };
    std::atomic<float> loudest { 0.0f };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
                           std::vector<float> out (256);
                           std::vector<double> positions (256);
                           double position = 0.0;
                           while (! stop.load())
                           {
                               for (auto& p : positions)
                                   p = position++;
                               m.metronome.renderBlock (out.data(), positions.data(), 256);
                               for (auto x : out)
                                   if (std::abs (x) > loudest.load())
                                       loudest = std::abs (x);
                               ++blocks;
                           }
                       });

    for (int i = 0; i < 2000 || blocks.load() < 1000; ++i)
    {
        m.metronome.setState (i % 3 != 0);
        m.metronome.setPlayPosition ((double) (i % 50));
        if (i % 7 == 0)
            m.metronome.configureForSong (song (60.0 + i % 200, 1 + i % 7, 4, i % 5 != 0, i % 3));
        m.metronome.Reset();
        (void) m.metronome.getBarsAndBeatsAsString();
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_LE (loudest.load(), 0.125f * m.settings.clickLevel.load());
}
