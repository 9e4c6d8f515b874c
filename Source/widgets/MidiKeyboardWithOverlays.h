#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

/** The on-screen piano keyboard: the framework's MIDI keyboard (clicks become
    note-on and note-off messages of its keyboard state) drawn in the
    program's own style, with coloured overlay rectangles on chosen keys, an
    optional note number on the white keys, an optional bubble that shows the
    velocity a click at the pointer's height would give, and a callback for
    right clicks on keys.

    The owner sets the public members directly; a change shows at the next
    repaint. Message thread only. */
class MidiKeyboardWithOverlays : public juce::MidiKeyboardComponent
{
public:
    /** A coloured rectangle over a key, in the keyboard's coordinates; a colour
        of 0x00000000 stands for the default overlay colour of the key's kind. */
    struct KeyOverlay
    {
        int note = 0;
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    /** The look of the velocity bubble: a soft black drop shadow. */
    class BubbleEffect : public juce::LookAndFeel_V4
    {
    public:
        BubbleEffect();

        /** Gives the bubble the shadow effect and repaints it. */
        void setComponentEffectForBubbleComponent (juce::BubbleComponent& bubble);

        juce::DropShadowEffect shadow;
    };

    MidiKeyboardWithOverlays (juce::MidiKeyboardState& keyboardState, juce::KeyboardComponentBase::Orientation keyOrientation);
    ~MidiKeyboardWithOverlays() override;

    /** Called when a right click or control click is released: the note under
        the pointer, −1 outside the keys. */
    std::function<void (int note)> onKeyRightClick;

    bool customKeyLook = true;
    juce::Array<KeyOverlay> overlays;
    juce::Colour whiteKeyOverlayColour { 0x80FF0000 };
    juce::Colour blackKeyOverlayColour { 0x80FFFF00 };
    bool showNoteNumbers = false;
    bool showVelocityBubble = false;

    /** The velocity (0 to 127) the bubble shows for a pointer at height y over
        a key whose rectangle is key: y × 127 ÷ (key height − 1), limited. */
    static int velocityForPointer (int y, juce::Rectangle<float> key) noexcept;

    juce::BubbleMessageComponent& getVelocityBubble() noexcept { return velocityBubble; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;

private:
    void drawOverlay (int midiNoteNumber, juce::Graphics&, juce::Colour defaultColour) const;

    /** The right button, or a click with the control key (on every system). */
    static bool isRightClick (const juce::MouseEvent&) noexcept;

    std::optional<juce::Point<float>> lastBubblePointer;

    juce::BubbleMessageComponent velocityBubble;
    BubbleEffect bubbleLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiKeyboardWithOverlays)
};
