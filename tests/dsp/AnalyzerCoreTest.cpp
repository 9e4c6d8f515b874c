// The spectrum of the selected track: levels of the display points, the
// hand-over of frames between the audio thread and the display, and the
// smoothing.
#include "ToneProbe.h"

#include "dsp/AnalyzerCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int frame = AnalyzerCore::fftSize;

// A full-scale sine's bin is -6 dB on the display's 72 dB scale.
constexpr float fullScaleSineLevel = (-6.0206f + 72.0f) / 72.0f;

void push (AnalyzerCore& analyzer, const std::vector<float>& samples)
{
    // In device-sized blocks, as the engine feeds it.
    for (size_t start = 0; start < samples.size(); start += 256)
        analyzer.pushSamples (samples.data() + start, (int) std::min<size_t> (256, samples.size() - start));
}
} // namespace

// A full-scale sine on bin 100 shows at its display point at -6 dB (0.92 of
// the height), its neighbours lower; the points are spaced 23.46 Hz at 48 kHz.
TEST (AnalyzerCore, FullScaleSineShowsAtItsBin)
{
    AnalyzerCore analyzer;
    analyzer.prepare (rate);
    EXPECT_NEAR (analyzer.getBinStep(), 23.46f, 0.005f);
    analyzer.update(); // takes the preparation's clearing

    // A frame is handed over when the sample after it arrives.
    const auto sine = toneprobe::sine (100.0 * rate / frame, rate, frame + 1, 1.0f);
    push (analyzer, std::vector<float> (sine.begin(), sine.end() - 1));
    EXPECT_FALSE (analyzer.isNextBlockReady());
    push (analyzer, { sine.back() });
    ASSERT_TRUE (analyzer.isNextBlockReady());

    ASSERT_TRUE (analyzer.update());
    EXPECT_FALSE (analyzer.isNextBlockReady());
    const auto& points = analyzer.getScopeData();
    EXPECT_NEAR (points[100], fullScaleSineLevel, 0.005f);
    EXPECT_LT (points[99], points[100]);
    EXPECT_LT (points[101], points[100]);
    EXPECT_EQ (points[300], 0.0f);
}

// Frames that complete while one waits for the display are dropped; a
// display that has nothing new does nothing; quieter frames make the
// points fall by 8.8 % of the distance per update; preparation clears the
// display and drops a waiting frame.
TEST (AnalyzerCore, FramesWaitForTheDisplayAndFallSmoothly)
{
    AnalyzerCore analyzer;
    analyzer.prepare (rate);
    analyzer.update();

    const auto sine = toneprobe::sine (100.0 * rate / frame, rate, frame, 1.0f);
    const std::vector<float> silence (frame, 0.0f);
    push (analyzer, sine);
    push (analyzer, silence); // completes the sine's frame
    push (analyzer, silence); // completes a silent frame while the sine's waits: dropped
    push (analyzer, { 0.0f });

    ASSERT_TRUE (analyzer.update());
    const auto peak = analyzer.getScopeData()[100];
    EXPECT_NEAR (peak, fullScaleSineLevel, 0.005f);
    EXPECT_FALSE (analyzer.update()) << "nothing new";

    push (analyzer, silence);
    ASSERT_TRUE (analyzer.update());
    EXPECT_NEAR (analyzer.getScopeData()[100], peak * AnalyzerCore::smoothing, 1e-6f);

    push (analyzer, silence);
    analyzer.prepare (rate);
    EXPECT_TRUE (analyzer.update());
    for (const auto point : analyzer.getScopeData())
        ASSERT_EQ (point, 0.0f);
    EXPECT_FALSE (analyzer.isNextBlockReady());
}
