/*
 * Draws a labelled group frame in one of three styles and reports the room its label gets. The
 * constructor turns a style word into frameStyle, which paint and getTextSlots both read
 * afterwards. The two work out the label's area separately, so a change to the geometry in one has
 * to be made in the other as well.
 */
#include "widgets/VrnCustomGroupComponent.h"

VrnCustomGroupComponent::VrnCustomGroupComponent (const juce::String& name, const juce::String& labelText,
                                                  const juce::String& style)
    : juce::GroupComponent (name, labelText), frameStyle (styleFromWord (style))
{
    setTextLabelPosition (juce::Justification::left);
    setInterceptsMouseClicks (false, true);
}

VrnCustomGroupComponent::~VrnCustomGroupComponent() = default;

VrnCustomGroupComponent::FrameStyle VrnCustomGroupComponent::styleFromWord (const juce::String& style)
{
    // The order decides for a word that matches twice: "FramedCustom" is filled, because this test
    // comes first.
    if (style.containsIgnoreCase ("Custom") || style.containsIgnoreCase ("Filled"))
        return filled;
    if (style.containsIgnoreCase ("Framed"))
        return framed;
    return classic;
}

void VrnCustomGroupComponent::paint (juce::Graphics& g)
{
    if (frameStyle == classic)
    {
        juce::GroupComponent::paint (g);
        return;
    }

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto outline = findColour (juce::GroupComponent::outlineColourId);
    const auto textColour = findColour (juce::GroupComponent::textColourId);
    // Derived from the text colour, because the label is drawn in that colour on top of the band.
    const auto band = textColour.contrasting (0.65f);

    if (frameStyle == framed)
    {
        g.setColour (band);
        g.drawRoundedRectangle (0.0f, 0.0f, w, h, 10.0f, 2.0f);
        // The clamps keep the inner outline's size from going negative when the component is less
        // than 2 pixels wide or high.
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 5.0f, 2.0f);
    }
    else
    {
        g.setColour (outline);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
        g.setColour (band);
    }

    // Header band: rounded top corners, square bottom ones.
    juce::Path header;
    header.addRoundedRectangle (0.0f, 0.0f, w, (float) bandHeight, 10.0f);
    // Covers y 10 to 20, the lower half of the band, and so squares off the bottom corners. The
    // numbers assume a bandHeight of 20 and must change with it.
    header.addRectangle (0.0f, 10.0f, w, 10.0f);
    g.fillPath (header);

    const auto labelJustification = getTextLabelPosition();
    // A centred label gets the full width, so that it is centred on the frame itself; others start
    // 10 pixels in from the left. At a width of 8 the area is empty, not negative.
    const auto labelArea = labelJustification.testFlags (juce::Justification::horizontallyCentred)
                               ? juce::Rectangle<int> (0, 0, getWidth(), bandHeight)
                               : juce::Rectangle<int> (10, 0, juce::jmax (getWidth() - 10, 0), bandHeight);

    g.setColour (textColour.withAlpha ((juce::uint8) 0xFF));
    g.drawFittedText (getText(), labelArea, labelJustification, 1, 0.0f);
}

juce::Array<TextFit::Slot> VrnCustomGroupComponent::getTextSlots (bool) const
{
    juce::Array<TextFit::Slot> slots;
    const auto justification = getTextLabelPosition();

    if (frameStyle == classic)
    {
        // The framework's outline (LookAndFeel_V2::drawGroupComponentOutline):
        // a 15-pixel font in the gap of the top line, between its corners.
        const juce::Font font (15.0f);
        // At a width of 100 and ample height, w is 94 and cs is 5, so the label's area starts at 3
        // + 5 + 4 = 12 and is 94 - 18 = 76 wide.
        constexpr auto indent = 3.0f, textEdgeGap = 4.0f;
        const auto y = font.getAscent() - 3.0f;
        const auto w = juce::jmax (0.0f, (float) getWidth() - 2.0f * indent);
        const auto h = juce::jmax (0.0f, (float) getHeight() - y - indent);
        const auto cs = juce::jmin (5.0f, w * 0.5f, h * 0.5f);
        const juce::Rectangle<float> area (indent + cs + textEdgeGap, 0.0f, juce::jmax (0.0f, w - 2.0f * (cs + textEdgeGap)),
                                           font.getHeight());
        slots.add ({ getText(), font, area, 1, justification });
    }
    else
    {
        const auto area = justification.testFlags (juce::Justification::horizontallyCentred)
                              ? juce::Rectangle<int> (0, 0, getWidth(), bandHeight)
                              : juce::Rectangle<int> (10, 0, juce::jmax (getWidth() - 10, 0), bandHeight);
        slots.add ({ getText(), juce::Font(), area.toFloat(), 1, justification });
    }

    // Applies to all the styles: a group without a label reports no slot.
    slots.removeIf ([] (const TextFit::Slot& slot) { return slot.text.isEmpty(); });
    return slots;
}
