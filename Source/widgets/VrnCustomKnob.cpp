/*
 * Draws a rotary knob that serves as its own look-and-feel: the slider base calls back into
 * drawRotarySlider of the same object. The constructor fills the colour table before installing
 * the look, and the drawing code reads it back through the slider's findColour. Drawing, outline
 * and caption room all take their radius from getKnobRadius.
 */
#include "widgets/VrnCustomKnob.h"

namespace
{
constexpr float innerLabelHeight = 12.0f;
}

VrnCustomKnob::VrnCustomKnob (float reduction, bool lockDragDirection)
    : VrnLongPressSlider (rotaryDrag, lockDragDirection), radiusReduction (reduction)
{
    // The class name is spelled out because the slider base and the look-and-feel base both have a
    // setColour.
    juce::LookAndFeel_V4::setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF404040));
    juce::LookAndFeel_V4::setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xFF606060));
    juce::LookAndFeel_V4::setColour (juce::Slider::thumbColourId, juce::Colour (0xFFABAB2A));

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setMouseDragSensitivity (256);
    setLookAndFeel (this);
}

VrnCustomKnob::~VrnCustomKnob()
{
    // Base classes are destroyed in reverse order, so the look-and-feel part goes before the
    // slider part, which must not still point to it.
    setLookAndFeel (nullptr);
}

juce::Array<TextFit::Slot> VrnCustomKnob::getTextSlots (bool) const
{
    juce::Array<TextFit::Slot> slots;
    const auto r = getKnobRadius (getWidth(), getHeight());
    if (innerLabel.trim().isEmpty() || ! (r > 0.0f))
        return slots;

    const auto halfLine = 0.5f * innerLabelHeight;
    // The width of the disc at the top and bottom edges of the text line, where it is narrowest.
    // For r = 10 this is 2 * sqrt(100 - 36) = 16; at r = 6 or less no width is left.
    const auto chord = r > halfLine ? 2.0f * std::sqrt (r * r - halfLine * halfLine) : 0.0f;
    const auto centre = getLocalBounds().toFloat().getCentre();
    slots.add ({ innerLabel, juce::Font (innerLabelHeight),
                 juce::Rectangle<float> (chord, innerLabelHeight).withCentre (centre), 1, juce::Justification::centred });
    return slots;
}

float VrnCustomKnob::getKnobRadius (int width, int height) const
{
    // Halves are whole pixels: 41 by 50 with a reduction of 4 gives 20 - 4 = 16. The result can be
    // zero or negative, so callers test it before use.
    return (float) juce::jmin (width / 2, height / 2) - radiusReduction;
}

juce::Path VrnCustomKnob::getKnobShape() const
{
    const auto r = getKnobRadius (getWidth(), getHeight());
    juce::Path shape;

    if (r > 0.0f)
        shape.addEllipse ((float) (getWidth() / 2) - r, (float) (getHeight() / 2) - r, 2.0f * r, 2.0f * r);

    return shape;
}

void VrnCustomKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    const auto r = getKnobRadius (width, height);
    if (! (r > 0.0f))
        return;

    const auto cx = (float) x + 0.5f * (float) width;
    const auto cy = (float) y + 0.5f * (float) height;
    const auto disc = juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillEllipse (disc);

    g.setColour (slider.findColour (juce::Slider::textBoxTextColourId));
    g.setFont (innerLabelHeight);
    g.drawText (innerLabel, disc.toType<int>(), juce::Justification::centred, true);

    g.setColour (slider.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawEllipse (disc, 1.0f);

    const auto angle = startAngle + position * (endAngle - startAngle);
    juce::Path notch;
    // Built around the origin pointing straight up, from -r to -0.7r, so the rotation must come
    // before the move to the centre.
    notch.addRectangle (-1.5f, -r, 3.0f, 0.3f * r);
    notch.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillPath (notch);
}
