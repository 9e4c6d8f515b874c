/*
 * Draws the fader as a knob picture over a background picture and leaves dragging to the base
 * class. setKnobImage derives the knob's travel from the slider's height at that moment, and
 * getKnobY, and through it paint, rely on that stored travel, so a later change of height needs
 * setKnobImage again.
 */
#include "widgets/ImgVerticalSlider.h"

ImgVerticalSlider::ImgVerticalSlider (bool lockDragDirection)
    : VrnLongPressSlider (linearVerticalDrag, lockDragDirection)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1.0, 0.0);
    setSliderSnapsToMousePosition (false);
}

ImgVerticalSlider::~ImgVerticalSlider() = default;

void ImgVerticalSlider::setKnobImage (const juce::Image& image)
{
    knobImage = image;
    knobTravel = getHeight() - (image.isValid() ? image.getHeight() : 0);

    // A knob as tall as the slider has no travel; the framework needs a
    // positive drag distance all the same.
    setMouseDragSensitivity (juce::jmax (1, knobTravel));
    repaint();
}

void ImgVerticalSlider::setBackgroundImage (const juce::Image& image)
{
    backgroundImage = image;
    repaint();
}

int ImgVerticalSlider::getKnobY() const
{
    const auto travel = (double) knobTravel;
    // y grows downwards, so the value is subtracted: with a travel of 200, 0.75 gives 200 - 150 =
    // 50, and 1 gives 0, the top.
    return (int) (travel - getValue() * travel);
}

void ImgVerticalSlider::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    if (! knobImage.isValid())
        return;

    const auto y = getKnobY();

    if (knobShadowOn)
    {
        // A copy, so the stored shadow stays unchanged; its own y offset is replaced by the knob's
        // position plus knobShadowBaseY.
        auto shadow = knobShadow;
        shadow.offset.y = y + knobShadowBaseY;
        // DropShadow requires a radius above 0.
        shadow.radius = juce::jmax (1, shadow.radius);
        shadow.drawForImage (g, knobImage);
    }

    g.drawImageAt (knobImage, 0, y);
}

void ImgVerticalSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isDoubleClickReturnEnabled())
        setValue (getDoubleClickReturnValue(), juce::sendNotificationAsync);
}

void ImgVerticalSlider::mouseEnter (const juce::MouseEvent& e)
{
    VrnLongPressSlider::mouseEnter (e);

    if (bringToFrontOnHover)
        toFront (false);
}

juce::String ImgVerticalSlider::getTextFromValue (double)
{
    return getTextValueSuffix();
}
