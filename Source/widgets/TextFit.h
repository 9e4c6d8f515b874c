#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How a text fits the space a widget gives it.

    A widget that draws text describes each text as a Slot: the text, the font
    it is drawn in and the area its look gives it (inside margins, arrows and
    switch caps), in the widget's own coordinates. Widgets paint from the same
    slots they report, so what a check measures is what the user sees. The
    framework's own widgets (labels, text buttons, toggle buttons, single-line
    text editors, table headers) are described from their look-and-feel.

    shrunkToFit is the one rule by which a widget's text gets smaller to fit
    its space: never below minimumFontHeight, which is the smallest text that
    still reads at arm's length on stage. Message thread only, except for
    multiLineTextArea (any thread), which sizes boxes to the text that
    Graphics::drawMultiLineText draws. */
namespace TextFit
{
/** The smallest font height a text shrinks to. */
inline constexpr float minimumFontHeight = 12.0f;

struct Slot
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    int maxLines = 1;
    juce::Justification justification = juce::Justification::centred;
    float minimumHorizontalScale = 0.0f; // as drawn; 0 is the framework's default
};

/** Implemented by widgets that draw texts of their own. */
class Source
{
public:
    virtual ~Source() = default;

    /** The texts drawn now; with everyState also those the widget shows in
        its other states (the other text of a two-state button, the other
        items of a list). */
    virtual juce::Array<Slot> getTextSlots (bool everyState) const = 0;
};

/** The font, or a smaller one down to minimumHeight (never below), in which
    text takes at most width on one line. Fonts already at or below the
    minimum, and texts that fit, keep the font as it is. */
juce::Font shrunkToFit (const juce::Font& font, const juce::String& text, float width,
                        float minimumHeight = minimumFontHeight);

/** The slot of a single-line text in an area, in the font shrunk to fit. */
Slot fittedSlot (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                 juce::Justification justification = juce::Justification::centred);

/** The slot of a button's centred text: inside a margin of 4 pixels (a
    tenth of the width on narrow buttons) on each side, shrunk to fit. */
Slot buttonSlot (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds);

/** The width the slot's text needs in its font: its length on one line, or
    for several lines the narrowest width at which it wraps (at spaces) into
    at most maxLines lines. Like the framework's fitted text, a line that
    could be squeezed into the area stays one (squeezed) line. */
float neededWidth (const Slot& slot);

/** Whether the slot's text fits its area: wide enough (see neededWidth) and
    as high as the font. */
bool fits (const Slot& slot);

/** The box the slot's text covers when drawn: its area narrowed to the
    text's width (and for one line to the font's height), placed by the
    slot's justification. */
juce::Rectangle<float> inkBounds (const Slot& slot);

/** The texts a component shows: a Source's own, or those of the
    framework's label, text button, toggle button, single-line text editor or
    table header through its look-and-feel. Empty when it shows none. */
juce::Array<Slot> slotsOf (juce::Component& component, bool everyState);

/** The area that Graphics::drawMultiLineText (text, x, baselineY,
    maximumLineWidth) covers with this font, left-justified and without extra
    leading: from the top of the first line (baseline minus the font's
    ascent) to the bottom of the last (baseline plus descent), blank lines
    included; as wide as the widest line. Empty text: an empty rectangle at
    (x, baselineY). */
juce::Rectangle<float> multiLineTextArea (const juce::String& text, const juce::Font& font, float x, float baselineY,
                                          float maximumLineWidth);
} // namespace TextFit
