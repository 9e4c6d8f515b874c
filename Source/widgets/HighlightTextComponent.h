#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One lyric line in large type, centred and wrapped at word boundaries,
    the characters from highlightStart up to highlightEnd (exclusive, counted
    in characters, not bytes) in the highlight colour, the rest in the text
    colour, on black. Whoever writes text or the highlight repaints it.

    Owned by the editor (the karaoke view); message thread only. */
class HighlightTextComponent : public juce::Component
{
public:
    HighlightTextComponent();
    ~HighlightTextComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** No text, no highlight; repaints. */
    void clear();

    /** The text as it is drawn: each run of characters with its colour. */
    juce::AttributedString layoutText() const;

    juce::String text;
    int highlightStart = 0;
    int highlightEnd = 0;
    juce::Font font { 64.0f, juce::Font::bold };
    juce::Colour textColour { 0xfff0f0ff };
    juce::Colour highlightColour { 0xffffdf6c };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HighlightTextComponent)
};
