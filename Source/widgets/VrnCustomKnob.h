#pragma once

#include "widgets/TextFit.h"
#include "widgets/VrnLongPressSlider.h"

/** The vector-drawn rotary knob of the effect, dynamics, pan and send
    controls: a disc with a 1-pixel rim, a notch that turns with the value and
    an optional caption inside.

    The knob is its own look-and-feel: its colours live in its own colour
    table (Slider::backgroundColourId face, textBoxOutlineColourId rim,
    thumbColourId notch, textBoxTextColourId inner caption), so the UI's look
    does not change them. 256 pixels drag the full range. Owned by its parent
    UI; message thread only. */
class VrnCustomKnob : public VrnLongPressSlider, public juce::LookAndFeel_V4, public TextFit::Source
{
public:
    VrnCustomKnob (float radiusReduction, bool noDragConflict);

    /** Switches to the framework's default look first: the knob is its own
        look and outlives neither. */
    ~VrnCustomKnob() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The knob's outline in its own coordinates (for its drop shadow). */
    juce::Path getKnobShape() const;

    /** The knob's radius for a width and height. */
    float getKnobRadius (int width, int height) const;

    /** The inner caption, in the chord of the disc that its line crosses. */
    juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

    juce::String innerLabel;
    float radiusReduction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnCustomKnob)
};
