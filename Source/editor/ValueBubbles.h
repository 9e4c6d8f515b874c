#pragma once

#include "editor/EditorFeature.h"
#include "widgets/MidiKeyboardWithOverlays.h"

#include <memory>

class VrnLongPressSlider;

/** Value bubbles and typed value entry: a touched slider shows its value in
    a bubble above it, and a long press (or a press on the bubble) opens a
    text form to type the value. Owned by the editor; message thread only. */
class ValueBubbles : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~ValueBubbles() override;

    /** The bubble's look, shared with the on-screen keyboard's. */
    using BubbleEffect = MidiKeyboardWithOverlays::BubbleEffect;

    /** Creates the value bubble, hidden, on the main UI: black with a white
        outline, above its slider, with the bubble look. */
    void createBubble();

    /** Shows the value of a slider in the bubble. */
    void ShowBubbleForParameter (const juce::String& componentID, double value);

    /** Opens the typed value entry of a slider. */
    void SliderValueEnterForm (VrnLongPressSlider& slider);

    juce::BubbleMessageComponent* getBubble() const noexcept { return valueBubble.get(); }

    /** A bubble's component ID is this prefix followed by its slider's ID. */
    static constexpr auto bubbleIdPrefix = "BubbleFor=";
    static constexpr int bubbleIdPrefixLength = 10;

private:
    BubbleEffect bubbleLook;
    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;

    JUCE_DECLARE_NON_COPYABLE (ValueBubbles)
};
