#include "widgets/TextFit.h"

namespace TextFit
{
juce::Rectangle<float> multiLineTextArea (const juce::String& text, const juce::Font& font, float x, float baselineY,
                                          float maximumLineWidth)
{
    if (text.isEmpty())
        return { x, baselineY, 0.0f, 0.0f };

    // The arrangement Graphics::drawMultiLineText makes; each glyph, line
    // breaks and blank lines included, spans its line's ascent and descent.
    juce::GlyphArrangement arrangement;
    arrangement.addJustifiedText (font, text, x, baselineY, maximumLineWidth, juce::Justification::left, 0.0f);

    float top = baselineY - font.getAscent(), bottom = baselineY + font.getDescent();
    float left = x, right = x;
    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
    {
        const auto& glyph = arrangement.getGlyph (i);
        top = juce::jmin (top, glyph.getBaselineY() - font.getAscent());
        bottom = juce::jmax (bottom, glyph.getBaselineY() + font.getDescent());
        if (! glyph.isWhitespace())
            right = juce::jmax (right, glyph.getRight());
    }

    return { left, top, right - left, bottom - top };
}
} // namespace TextFit
