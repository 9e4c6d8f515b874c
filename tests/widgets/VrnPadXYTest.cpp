/*
 * Checks a two-axis pad whose knob is centred on the pointer, held within limits and turned into a
 * value from 0 to 1 per axis. makePad connects the pad's callbacks to a Reports object owned by
 * the test. Pointer events move the knob and then report the value, while setValue goes the other
 * way, from value to knob, and reports nothing.
 */
#include "widgets/VrnPadXY.h"
#include "widgets/TestPictures.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
struct Reports
{
    std::vector<juce::Point<float>> values;
    int events = 0;
};

/** A pad 200 x 200 with margins 10 and a 40 x 40 knob: half knob 20,
    travel 150 per axis. */
std::unique_ptr<VrnPadXY> makePad (Reports& reports, juce::Image knob = solidImage (40, 40, juce::Colours::red))
{
    auto pad = std::make_unique<VrnPadXY> (solidImage (200, 200, juce::Colours::blue), knob, 10, 10);
    pad->setBounds (0, 0, 200, 200);
    pad->onValueChange = [&reports] (float x, float y) { reports.values.push_back ({ x, y }); };
    pad->onMouseEvent = [&reports] (const juce::MouseEvent&) { ++reports.events; };
    return pad;
}

void pressAt (juce::Component& c, juce::Point<float> p)
{
    // Sends a press with no release, so each call yields exactly one value.
    c.mouseDown (mouseEvent (c, p, p));
}
} // namespace

TEST (VrnPadXY, KnobCentreFollowsThePointerWithinTheMargins)
{
    struct Case
    {
        juce::Point<float> pointer;
        juce::Point<int> knob;
        juce::Point<float> value;
    };
    // The knob's corner is the pointer minus 20, held to 10 ... 160, and the value is (corner -
    // 10) / 150. Pointer (60, 120) gives corner (40, 100) and value (30 / 150, 90 / 150) = (0.2,
    // 0.6); pointer 300 gives 280, held to 160, which is 1.
    const Case cases[] = {
        { { 30, 30 }, { 10, 10 }, { 0.0f, 0.0f } },   { { 300, 300 }, { 160, 160 }, { 1.0f, 1.0f } },
        { { 105, 105 }, { 85, 85 }, { 0.5f, 0.5f } }, { { -50, 180 }, { 10, 160 }, { 0.0f, 1.0f } },
        { { 60, 120 }, { 40, 100 }, { 0.2f, 0.6f } },
    };

    Reports reports;
    auto pad = makePad (reports);
    // One pad serves all cases, and the last one leaves the knob at (40, 100), where the paint
    // check below expects it. A new case belongs before it.
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pointer.x) + ", " + juce::String (c.pointer.y));
        reports.values.clear();
        pressAt (*pad, c.pointer);
        EXPECT_EQ (pad->knobPosition, c.knob);
        ASSERT_EQ (reports.values.size(), 1u);
        EXPECT_FLOAT_EQ (reports.values[0].x, c.value.x);
        EXPECT_FLOAT_EQ (reports.values[0].y, c.value.y);
        EXPECT_EQ (pad->value, c.value);
    }

    // The knob is drawn at its place over the background.
    const auto image = paintToImage (*pad);
    // The knob covers 40 ... 79 across and 100 ... 139 down, so this pixel is just inside and the
    // next one just left of it.
    EXPECT_EQ (image.getPixelAt (45, 105), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (35, 105), juce::Colours::blue);

    // Placing from a value reports nothing.
    reports.values.clear();
    // The reverse sum: 10 + 0.5 * 150 = 85, and a value of 1 gives 160.
    pad->setValue (0.5f, 0.5f);
    EXPECT_EQ (pad->knobPosition, juce::Point<int> (85, 85));
    pad->setValue (0.0f, 1.0f);
    EXPECT_EQ (pad->knobPosition, juce::Point<int> (10, 160));
    EXPECT_TRUE (reports.values.empty());
}

TEST (VrnPadXY, PressDragAndReleaseReportValuesOnlyPressAndReleaseReportEvents)
{
    Reports reports;
    auto pad = makePad (reports);
    const juce::Point<float> start (105, 105);

    pad->mouseDown (mouseEvent (*pad, start, start));
    pad->mouseDrag (mouseEvent (*pad, { 135, 75 }, start, leftButton, true));
    pad->mouseDrag (mouseEvent (*pad, { 165, 45 }, start, leftButton, true));
    pad->mouseUp (mouseEvent (*pad, { 165, 45 }, start, leftButton, true));

    // One value each for the press, the two drags and the release; the release reports again even
    // though the pointer has not moved since the last drag.
    ASSERT_EQ (reports.values.size(), 4u);
    // Pointer (135, 75) puts the corner at (115, 55), so the value is (105 / 150, 45 / 150).
    EXPECT_EQ (reports.values[1], juce::Point<float> (0.7f, 0.3f));
    EXPECT_EQ (reports.values[3], juce::Point<float> (0.9f, 0.1f));
    EXPECT_EQ (reports.events, 2);
}

TEST (VrnPadXY, WithoutKnobOrTravelStillReportsFiniteValues)
{
    // No knob picture: half knob 0, travel 170; values reported, nothing drawn over the background.
    Reports reports;
    auto pad = makePad (reports, {});
    EXPECT_EQ (pad->knobBounds, juce::Rectangle<int>());
    // With no half knob to subtract, the position is the pointer itself: (95 - 10) / 170 = 0.5 and
    // (180 - 10) / 170 = 1.
    pressAt (*pad, { 95, 180 });
    EXPECT_EQ (pad->knobPosition, juce::Point<int> (95, 180));
    EXPECT_FLOAT_EQ (reports.values.back().x, 0.5f);
    EXPECT_FLOAT_EQ (reports.values.back().y, 1.0f);
    EXPECT_EQ (paintToImage (*pad).getPixelAt (95, 180), juce::Colours::blue);

    // A pad too small for its knob (travel 50 - 30 - 20 = 0 across, negative
    // down): the knob stays at the margins and both axes report 0.
    Reports small;
    auto tight = std::make_unique<VrnPadXY> (juce::Image(), solidImage (40, 40, juce::Colours::red), 10, 10);
    // Down the pad the travel is 40 - 30 - 20 = -10, so neither axis has a range to divide by.
    tight->setBounds (0, 0, 50, 40);
    tight->onValueChange = [&small] (float x, float y) { small.values.push_back ({ x, y }); };
    for (auto p : { juce::Point<float> (0, 0), juce::Point<float> (25, 20), juce::Point<float> (400, 400) })
    {
        pressAt (*tight, p);
        EXPECT_EQ (tight->knobPosition, juce::Point<int> (10, 10));
        // A NaN equals nothing, itself included, so this comparison also fails on a value that is
        // not finite.
        EXPECT_EQ (small.values.back(), juce::Point<float> (0.0f, 0.0f));
    }
    tight->setValue (1.0f, 1.0f);
    EXPECT_EQ (tight->knobPosition, juce::Point<int> (10, 10));
}
