/*
 * Describes each text a component shows as a Slot and measures that slot against its area. slotsOf
 * picks the describing function by component type, and neededWidth, fits and inkBounds then work
 * on the slot alone, without going back to the component. The slot builders for the framework's
 * own widgets repeat the arithmetic of its look-and-feel, so they have to change with it. In the
 * other direction, shrunkToFit picks a font for a given width, and fittedSlot and buttonSlot wrap
 * its result in a slot. Nothing is kept between calls.
 */
#include "widgets/TextFit.h"

#include <typeinfo>

namespace TextFit
{
namespace
{
// Widths within a hair of each other are equal: the framework rounds glyph
// positions, and a text laid out at exactly its own width must fit.
constexpr float tolerance = 0.01f;

float oneLineWidth (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

/** The number of lines the text takes when wrapped at spaces into width
    (a word wider than width takes a line of its own). */
int wrappedLineCount (const juce::Font& font, const juce::String& text, float width)
{
    const auto space = font.getStringWidthFloat (" ");
    auto lines = 0;

    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        auto words = juce::StringArray::fromTokens (paragraph, " ", {});
        words.removeEmptyStrings();
        // A blank line counts too: it has no words but still takes up height.
        ++lines;
        // Negative means that no word is on the line yet, so the first one is accepted however
        // wide it is. With width 100, a space of 4 and words of 60, 30 and 20, the first two give
        // 94; the third would make 118 and starts line two.
        auto used = -1.0f;

        for (const auto& word : words)
        {
            const auto w = font.getStringWidthFloat (word);
            if (used < 0.0f)
                used = w;
            else if (used + space + w <= width + tolerance)
                used += space + w;
            else
            {
                ++lines;
                used = w;
            }
        }
    }

    // An empty text yields no paragraphs, yet callers count on at least one line.
    return juce::jmax (1, lines);
}

// The lower bound for wrapping: in anything narrower, this word alone would overflow its line.
float widestWord (const juce::Font& font, const juce::String& text)
{
    auto widest = 0.0f;
    for (const auto& word : juce::StringArray::fromTokens (text, " \n", {}))
        widest = juce::jmax (widest, font.getStringWidthFloat (word));
    return widest;
}

Slot labelSlot (juce::Label& label)
{
    auto& look = label.getLookAndFeel();
    const auto font = look.getLabelFont (label);
    const auto area = look.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // The line limit is the number of whole font heights in the area: 40 pixels at height 15 give
    // 2. A label lower than its font still gets one.
    return { label.getText(), font, area.toFloat(),
             juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), label.getJustificationType(),
             label.getMinimumHorizontalScale() };
}

// The framework's text button lays its text out so (LookAndFeel_V2::drawButtonText).
Slot textButtonSlot (juce::TextButton& button)
{
    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // For a free button 100 by 24 with a font 15 high, cornerSize is 12 and the indent min (9, 2 +
    // 12 / 2) = 8. On a connected side it is 2 + 12 / 4 = 5, so the text gets closer to the
    // neighbour.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const juce::Rectangle<int> area (leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent,
                                     button.getHeight() - 2 * yIndent);
    return { button.getButtonText(), font, area.toFloat(), 2, juce::Justification::centred };
}

// And its toggle button so (LookAndFeel_V4::drawToggleButton).
Slot toggleButtonSlot (juce::ToggleButton& button)
{
    const auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;
    // The tick box takes the left part: at height 16 the font is 12 high, the tick 13.2 wide, and
    // 13 + 10 = 23 pixels are cut off.
    const auto area = button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2);
    return { button.getButtonText(), juce::Font (fontSize), area.toFloat(),
             juce::jmax (1, (int) ((float) area.getHeight() / fontSize)), juce::Justification::centredLeft };
}

Slot textEditorSlot (juce::TextEditor& editor)
{
    auto area = editor.getBorder().subtractedFrom (editor.getLocalBounds());
    area.removeFromLeft (editor.getLeftIndent());
    area.removeFromTop (editor.getTopIndent());
    return { editor.getText(), editor.getFont(), area.toFloat(), 1, editor.getJustificationType() };
}

// Column titles as the framework's table header draws them
// (LookAndFeel_V2::drawTableHeaderColumn).
juce::Array<Slot> tableHeaderSlots (juce::TableHeaderComponent& header)
{
    juce::Array<Slot> slots;
    const juce::Font font ((float) header.getHeight() * 0.5f, juce::Font::bold);

    // The index counts visible columns only, so it must be turned into a column id before the name
    // can be looked up.
    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, true);
        const auto area = header.getColumnPosition (i).reduced (4, 0);
        slots.add ({ header.getColumnName (id), font, area.toFloat(), 1, juce::Justification::centredLeft });
    }

    return slots;
}
} // namespace

juce::Font shrunkToFit (const juce::Font& font, const juce::String& text, float width, float minimumHeight)
{
    if (font.getHeight() <= minimumHeight || oneLineWidth (font, text) <= width + tolerance)
        return font;

    // Widths grow nearly in step with the height: start from the proportional
    // guess and step down until the text fits or the minimum is reached.
    const auto natural = oneLineWidth (font, text);
    // Rounded down to half a pixel: a font of 20 whose text is 150 wide, in a width of 100, starts
    // at 13.33 and so at 13.
    auto height = juce::jmax (minimumHeight, std::floor (font.getHeight() * width / natural * 2.0f) / 2.0f);
    auto candidate = font.withHeight (height);

    // The loop also ends at the minimum height, so the returned font can still be too wide; fits
    // tells whether it is.
    while (height > minimumHeight && oneLineWidth (candidate, text) > width + tolerance)
    {
        height = juce::jmax (minimumHeight, height - 0.5f);
        candidate = font.withHeight (height);
    }

    return candidate;
}

Slot fittedSlot (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                 juce::Justification justification)
{
    return { text, shrunkToFit (font, text, area.getWidth()), area, 1, justification };
}

Slot buttonSlot (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds)
{
    // A button 30 wide gets margins of 3; from 40 upwards they stay at 4.
    const auto margin = juce::jmin (4.0f, 0.1f * (float) bounds.getWidth());
    return fittedSlot (text, font, bounds.toFloat().reduced (margin, 0.0f));
}

float neededWidth (const Slot& slot)
{
    const auto natural = oneLineWidth (slot.font, slot.text);
    const auto scale = slot.minimumHorizontalScale > 0.0f ? slot.minimumHorizontalScale
                                                           : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    // Text that squeezing could bring into the area still reports its full length. With natural
    // 120, area 100 and scale 0.7, squeezing would give 84, so 120 is returned and fits says no.
    if (slot.maxLines <= 1 || natural <= slot.area.getWidth() + tolerance || natural * scale < slot.area.getWidth())
        return natural;

    // The narrowest width that still wraps into maxLines lines.
    auto low = widestWord (slot.font, slot.text), high = natural;
    // If the widest word's own width is enough, no narrower one can be, and the search is skipped.
    if (wrappedLineCount (slot.font, slot.text, low) <= slot.maxLines)
        return low;

    // Bisection: low is a width that needs too many lines, high the narrowest one accepted so far.
    // Returning high errs by at most half a pixel, on the wide side.
    while (high - low > 0.5f)
    {
        const auto mid = 0.5f * (low + high);
        (wrappedLineCount (slot.font, slot.text, mid) <= slot.maxLines ? high : low) = mid;
    }

    return high;
}

bool fits (const Slot& slot)
{
    return neededWidth (slot) <= slot.area.getWidth() + tolerance
           && slot.font.getHeight() <= slot.area.getHeight() + tolerance;
}

juce::Rectangle<float> inkBounds (const Slot& slot)
{
    if (slot.text.isEmpty())
        return {};

    const auto needed = neededWidth (slot);
    const auto width = juce::jmin (slot.area.getWidth(), needed);
    // A need equal to the full length means neededWidth kept the text on one line; otherwise the
    // lines are counted at the area's real width.
    const auto lines = needed >= oneLineWidth (slot.font, slot.text) - tolerance
                           ? 1
                           : wrappedLineCount (slot.font, slot.text, slot.area.getWidth());
    const auto height = juce::jmin (slot.area.getHeight(), slot.font.getHeight() * (float) lines);
    return slot.justification.appliedToRectangle (juce::Rectangle<float> (width, height), slot.area);
}

juce::Array<Slot> slotsOf (juce::Component& component, bool everyState)
{
    juce::Array<Slot> slots;

    // Source is asked first, so a widget that also derives from a framework class reports its own
    // texts. Buttons are matched by exact type because a subclass may paint its text differently.
    if (auto* source = dynamic_cast<Source*> (&component))
        slots = source->getTextSlots (everyState);
    else if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        // During editing the label's text editor is shown in place of its text.
        if (! label->isBeingEdited())
            slots.add (labelSlot (*label));
    }
    else if (typeid (component) == typeid (juce::TextButton))
        slots.add (textButtonSlot (static_cast<juce::TextButton&> (component)));
    else if (typeid (component) == typeid (juce::ToggleButton))
        slots.add (toggleButtonSlot (static_cast<juce::ToggleButton&> (component)));
    else if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
    {
        // A multi-line editor wraps and scrolls its text: it always fits.
        if (! editor->isMultiLine())
            slots.add (textEditorSlot (*editor));
    }
    else if (auto* header = dynamic_cast<juce::TableHeaderComponent*> (&component))
        slots = tableHeaderSlots (*header);

    // Applies to a Source's slots as well, so callers get no blank texts.
    slots.removeIf ([] (const Slot& s) { return s.text.trim().isEmpty(); });
    return slots;
}

juce::Rectangle<float> multiLineTextArea (const juce::String& text, const juce::Font& font, float x, float baselineY,
                                          float maximumLineWidth)
{
    if (text.isEmpty())
        return { x, baselineY, 0.0f, 0.0f };

    // The arrangement Graphics::drawMultiLineText makes; each glyph, line
    // breaks and blank lines included, spans its line's ascent and descent.
    juce::GlyphArrangement arrangement;
    arrangement.addJustifiedText (font, text, x, baselineY, maximumLineWidth, juce::Justification::left, 0.0f);

    // Starts from the first line's extent and grows with each glyph. With baseline 100, ascent 12,
    // descent 3 and a second baseline at 115, the box runs from 88 to 118.
    float top = baselineY - font.getAscent(), bottom = baselineY + font.getDescent();
    float left = x, right = x;
    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
    {
        const auto& glyph = arrangement.getGlyph (i);
        top = juce::jmin (top, glyph.getBaselineY() - font.getAscent());
        bottom = juce::jmax (bottom, glyph.getBaselineY() + font.getDescent());
        // Spaces and line breaks extend the height but not the width.
        if (! glyph.isWhitespace())
            right = juce::jmax (right, glyph.getRight());
    }

    return { left, top, right - left, bottom - top };
}
} // namespace TextFit
