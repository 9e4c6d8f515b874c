#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A two-axis touch pad: a knob picture follows the pointer over a
    background picture, within margins, and the pad reports a value from 0 to
    1 per axis (0 at the low edge: left and top).

    Per axis, with margin m, pad size s and half knob size h, the knob's
    top-left corner travels from m to s - 2m - h, a travel of t = s - 3m - h.
    A pad too small for any travel keeps the knob at m and reports 0 on that
    axis. Owned by its parent UI; message thread only. */
class VrnPadXY : public juce::Component
{
public:
    VrnPadXY (const juce::Image& background, const juce::Image& knob, int marginX, int marginY);
    ~VrnPadXY() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Places the knob for the value; no callback is called. */
    void setValue (float x, float y);

    /** The knob's travel per axis (never negative). */
    juce::Point<int> getTravel() const;

    /** Called with the new value after every press, drag and release. */
    std::function<void (float x, float y)> onValueChange;

    /** Called with the event after every press and release (not drags). */
    std::function<void (const juce::MouseEvent&)> onMouseEvent;

    juce::Image backgroundImage;
    juce::Image knobImage;
    juce::Point<int> knobPosition;
    float minimum = 0.0f;
    float maximum = 1.0f;
    juce::Rectangle<int> knobBounds;
    juce::Point<float> value;
    juce::Point<int> margin;

private:
    /** Half the knob's size per axis. */
    juce::Point<int> knobHalf() const;

    void moveKnobTo (const juce::MouseEvent&, bool reportEvent);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnPadXY)
};
