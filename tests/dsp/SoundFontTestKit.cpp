/*
 * Loads a SoundFont engine from a generated font, adds its sounding voices into a stereo buffer,
 * and measures the frequency and level of samples. The constructor sets the output format and
 * voice limit, and the destructor closes the same engine. A font that does not load leaves the
 * engine null, and rendering then returns silence.
 */
#include "dsp/SoundFontTestKit.h"

#include "library/EmbeddedSoundFont.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sf2test
{
TestEngine::TestEngine (const testkit::Sf2Builder& font, int voices)
{
    const auto bytes = font.build();
    std::string error;
    engine = tsf_load_memory (bytes.data(), bytes.size(), &error);
    if (engine == nullptr)
    {
        ADD_FAILURE() << "the test font does not load: " << error;
        return;
    }
    tsf_set_output (engine, TSF_STEREO_BLOCKS, rate, 0.0f);
    tsf_set_max_voices (engine, voices);
}

bool writePackagedFont (const juce::File& file)
{
    size_t size = 0;
    const auto* data = EmbeddedSoundFont::getData (size);
    return file.replaceWithData (data, size);
}

TestEngine::~TestEngine()
{
    tsf_close (engine);
}

juce::AudioBuffer<float> TestEngine::render (int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    if (engine == nullptr)
        return out;

    constexpr int block = 256;
    std::vector<float> voiceBlock (2 * block);
    for (int start = 0; start < numSamples; start += block)
    {
        const auto n = std::min (block, numSamples - start);
        for (auto& v : engine->voiceList)
        {
            if (v.presetInUse < 0)
                continue;
            std::fill (voiceBlock.begin(), voiceBlock.end(), 0.0f);
            tsf_voice_render (engine, &v, voiceBlock.data(), n);
            out.addFrom (0, start, voiceBlock.data(), n);
            // The block holds n left samples and then n right ones, so in a short last block the
            // right side starts at n, not at 256.
            out.addFrom (1, start, voiceBlock.data() + n, n);
        }
    }
    return out;
}

double toneFrequency (const float* x, int n, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The crossing lies where the line between both samples meets zero: -0.25 at 9 and
            // 0.75 at 10 give 9.25.
            const auto at = (i - 1) + (double) -x[i - 1] / ((double) x[i] - x[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // Eleven crossings enclose ten periods: spread over 480 samples at 48 kHz, they give 1000 Hz.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

double rmsDb (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    // The sum is a power, hence 10 and not 20; silence is caught before log10 sees zero.
    return sum <= 0.0 ? -200.0 : 10.0 * std::log10 (sum / n);
}

double cents (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}
} // namespace sf2test
