#pragma once

#include "engine/VrnSimpleMetronome.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The metronome's beat flash: when the option "ClickFlashScreen" is on,
    the whole component lights red on the first beat of a bar and blue on
    the others, fully at a click's start and fading out with the click.
    Otherwise it paints nothing. It lets every mouse event through to what
    lies behind it.

    It draws the VrnSimpleMetronome it is given (which must outlive it) and
    follows it only in refresh(), which the display refresh calls once per
    frame: it repaints when the colour it shows changes, and once after a
    reset or switch. Message thread only.
*/
class VrnMetronomeFlash : public juce::Component
{
public:
    explicit VrnMetronomeFlash (const VrnSimpleMetronome& metronome);
    ~VrnMetronomeFlash() override;

    /** Display refresh: repaints when needed. */
    void refresh();

    void paint (juce::Graphics&) override;

    /** The colour painted now (transparent when nothing is painted). */
    juce::Colour getFlashColour() const;

private:
    const VrnSimpleMetronome& metronome;
    std::uint32_t drawnGeneration = 0;
    juce::Colour drawnColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnMetronomeFlash)
};
