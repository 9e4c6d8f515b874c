/*
 * Draws the combined frequency response of an equaliser with a handle for each band, and turns
 * mouse gestures on the handles into change requests. Painting, presses, drags and the two
 * geometry getters first go through updateGeometry, which compares the current size and band
 * values with those last used and rebuilds the handles and curve when they differ. A drag only
 * sends its wish through onEqBandChanged; the handle moves once the core's band holds new values.
 * The grid lives apart from this in a child image, renewed on resize.
 */
#include "widgets/VrnTouchVisualEqualizer.h"

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace
{
// The leading byte is the alpha: 0x70 makes the grid about 44% opaque. The area's 0x40 is about
// 25%, so the grid still shows through the fill painted over it.
const juce::Colour gridColour (0x70F0F0FFu);
const juce::Colour curveColour (0xFFE0E0E0u);
const juce::Colour areaColour = juce::Colours::darkviolet.withAlpha ((juce::uint8) 0x40);

/** One band's filter as a two-state system, s[n+1] = A s[n] + B x[n] with the
    band-pass output y[n] = s2[n+1], read off the filter's own recurrence so the
    curve follows exactly what the strip runs. */
struct BandResponse
{
    BandResponse (float g, float gainFactor) : G (gainFactor)
    {
        // The states are taken by value, so each probe works on its own copies and starts from
        // exactly the values given; hp is needed for the call and then dropped.
        const auto step = [g] (double x, double s1, double s2)
        {
            double hp = 0.0;
            EqBandFilter::advance (x, (double) g, s1, s2, hp);
            return std::array<double, 2> { s1, s2 };
        };

        // A unit input on zero states yields B, and a single unit state without input yields that
        // state's column of A. If step (0, 1, 0) returned {0.9, 0.1}, a[0][0] would be 0.9 and
        // a[1][0] 0.1. This holds only while advance is linear in x, s1 and s2.
        b = step (1.0, 0.0, 0.0);
        const auto fromS1 = step (0.0, 1.0, 0.0), fromS2 = step (0.0, 0.0, 1.0);
        a = { { { fromS1[0], fromS2[0] }, { fromS1[1], fromS2[1] } } };
    }

    /** 1 + G H at the angular frequency w (radians per sample). */
    std::complex<double> at (double w) const
    {
        const auto z = std::polar (1.0, w);
        const auto det = (z - a[0][0]) * (z - a[1][1]) - a[0][1] * a[1][0];

        // (zI - A)^-1 B, then the second state's row of A on it plus the direct part.
        const auto s1 = ((z - a[1][1]) * b[0] + a[0][1] * b[1]) / det;
        const auto s2 = (a[1][0] * b[0] + (z - a[0][0]) * b[1]) / det;
        // The output is s2 after the step, so A's second row and b[1] are applied once more.
        // Taking s2 itself would be one sample late, and that phase shift would change the
        // magnitude of 1 + G H.
        const auto bandPass = a[1][0] * s1 + a[1][1] * s2 + b[1];
        return 1.0 + (double) G * bandPass;
    }

    float G;
    std::array<std::array<double, 2>, 2> a{};
    std::array<double, 2> b{};
};
} // namespace

//==============================================================================
VrnTouchVisualEqualizer::VrnTouchVisualEqualizer (VrnEqualizerCore& equalizer)
    : juce::Component ("Visual Equalizer"), onEqBandChanged (equalizer.onEqBandChanged), core (equalizer)
{
    setTitle ("Visual Equalizer");
    // The grid image covers the whole component; if it took clicks, presses would land on the
    // child and the handles could not be grabbed.
    background.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (background);
}

VrnTouchVisualEqualizer::~VrnTouchVisualEqualizer() = default;

//==============================================================================
void VrnTouchVisualEqualizer::setBandFrequency (int band, float hz)
{
    // Nothing is recalculated here. The next paint notices the changed values, so several settings
    // made before it cost one rebuild.
    core.setBandFrequency (band, hz);
    repaint();
}

void VrnTouchVisualEqualizer::setBandGain (int band, float dB)
{
    core.setBandGain (band, dB);
    repaint();
}

void VrnTouchVisualEqualizer::setSnapshot (const std::map<juce::String, juce::String>& values, bool unused)
{
    core.setSnapshot (values, unused);
    repaint();
}

bool VrnTouchVisualEqualizer::setEqParametersFromCSVString (const juce::String& text)
{
    const auto accepted = core.setEqParametersFromCSVString (text);
    repaint();
    return accepted;
}

juce::Rectangle<float> VrnTouchVisualEqualizer::getHandleBounds (int band)
{
    updateGeometry();
    return juce::isPositiveAndBelow (band, getNumBands()) ? handleBounds[(size_t) band] : juce::Rectangle<float>();
}

const juce::Path& VrnTouchVisualEqualizer::getResponsePath()
{
    // The reference is to the member that the next rebuild clears and refills, so a caller that
    // wants to keep this curve must copy it.
    updateGeometry();
    return responsePath;
}

//==============================================================================
VrnTouchVisualEqualizer::Geometry VrnTouchVisualEqualizer::currentGeometry() const noexcept
{
    Geometry geometry;
    geometry.width = getWidth();
    geometry.height = getHeight();
    geometry.numBands = getNumBands();
    for (int i = 0; i < geometry.numBands; ++i)
    {
        const auto& band = core.getBand (i);
        // Each band takes four slots, so band 2 fills 8 to 11. Slots past the last band stay zero
        // and cannot make two geometries differ.
        const auto k = (size_t) (4 * i);
        geometry.bands[k] = band.frequency;
        geometry.bands[k + 1] = band.gainDb;
        geometry.bands[k + 2] = band.left.g.load (std::memory_order_relaxed);
        geometry.bands[k + 3] = band.left.gainFactor.load (std::memory_order_relaxed);
    }
    return geometry;
}

// The curve is the magnitude of the bands' product response at every pixel
// column, worked out again only when a band or the size differs from last time.
void VrnTouchVisualEqualizer::updateGeometry()
{
    const auto geometry = currentGeometry();
    // drawnGeometry starts with a width of -1, which no component has, so the first call always
    // gets past this test.
    if (geometry == drawnGeometry)
        return;

    drawnGeometry = geometry;
    responsePath.clear();
    responseArea.clear();

    const auto w = (float) geometry.width, h = (float) geometry.height;
    for (int i = 0; i < geometry.numBands; ++i)
    {
        const auto& band = core.getBand (i);
        // A band set beyond the editor's range has its handle held at the limit, while the curve
        // still uses the filter's actual coefficients.
        const auto hz = juce::jlimit (VrnEqualizerCore::minFrequency, VrnEqualizerCore::maxFrequency, band.frequency);
        const auto dB = juce::jlimit (-VrnEqualizerCore::maxGainDb, VrnEqualizerCore::maxGainDb, band.gainDb);
        const auto centre = juce::Point<float> (VrnEqualizerCore::frequencyToX (hz, w), VrnEqualizerCore::gainToY (dB, h));
        handleBounds[(size_t) i] = juce::Rectangle<float> ((float) handleSize, (float) handleSize).withCentre (centre);
    }

    // The new geometry is already stored and the paths are empty, so an editor without area draws
    // no curve and later calls stop at the comparison.
    if (geometry.width <= 0 || geometry.height <= 0)
        return;

    std::vector<BandResponse> bands;
    for (int i = 0; i < geometry.numBands; ++i)
    {
        const auto k = (size_t) (4 * i);
        if (geometry.bands[k + 3] != 0.0f) // a band at 0 dB passes everything unchanged
            bands.emplace_back (geometry.bands[k + 2], geometry.bands[k + 3]);
    }

    const auto rate = (double) core.getSampleRate();
    const auto yAt = [&] (float x)
    {
        std::complex<double> response (1.0, 0.0);
        if (rate > 0.0)
        {
            const auto hz = (double) VrnEqualizerCore::xToFrequency (x, w);
            // The angle stops at pi, half the sample rate: at a rate of 32000, a column for 20000
            // Hz would give 1.25 pi and is evaluated at pi. Without a sample rate the response
            // stays 1, a flat line at 0 dB.
            const auto omega = juce::jmin (juce::MathConstants<double>::pi, juce::MathConstants<double>::twoPi * hz / rate);
            for (const auto& band : bands)
                response *= band.at (omega);
        }

        // The floor of 1.0e-6 (-120 dB) keeps log10 away from zero. The limits of 2 pixels outside
        // the view hide the 2 pixel stroke where the curve leaves the scale.
        const auto dB = 20.0 * std::log10 (juce::jmax (1.0e-6, std::abs (response)));
        return juce::jlimit (-2.0f, h + 2.0f, VrnEqualizerCore::gainToY ((float) dB, h));
    };

    responsePath.startNewSubPath (0.0f, yAt (0.0f));
    for (int x = 1; x <= geometry.width; ++x)
        responsePath.lineTo ((float) x, yAt ((float) x));

    responseArea = responsePath;
    responseArea.lineTo (w, h);
    responseArea.lineTo (0.0f, h);
    responseArea.closeSubPath();
}

//==============================================================================
void VrnTouchVisualEqualizer::paintOverChildren (juce::Graphics& g)
{
    // Painting happens over the children because the grid is one; drawn in paint(), the curve and
    // handles would lie beneath it.
    updateGeometry();

    g.setColour (areaColour);
    g.fillPath (responseArea);

    g.setColour (curveColour);
    g.strokePath (responsePath, juce::PathStrokeType (2.0f));

    for (int i = 0; i < drawnGeometry.numBands; ++i)
        g.fillEllipse (handleBounds[(size_t) i]);
}

void VrnTouchVisualEqualizer::resized()
{
    background.setBounds (getLocalBounds());
    drawGrid();
}

void VrnTouchVisualEqualizer::drawGrid()
{
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        background.setImage ({});
        return;
    }

    // Every strip's editor has the same size: they share one grid, drawn
    // once, which nothing draws into afterwards.
    const auto key = juce::String ("VrnTouchVisualEqualizer grid " + juce::String (getWidth()) + "x"
                                   + juce::String (getHeight())).hashCode64();
    // The key depends on the size alone, so anything else that alters the grid's look must go into
    // it too. An invalid image means the cache has none for this size, and it is drawn below.
    if (auto shared = juce::ImageCache::getFromHashCode (key); shared.isValid())
    {
        background.setImage (shared);
        return;
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Image grid (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        // The enclosing braces end this Graphics before the image is cached and shown, so drawing
        // is finished by then.
        juce::Graphics g (grid);
        g.setColour (gridColour);
        g.setFont (9.0f);

        g.drawHorizontalLine (getHeight() / 2, 0.0f, w); // 0 dB

        for (int i = 1; i <= 10; ++i) // one line per octave, labelled with its frequency
        {
            const auto x = (float) i * w / 10.0f;
            g.drawVerticalLine (juce::roundToInt (x), 0.0f, h);
            g.drawText (juce::String ((int) VrnEqualizerCore::xToFrequency (x, w)), (int) x + 2, 2, 40, 10,
                        juce::Justification::topLeft, false);
        }

        for (int i = 1; i <= 11; ++i) // every 4 dB from +20 to -20
        {
            // The marks take the height as +24 to -24 dB: with h = 240, i = 3 is +12 dB at y = 60.
            // i = 6 is 0 dB, which already has its full-width line.
            const auto dB = 24 - 4 * i;
            if (dB == 0)
                continue;

            const auto y = (float) i * h / 12.0f;
            g.drawLine (0.0f, y, 5.0f, y);
            g.drawText (juce::String (dB), 6, (int) (y - 5.0f), 40, 10, juce::Justification::topLeft, false);
        }
    }
    juce::ImageCache::addImageToCache (grid, key);
    background.setImage (grid);
}

//==============================================================================
void VrnTouchVisualEqualizer::mouseDown (const juce::MouseEvent& e)
{
    updateGeometry();
    selectedBand = -1;
    for (int i = 0; i < getNumBands(); ++i)
    {
        // The 10 pixel handle grows by 15 on each side, so a press up to about 20 pixels from its
        // centre counts. Where two such areas overlap, the lower band index wins.
        if (handleBounds[(size_t) i].expanded (grabDistance).contains (e.position))
        {
            selectedBand = i;
            break;
        }
    }
}

void VrnTouchVisualEqualizer::mouseDrag (const juce::MouseEvent& e)
{
    const auto inside = e.x >= 0 && e.x <= getWidth() && e.y >= 0 && e.y <= getHeight();
    if (! inside || ! juce::isPositiveAndBelow (selectedBand, getNumBands()) || ! onEqBandChanged)
        return;

    // A handle cannot pass its neighbours, so the bands stay in frequency order.
    updateGeometry();
    const auto x = e.position.x;
    // With the next handle centred at x = 200, its left edge is 195 and a drag to 196 is ignored
    // entirely, its gain change included.
    if (selectedBand + 1 < getNumBands() && x > handleBounds[(size_t) selectedBand + 1].getX())
        return;
    if (selectedBand > 0 && x < handleBounds[(size_t) selectedBand - 1].getRight())
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto hz = juce::jlimit (VrnEqualizerCore::minFrequency, VrnEqualizerCore::maxFrequency,
                                  VrnEqualizerCore::xToFrequency (x, w));
    const auto dB = VrnEqualizerCore::yToGain (e.position.y, h);
    onEqBandChanged (selectedBand, hz, dB);
    repaint();
}

void VrnTouchVisualEqualizer::mouseUp (const juce::MouseEvent& e)
{
    // The selection is cleared before the callbacks run, so they already see getSelectedBand()
    // return -1. A press that took no handle ends here without reporting an edit.
    const auto band = std::exchange (selectedBand, -1);
    if (! juce::isPositiveAndBelow (band, getNumBands()))
        return;

    // A double click puts the band back to 0 dB at its frequency; like a drag
    // it is an edit, so its end is reported too and the owner stores it.
    if (e.getNumberOfClicks() == 2 && onEqBandChanged)
    {
        onEqBandChanged (band, core.getBand (band).frequency, 0.0f);
        repaint();
    }

    // This also runs after a click that moved nothing, and a double click on a handle reports
    // twice, once for each release.
    if (onEqEditEnd)
        onEqEditEnd();
}
