#pragma once

#include "widgets/VrnLongPressSlider.h"

/** A vector-drawn horizontal slider (pitch, play speed, text duration): a
    dark rounded track, a square thumb in sliderColour and a frame. No text
    box, no snapping to the pointer, no mouse-wheel changes. The owner sets
    sliderColour and cornerSize and repaints. Owned by its parent UI; message
    thread only. */
class VrnCustomSlider : public VrnLongPressSlider
{
public:
    /** Takes the size width x height at its current position. */
    VrnCustomSlider (int width, int height, bool noDragConflict);
    ~VrnCustomSlider() override;

    void paint (juce::Graphics&) override;

    /** The thumb's square for the current value, in the slider's coordinates. */
    juce::Rectangle<float> getThumbArea() const;

    juce::Colour sliderColour{ 0xFFA0A0A0 };
    float cornerSize = 6.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnCustomSlider)
};
