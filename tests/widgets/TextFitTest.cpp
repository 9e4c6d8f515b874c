// The text measure agrees with the framework's drawing: every pixel that
// drawMultiLineText inks lies inside the measured area, and the area has the
// lines the drawing made (wrapped lines and blank lines counted).
#include "widgets/TextFit.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The bounds of the pixels that are not transparent; empty when none. */
juce::Rectangle<int> inkedArea (const juce::Image& image)
{
    juce::Rectangle<int> ink;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getAlpha() > 0)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}
} // namespace

TEST (TextFit, TheMeasuredAreaHoldsWhatDrawMultiLineTextInks)
{
    const juce::Font font (16.0f);
    const struct
    {
        const char* text;
        int lines;
    } cases[] = {
        { "Aqy", 1 },
        { "Aqy\n\nJpg", 3 },
        { "Aqy\n", 1 },
        { "The library file could not be read. It has been kept unchanged as \"Tovrana2SetLists.xml.unreadable\" "
          "in the folder \"/home/someone/.config/Varnook Sonics/Tovrana2\".",
          4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto area = TextFit::multiLineTextArea (c.text, font, 10.0f, 60.0f, 380.0f);

        juce::Image image (juce::Image::ARGB, 400, 400, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawMultiLineText (c.text, 10, 60, 380, juce::Justification::left);
        }
        const auto ink = inkedArea (image);

        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (area.expanded (1.0f).contains (ink.toFloat())) << area.toString() << " ink " << ink.toString();
        EXPECT_FLOAT_EQ (area.getY(), 60.0f - font.getAscent());
        EXPECT_NEAR (area.getHeight(), (float) c.lines * font.getHeight(), 0.01f);
        EXPECT_LE (area.getRight(), 390.0f);
        // The last line's ink reaches into its own line.
        EXPECT_GT ((float) ink.getBottom(), area.getBottom() - font.getHeight());
    }

    EXPECT_TRUE (TextFit::multiLineTextArea ({}, font, 10.0f, 60.0f, 380.0f).isEmpty());
}
