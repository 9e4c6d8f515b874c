#include "widgets/VrnPadXY.h"

VrnPadXY::VrnPadXY (const juce::Image& background, const juce::Image& knob, int marginX, int marginY)
    : backgroundImage (background), knobImage (knob), margin (marginX, marginY)
{
    knobPosition = margin;
    repaint();

    if (knobImage.isValid())
        knobBounds = { 0, 0, knobImage.getWidth(), knobImage.getHeight() };
}

VrnPadXY::~VrnPadXY() = default;

juce::Point<int> VrnPadXY::knobHalf() const
{
    return { knobBounds.getWidth() / 2 + knobBounds.getX(), knobBounds.getHeight() / 2 + knobBounds.getY() };
}

juce::Point<int> VrnPadXY::getTravel() const
{
    const auto h = knobHalf();
    return { juce::jmax (0, getWidth() - 3 * margin.x - h.x), juce::jmax (0, getHeight() - 3 * margin.y - h.y) };
}

namespace
{
/** The value of one axis for a knob position; 0 without travel. */
float axisValue (int position, int m, int travel, float minimum, float maximum)
{
    if (travel <= 0)
        return minimum;

    return minimum + (maximum - minimum) * (float) (position - m) / (float) travel;
}
} // namespace

void VrnPadXY::moveKnobTo (const juce::MouseEvent& e, bool reportEvent)
{
    const auto p = e.getPosition() - knobHalf();
    const auto travel = getTravel();

    // The knob's highest place is m + t (= s - 2m - h while the pad can travel).
    knobPosition = { p.x < margin.x ? margin.x : juce::jmin (p.x, margin.x + travel.x),
                     p.y < margin.y ? margin.y : juce::jmin (p.y, margin.y + travel.y) };
    repaint();

    value = { axisValue (knobPosition.x, margin.x, travel.x, minimum, maximum),
              axisValue (knobPosition.y, margin.y, travel.y, minimum, maximum) };

    if (onValueChange)
        onValueChange (value.x, value.y);

    if (reportEvent && onMouseEvent)
        onMouseEvent (e);
}

void VrnPadXY::mouseDown (const juce::MouseEvent& e)
{
    moveKnobTo (e, true);
}

void VrnPadXY::mouseDrag (const juce::MouseEvent& e)
{
    moveKnobTo (e, false);
}

void VrnPadXY::mouseUp (const juce::MouseEvent& e)
{
    moveKnobTo (e, true);
}

void VrnPadXY::setValue (float x, float y)
{
    value = { x, y };

    const auto travel = getTravel();
    const auto place = [this] (float v, int m, int t)
    {
        const auto range = maximum - minimum;
        const auto offset = range != 0.0f ? (v - minimum) * (float) t / range : 0.0f;
        return m + (std::isfinite (offset) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, offset) : 0);
    };

    knobPosition = { place (x, margin.x, travel.x), place (y, margin.y, travel.y) };
    repaint();
}

void VrnPadXY::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    if (knobImage.isValid())
        g.drawImageAt (knobImage, knobPosition.x, knobPosition.y);
}
