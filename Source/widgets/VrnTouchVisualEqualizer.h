#pragma once

#include "dsp/VrnEqualizerCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>

/** The touch editor of a channel strip's equaliser: the bands as round handles
    over a frequency/gain grid, with the bands' combined frequency response
    drawn as a curve. Dragging a handle asks for a new frequency and gain of
    that band, a double click on a handle asks for its gain to go back to 0 dB.

    It holds no band settings of its own: it shows and edits the equaliser its
    strip's signal chain runs (a VrnEqualizerCore that must outlive it). Edits
    are requests through onEqBandChanged, which the owner answers by setting
    the band; the curve follows the bands' settings at the next paint. The grid
    is drawn once per size into an image that all editors of that size share
    (through the framework's image cache); the curve is worked out from the
    bands' filter coefficients only when a band or the size has changed.

    Owned by the channel strip and shown in the track-edit panel. Message
    thread only.
*/
class VrnTouchVisualEqualizer : public juce::Component
{
public:
    explicit VrnTouchVisualEqualizer (VrnEqualizerCore& equalizer);
    ~VrnTouchVisualEqualizer() override;

    //==============================================================================
    /** The bands' settings, on the equaliser shown; each repaints the view. */
    void setBandFrequency (int band, float hz);
    void setBandGain (int band, float dB);
    void setSnapshot (const std::map<juce::String, juce::String>& values, bool unused = false);
    bool setEqParametersFromCSVString (const juce::String& text);
    juce::String getEqParametersAsCSVString() const { return core.getEqParametersAsCSVString(); }

    int getNumBands() const noexcept { return core.getNumBands(); }
    const EqBand& getBand (int index) const noexcept { return core.getBand (index); }
    VrnEqualizerCore& getEqualizer() noexcept { return core; }

    /** The band being dragged, -1 when none. */
    int getSelectedBand() const noexcept { return selectedBand; }

    /** Where a band's handle sits (10 x 10 pixels around its frequency and gain). */
    juce::Rectangle<float> getHandleBounds (int band);

    /** The response curve from the left edge to the right edge. */
    const juce::Path& getResponsePath();

    //==============================================================================
    /** A request to set a band (from a drag step or a double click), and the
        report of a band set by setSnapshot: the equaliser's own callback. */
    std::function<void (int band, float frequencyHz, float gainDb)>& onEqBandChanged;

    /** A mouse edit of a band has ended. */
    std::function<void()> onEqEditEnd;

    static constexpr int handleSize = 10;
    static constexpr float grabDistance = 15.0f; // how far beside a handle a press still takes it

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    /** What the curve and the handles were last worked out from. */
    struct Geometry
    {
        int width = -1, height = -1, numBands = 0;
        std::array<float, 4 * VrnEqualizerCore::maxBands> bands{}; // frequency, gain, g, G of each

        bool operator== (const Geometry& other) const noexcept
        {
            return width == other.width && height == other.height && numBands == other.numBands && bands == other.bands;
        }
    };

    Geometry currentGeometry() const noexcept;
    void updateGeometry();
    void drawGrid();

    VrnEqualizerCore& core;
    juce::ImageComponent background;
    Geometry drawnGeometry;
    juce::Path responsePath, responseArea;
    std::array<juce::Rectangle<float>, VrnEqualizerCore::maxBands> handleBounds;
    int selectedBand = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnTouchVisualEqualizer)
};
