#include "Bench.h"

#include "library/EmbeddedSoundFont.h"
#include "dsp/CVrnSimpleChorus.h"
#include "dsp/CVrnSoundFont.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockSize = 256;

/** The embedded General MIDI font, written into a temporary file as start-up writes "TV2.sf2". */
juce::File writeEmbeddedFont (const juce::TemporaryFile& temp)
{
    size_t size = 0;
    const auto* data = EmbeddedSoundFont::getData (size);
    temp.getFile().replaceWithData (data, size);
    return temp.getFile();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

// Reading the embedded font from its file into a synthesiser (parsing, the
// generator model, the sample points): the first load of the process, as at
// the program's start (its memory pages are new, which costs most of the
// time), then the median of 15 more.
static void benchmarkLoad()
{
    const juce::TemporaryFile temp (".sf2");
    const auto file = writeEmbeddedFont (temp);

    std::vector<double> times;
    for (int run = 0; run < 16; ++run)
    {
        CVrnSoundFont synth (rate);
        times.push_back (bench::timeSeconds ([&] { synth.loadFile (file); }) * 1000.0);
        if (! synth.isLoaded())
            return bench::report ("sf2_load_failed", 1.0, "");
    }
    bench::report ("sf2_load_ms", times.front(), "ms");
    times.erase (times.begin());
    bench::report ("sf2_load_again_ms", median (times), "ms");
}

// 64 voices sounding at 48 kHz (sustained strings, organ and pad notes on
// eight channels, pitch bends and controller changes as a MIDI file plays
// them), rendered in 256-sample blocks into the three mixes and through the
// chorus as the engine's block does: the share of one core that real time
// takes, and the worst block against its 5.33 ms.
static void benchmarkVoices()
{
    const juce::TemporaryFile temp (".sf2");
    CVrnSoundFont synth (rate);
    synth.loadFile (writeEmbeddedFont (temp));
    synth.prepareToRender (blockSize);
    CVrnSimpleChorus chorus (rate);

    const int programs[] = { 48, 49, 19, 16, 89, 52, 50, 90 };
    for (int c = 0; c < 8; ++c)
    {
        synth.ProgramChange (c + 1, programs[c]);
        synth.ControlChange (c + 1, 91, 40);
        synth.ControlChange (c + 1, 93, 30);
    }

    const auto soundingVoices = [&] { return tsf_active_voice_count (synth.synth.get()); };
    const auto fillTo64 = [&]
    {
        for (int k = 0; soundingVoices() < 64 && k < 512; ++k)
            synth.NoteOn (1 + k % 8, 36 + (k * 5) % 60, 100);
        // Notes of more than one region may overshoot: end the newest.
        while (soundingVoices() > 64)
        {
            tsf_voice* newest = nullptr;
            for (auto& v : synth.synth->voiceList)
                if (v.presetInUse >= 0 && (newest == nullptr || v.noteOrder > newest->noteOrder))
                    newest = &v;
            newest->presetInUse = -1;
        }
    };

    std::vector<float> dry (2 * blockSize), chorusSend (2 * blockSize), reverbSend (2 * blockSize);
    float sink = 0.0f;
    const auto renderBlock = [&] (int b)
    {
        std::fill (dry.begin(), dry.end(), 0.0f);
        std::fill (chorusSend.begin(), chorusSend.end(), 0.0f);
        std::fill (reverbSend.begin(), reverbSend.end(), 0.0f);
        synth.PitchBend (1 + b % 8, 8192 + (b % 64) * 32);
        synth.ControlChange (1 + b % 8, 11, 100 + b % 27);
        synth.renderBlock (dry.data(), chorusSend.data(), reverbSend.data(), blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            auto l = dry[(size_t) i], r = dry[(size_t) (blockSize + i)];
            chorus.process (l, r);
            sink += l + r;
        }
    };

    fillTo64();
    const auto numBlocks = 10 * (int) rate / blockSize; // 10 s
    double total = 0.0, worst = 0.0;
    long voiceBlocks = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        if (b % 16 == 0)
            fillTo64();
        voiceBlocks += soundingVoices();
        const auto t = bench::timeSeconds ([&] { renderBlock (b); });
        total += t;
        worst = std::max (worst, t);
    }

    const auto audioSeconds = (double) numBlocks * blockSize / rate;
    bench::report ("sf2_cpu_percent_64v", 100.0 * total / audioSeconds, "%");
    bench::report ("sf2_block_max_ms_64v", worst * 1000.0, "ms");
    bench::report ("sf2_mean_voices", (double) voiceBlocks / numBlocks, "voices");
    if (sink == 12345.0f)
        bench::report ("sf2_sink", sink, "");
}

TOVRANA_BENCHMARK (sf2)
{
    benchmarkLoad();
    benchmarkVoices();
}
