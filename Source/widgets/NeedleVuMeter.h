#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An analogue-style meter: a dial picture with one frame of a needle
    filmstrip drawn over it. The owner sets currentFrame (setLevel for a
    level 0 ... 1) and repaints; a frame beyond the strip draws no needle. A
    frame count below 1 counts as 1. Owned by its parent UI; message thread
    only. */
class NeedleVuMeter : public juce::Component
{
public:
    NeedleVuMeter (const juce::Image& background, const juce::Image& needleStrip, int frames);
    ~NeedleVuMeter() override;

    void paint (juce::Graphics&) override;

    /** currentFrame := (numFrames - 1) x level, in single precision,
        truncated (not limited to the strip); then repaint. */
    void setLevel (double level);

    juce::Image backgroundImage;
    juce::Image needleImage;
    int numFrames;
    int currentFrame = 0;
    int frameWidth;
    int frameHeight;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeedleVuMeter)
};
