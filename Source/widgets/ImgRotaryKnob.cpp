/*
 * Shows a slider's value as a filmstrip frame. paint() picks the frame from the current value at
 * each call, while the two proportion overrides mirror the slider's movement when reversed, so
 * picture and movement are reversed separately.
 */
#include "widgets/ImgRotaryKnob.h"

#include "widgets/Filmstrip.h"

ImgRotaryKnob::ImgRotaryKnob (const juce::Image& strip, int numFrames, bool isReversed, bool lockDragDirection)
    : VrnLongPressSlider (rotaryDrag, lockDragDirection), filmstrip (strip), frames (Filmstrip::frameCount (numFrames)),
      frameWidth (strip.isValid() ? strip.getWidth() : 0), frameHeight (Filmstrip::frameHeightOf (strip, numFrames)),
      reversed (isReversed)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1.0, 0.0);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (128);
}

ImgRotaryKnob::~ImgRotaryKnob() = default;

int ImgRotaryKnob::frameForValue()
{
    const auto range = getMaximum() - getMinimum();
    // An empty range counts as proportion 0 instead of dividing by zero.
    auto p = range > 0.0 ? (getValue() - getMinimum()) / range : 0.0;

    if (reversed)
        p = 1.0 - p;

    // Reversed, with 5 frames and the range 0 to 1, the value 0.25 gives p = 0.75 and so frame 3.
    return Filmstrip::frameFor (p, frames);
}

void ImgRotaryKnob::paint (juce::Graphics& g)
{
    if (! isEnabled())
        g.setOpacity (0.2f);

    currentFrame = frameForValue();
    Filmstrip::drawFrame (g, filmstrip, currentFrame, frameWidth, frameHeight);
}

// This and proportionOfLengthToValue() must stay inverses of each other, so both mirror or neither
// does; otherwise a drag would make the value jump.
double ImgRotaryKnob::valueToProportionOfLength (double value)
{
    const auto p = juce::Slider::valueToProportionOfLength (value);
    return reversed ? 1.0 - p : p;
}

double ImgRotaryKnob::proportionOfLengthToValue (double proportion)
{
    return juce::Slider::proportionOfLengthToValue (reversed ? 1.0 - proportion : proportion);
}

juce::String ImgRotaryKnob::getTextFromValue (double)
{
    return getTextValueSuffix();
}
