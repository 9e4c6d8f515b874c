/*
 * Draws a push button and decides whether a press becomes a click. mouseDown arms pressValid,
 * mouseDrag may clear it, and mouseUp hands the release to the framework button only while it is
 * still set. The setters store the appearance and repaint; paint then reads that state, and a
 * valid picture takes precedence over the text. textSlot serves both paint and getTextSlots, so
 * reported texts are laid out as they are drawn.
 */
#include "widgets/VrnSquareButton2.h"

#include "widgets/WidgetColours.h"

VrnSquareButton2::VrnSquareButton2 (const juce::String& buttonText, ButtonType type, bool noDrag)
    : juce::ToggleButton (buttonText), buttonType (type), onText (buttonText), offText (buttonText),
      noDragConflict (noDrag)
{
    if (buttonType != Latch)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VrnSquareButton2::~VrnSquareButton2() = default;

void VrnSquareButton2::setButtonTexts (const juce::String& on, const juce::String& off)
{
    offText = off;
    onText = on.isNotEmpty() ? on : off;
    repaint();
}

void VrnSquareButton2::setButtonImage (const juce::Image& newImage, float opacity, int width, int height)
{
    image = newImage;
    imageOpacity = opacity;
    imageWidth = width;
    imageHeight = height;

    // Rescaling is slow: done once here rather than at every paint.
    scaledImage = {};
    // Without a usable size the scaled copy stays empty, and paint fits the original picture to
    // the button instead.
    if (image.isValid() && imageWidth > 0 && imageHeight > 0)
        scaledImage = image.rescaled (imageWidth, imageHeight, juce::Graphics::mediumResamplingQuality);

    repaint();
}

void VrnSquareButton2::setRoundShape (bool shouldBeRound)
{
    roundShape = shouldBeRound;
    repaint();
}

bool VrnSquareButton2::isLit() const noexcept
{
    // The toggle state counts for Latch alone; the momentary types flip it as well, but there it
    // just picks the text.
    return (buttonType == Latch && getToggleState()) || highlighted;
}

juce::Path VrnSquareButton2::getShadowShape() const
{
    juce::Path shape;
    const auto bounds = getLocalBounds().toFloat();
    if (roundShape)
        shape.addEllipse (bounds);
    else
        shape.addRoundedRectangle (bounds, 2.0f);
    return shape;
}

void VrnSquareButton2::mouseDown (const juce::MouseEvent& e)
{
    pressValid = true;

    if (buttonType == Momentary)
        highlighted = false;
    else if (buttonType == MomentaryReactive)
        highlighted = true;

    juce::ToggleButton::mouseDown (e);
}

void VrnSquareButton2::mouseDrag (const juce::MouseEvent& e)
{
    // The framework's drag handling is deliberately skipped: the button stays
    // "down" wherever the pointer goes, unless the drag cancel stops the press.
    if (! noDragConflict)
        return;

    // Each axis is rounded and tested on its own: a move of (5, 5) still clicks, a move of (6, 0)
    // cancels.
    const auto dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    if (std::abs (dx) > dragThreshold || std::abs (dy) > dragThreshold)
    {
        // Moving back does not revive the press; the next mouseDown sets the flag again.
        pressValid = false;
        repaint();
    }
}

void VrnSquareButton2::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! pressValid)
        return;

    // Cleared before the framework's mouseUp, which may run click callbacks, so a handler that
    // sets highlighted itself has the last word.
    if (buttonType == MomentaryReactive)
        highlighted = false;

    juce::ToggleButton::mouseUp (e);
}

void VrnSquareButton2::paint (juce::Graphics& g)
{
    auto colour = findColour (juce::TextButton::buttonColourId);

    if (isLit())
        colour = colour.withLightness (0.75f).withSaturation (0.85f);

    // Tested after the lit tint, so a disabled button is grey even when latched on or highlighted.
    if (! isEnabled())
        colour = juce::Colour (WidgetColours::disabledGrey);

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colour);

    if (roundShape)
        g.fillEllipse (bounds);
    else
        g.fillRoundedRectangle (bounds, 3.0f);

    if (image.isValid())
    {
        g.setOpacity (imageOpacity);

        if (scaledImage.isValid())
            g.drawImageAt (scaledImage, (getWidth() - scaledImage.getWidth()) / 2,
                           (getHeight() - scaledImage.getHeight()) / 2);
        else
            g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);

        return;
    }

    const auto slot = textSlot (getToggleState() ? onText : offText);
    g.setFont (slot.font);
    // Contrast is taken from the final face colour, so the text follows the lit and disabled
    // variants too.
    g.setColour (WidgetColours::textColourOver (colour));
    g.drawFittedText (slot.text, slot.area.toNearestInt(), slot.justification, 1, 0.0f);
}

TextFit::Slot VrnSquareButton2::textSlot (const juce::String& text) const
{
    // 60 % of the height, but at least 14: a height of 40 gives 24, while a height of 20 would
    // give 12 and is raised to 14.
    const juce::Font font (juce::jmax (0.6f * (float) getHeight(), 14.0f));

    // A round face's curve takes more of the width than a square's corners.
    if (roundShape)
        return TextFit::fittedSlot (text, font, getLocalBounds().toFloat().reduced (0.15f * (float) getWidth(), 0.0f));

    return TextFit::buttonSlot (text, font, getLocalBounds());
}

juce::Array<TextFit::Slot> VrnSquareButton2::getTextSlots (bool everyState) const
{
    juce::Array<TextFit::Slot> slots;
    if (image.isValid())
        return slots;

    if (everyState)
    {
        // Equal texts give a single slot; that includes an empty on-text, which setButtonTexts
        // stores as a copy of the off-text.
        slots.add (textSlot (offText));
        if (onText != offText)
            slots.add (textSlot (onText));
    }
    else
        slots.add (textSlot (getToggleState() ? onText : offText));

    return slots;
}
