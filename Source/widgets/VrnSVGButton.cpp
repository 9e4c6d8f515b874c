/*
 * Fills an SVG outline with a tint that depends on the enabled state, the toggle state or a fading
 * press flash. A momentary press sets the flash to 1, and timer ticks lower it by flashStep until
 * it reaches 0 and the timer stops. Each tick repaints, and painting asks for the tint afresh.
 */
#include "widgets/VrnSVGButton.h"

#include "library/SafeFiles.h"
#include "widgets/WidgetColours.h"

VrnSVGButton::VrnSVGButton (bool isToggle, float fadeOutMs) : toggleMode (isToggle)
{
    if (! toggleMode)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);

    setFadeOutTime (fadeOutMs);
}

VrnSVGButton::~VrnSVGButton() = default;

void VrnSVGButton::setFadeOutTime (float milliseconds)
{
    // A zero, negative or NaN time would make the flash never fade.
    const auto ms = std::isfinite (milliseconds) ? juce::jmax (1.0f, milliseconds) : defaultFadeOutMs;
    // With 250 ms the step is 40 / 250 = 0.16, so the flash reaches 0 on the seventh tick.
    flashStep = (float) flashTickMs / ms;
}

void VrnSVGButton::setColours (juce::Colour on, juce::Colour off)
{
    colourOn = on;
    colourOff = off;
    repaint();
}

void VrnSVGButton::setTexts (const juce::String& on, const juce::String& off)
{
    onText = on;
    offText = off;
    repaint();
}

void VrnSVGButton::setDrawingOpacity (float newOpacity)
{
    opacity = newOpacity;
    repaint();
}

bool VrnSVGButton::setSVG (const juce::String& svgText)
{
    // The old drawing goes first, so a failed parse cannot leave it showing.
    drawable.reset();
    outline.clear();

    if (auto xml = SafeFiles::parseXmlText (svgText))
        drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable != nullptr)
    {
        outline = drawable->getOutlineAsPath();
        outline.setUsingNonZeroWinding (true);

        if (! outline.isEmpty() && ! getLocalBounds().isEmpty())
            outline.applyTransform (
                outline.getTransformToScaleToFit (getLocalBounds().toFloat(), true, juce::Justification::centred));
    }

    repaint();
    return drawable != nullptr;
}

void VrnSVGButton::mouseDown (const juce::MouseEvent& e)
{
    if (! toggleMode)
    {
        if (onPress)
            onPress();

        flash = 1.0f;
        // A press during a fade refills the flash but keeps the running timer's rhythm.
        if (! isTimerRunning())
            startTimer (flashTickMs);
    }

    juce::ToggleButton::mouseDown (e);
}

void VrnSVGButton::timerCallback()
{
    flash -= flashStep;
    if (flash <= 0.0f)
    {
        flash = 0.0f;
        stopTimer();
    }
    repaint();
}

juce::Colour VrnSVGButton::getCurrentTint() const
{
    if (! isEnabled())
        return juce::Colour (WidgetColours::disabledGrey);

    if (toggleMode)
        return getToggleState() ? colourOn : colourOff;

    // A flash of 1 gives the off colour, 0 the on colour.
    return colourOn.interpolatedWith (colourOff, flash);
}

void VrnSVGButton::paint (juce::Graphics& g)
{
    // Momentary buttons count as off here whatever their toggle state, so they show offText.
    const auto on = toggleMode && getToggleState();

    g.setColour (getCurrentTint());
    // This must follow setColour, which would otherwise replace the opacity.
    g.setOpacity (opacity);
    g.fillPath (outline);

    if (onText.isEmpty() && offText.isEmpty())
        return;

    g.setFont (18.0f);
    g.setColour (WidgetColours::textColourOver (on ? colourOff : colourOn));
    g.drawFittedText (on ? onText : offText, getLocalBounds(), juce::Justification::centred, 1);
}
