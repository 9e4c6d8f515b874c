#pragma once

#include "widgets/CachedShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A round indicator lamp: a disc with a glow, a highlight spot and a darker
    rim, whose HSB brightness is `brightness`. Owners feed a lamp value as
    brightness limited to 0.4 ... 1.0 (so an idle lamp still glows dimly) and
    repaint. The lamp assumes a square component.

    The paths are built in resized(); the glow and the highlight are blurred
    once per radius and only tinted on repaint. Owned by its parent UI;
    message thread only. */
class VrnRealisticLED : public juce::Component
{
public:
    VrnRealisticLED();
    ~VrnRealisticLED() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The lamp colour at the current brightness (hue, saturation and alpha of
        ledColour kept). */
    juce::Colour getLampColour() const noexcept { return ledColour.withBrightness (brightness); }

    /** The glow's blur radius at the current brightness. */
    int getGlowRadius() const noexcept { return (int) ((float) getWidth() * 0.25f * brightness); }

    /** Sets brightness from a lamp value, limited to 0.4 ... 1.0. */
    void setLevel (double value);

    float brightness = 0.4f;
    juce::Colour ledColour{ 0xFFFF0000 };

    static constexpr float minimumBrightness = 0.4f;

private:
    juce::Path ledPath, highlightPath;
    CachedShadow glow, highlight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnRealisticLED)
};
