#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A continuous level bar over a scale of green, yellow and red zones placed
    by decibel levels, in four orientations, with optional gradients, peak
    hold and outline: the channel, subgroup and master level meters.

    The fully lit scale is rendered once per resize into scaleImage; a paint
    only draws that image (rotated for orientations 2 and 3), one rectangle
    covering the unlit part and the peak marker, so the meters can repaint at
    every display refresh. The scale settings take effect at the next
    resized(). The peak hold advances once per paint. All members are public
    settings. Message thread only. */
class VrnVuMeter3 : public juce::Component
{
public:
    enum Orientation
    {
        bottomUp = 0,
        leftToRight = 1,
        topDown = 2,
        rightToLeft = 3
    };

    explicit VrnVuMeter3 (int refreshRate);
    ~VrnVuMeter3() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The level rule for a linear amplitude (MeterScale), then a repaint
        when the level changed or a held peak mark shows. */
    void setLevelFromAmplitude (double amplitude);

    /** The hold time in seconds, limited to 1 ... 10, as holdTicks. */
    void setHoldTime (int seconds);

    float peakThickness = 2.0f;
    juce::Image scaleImage;
    int orientation = bottomUp;
    float level = 0.0f;
    int refreshRate;
    bool linearScale = false;
    bool drawGradients = true;
    bool drawOutline = true;
    bool holdPeak = false;
    float peakLevel = 0.0f;
    float peakPos = 0.0f;
    int holdCounter = 0;
    int holdTicks = 90;
    float dbMin = -64.0f;
    float dbMax = 6.0f;
    float redLevel = 0.0f;
    float yellowLevel = -12.0f;
    juce::Colour backgroundColour{ 0xFF555555 };
    juce::Colour redColour{ 0xFFFF0000 };
    juce::Colour yellowColour{ 0xFFFFFF00 };
    juce::Colour greenColour{ 0xFF008000 };
    juce::Colour peakColour;

    /** The last paint drew the peak mark (the next repaint takes away one that let go). */
    bool peakDrawn = false;

private:
    void fillZone (juce::Graphics&, juce::Rectangle<float> zone, juce::Colour colour, juce::Colour towards) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnVuMeter3)
};
