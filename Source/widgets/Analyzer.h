#pragma once

#include "dsp/AnalyzerCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The spectrum of the selected track as a white curve over the track-edit
    panel: 20 Hz at the left edge, ten octaves across, the level from the
    bottom (-72 dB) to the top (0 dB). Nothing else is drawn, and mouse
    events pass through to the panel.

    It draws the AnalyzerCore it is given (which must outlive it): refresh(),
    called by the display refresh while the track-edit panel shows, turns a
    waiting frame into display points and repaints. Message thread only.
*/
class Analyzer : public juce::Component
{
public:
    explicit Analyzer (AnalyzerCore& core);
    ~Analyzer() override;

    /** Display refresh: updates the points from a waiting frame and repaints. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** The horizontal position of a frequency on a view of width w. */
    static float frequencyToX (float hertz, float width) noexcept;

private:
    AnalyzerCore& core;
    juce::Path curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Analyzer)
};
