#include "VrnMetronomeFlash.h"

VrnMetronomeFlash::VrnMetronomeFlash (const VrnSimpleMetronome& m) : metronome (m)
{
    setInterceptsMouseClicks (false, false);
    drawnGeneration = metronome.getDisplayGeneration() - 1; // the first refresh draws
}

VrnMetronomeFlash::~VrnMetronomeFlash() = default;

void VrnMetronomeFlash::refresh()
{
    // The flash covers the whole page: it repaints only when the colour it
    // shows changes, not on every frame the metronome runs.
    const auto generation = metronome.getDisplayGeneration();
    const auto colour = getFlashColour();
    if (colour != drawnColour || generation != drawnGeneration)
    {
        drawnGeneration = generation;
        drawnColour = colour;
        repaint();
    }
}

juce::Colour VrnMetronomeFlash::getFlashColour() const
{
    if (! metronome.getFlashScreen())
        return juce::Colours::transparentBlack;

    const auto base = metronome.getBeat() == 1 ? juce::Colours::red : juce::Colours::blue;
    return base.withAlpha (metronome.getFlashOpacity());
}

void VrnMetronomeFlash::paint (juce::Graphics& g)
{
    const auto flash = getFlashColour();
    if (! flash.isTransparent())
        g.fillAll (flash);
}
