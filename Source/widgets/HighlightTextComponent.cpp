/*
 * Paints a text with one highlighted range. paint() builds the layout anew each time through
 * layoutText(), so changes to the public fields show at the next repaint without any other call.
 */
#include "widgets/HighlightTextComponent.h"

HighlightTextComponent::HighlightTextComponent()
{
    // Holds because paint() fills the whole area with black.
    setOpaque (true);
}

HighlightTextComponent::~HighlightTextComponent() = default;

void HighlightTextComponent::clear()
{
    text.clear();
    highlightStart = 0;
    highlightEnd = 0;
    repaint();
}

juce::AttributedString HighlightTextComponent::layoutText() const
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);

    const auto length = text.length();
    const auto start = juce::jlimit (0, length, highlightStart);
    // Limiting the end to at least start turns a reversed range into no highlight: 8 to 3 becomes
    // 8 to 8. In a text of 10 characters, 4 to 20 becomes 4 to 10.
    const auto end = juce::jlimit (start, length, highlightEnd);

    if (start < end)
    {
        if (start > 0)
            attributed.append (text.substring (0, start), font, textColour);
        attributed.append (text.substring (start, end), font, highlightColour);
        if (end < length)
            attributed.append (text.substring (end), font, textColour);
    }
    else
    {
        attributed.append (text, font, textColour);
    }

    return attributed;
}

void HighlightTextComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setFont (font);

    const auto width = (float) juce::jmax (0, getWidth() - 10);
    const auto height = (float) juce::jmax (0, getHeight() - 10);

    juce::TextLayout layout;
    layout.createLayout (layoutText(), width);
    layout.draw (g, { 5.0f, 5.0f, width, height });
}
