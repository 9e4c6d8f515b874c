#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows one frame of a filmstrip picture, chosen by a value from 0 (first
    frame) to 1 (last frame). Without a picture it is black. A frame count
    below 1 counts as 1. Owned by its parent UI; message thread only. */
class ImgAnimation : public juce::Component
{
public:
    ImgAnimation (const juce::Image& filmstrip, int frames);
    ~ImgAnimation() override;

    void paint (juce::Graphics&) override;

    /** Keeps v and shows frame (frames - 1) x v, truncated and limited to the
        strip; repaints when there is more than one frame. */
    void setValue (float v);

    juce::Image filmstrip;
    float value = 0.0f;
    int frames;
    int currentFrame = 0;
    int frameWidth;
    int frameHeight;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgAnimation)
};
