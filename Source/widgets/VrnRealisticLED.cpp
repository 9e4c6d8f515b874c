#include "widgets/VrnRealisticLED.h"

VrnRealisticLED::VrnRealisticLED() = default;

VrnRealisticLED::~VrnRealisticLED() = default;

void VrnRealisticLED::setLevel (double value)
{
    brightness = std::isfinite (value) ? (float) juce::jlimit (0.4, 1.0, value) : minimumBrightness;
    repaint();
}

void VrnRealisticLED::resized()
{
    const auto w = (float) getWidth();

    ledPath.clear();
    ledPath.addEllipse (0.2f * w, 0.2f * w, 0.6f * w, 0.6f * w);

    highlightPath = ledPath;
    highlightPath.applyTransform (juce::AffineTransform::scale (0.4f).translated (0.25f * w, 0.25f * w));
}

void VrnRealisticLED::paint (juce::Graphics& g)
{
    const auto c = getLampColour();

    glow.draw (g, ledPath, c, getGlowRadius(), {});

    g.setColour (c);
    g.fillPath (ledPath);

    const auto lighten = [] (juce::uint8 x) { return (juce::uint8) (255 - (int) ((float) (255 - x) * 0.5714286f)); };
    const juce::Colour highlightColour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()),
                                        c.getAlpha());
    highlight.draw (g, highlightPath, highlightColour, 1, {});

    const auto darken = [] (juce::uint8 x) { return (juce::uint8) ((float) x * 0.5263158f); };
    g.setColour (juce::Colour (darken (c.getRed()), darken (c.getGreen()), darken (c.getBlue()), c.getAlpha()));
    g.strokePath (ledPath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
