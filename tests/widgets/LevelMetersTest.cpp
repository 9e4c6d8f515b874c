#include "widgets/ImgAnimation.h"
#include "widgets/MeterScale.h"
#include "widgets/NeedleVuMeter.h"
#include "widgets/VrnVuMeter2.h"
#include "widgets/VrnVuMeter3.h"
#include "widgets/TestPictures.h"
#include "widgets/WidgetTestKit.h"
#include "support/SyntheticMouse.h"
#include "support/PaintCounted.h"
#include "support/TestKit.h"

#include <gtest/gtest.h>

#include <limits>

using namespace widgettest;

TEST (MeterScale, LevelFromAmplitude)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double amplitude;
        bool linear;
        float dbMin, dbMax;
        float level;
    };
    const Case cases[] = {
        { 1.0, false, -64.0f, 6.0f, 64.0f / 70.0f }, // 0 dB full scale
        { 0.1, false, -60.0f, 0.0f, 40.0f / 60.0f }, // -20 dB
        { 0.0, false, -64.0f, 6.0f, 0.0f },          // silence
        { 1.0e-6, false, -60.0f, 0.0f, 0.0f },       // -120 dB: below the scale
        { 4.0, false, -60.0f, 0.0f, 1.0f },          // above the scale
        { 1.0e300, false, -60.0f, 0.0f, 1.0f },
        { -0.5, false, -60.0f, 0.0f, 0.0f },
        { 0.5, true, -60.0f, 0.0f, 0.5f },
        { 2.0, true, -60.0f, 0.0f, 1.0f },
        { -1.0, true, -60.0f, 0.0f, 0.0f },
        { nan, false, -60.0f, 0.0f, 0.0f },
        { nan, true, -60.0f, 0.0f, 0.0f },
        // A scale without extent: full at or above its top, else empty.
        { 1.0, false, 0.0f, 0.0f, 1.0f },
        { 0.5, false, 0.0f, 0.0f, 0.0f },
        { 1.0, false, 0.0f, -10.0f, 1.0f },
        { 0.1, false, 0.0f, -10.0f, 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.amplitude) + (c.linear ? " linear " : " dB ") + juce::String (c.dbMin) + ".." +
                      juce::String (c.dbMax));
        EXPECT_NEAR (MeterScale::levelFromAmplitude (c.amplitude, c.linear, c.dbMin, c.dbMax), c.level, 1.0e-6);
    }

    EXPECT_EQ (MeterScale::holdTicksFor (0, 30), 30);
    EXPECT_EQ (MeterScale::holdTicksFor (1, 30), 30);
    EXPECT_EQ (MeterScale::holdTicksFor (15, 30), 300);
}

//==============================================================================
namespace
{
/** A segment meter 20 x 100 with the default 7 green, 2 yellow, 1 red
    segments of 10 pixels. */
std::unique_ptr<VrnVuMeter2> makeSegmentMeter()
{
    auto meter = std::make_unique<VrnVuMeter2> (30);
    meter->setBounds (0, 0, 20, 100);
    return meter;
}

/** How much of segment i (from the bottom) is lit in the painted image: 0
    dark ... 1 fully in its colour. */
float litFraction (const juce::Image& image, const VrnVuMeter2& meter, int i)
{
    const auto pixel = image.getPixelAt (10, 100 - 10 * i - 5);
    const auto colour = meter.segmentColours[i];
    const auto strongest = juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue());
    const auto seen = juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue());
    return (float) seen / (float) strongest;
}
} // namespace

TEST (VrnVuMeter2, SegmentsLitForLevels)
{
    struct Case
    {
        double amplitude;
        std::vector<float> lit; // per segment, bottom up
    };
    const Case cases[] = {
        { 0.0, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },     { 0.55, { 1, 1, 1, 1, 1, 0.5f, 0, 0, 0, 0 } },
        { 0.25, { 1, 1, 0.5f, 0, 0, 0, 0, 0, 0, 0 } }, { 0.93, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.3f } },
        { 1.0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },     { 3.0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.amplitude);
        auto meter = makeSegmentMeter();
        meter->linearScale = true;
        meter->setLevelFromAmplitude (c.amplitude);
        const auto image = paintToImage (*meter);

        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR (litFraction (image, *meter, i), c.lit[(size_t) i], 0.02f) << "segment " << i;
    }

    // Reversed: the same level fills from the top.
    auto meter = makeSegmentMeter();
    meter->linearScale = true;
    meter->reversed = true;
    meter->setLevelFromAmplitude (0.2);
    const auto image = paintToImage (*meter);
    EXPECT_NE (image.getPixelAt (10, 5), juce::Colours::black);
    EXPECT_NE (image.getPixelAt (10, 15), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (10, 95), juce::Colours::black);

    // The colours bottom up: dark green, yellow, pure red.
    EXPECT_EQ (meter->getNumSegments(), 10);
    EXPECT_EQ (meter->segmentColours[0], juce::Colour (0xFF008000).withBrightness (0.7f));
    EXPECT_EQ (meter->segmentColours[7], juce::Colour (0xFFFFFF00).withBrightness (0.8f));
    EXPECT_EQ (meter->segmentColours[9], juce::Colour (0xFFFF0000));
}

TEST (VrnVuMeter2, PeakHoldsForItsTicksThenReleases)
{
    auto meter = makeSegmentMeter();
    meter->linearScale = true;
    meter->holdPeak = true;
    meter->holdTicks = 3;

    // The marker sits on the highest fully lit segment of the peak (segment 6
    // for 0.75) and is shown in holdTicks + 1 repaints.
    struct Step
    {
        double amplitude;
        int marker; // segment lit by the peak marker above the level, -1 none
    };
    const Step steps[] = {
        { 0.75, 6 }, { 0.2, 6 },  { 0.2, 6 }, { 0.2, 6 }, // held in four repaints
        { 0.2, -1 },                                      // released; 0.2 sets a new peak within the lit part
        { 0.5, -1 }, { 0.9, -1 },                         // higher levels replace the held peak at once
        { 0.1, 8 },
    };

    int repaint = 0;
    for (auto& s : steps)
    {
        SCOPED_TRACE ("repaint " + juce::String (++repaint));
        meter->setLevelFromAmplitude (s.amplitude);
        const auto image = paintToImage (*meter);
        const auto level = (int) (s.amplitude * 10.0);

        for (int i = level + 1; i < 10; ++i)
            EXPECT_EQ (litFraction (image, *meter, i) > 0.9f, i == s.marker) << "segment " << i;
    }

    // A reversed meter never shows a peak.
    auto reversed = makeSegmentMeter();
    reversed->linearScale = true;
    reversed->holdPeak = true;
    reversed->reversed = true;
    reversed->setLevelFromAmplitude (0.75);
    paintToImage (*reversed);
    EXPECT_EQ (reversed->peakY, -1.0f);
    EXPECT_EQ (reversed->peakLevel, 0.0f);
}

TEST (VrnVuMeter2, WithoutSegmentsShowsOnlyBackgroundAndFrame)
{
    auto meter = makeSegmentMeter();
    meter->setSpecs (0, 0, 0);
    meter->holdPeak = true;
    meter->backgroundColour = juce::Colour (0xFF000070);
    meter->linearScale = true;
    meter->setLevelFromAmplitude (0.8);

    const auto image = paintToImage (*meter);
    EXPECT_EQ (image.getPixelAt (10, 50), meter->backgroundColour);
    // The frame: each channel x becomes 255 - (255 - x) * 5/7.
    EXPECT_EQ (image.getPixelAt (0, 50), juce::Colour (72, 72, 152));
}

//==============================================================================
namespace
{
std::unique_ptr<VrnVuMeter3> makeScaleMeter (int orientation, int w, int h)
{
    auto meter = std::make_unique<VrnVuMeter3> (30);
    meter->orientation = orientation;
    meter->drawGradients = false;
    meter->drawOutline = false;
    meter->setBounds (0, 0, w, h);
    return meter;
}

enum Zone
{
    dark,
    green,
    yellow,
    red
};

Zone zoneAt (const juce::Image& image, int x, int y)
{
    const auto p = image.getPixelAt (x, y);
    if (p == juce::Colour (0xFF008000))
        return green;
    if (p == juce::Colour (0xFFFFFF00))
        return yellow;
    if (p == juce::Colour (0xFFFF0000))
        return red;
    EXPECT_EQ (p, juce::Colour (0xFF555555)) << "at " << x << ", " << y;
    return dark;
}
} // namespace

TEST (VrnVuMeter3, ZonesByDecibelsAndTheLitPartInEveryOrientation)
{
    // -64 ... 6 dB on 210 pixels: 3 pixels per dB; red from 0 dB (y 18),
    // yellow from -12 dB (y 54).
    auto meter = makeScaleMeter (VrnVuMeter3::bottomUp, 20, 210);
    meter->setLevelFromAmplitude (2.0); // +6 dB: the whole bar
    auto image = paintToImage (*meter);
    EXPECT_EQ (zoneAt (image, 10, 17), red);
    EXPECT_EQ (zoneAt (image, 10, 19), yellow);
    EXPECT_EQ (zoneAt (image, 10, 53), yellow);
    EXPECT_EQ (zoneAt (image, 10, 55), green);
    EXPECT_EQ (zoneAt (image, 10, 209), green);

    meter->setLevelFromAmplitude (1.0); // 0 dB: 64/70 of the bar, up to y 18
    image = paintToImage (*meter);
    EXPECT_EQ (zoneAt (image, 10, 17), dark);
    EXPECT_EQ (zoneAt (image, 10, 19), yellow);

    meter->setLevelFromAmplitude (0.0);
    image = paintToImage (*meter);
    EXPECT_EQ (zoneAt (image, 10, 200), dark);

    // Half a bar (-29 dB) in each orientation: the lit half is green, the far
    // end of a full bar is red.
    struct Case
    {
        int orientation;
        juce::Point<int> litPoint, darkPoint, farEnd;
    };
    const Case cases[] = {
        { VrnVuMeter3::bottomUp, { 50, 75 }, { 50, 25 }, { 50, 1 } },
        { VrnVuMeter3::leftToRight, { 25, 50 }, { 75, 50 }, { 98, 50 } },
        { VrnVuMeter3::topDown, { 50, 25 }, { 50, 75 }, { 50, 98 } },
        { VrnVuMeter3::rightToLeft, { 75, 50 }, { 25, 50 }, { 1, 50 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.orientation);
        auto m = makeScaleMeter (c.orientation, 100, 100);
        m->setLevelFromAmplitude (std::pow (10.0, -29.0 / 20.0));
        image = paintToImage (*m);
        EXPECT_EQ (zoneAt (image, c.litPoint.x, c.litPoint.y), green);
        EXPECT_EQ (zoneAt (image, c.darkPoint.x, c.darkPoint.y), dark);

        m->setLevelFromAmplitude (2.0);
        image = paintToImage (*m);
        EXPECT_EQ (zoneAt (image, c.farEnd.x, c.farEnd.y), red);
    }
}

TEST (VrnVuMeter3, PeakMarkerTakesItsColourFromTheScaleAndReleases)
{
    auto meter = makeScaleMeter (VrnVuMeter3::bottomUp, 20, 210);
    meter->holdPeak = true;
    meter->holdTicks = 2;
    meter->linearScale = true;

    meter->setLevelFromAmplitude (0.5); // bar from y 105; marker at 106 ... 108 in the scale's green
    auto image = paintToImage (*meter);
    EXPECT_FLOAT_EQ (meter->peakPos, 106.0f);
    EXPECT_EQ (meter->peakColour, juce::Colour (0xFF008000));

    meter->setLevelFromAmplitude (0.9); // a higher level: marker at 22 ... 24, in the yellow zone
    image = paintToImage (*meter);
    EXPECT_FLOAT_EQ (meter->peakPos, 210.0f - 189.0f + 1.0f);
    EXPECT_EQ (meter->peakColour, juce::Colour (0xFFFFFF00));

    meter->setLevelFromAmplitude (0.1);
    for (int repaint = 2; repaint <= 3; ++repaint)
    {
        image = paintToImage (*meter);
        EXPECT_EQ (zoneAt (image, 10, 23), yellow) << "held in repaint " << repaint;
    }
    image = paintToImage (*meter);
    EXPECT_EQ (zoneAt (image, 10, 23), dark);
    EXPECT_FLOAT_EQ (meter->peakPos, 190.0f) << "the next level above 0 sets a new peak";
}

TEST (VrnVuMeter3, EmptyDecibelRangeStillDrawsAFiniteScale)
{
    auto meter = makeScaleMeter (VrnVuMeter3::bottomUp, 20, 100);
    meter->dbMin = 0.0f;
    meter->dbMax = 0.0f;
    meter->drawGradients = true;
    meter->resized();

    meter->setLevelFromAmplitude (1.0);
    EXPECT_EQ (meter->level, 1.0f);
    auto image = paintToImage (*meter);
    EXPECT_FALSE (image.getPixelAt (10, 50).isTransparent());

    meter->setLevelFromAmplitude (0.5);
    EXPECT_EQ (meter->level, 0.0f);
}

//==============================================================================
TEST (ImgAnimation, ValueChoosesTheFrameWithinTheStrip)
{
    struct Case
    {
        float value;
        int frame;
    };
    const Case cases[] = { { 0.0f, 0 },
                           { 1.0f, 9 },
                           { 0.99f, 8 },
                           { 0.5f, 4 },
                           { -0.5f, 0 },
                           { 5.0f, 9 },
                           { std::numeric_limits<float>::quiet_NaN(), 0 } };

    ImgAnimation animation (numberedStrip (10, 10, 10), 10);
    animation.setBounds (0, 0, 10, 10);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        animation.setValue (c.value);
        EXPECT_EQ (animation.currentFrame, c.frame);
        EXPECT_EQ (paintToImage (animation).getPixelAt (5, 5).getRed(), c.frame);
    }

    // Zero frames count as one; without a strip the animation is black.
    ImgAnimation single (numberedStrip (10, 10, 3), 0);
    single.setValue (1.0f);
    EXPECT_EQ (single.frames, 1);
    EXPECT_EQ (single.currentFrame, 0);
    EXPECT_EQ (single.frameHeight, 30);

    ImgAnimation empty ({}, 4);
    empty.setBounds (0, 0, 10, 10);
    EXPECT_EQ (paintToImage (empty).getPixelAt (5, 5), juce::Colours::black);
}

TEST (NeedleVuMeter, NeedleFrameForLevels)
{
    const auto dial = solidImage (10, 10, juce::Colours::white);

    struct Case
    {
        double level;
        int frame;
        bool needleShown;
    };
    const Case cases[] = { { 0.0, 0, true },
                           { 0.5, 24, true },
                           { 1.0, 49, true },
                           { 0.999, 48, true },
                           { 1.5, 50, false } /* beyond the strip */,
                           { -0.1, -1, false } };

    NeedleVuMeter meter (dial, numberedStrip (10, 10, 50), 50);
    meter.setBounds (0, 0, 10, 10);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        meter.setLevel (c.level);
        EXPECT_EQ (meter.currentFrame, c.frame);
        const auto pixel = paintToImage (meter).getPixelAt (5, 5);
        EXPECT_EQ (pixel, c.needleShown ? juce::Colour ((juce::uint8) c.frame, 0, 0) : juce::Colours::white);
    }

    NeedleVuMeter single ({}, numberedStrip (10, 10, 2), 0);
    EXPECT_EQ (single.numFrames, 1);
    EXPECT_EQ (single.frameHeight, 20);
}

// The level meters repaint only when what they show changes: a steady level
// needs no frame, a held peak mark keeps repainting until it lets go, and
// the frame after it let go still comes, so the mark does not stay drawn.
TEST (LevelMeters, RepaintOnlyWhileWhatTheyShowChangesUntilThePeakHasGone)
{
    const auto check = [] (auto& meter, auto peakShows)
    {
        testkit::ScopedWindow window (meter);
        const auto frame = [&meter] (double amplitude)
        {
            return testkit::actionRepaints ([&meter] { return meter.paints; },
                                            [&meter, amplitude] { meter.setLevelFromAmplitude (amplitude); },
                                            3000);
        };
        const auto silentFrameUnpainted = [&meter]
        {
            return testkit::actionLeavesUnpainted ([&meter] { return meter.paints; },
                                                   [&meter] { meter.setLevelFromAmplitude (0.0); });
        };

        meter.setLevelFromAmplitude (0.0);
        EXPECT_TRUE (silentFrameUnpainted()) << "silence that stays";
        EXPECT_TRUE (frame (0.8));
        const auto paintsAtThePeak = meter.paints;
        int frames = 0;
        while (peakShows (meter) && frames < 100)
        {
            EXPECT_TRUE (frame (0.0)) << "the held mark, frame " << frames;
            ++frames;
        }

        // The hold counts paints, so a paint the window makes by itself
        // shortens it in frames, not in paints; such a paint may also have
        // taken the mark away already.
        EXPECT_NEAR (meter.paints - paintsAtThePeak, meter.holdTicks, 1);
        bool markOnScreen = false;
        const auto repainted = testkit::actionRepaints ([&meter] { return meter.paints; },
                                                        [&meter, &markOnScreen]
                                                        {
                                                            markOnScreen = meter.peakDrawn;
                                                            meter.setLevelFromAmplitude (0.0);
                                                        },
                                                        3000);
        EXPECT_TRUE (repainted || ! markOnScreen) << "the frame that takes the mark away";
        EXPECT_FALSE (meter.peakDrawn);
        EXPECT_TRUE (silentFrameUnpainted());
    };

    testkit::PaintCounted<VrnVuMeter3> meter3 (4); // a hold of four frames
    meter3.setSize (10, 100);
    meter3.holdPeak = true;
    meter3.setHoldTime (1);
    check (meter3, [] (VrnVuMeter3& m) { return m.peakPos > 0.0f; });

    testkit::PaintCounted<VrnVuMeter2> meter2 (4);
    meter2.setSize (10, 100);
    meter2.holdPeak = true;
    meter2.setHoldTime (1);
    check (meter2, [] (VrnVuMeter2& m) { return m.peakY >= 0.0f; });
}
