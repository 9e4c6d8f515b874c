#pragma once

#include "widgets/VrnLongPressSlider.h"

/** A rotary knob drawn from a filmstrip picture: the frame follows the
    value's proportion of the range, frame 0 at the minimum (at the maximum
    when reversed). Dragging up or right raises the value (lowers it when
    reversed); 128 pixels drag the full range. Drawn at opacity 0.2 while
    disabled. No text box and no pop-up value. Owned by its parent UI; message
    thread only. */
class ImgRotaryKnob : public VrnLongPressSlider
{
public:
    /** A frame count below 1 counts as 1. */
    ImgRotaryKnob (const juce::Image& filmstrip, int frames, bool reversed, bool noDragConflict);
    ~ImgRotaryKnob() override;

    void paint (juce::Graphics&) override;
    juce::String getTextFromValue (double value) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    /** The frame the current value shows. */
    int frameForValue();

    juce::Image filmstrip;
    int frames;
    int currentFrame = 0;
    int frameWidth;
    int frameHeight;
    bool reversed;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgRotaryKnob)
};
