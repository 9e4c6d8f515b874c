#include "dsp/MeasuredEqResponse.h"
#include "dsp/TVStripChain.h"
#include "widgets/VrnTouchVisualEqualizer.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int width = 400, height = 240; // 5 pixels per dB
const juce::Colour curveColour (0xFFE0E0E0u);

/** A strip's equaliser and its editor, wired as the strip wires them: a
    requested change is applied to the band, and every report is recorded. */
struct EqualizerOnAStrip
{
    EqualizerOnAStrip()
    {
        view.setBounds (0, 0, width, height);
        view.onEqBandChanged = [this] (int band, float hz, float dB)
        {
            view.setBandFrequency (band, hz);
            view.setBandGain (band, dB);
            reports.emplace_back (band, hz, dB);
        };
        view.onEqEditEnd = [this] { ++editEnds; };
    }

    juce::Point<float> handleCentre (int band) { return view.getHandleBounds (band).getCentre(); }

    void mouse (void (juce::Component::*handler) (const juce::MouseEvent&), juce::Point<float> pos,
                juce::Point<float> downPos, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, widgettest::leftButton,
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &view, &view, now, downPos, now, clicks,
                                  pos != downPos);
        (view.*handler) (e);
    }

    void press (juce::Point<float> pos, int clicks = 1)
    {
        downPos = pos;
        mouse (&juce::Component::mouseDown, pos, pos, clicks);
    }
    void drag (juce::Point<float> pos) { mouse (&juce::Component::mouseDrag, pos, downPos); }
    void release (juce::Point<float> pos, int clicks = 1) { mouse (&juce::Component::mouseUp, pos, downPos, clicks); }

    TVStripChain chain { rate };
    VrnTouchVisualEqualizer view { chain.equalizer };
    std::vector<std::tuple<int, float, float>> reports;
    int editEnds = 0;
    juce::Point<float> downPos;
};

/** The gain the curve shows at x: the path's height there, read back through
    the screen mapping. */
std::optional<float> curveGainAt (const juce::Path& path, float x)
{
    juce::Path::Iterator i (path);
    std::optional<juce::Point<float>> last;
    while (i.next())
    {
        const juce::Point<float> p (i.x1, i.y1); // the end of a line, or a start
        if (last && last->x <= x && x <= p.x)
        {
            const auto t = p.x > last->x ? (x - last->x) / (p.x - last->x) : 0.0f;
            return VrnEqualizerCore::yToGain (last->y + t * (p.y - last->y), (float) height);
        }
        last = p;
    }
    return std::nullopt;
}

/** The rows of column x painted in the curve's colour. */
std::vector<int> curveRows (const juce::Image& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (widgettest::near (image.getPixelAt (x, y), curveColour, 24))
            rows.push_back (y);
    return rows;
}
} // namespace

//==============================================================================
TEST (VrnTouchVisualEqualizer, DraggingAHandleChangesItsBandAndReportsIt)
{
    EqualizerOnAStrip eq;

    // Band 2 (919 Hz, 0 dB) taken from a little beside its handle.
    const auto start = eq.handleCentre (2);
    EXPECT_NEAR (start.x, width * std::log2 (919.0f / 20.0f) / 10.0f, 0.01f);
    EXPECT_FLOAT_EQ (start.y, height / 2.0f);
    eq.press (start + juce::Point<float> (12.0f, -9.0f));
    ASSERT_EQ (eq.view.getSelectedBand(), 2);

    // x 240 is 20 x 2^6 Hz; y 60 is +12 dB.
    eq.drag ({ 240.0f, 60.0f });
    ASSERT_EQ (eq.reports.size(), 1u);
    EXPECT_EQ (eq.reports[0], std::make_tuple (2, 1280.0f, 12.0f));
    EXPECT_FLOAT_EQ (eq.view.getBand (2).frequency, 1280.0f);
    EXPECT_FLOAT_EQ (eq.view.getBand (2).gainDb, 12.0f);
    EXPECT_EQ (eq.editEnds, 0);

    // The handle is painted where the band now is, and the band boosts there.
    EXPECT_EQ (eq.handleCentre (2), juce::Point<float> (240.0f, 60.0f));
    const auto image = widgettest::paintToImage (eq.view);
    EXPECT_EQ (image.getPixelAt (240, 60), curveColour);
    eq.chain.equalizer.clearState();
    EXPECT_NEAR (MeasuredResponse (eq.chain.equalizer, rate).gainDbAt (1280.0), 12.0, 0.5);

    // Steps across a neighbour's handle or out of the view are ignored; the band stays.
    const auto nextLeft = eq.view.getHandleBounds (3).getX(), previousRight = eq.view.getHandleBounds (1).getRight();
    for (const auto pos : { juce::Point<float> (nextLeft + 1.0f, 100.0f), juce::Point<float> (previousRight - 1.0f, 100.0f),
                            juce::Point<float> (230.0f, -1.0f), juce::Point<float> (230.0f, height + 1.0f) })
    {
        SCOPED_TRACE (pos.toString());
        eq.drag (pos);
        EXPECT_EQ (eq.reports.size(), 1u);
    }
    EXPECT_FLOAT_EQ (eq.view.getBand (2).frequency, 1280.0f);

    eq.release ({ 240.0f, 60.0f });
    EXPECT_EQ (eq.editEnds, 1);
    EXPECT_EQ (eq.view.getSelectedBand(), -1);

    // Without a selection (a press away from every handle) a drag does nothing.
    eq.press ({ 5.0f, 5.0f });
    EXPECT_EQ (eq.view.getSelectedBand(), -1);
    eq.drag ({ 50.0f, 50.0f });
    eq.release ({ 50.0f, 50.0f });
    EXPECT_EQ (eq.reports.size(), 1u);
    EXPECT_EQ (eq.editEnds, 1);
}

TEST (VrnTouchVisualEqualizer, DragsReachTheEdgesOfTheScreen)
{
    struct Case
    {
        int band;
        juce::Point<float> to;
        float hz, dB;
    };

    // The first band has no left limit and the last no right limit; the right
    // edge (20480 Hz) is limited to 20 kHz.
    const Case cases[] = {
        { 0, { 0.0f, 0.0f }, 20.0f, 24.0f },
        { 0, { 0.0f, (float) height }, 20.0f, -24.0f },
        { 5, { (float) width, (float) height / 2.0f }, 20000.0f, 0.0f },
        { 5, { (float) width, 0.0f }, 20000.0f, 24.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to.toString());
        EqualizerOnAStrip eq;
        eq.press (eq.handleCentre (c.band));
        eq.drag (c.to);
        eq.release (c.to);
        ASSERT_EQ (eq.reports.size(), 1u);
        EXPECT_EQ (eq.reports[0], std::make_tuple (c.band, c.hz, c.dB));
        EXPECT_EQ (eq.editEnds, 1);
    }
}

TEST (VrnTouchVisualEqualizer, DoubleClickResetsTheGainAndEndsTheEdit)
{
    EqualizerOnAStrip eq;
    eq.view.setBandGain (4, -9.0f);
    const auto handle = eq.handleCentre (4);

    eq.press (handle);
    eq.release (handle);
    eq.press (handle, 2);
    eq.release (handle, 2);

    ASSERT_EQ (eq.reports.size(), 1u);
    EXPECT_EQ (eq.reports[0], std::make_tuple (4, 3616.0f, 0.0f));
    EXPECT_FLOAT_EQ (eq.view.getBand (4).gainDb, 0.0f);
    EXPECT_FLOAT_EQ (eq.view.getBand (4).frequency, 3616.0f);

    // The owner stores the settings at each end of an edit, the reset included.
    EXPECT_EQ (eq.editEnds, 2);
    EXPECT_EQ (eq.view.getSelectedBand(), -1);
}

// The view's callback is the equaliser's own: a preset's reports reach it.
TEST (VrnTouchVisualEqualizer, PresetsReportThroughTheSameCallback)
{
    EqualizerOnAStrip eq;
    std::map<juce::String, juce::String> preset { { "Freq1", "300" }, { "Gain1", "-3" } };
    eq.view.setSnapshot (preset, false);

    ASSERT_EQ (eq.reports.size(), 1u);
    EXPECT_EQ (eq.reports[0], std::make_tuple (1, 300.0f, -3.0f));
    EXPECT_NEAR (eq.handleCentre (1).y, VrnEqualizerCore::gainToY (-3.0f, height), 0.001f);
}

//==============================================================================
TEST (VrnTouchVisualEqualizer, CurveIsTheMeasuredResponseAtTheBandCentres)
{
    EqualizerOnAStrip eq;
    const float gains[] = { 6.0f, -9.0f, 3.0f, 12.0f, -4.0f, 8.0f };
    for (int b = 0; b < 6; ++b)
        eq.view.setBandGain (b, gains[b]);

    const auto check = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        eq.chain.equalizer.clearState();
        const MeasuredResponse measured (eq.chain.equalizer, rate);
        const auto& path = eq.view.getResponsePath();

        for (int b = 0; b < 6; ++b)
        {
            const auto hz = eq.view.getBand (b).frequency;
            const auto shown = curveGainAt (path, VrnEqualizerCore::frequencyToX (hz, (float) width));
            ASSERT_TRUE (shown.has_value()) << "band " << b;
            EXPECT_NEAR (*shown, measured.gainDbAt (hz), 0.1) << "band " << b;
        }
    };

    check ("six bands");

    // Changed on the equaliser itself, not through the view: the curve follows.
    eq.chain.equalizer.setBandFrequency (3, 2500.0f);
    eq.chain.equalizer.setBandGain (0, -12.0f);
    check ("after a change");
}

TEST (VrnTouchVisualEqualizer, FlatEqualizerDrawsAFlatLineOverTheGrid)
{
    EqualizerOnAStrip eq;

    const auto bounds = eq.view.getResponsePath().getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (0.0f, height / 2.0f, (float) width, 0.0f));

    // Painted: away from the handles, the curve's colour only on the 0 dB line.
    auto image = widgettest::paintToImage (eq.view);
    for (const auto x : { 10, 50, 100, 190, 330, 390 })
    {
        SCOPED_TRACE (x);
        const auto rows = curveRows (image, x);
        ASSERT_FALSE (rows.empty());
        EXPECT_GE (rows.front(), height / 2 - 2);
        EXPECT_LE (rows.back(), height / 2 + 1);
    }

    // The grid: a line per octave, none between them.
    EXPECT_FALSE (image.getPixelAt (40, 20).isTransparent());
    EXPECT_TRUE (image.getPixelAt (50, 20).isTransparent());

    // A boost lifts the curve off the line around its band (band 2 at 919 Hz, x 221).
    eq.view.setBandGain (2, 10.0f);
    image = widgettest::paintToImage (eq.view);
    const auto rows = curveRows (image, 232);
    ASSERT_FALSE (rows.empty());
    EXPECT_LT (rows.back(), height / 2 - 20);
}
