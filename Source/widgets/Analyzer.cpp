/*
 * Turns the core's scope points into one rounded curve: refresh() repaints only when the core
 * reports an update, and paint() rebuilds the path from the points the core holds at that moment.
 */
#include "Analyzer.h"

#include <cmath>

Analyzer::Analyzer (AnalyzerCore& analyzerCore) : core (analyzerCore)
{
    setInterceptsMouseClicks (false, false);
    curve.preallocateSpace (3 * (AnalyzerCore::numPoints + 2));
}

Analyzer::~Analyzer() = default;

void Analyzer::refresh()
{
    if (core.update())
        repaint();
}

float Analyzer::frequencyToX (float hertz, float width) noexcept
{
    // 640 Hz, five octaves above 20 Hz, lands at half the width.
    return std::log2 (hertz / 20.0f) / 10.0f * width;
}

void Analyzer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto& points = core.getScopeData();
    const auto binStep = core.getBinStep();

    curve.clear();
    curve.startNewSubPath (0.0f, h);
    // Starts at 1 because bin 0 is 0 Hz, whose logarithm is minus infinity.
    for (int i = 1; i < AnalyzerCore::numPoints; ++i)
        curve.lineTo (frequencyToX ((float) i * binStep, w), h - h * points[(size_t) i]);
    curve.lineTo (w, h);

    g.setColour (juce::Colours::white);
    g.strokePath (curve.createPathWithRoundedCorners (20.0f), juce::PathStrokeType (1.0f));
}
