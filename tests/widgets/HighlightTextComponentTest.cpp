// The karaoke line: which characters take the highlight colour, counted in
// characters, clamped to the line.
#include "widgets/HighlightTextComponent.h"

#include <gtest/gtest.h>

TEST (HighlightText, TheLitPartIsCountedInCharactersAndKeptWithinTheLine)
{
    HighlightTextComponent view;
    // Each accented letter takes two bytes, so counting bytes instead of characters would move the
    // run borders expected below.
    view.text = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 ok")); // 6 characters, 8 bytes

    const struct
    {
        // The start is included and the end is not: 2 to 4 lights characters 2 and 3, the second
        // accented letter and the space.
        int start, end;
        std::vector<std::pair<juce::String, bool>> runs; // text, lit
    } cases[] = {
        { 0, 0, { { view.text, false } } },                  // nothing reached yet
        { 0, 6, { { view.text, true } } },                   // the whole line
        { 0, 40, { { view.text, true } } },                  // more syllables than line
        { 0, 3, { { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")), true }, { " ok", false } } },
        { 2, 4, { { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t")), false },
                  { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9 ")), true }, { "ok", false } } },
        { -3, 1, { { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), true },
                   { juce::String (juce::CharPointer_UTF8 ("t\xc3\xa9 ok")), false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + ".." + juce::String (c.end));
        view.highlightStart = c.start;
        view.highlightEnd = c.end;
        const auto text = view.layoutText();
        EXPECT_EQ (text.getText(), view.text);
        // This must stop the test on a mismatch, because the loop below uses the attribute's index
        // to read c.runs.
        ASSERT_EQ (text.getNumAttributes(), (int) c.runs.size());

        // Holds where the previous run ended. Each run must start there, which rules out gaps and
        // overlaps between the colours.
        int from = 0;
        for (int i = 0; i < text.getNumAttributes(); ++i)
        {
            const auto& a = text.getAttribute (i);
            const auto& [runText, lit] = c.runs[(size_t) i];
            EXPECT_EQ (view.text.substring (a.range.getStart(), a.range.getEnd()), runText);
            EXPECT_EQ (a.range.getStart(), from);
            EXPECT_EQ (a.colour, lit ? view.highlightColour : view.textColour);
            from = a.range.getEnd();
        }
    }

    // The last case left highlightEnd at 1, so the 0 expected below can only come from clear.
    view.clear();
    EXPECT_TRUE (view.text.isEmpty());
    EXPECT_EQ (view.highlightEnd, 0);
    EXPECT_EQ (view.layoutText().getText(), "");
}
