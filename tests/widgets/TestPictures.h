#pragma once

// Pictures for the widget tests, made in code.

#include <juce_graphics/juce_graphics.h>

namespace widgettest
{
/** A picture of one colour. */
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

/** A filmstrip of frames width x height stacked from the top; frame i is
    opaque with the red channel step x i (green and blue 0), so a painted
    pixel tells the frame. */
inline juce::Image numberedStrip (int width, int height, int frames, int step = 1)
{
    juce::Image strip (juce::Image::ARGB, width, height * frames, true);
    for (int i = 0; i < frames; ++i)
        strip.clear ({ 0, height * i, width, height }, juce::Colour ((juce::uint8) (step * i), 0, 0));
    return strip;
}
} // namespace widgettest
