/*
 * Paints a horizontal slider whose thumb position is recomputed from the current value at each
 * paint. The constructor sets the size and behaviour, and paint layers track, thumb and frame,
 * with getThumbArea giving the thumb's square.
 */
#include "widgets/VrnCustomSlider.h"

VrnCustomSlider::VrnCustomSlider (int width, int height, bool lockDragDirection)
    : VrnLongPressSlider (linearHorizontalDrag, lockDragDirection)
{
    setSize (width, height);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setSliderSnapsToMousePosition (false);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setScrollWheelEnabled (false);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
}

VrnCustomSlider::~VrnCustomSlider() = default;

juce::Rectangle<float> VrnCustomSlider::getThumbArea() const
{
    const auto w = (float) juce::jmax (getWidth() - 1, 0);
    const auto h = (float) juce::jmax (getHeight() - 1, 0);
    const auto range = getMaximum() - getMinimum();
    // An empty range puts the thumb at the left end and avoids dividing by zero.
    const auto p = range > 0.0 ? (float) ((getValue() - getMinimum()) / range) : 0.0f;

    // At 101 by 21, w is 100 and h is 20: the thumb is 16 wide and travels from x = 2.5 to 82.5, 2
    // pixels inside the frame at both ends.
    return { 2.5f + p * (w - h), 2.5f, h - 4.0f, h - 4.0f };
}

void VrnCustomSlider::paint (juce::Graphics& g)
{
    // The half-pixel inset makes the 1-pixel outline cover whole pixels.
    const auto frame = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0),
                                               (float) juce::jmax (getHeight() - 1, 0));

    // The track: each colour channel halved twice (a quarter, truncated).
    const auto quarter = [] (juce::uint8 c) { return (juce::uint8) (c / 2 / 2); };
    const auto track = juce::Colour (quarter (sliderColour.getRed()), quarter (sliderColour.getGreen()),
                                     quarter (sliderColour.getBlue()), sliderColour.getAlpha());
    g.setColour (track);
    g.fillRoundedRectangle (frame, cornerSize);

    g.setColour (sliderColour);
    g.fillRoundedRectangle (getThumbArea(), cornerSize - 1.0f);
    g.drawRoundedRectangle (frame, cornerSize, 1.0f);
}
