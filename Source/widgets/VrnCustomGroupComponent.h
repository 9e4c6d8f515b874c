#pragma once

#include "widgets/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The labelled frame that groups controls on a page: the framework's classic
    group outline, or a filled or framed box with a 20-pixel header band that
    carries the label. Colours are the group's outlineColourId and
    textColourId; the frame itself ignores clicks while its children get them.
    Owned by its parent UI; message thread only. */
class VrnCustomGroupComponent : public juce::GroupComponent, public TextFit::Source
{
public:
    enum FrameStyle
    {
        classic = 0,
        filled = 1,
        framed = 2
    };

    VrnCustomGroupComponent (const juce::String& name, const juce::String& labelText, const juce::String& style);
    ~VrnCustomGroupComponent() override;

    void paint (juce::Graphics&) override;

    /** The style of a style word, ignoring case: containing "Custom" or
        "Filled" is filled, else containing "Framed" is framed, else classic. */
    static FrameStyle styleFromWord (const juce::String& style);

    FrameStyle getFrameStyle() const noexcept { return frameStyle; }

    /** The label in its font and the room the frame leaves it. */
    juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

    static constexpr int bandHeight = 20;

private:
    FrameStyle frameStyle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnCustomGroupComponent)
};
