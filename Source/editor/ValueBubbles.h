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

    /** Shows the value of a slider in the bubble, above the component last
        pressed; nothing for a control without a read-out. */
    void ShowBubbleForParameter (const juce::String& componentID, double value);

    /** The bubble's text of a control's value (empty: no bubble). The delay
        time reads as a note value when the song's delay follows the tempo. */
    static juce::String bubbleText (const juce::String& componentID, double value, bool delaySynced,
                                    bool hasSong);

    /** The typed value of a slider without value conversions: the text read
        as a decimal number (0 when it is none), kept within the slider's range. */
    static double typedValue (const juce::String& text, double minimum, double maximum);

    /** Opens the typed value entry of a slider. */
    void SliderValueEnterForm (VrnLongPressSlider& slider);

    juce::BubbleMessageComponent* getBubble() const noexcept { return valueBubble.get(); }

    /** Shows a text in the value bubble for ms milliseconds, pointing 20
        pixels above the last press and tied to no control. */
    void showTextAtLastPress (const juce::String& text, int ms);

    /** Shows a bubble pointing 20 pixels above a press (in the main UI's
        coordinates), moved sideways where it would cross an edge of the
        window. */
    static void showAbovePress (juce::BubbleMessageComponent& bubble, const juce::AttributedString& text,
                                juce::Point<int> press, int ms);

    /** Where a bubble of this width points so that it stays inside the
        window: x is moved in when the bubble would cross either edge. */
    static juce::Point<int> bubblePointInside (juce::Point<int> target, int bubbleWidth);

    /** The text the value bubble last showed. */
    const juce::String& getShownText() const noexcept { return shownText; }

    /** A bubble's component ID is this prefix followed by its slider's ID. */
    static constexpr auto bubbleIdPrefix = "BubbleFor=";
    static constexpr int bubbleIdPrefixLength = 10;

private:
    BubbleEffect bubbleLook;
    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;
    juce::String shownText;

    JUCE_DECLARE_NON_COPYABLE (ValueBubbles)
};
