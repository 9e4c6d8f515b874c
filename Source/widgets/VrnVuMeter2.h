#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A level meter of discrete segments (green, yellow, red from the bottom)
    with a partly lit top segment, an optional peak hold and an optional
    round-dot style: the dynamics section's gate, gain-reduction and output
    meters.

    Owners set the level (setLevelFromAmplitude, or level directly) and
    repaint. The peak hold advances once per paint, so the hold time counts
    display refreshes. A meter without segments shows only its background and
    frame. All members are public settings. Message thread only. */
class VrnVuMeter2 : public juce::Component
{
public:
    explicit VrnVuMeter2 (int refreshRate);
    ~VrnVuMeter2() override;

    void paint (juce::Graphics&) override;

    /** Replaces the segments: green, then yellow, then red, bottom up. */
    void setSpecs (int green, int yellow, int red);

    /** The level rule for a linear amplitude (MeterScale), then a repaint
        when the level changed or a held peak mark shows. */
    void setLevelFromAmplitude (double amplitude);

    /** The hold time in seconds, limited to 1 ... 10, as holdTicks. */
    void setHoldTime (int seconds);

    int getNumSegments() const noexcept { return segmentColours.size(); }

    int refreshRate;
    bool roundedStyle = false;
    juce::Array<juce::Colour> segmentColours;
    bool linearScale = false;
    bool reversed = false;
    bool holdPeak = false;
    float peakLevel = 0.0f;
    float peakY = -1.0f;
    float level = 0.0f;
    float dbMin = -60.0f;
    float dbMax = 0.0f;
    juce::Colour backgroundColour{ 0xFF000000 };
    juce::Colour peakColour;
    int holdCounter = 0;
    int holdTicks;

    /** The last paint drew the peak mark (the next repaint takes away one that let go). */
    bool peakDrawn = false;

private:
    void drawSegment (juce::Graphics&, float y, float segmentHeight, juce::Colour, float opacity) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnVuMeter2)
};
