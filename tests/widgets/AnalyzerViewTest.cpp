// The spectrum view: a white curve from the display points on a log scale
// of frequency, flat at the bottom without input, passing mouse events on.
#include "widgets/WidgetTestKit.h"

#include "dsp/ToneProbe.h"
#include "widgets/Analyzer.h"

#include <gtest/gtest.h>

namespace
{
/** The topmost white-ish pixel of a column, or the height when there is none. */
int topOfCurve (const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getBrightness() > 0.3f)
            return y;
    return image.getHeight();
}
} // namespace

TEST (AnalyzerView, DrawsTheSpectrumOnALogScale)
{
    AnalyzerCore core;
    core.prepare (48000.0);
    Analyzer view (core);
    view.setSize (1000, 300);
    bool clicksOnItself = true, clicksOnChildren = true;
    view.getInterceptsMouseClicks (clicksOnItself, clicksOnChildren);
    EXPECT_FALSE (clicksOnItself || clicksOnChildren);

    // Without input: a flat line along the bottom.
    view.refresh();
    auto image = widgettest::paintToImage (view);
    for (const auto x : { 100, 500, 900 })
        EXPECT_GE (topOfCurve (image, x), 298) << "column " << x;

    // A full-scale sine at 2343.75 Hz (bin 100): a peak at -6 dB (0.92 of the
    // height) where the log scale puts that frequency.
    const auto sine = toneprobe::sine (2343.75, 48000.0, 2049, 1.0f);
    core.pushSamples (sine.data(), (int) sine.size());
    view.refresh();
    image = widgettest::paintToImage (view);

    const auto peakX = Analyzer::frequencyToX (2343.75f, 1000.0f);
    EXPECT_NEAR (peakX, 687.2f, 0.1f);
    int highest = 300, highestX = 0;
    for (int x = 0; x < 1000; ++x)
        if (topOfCurve (image, x) < highest)
            highest = topOfCurve (image, x), highestX = x;
    EXPECT_NEAR (highestX, peakX, 3.0f);
    EXPECT_NEAR (highest, 300.0f * (1.0f - 0.916f), 12.0f) << "the rounded corners take a little off the tip";
    EXPECT_GE (topOfCurve (image, 100), 298) << "nothing at low frequencies";
}
