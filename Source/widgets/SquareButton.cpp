/*
 * Replaces the click handling of juce::Button with its own: mouseUp resets the visual state,
 * filters the release, toggles type 0 and then calls onMouseClick, while paintButton draws from
 * onState and the enabled flag.
 */
#include "widgets/SquareButton.h"

SquareButton::SquareButton (const juce::String& buttonText, int buttonType)
    : juce::Button (buttonText), type (buttonType)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SquareButton::~SquareButton() = default;

void SquareButton::mouseUp (const juce::MouseEvent& e)
{
    // Leave the framework's "down" state without its click.
    setState (isMouseOver() ? buttonOver : buttonNormal);

    if (! isEnabled() || e.mouseWasDraggedSinceMouseDown())
        return;

    // Toggled before the callback, so isOn() already gives the new state inside onMouseClick.
    if (type == 0)
        onState = ! onState;

    // The click may close or delete the button's owner.
    juce::Component::SafePointer<SquareButton> self (this);

    if (onMouseClick)
        onMouseClick (e);

    if (self != nullptr)
        repaint();
}

void SquareButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (juce::Colour (onState ? 0xFFFFFAFA : 0xFF404244));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    // 60% of the height, capped at 14: a height of 20 gives 12, and 24 gives 14.
    g.setFont (juce::jmin (0.6f * (float) getHeight(), 14.0f));
    g.setColour (! isEnabled() ? juce::Colour (0xFF808080) : onState ? juce::Colours::black : juce::Colours::white);
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}
