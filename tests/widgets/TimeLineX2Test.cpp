// The song timeline on its own: time texts, scales, the status line, markers
// by click with modifiers, panning, zoom limits, following the cursor,
// snapping where the click lands, and what its drawing costs in memory.
#include "widgets/WidgetTestKit.h"
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"

#include "library/TV2DataSets.h"
#include "widgets/TimeLineX2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using widgettest::mouseEvent;

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

/** A 1000 x 100 timeline over a 100-second song at 120 BPM in 4/4: at zoom 1
    one second is 10 pixels. It records every callback. */
struct Timeline
{
    explicit Timeline (float length = 100.0f, bool snap = false)
    {
        timeline.setSize (1000, 100);
        timeline.Setup (length, 120.0f, 4, 4);
        timeline.snapToRuler = snap;
        timeline.onCursorMoved = [this] (double s) { cursorMoves.push_back (s); };
        timeline.onMarkerChanged = [this] (int index, float s, int op) { changes.push_back ({ index, s, op }); };
        timeline.onMarkerEdit = [this] (int index) { edits.push_back (index); };
        timeline.onZoomChanged = [this] (float z) { zooms.push_back (z); };
        timeline.onFunctionButton = [this] (TimeLineX2::FunctButtons b, int v) { buttons.push_back ({ (int) b, v }); };
    }

    void press (float x, float y = 50.0f, juce::ModifierKeys mods = left)
    {
        timeline.mouseDown (mouseEvent (timeline, { x, y }, { x, y }, mods));
    }

    void release (float x, float downX, float y = 50.0f, juce::ModifierKeys mods = left)
    {
        timeline.mouseUp (mouseEvent (timeline, { x, y }, { downX, y }, mods, x != downX));
    }

    void click (float x, juce::ModifierKeys mods = left, float y = 50.0f)
    {
        press (x, y, mods);
        release (x, x, y, mods);
    }

    void drag (float x, float downX)
    {
        timeline.mouseDrag (mouseEvent (timeline, { x, 50.0f }, { downX, 50.0f }, left, true));
    }

    struct Change
    {
        int index;
        float seconds;
        int op;
    };

    TimeLineX2 timeline { true, true, true };
    std::vector<double> cursorMoves;
    std::vector<Change> changes;
    std::vector<int> edits;
    std::vector<float> zooms;
    std::vector<std::pair<int, int>> buttons;
};
} // namespace

TEST (TimeLineX2, SecondsToStringCutsHundredths)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        { 0.0, "00:00:00.00" },       { 65.207, "00:01:05.20" },  { 3725.5, "01:02:05.50" },
        { 1.999, "00:00:01.99" },     { 0.29, "00:00:00.29" },    { 59.999, "00:00:59.99" },
        { 36000.0, "10:00:00.00" },   { -3.0, "00:00:00.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimeLineX2::SecondsToString (c.seconds), c.text) << c.seconds;
}

TEST (TimeLineX2, BarAndBeatFromSeconds)
{
    const struct
    {
        float bpm;
        int beats, unit;
        float seconds;
        const char* text;
    } cases[] = {
        { 120.0f, 4, 4, 0.0f, "1.1" },   { 120.0f, 4, 4, 2.5f, "2.2" },  { 120.0f, 4, 4, 1.5f, "1.4" },
        { 120.0f, 4, 4, 62.5f, "32.2" }, { 120.0f, 6, 8, 1.5f, "2.1" },  { 120.0f, 6, 8, 1.75f, "2.2" },
        { 90.0f, 3, 4, 2.0f, "2.1" },    { 120.0f, 4, 4, 2.0f, "2.1" },
    };

    for (const auto& c : cases)
    {
        TimeLineX2 timeline (true, true, true);
        timeline.setSize (1000, 100);
        timeline.Setup (100.0f, c.bpm, c.beats, c.unit);
        EXPECT_EQ (timeline.getStringBarBeatFromPositionInSeconds (c.seconds), c.text)
            << c.bpm << " " << c.beats << "/" << c.unit << " at " << c.seconds;
    }
}

TEST (TimeLineX2, ZeroWidthTempoOrMetreNeverDivideByZero)
{
    // Not sized yet, tempo 0 and metre 0/0: the scale falls back to 120 BPM in 4/4.
    TimeLineX2 timeline (true, true, true);
    timeline.Setup (0.0f, 0.0f, 0, 0);
    EXPECT_EQ (timeline.lengthSeconds, 1.0f);
    EXPECT_FLOAT_EQ (timeline.secondsPerBar, 2.0f);
    EXPECT_EQ (timeline.getStringBarBeatFromPositionInSeconds (2.5f), "2.2");
    EXPECT_EQ (timeline.secondsAtViewX (10.0f), 0.0);
    timeline.setCursorPositionInSeconds (0.5f);
    timeline.ZoomIn();
    (void) widgettest::paintToImage (timeline);

    timeline.setSize (500, 100);
    timeline.Setup (std::numeric_limits<float>::quiet_NaN(), -5.0f, 3, -1);
    EXPECT_EQ (timeline.lengthSeconds, 1.0f);
    EXPECT_EQ (timeline.tempoText, " 120.0 BPM 3/4");
    EXPECT_TRUE (std::isfinite (timeline.pixelsPerBar));
}

TEST (TimeLineX2, StatusTextAfterSetup)
{
    TimeLineX2 timeline (true, true, true);
    timeline.setSize (924, 100);
    timeline.Setup (1.0f, 120.0f, 4, 4);
    EXPECT_EQ (timeline.getStatusText(), "Cursor: 00:00:00.00 / 00:00:01.00 Zoom: 1.00x 120.0 BPM 4/4");

    timeline.Setup (210.0f, 120.0f, 4, 4);
    timeline.setCursorPositionInSeconds (65.2f);
    EXPECT_EQ (timeline.getStatusText(), "Cursor: 00:01:05.20 / 00:03:30.00 Zoom: 1.00x 120.0 BPM 4/4");

    TimeLineX2 withoutTempo (true, false, true);
    withoutTempo.setSize (924, 100);
    withoutTempo.Setup (1.0f, 120.0f, 4, 4);
    EXPECT_EQ (withoutTempo.getStatusText(), "Cursor: 00:00:00.00 / 00:00:01.00 Zoom: 1.00x");
}

TEST (TimeLineX2, ScalesOfTheTwoRulers)
{
    TimeLineX2 timeline (true, true, true);
    timeline.setSize (924, 100);

    // A 10-minute song in timecode at zoom 1: 1.54 pixels per second.
    timeline.displayType = 0;
    timeline.Setup (600.0f, 120.0f, 4, 4);
    EXPECT_NEAR (timeline.pixelsPerSecond, 1.54f, 1.0e-4f);
    EXPECT_EQ (timeline.timecodeTickStep, 3);
    EXPECT_EQ (timeline.maxZoom, 60.0f);
    EXPECT_EQ (timeline.zoomStep, 2.0f);

    // Measures: bar numbers thin out on narrow bars; beat ticks need two
    // pixels per beat and beat numbers 14.
    timeline.displayType = 1;
    timeline.Recalculate();
    EXPECT_GT (timeline.barLabelStep, 1);
    EXPECT_FALSE (timeline.showBeatTicks);

    timeline.zoom = 60.0f;
    timeline.Recalculate();
    EXPECT_EQ (timeline.barLabelStep, 1);
    EXPECT_TRUE (timeline.showBeatTicks);
    EXPECT_TRUE (timeline.showBeatNumbers);

    // A length of 0 is a 1-second song.
    timeline.Setup (-4.0f, 120.0f, 4, 4);
    EXPECT_EQ (timeline.lengthSeconds, 1.0f);
    EXPECT_EQ (timeline.maxZoom, 1.0f);
}

TEST (TimeLineX2, ShiftClickAddsOrEditsAndModifierClickDeletes)
{
    Timeline t;

    t.click (100.0f, shiftLeft); // 10 s
    ASSERT_EQ (t.timeline.markers.size(), 1);
    EXPECT_FLOAT_EQ (t.timeline.markers[0].seconds, 10.0f);
    EXPECT_EQ (t.timeline.markers[0].colour, TV2DataSets::MarkerDefaultColor);
    ASSERT_EQ (t.changes.size(), 1u);
    EXPECT_EQ (t.changes[0].index, 0);
    EXPECT_EQ (t.changes[0].op, 0);
    EXPECT_EQ (t.timeline.selectedMarker, 0);
    EXPECT_FLOAT_EQ ((float) t.cursorMoves.back(), 10.0f);

    // 0.05 s from it: the marker is selected for editing, none is added.
    t.click (100.5f, shiftLeft);
    EXPECT_EQ (t.timeline.markers.size(), 1);
    EXPECT_EQ (t.edits, std::vector<int> { 0 });

    t.click (102.0f, shiftLeft); // 10.2 s: a second marker
    ASSERT_EQ (t.timeline.markers.size(), 2);

    // Ctrl, alt or the right button within 0.25 s of both deletes the later one.
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) })
    {
        t.timeline.markers = juce::Array<TimeLineMarker> { TimeLineMarker { 10.0f, juce::Colours::red }, TimeLineMarker { 10.2f, juce::Colours::blue } };
        t.changes.clear();
        t.click (101.0f, mods);
        ASSERT_EQ (t.timeline.markers.size(), 1);
        EXPECT_EQ (t.timeline.markers[0].colour, juce::Colours::red);
        ASSERT_EQ (t.changes.size(), 1u);
        EXPECT_EQ (t.changes[0].index, 1);
        EXPECT_EQ (t.changes[0].op, 1);
    }

    // A plain click selects the marker under it and deletes nothing.
    t.changes.clear();
    t.click (100.0f);
    EXPECT_EQ (t.timeline.selectedMarker, 0);
    EXPECT_TRUE (t.changes.empty());

    // A click far from any marker, with ctrl: nothing to delete.
    t.click (500.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (t.timeline.markers.size(), 1);
    EXPECT_EQ (t.timeline.selectedMarker, -1);
}

TEST (TimeLineX2, DoubleClickAddsExceptInTheBottomStripAndNotOnAOneSecondSong)
{
    Timeline t;
    t.timeline.mouseDoubleClick (mouseEvent (t.timeline, { 300.0f, 85.0f }, { 300.0f, 85.0f }));
    EXPECT_TRUE (t.timeline.markers.isEmpty());
    t.timeline.mouseDoubleClick (mouseEvent (t.timeline, { 300.0f, 80.0f }, { 300.0f, 80.0f }));
    ASSERT_EQ (t.timeline.markers.size(), 1);
    EXPECT_FLOAT_EQ (t.timeline.markers[0].seconds, 30.0f);

    Timeline oneSecond (1.0f);
    oneSecond.timeline.addMarkerAtSeconds (0.5f);
    oneSecond.click (500.0f, shiftLeft);
    EXPECT_TRUE (oneSecond.timeline.markers.isEmpty());
    EXPECT_TRUE (oneSecond.changes.empty());
}

TEST (TimeLineX2, DeletingOutOfRangeChangesNothing)
{
    Timeline t;
    t.timeline.markers = juce::Array<TimeLineMarker> { TimeLineMarker { 10.0f, juce::Colours::red }, TimeLineMarker { 20.0f, juce::Colours::blue } };

    for (auto index : { -1, 2, 7 })
        t.timeline.delMarker (index, false);
    t.timeline.delMarker (-1, true);
    EXPECT_EQ (t.timeline.markers.size(), 2);
    EXPECT_TRUE (t.changes.empty());

    t.timeline.selectedMarker = 1;
    t.timeline.deleteButton->triggerClick();
    testkit::pumpFor (20);
    EXPECT_EQ (t.timeline.markers.size(), 1);

    t.timeline.delMarker (0, true);
    EXPECT_TRUE (t.timeline.markers.isEmpty());
    ASSERT_EQ (t.changes.size(), 2u);
    EXPECT_EQ (t.changes[1].index, 0);
    EXPECT_EQ (t.changes[1].op, 1);

    // Recolouring outside the list is ignored too.
    t.timeline.markers = juce::Array<TimeLineMarker> { TimeLineMarker { 10.0f, juce::Colours::red } };
    t.timeline.setMarkerColor (-1, juce::Colours::green);
    t.timeline.setMarkerColor (1, juce::Colours::green);
    EXPECT_EQ (t.timeline.markers[0].colour, juce::Colours::red);
    t.timeline.setMarkerColor (0, juce::Colours::green);
    EXPECT_EQ (t.timeline.markers[0].colour, juce::Colours::green);
}

TEST (TimeLineX2, PansOnlyAfterSixPixelsAndTheReleaseDoesNotMoveTheCursor)
{
    Timeline t;

    // Unzoomed, nothing pans.
    t.press (500.0f);
    t.drag (400.0f, 500.0f);
    EXPECT_EQ (t.timeline.scrollOffset, 0);
    EXPECT_FALSE (t.timeline.isPanning);

    t.timeline.ZoomIn(); // maxZoom 10, step 1/3
    t.timeline.ZoomIn();
    t.timeline.ZoomIn();
    ASSERT_GT (t.timeline.virtualWidth, 1000.0f);
    t.timeline.scrollOffset = 200;
    t.cursorMoves.clear();

    t.press (500.0f);
    t.drag (495.0f, 500.0f); // 5 pixels
    EXPECT_EQ (t.timeline.scrollOffset, 200);
    EXPECT_TRUE (t.timeline.followCursor);

    t.drag (494.0f, 500.0f); // 6 pixels
    EXPECT_TRUE (t.timeline.isPanning);
    EXPECT_EQ (t.timeline.scrollOffset, 206);
    EXPECT_FALSE (t.timeline.followCursor);

    t.drag (-300.0f, 500.0f); // outside: the pointer counts at the edge, the offset stops at the end
    EXPECT_EQ (t.timeline.scrollOffset, juce::jmin (700, t.timeline.maxScrollOffset()));

    t.release (-300.0f, 500.0f);
    EXPECT_TRUE (t.cursorMoves.empty());
    EXPECT_FALSE (t.timeline.isPanning);

    t.click (500.0f); // the next click is a click again
    EXPECT_EQ (t.cursorMoves.size(), 1u);
}

TEST (TimeLineX2, ZoomLimits)
{
    Timeline t; // maxZoom 10, zoomStep 1/3

    t.timeline.ZoomOut();
    EXPECT_EQ (t.timeline.zoom, 1.0f);
    EXPECT_TRUE (t.zooms.empty());

    for (int i = 0; i < 40; ++i)
        t.timeline.ZoomIn();
    EXPECT_EQ (t.timeline.zoom, 10.0f); // clamped to the limit
    const auto calls = t.zooms.size();
    t.timeline.ZoomIn();
    EXPECT_EQ (t.zooms.size(), calls);

    // The wheel never passes the limit: a notch that would is ignored.
    t.timeline.zoom = 9.9f;
    t.timeline.Recalculate();
    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    t.timeline.mouseWheelMove (mouseEvent (t.timeline, { 500.0f, 50.0f }, { 500.0f, 50.0f }), up);
    EXPECT_EQ (t.timeline.zoom, 9.9f);

    juce::MouseWheelDetails down {};
    down.deltaY = -1.0f;
    t.timeline.mouseWheelMove (mouseEvent (t.timeline, { 500.0f, 50.0f }, { 500.0f, 50.0f }), down);
    EXPECT_NEAR (t.timeline.zoom, 9.9f - 1.0f / 3.0f, 1.0e-5f);
    EXPECT_EQ (t.zooms.back(), t.timeline.zoom);

    // Zooming out to 1 brings the view back to the start.
    for (int i = 0; i < 40; ++i)
        t.timeline.ZoomOut();
    EXPECT_EQ (t.timeline.zoom, 1.0f);
    EXPECT_EQ (t.timeline.scrollOffset, 0);
    EXPECT_EQ (t.timeline.virtualWidth, 1000.0f);
}

TEST (TimeLineX2, WheelZoomKeepsThePointedPlaceUnderThePointer)
{
    Timeline t;
    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    for (int i = 0; i < 6; ++i)
        t.timeline.mouseWheelMove (mouseEvent (t.timeline, { 750.0f, 50.0f }, { 750.0f, 50.0f }), up);

    EXPECT_NEAR (t.timeline.zoom, 3.0f, 1.0e-5f);
    EXPECT_NEAR (t.timeline.secondsAtViewX (750.0f), 75.0, 0.5);
}

TEST (TimeLineX2, FollowModeKeepsTheCursorLeftOfTheMiddle)
{
    Timeline t;
    for (int i = 0; i < 40; ++i)
        t.timeline.ZoomIn(); // zoom 10: 100 pixels per second
    ASSERT_EQ (t.timeline.zoom, 10.0f);

    t.timeline.setCursorPositionInSeconds (3.0f); // left of the middle: no move
    EXPECT_EQ (t.timeline.scrollOffset, 0);

    t.timeline.setCursorPositionInSeconds (30.0f);
    EXPECT_EQ (t.timeline.scrollOffset, 3000 - 500 + 10);

    t.timeline.setCursorPositionInSeconds (99.9f); // near the end the view stops at the end
    EXPECT_EQ (t.timeline.scrollOffset, t.timeline.maxScrollOffset());

    t.timeline.setCursorPositionInSeconds (1.0f); // jumped behind the view: back to the start
    EXPECT_EQ (t.timeline.scrollOffset, 0);

    t.timeline.followButton->triggerClick();
    testkit::pumpFor (20);
    ASSERT_FALSE (t.timeline.followCursor);
    ASSERT_EQ (t.buttons.back(), std::make_pair (2, 0));
    t.timeline.setCursorPositionInSeconds (50.0f);
    EXPECT_EQ (t.timeline.scrollOffset, 0);

    // Without centring, the view pages forward when the cursor nears the right edge.
    t.timeline.followCursor = true;
    t.timeline.followCentred = false;
    t.timeline.setCursorPositionInSeconds (9.6f);
    EXPECT_EQ (t.timeline.scrollOffset, 900);
}

TEST (TimeLineX2, FunctionButtonsReportTheirSwitches)
{
    Timeline t;
    const auto press = [&t] (juce::Button& b)
    {
        b.triggerClick();
        testkit::pumpFor (20);
    };

    press (*t.timeline.displayTypeButton);
    EXPECT_EQ (t.timeline.displayType, 0);
    EXPECT_EQ (t.timeline.displayTypeButton->text, "Timecode ");
    press (*t.timeline.displayTypeButton);
    EXPECT_EQ (t.timeline.displayType, 1);
    press (*t.timeline.snapButton);
    EXPECT_TRUE (t.timeline.snapToRuler);
    EXPECT_EQ (t.timeline.snapButton->textColour, juce::Colours::white);
    press (*t.timeline.snapButton);
    EXPECT_EQ (t.timeline.snapButton->textColour, juce::Colour (0xff808080));

    const std::vector<std::pair<int, int>> expected { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    EXPECT_EQ (t.buttons, expected);
}

TEST (TimeLineX2, SnappedClicksGoWhereTheyLandNotWhereTheLastHoverWas)
{
    for (int type : { 1, 0 })
    {
        Timeline t (100.0f, true);
        t.timeline.displayType = type;
        t.timeline.Recalculate();

        // Hover at 20.3 s and paint the read-out there ...
        t.timeline.mouseMove (mouseEvent (t.timeline, { 203.0f, 50.0f }, { 203.0f, 50.0f }));
        (void) widgettest::paintToImage (t.timeline);
        ASSERT_NEAR (t.timeline.snappedHoverSeconds, type == 1 ? 20.0f : 20.0f, 1.0e-3f);

        // ... then a tap at 64.7 s without any hover over it.
        t.click (647.0f);
        ASSERT_EQ (t.cursorMoves.size(), 1u);
        EXPECT_NEAR (t.cursorMoves[0], type == 1 ? 64.5 : 64.0, 1.0e-3) << "display type " << type;

        // Shift adds at the snapped position of the tap.
        t.click (733.0f, shiftLeft);
        ASSERT_EQ (t.timeline.markers.size(), 1);
        EXPECT_NEAR (t.timeline.markers[0].seconds, type == 1 ? 73.0f : 73.0f, 1.0e-3f);
    }
}

TEST (TimeLineX2, ASnappedClickOnTheDrawnLineLandsOnThatLine)
{
    // Lines fall between whole pixels at most sizes and zooms; a click on
    // the pixel a line is drawn on is a click on that line, and a click
    // between two lines takes the one before.
    struct Geometry
    {
        int width;
        float length, zoom;
        int scroll;
    };
    const Geometry geometries[] = { { 1000, 100.0f, 1.0f, 0 }, { 1024, 187.3f, 1.0f, 0 },
                                    { 777, 61.7f, 2.5f, 300 }, { 1014, 213.9f, 7.3f, 2600 } };

    for (const auto& g : geometries)
        for (int type : { 0, 1 })
        {
            SCOPED_TRACE (juce::String::formatted ("width %d, length %.1f, zoom %.1f, type %d", g.width, g.length, g.zoom, type));
            Timeline t (g.length, true);
            t.timeline.setSize (g.width, 100);
            t.timeline.Setup (g.length, 120.0f, 4, 4);
            t.timeline.displayType = type;
            t.timeline.zoom = g.zoom;
            t.timeline.Recalculate();
            t.timeline.scrollOffset = g.scroll;

            const auto unit = type == 0 ? 1.0 : (double) t.timeline.secondsPerBeat;
            const auto pixelsPerUnit = type == 0 ? (double) t.timeline.pixelsPerSecond : (double) t.timeline.pixelsPerBeat;
            const auto firstLine = (int) std::ceil (g.scroll / pixelsPerUnit) + 1;

            for (int n = firstLine; n < firstLine + 12; ++n)
            {
                const auto lineX = n * pixelsPerUnit - g.scroll;
                if (lineX + pixelsPerUnit >= g.width)
                    break;

                t.timeline.markers.clear();
                t.cursorMoves.clear();
                t.click ((float) std::floor (lineX), shiftLeft);
                t.click ((float) std::floor (lineX + pixelsPerUnit / 2.0));
                ASSERT_EQ (t.timeline.markers.size(), 1);
                ASSERT_EQ (t.cursorMoves.size(), 2u);
                EXPECT_NEAR (t.timeline.markers[0].seconds, n * unit, 1.0e-3) << "marker on line " << n;
                EXPECT_NEAR (t.cursorMoves[0], n * unit, 1.0e-3) << "cursor on line " << n;
                EXPECT_NEAR (t.cursorMoves[1], n * unit, 1.0e-3) << "between line " << n << " and the next";
            }
        }
}

TEST (TimeLineX2, HoverReadOutAndItsBottomStrip)
{
    Timeline t (100.0f, true);
    t.timeline.mouseMove (mouseEvent (t.timeline, { 251.0f, 50.0f }, { 251.0f, 50.0f }));
    (void) widgettest::paintToImage (t.timeline);
    EXPECT_FALSE (t.timeline.hoverOverlay->hidden);
    EXPECT_EQ (t.timeline.hoverOverlay->text, "13.3"); // 25.1 s: bar 13, beat 3
    EXPECT_NEAR (t.timeline.hoverOverlay->lineX, 250.0f, 1.0e-3f);

    t.timeline.mouseMove (mouseEvent (t.timeline, { 251.0f, 90.0f }, { 251.0f, 90.0f }));
    (void) widgettest::paintToImage (t.timeline);
    EXPECT_TRUE (t.timeline.hoverOverlay->hidden);
}

// The read-out follows the pointer across the whole width, in both display
// types, with a marker selected (DEL and EDIT shown): it must never lie on
// the bottom row, where the status line and the text buttons are, or the
// status line reads the read-out's time as the song's length.
TEST (TimeLineX2, HoverReadOutNeverCoversTheStatusLineOrTheButtons)
{
    Timeline t (100.0f, true);
    t.timeline.markers = juce::Array<TimeLineMarker> { TimeLineMarker { 30.0f, juce::Colour (0xff00ff00) } };
    t.timeline.selectedMarker = 0;
    const auto bottomRowTop = (float) t.timeline.getHeight() - t.timeline.font.getHeight();

    for (auto type : { 0, 1 })
    {
        t.timeline.displayType = type;
        t.timeline.Recalculate();

        for (float x = 0.0f; x < 1000.0f; x += 37.0f)
        {
            SCOPED_TRACE ("display type " + juce::String (type) + ", x " + juce::String (x));
            t.timeline.mouseMove (mouseEvent (t.timeline, { x, 70.0f }, { x, 70.0f }));
            (void) widgettest::paintToImage (t.timeline);

            const auto& overlay = *t.timeline.hoverOverlay;
            ASSERT_FALSE (overlay.hidden);
            EXPECT_LE ((float) overlay.labelBox.getBottom(), bottomRowTop);
            EXPECT_GE (overlay.labelBox.getY(), 0);

            for (auto* button : t.timeline.getChildren())
                if (button != &overlay && button->isVisible())
                    EXPECT_FALSE (overlay.labelBox.intersects (button->getBounds())) << button->getName();
        }
    }
}

TEST (TimeLineX2, DrawsRulerMarkersAndCursorInTheVisibleWindow)
{
    Timeline t;
    t.timeline.markers = juce::Array<TimeLineMarker> { TimeLineMarker { 30.0f, juce::Colour (0xff00ff00) } };
    t.timeline.Recalculate();
    t.timeline.setCursorPositionInSeconds (70.0f);

    auto image = widgettest::paintToImage (t.timeline);
    EXPECT_TRUE (widgettest::near (image.getPixelAt (303, 5), juce::Colour (0xff00ff00))); // the flag
    EXPECT_TRUE (widgettest::near (image.getPixelAt (700, 60), juce::Colour (0xffffff00))); // the cursor
    EXPECT_TRUE (widgettest::near (image.getPixelAt (150, 70), juce::Colour (0xff303030))); // the background

    // Zoomed and scrolled: the same flag, where the window now shows it.
    t.timeline.followCursor = false;
    for (int i = 0; i < 3; ++i)
        t.timeline.ZoomIn(); // zoom 2
    t.timeline.scrollOffset = 400;
    t.timeline.repaint();
    image = widgettest::paintToImage (t.timeline);
    EXPECT_TRUE (widgettest::near (image.getPixelAt (600 - 400 + 3, 5), juce::Colour (0xff00ff00)));

    // Another display type draws no ruler and no markers.
    t.timeline.displayType = 2;
    t.timeline.Recalculate();
    image = widgettest::paintToImage (t.timeline);
    EXPECT_EQ (image.getPixelAt (150, 70).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (203, 5).getAlpha(), 0);
}

TEST (TimeLineX2, LongSongAtMaximumZoomStaysSmallInMemory)
{
    TimeLineX2 timeline (true, true, true);
    timeline.setSize (1024, 100);
    timeline.paintWaveform = [] (juce::Image*) {};
    timeline.Setup (3600.0f, 120.0f, 4, 4);
    for (int i = 0; i < 200; ++i)
        timeline.markers.add ({ 18.0f * (float) i, juce::Colours::red });
    timeline.zoom = timeline.maxZoom;
    timeline.Recalculate();
    ASSERT_GT (timeline.virtualWidth, 300000.0f);

    juce::Image frame (juce::Image::ARGB, 1024, 100, true);
    for (int i = 0; i < 600; ++i)
    {
        timeline.setCursorPositionInSeconds (1.0f + 6.0f * (float) i);
        juce::Graphics g (frame);
        timeline.paintEntireComponent (g, true);
    }

    EXPECT_LT (timeline.getImageMemoryBytes(), (size_t) 8 * 1024 * 1024);
    EXPECT_GT (timeline.getImageMemoryBytes(), (size_t) 0);
}

// A moving cursor repaints where the cursor was and is, and the status line
// that reads its time, not the whole ruler with its waveform and markers; a
// cursor that stays repaints nothing.
TEST (TimeLineX2, AMovingCursorRepaintsOnlyItsColumnAndTheStatusLine)
{
    struct Watched final : public TimeLineX2
    {
        Watched() : TimeLineX2 (true, true, true) {}

        void paint (juce::Graphics& g) override
        {
            ++paints;
            reached.resize (probes.size());
            for (size_t i = 0; i < probes.size(); ++i)
                reached[i] = reached[i] || g.clipRegionIntersects (probes[i]);
            TimeLineX2::paint (g);
        }
        int paints = 0;
        std::vector<juce::Rectangle<int>> probes;
        std::vector<bool> reached;
    };

    Watched timeline;
    timeline.setSize (1000, 100);
    timeline.Setup (100.0f, 120.0f, 4, 4);
    timeline.followCursor = false;
    timeline.setCursorPositionInSeconds (10.0f);
    testkit::ScopedWindow window (timeline);

    // Where the cursor is (x 100), the status line, and the ruler away from both.
    const auto statusY = timeline.getHeight() - 5;
    timeline.probes = { { 100, 20, 1, 1 }, { 500, statusY, 1, 1 }, { 500, 20, 1, 1 }, { 20, 20, 1, 1 } };
    const auto moveTo = [&] (float seconds)
    {
        return testkit::actionRepaints ([&] { return timeline.paints; },
                                        [&]
                                        {
                                            timeline.reached.assign (timeline.probes.size(), false);
                                            timeline.setCursorPositionInSeconds (seconds);
                                        },
                                        3000);
    };

    EXPECT_TRUE (testkit::actionLeavesUnpainted ([&] { return timeline.paints; },
                                                 [&] { timeline.setCursorPositionInSeconds (10.0f); }))
        << "a cursor that stays";

    ASSERT_TRUE (moveTo (10.03f)); // a third of a pixel
    EXPECT_TRUE (timeline.reached[0]) << "the cursor's column";
    EXPECT_TRUE (timeline.reached[1]) << "the status line";
    EXPECT_FALSE (timeline.reached[2]) << "the ruler away from the cursor";
    EXPECT_FALSE (timeline.reached[3]) << "the ruler away from the cursor";
}
