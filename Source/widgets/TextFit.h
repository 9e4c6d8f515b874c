#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the framework's text drawing puts a text, measured without drawing,
    so that a box can be sized to hold its text and a check can tell whether
    a text fits its place. Each function measures exactly as the drawing call
    it names lays the text out (same font, same line breaks). Any thread. */
namespace TextFit
{
/** The area that Graphics::drawMultiLineText (text, x, baselineY,
    maximumLineWidth) covers with this font, left-justified and without extra
    leading: from the top of the first line (baseline minus the font's
    ascent) to the bottom of the last (baseline plus descent), blank lines
    included; as wide as the widest line. Empty text: an empty rectangle at
    (x, baselineY). */
juce::Rectangle<float> multiLineTextArea (const juce::String& text, const juce::Font& font, float x, float baselineY,
                                          float maximumLineWidth);
} // namespace TextFit
