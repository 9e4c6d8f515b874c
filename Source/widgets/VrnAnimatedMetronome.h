#pragma once

#include "engine/VrnSimpleMetronome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The metronome's pendulum: a body with a rod and a sliding weight that
    swings half a swing per beat while the metronome runs, green when the
    metronome is on and grey when off. A click on it is the metronome's
    switch (onClick; the editor decides what it does).

    It draws the state of the VrnSimpleMetronome it is given (which must
    outlive it) and follows it only in refresh(), which the display refresh
    calls once per frame: it repaints when what it shows moves or changes
    (the swing, the switch, a reset, the tempo). Message thread only.
*/
class VrnAnimatedMetronome : public juce::Component
{
public:
    explicit VrnAnimatedMetronome (const VrnSimpleMetronome& metronome);
    ~VrnAnimatedMetronome() override;

    /** Called on a click (mouse up), when set. */
    std::function<void()> onClick;

    /** Display refresh: takes the metronome's state and repaints when needed. */
    void refresh();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr juce::uint32 onColour = 0xFF008000;
    static constexpr juce::uint32 offColour = 0xFF808080;

    /** Where the weight sits on a rod of rodLength at a tempo: at the rod's
        end at 20 BPM, near the pivot at 360 BPM. */
    static float weightPositionFor (float rodLength, double beatsPerMinute) noexcept;

    // Drawing state, set by resized() and refresh().
    float rodLength = 0.0f;
    float weightPosition = 0.0f;
    int bodyWidth = 0, bodyHeight = 0, bodyX = 0, bodyY = 0;
    int pivotX = 0, pivotY = 0;
    juce::Colour colour { offColour };
    bool enabled = false;
    bool running = false;
    juce::Point<float> direction { 0.0f, -1.0f }; // cosine and sine of the rod's angle

private:
    const VrnSimpleMetronome& metronome;
    std::uint32_t drawnGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnAnimatedMetronome)
};
