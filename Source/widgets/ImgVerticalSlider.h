#pragma once

#include "widgets/VrnLongPressSlider.h"

/** The channel and subgroup fader: a knob picture moving over a background
    picture, bottom (0) to top (1).

    Range 0 ... 1 without snapping to the pointer, so a press never jumps the
    value; the value is used directly as the knob's proportion of its travel.
    The knob can draw its own drop shadow, which follows the knob. No text
    box and no pop-up value (getTextFromValue gives only the suffix). Owned by
    its parent UI; message thread only. */
class ImgVerticalSlider : public VrnLongPressSlider
{
public:
    explicit ImgVerticalSlider (bool noDragConflict);
    ~ImgVerticalSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTextFromValue (double value) override;

    /** Stores the knob picture and sets the travel (height - knob height) and
        the drag sensitivity from it. Call it once the slider has its height. */
    void setKnobImage (const juce::Image& image);

    void setBackgroundImage (const juce::Image& image);

    /** Top edge of the knob for the current value. */
    int getKnobY() const;

    juce::Image knobImage;
    juce::Image backgroundImage;
    int knobTravel = 0;

    juce::DropShadow knobShadow{ juce::Colour (0x90000000), 4, { 0, 0 } };
    bool knobShadowOn = false;
    int knobShadowBaseY = 0;
    bool bringToFrontOnHover = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgVerticalSlider)
};
