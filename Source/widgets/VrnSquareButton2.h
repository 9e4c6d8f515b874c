#pragma once

#include "widgets/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The general push button of the user interface: a flat rounded square or a
    circle carrying a text or a picture, with one of three press behaviours.

    - Latch: every click flips the toggle state, which the button paints lit.
    - Momentary: clicks flip the toggle state too (it selects the on or off
      text) but the button is never painted lit by it.
    - MomentaryReactive: as Momentary, and the button lights while it is held.

    With the drag cancel on, a press that moves more than 5 pixels from where
    it started no longer clicks, so a finger can scroll an enclosing view.
    `highlighted` lets the owner light the button without touching its state.
    A text too wide for the button is drawn in a smaller font (TextFit).

    The face colour is the button's TextButton::buttonColourId colour. Clicks
    leave through the framework button (listeners, onClick, toggle state).
    Owned by its parent UI; message thread only. */
class VrnSquareButton2 : public juce::ToggleButton, public TextFit::Source
{
public:
    enum ButtonType
    {
        Latch = 0,
        Momentary = 1,
        MomentaryReactive = 2
    };

    VrnSquareButton2 (const juce::String& buttonText, ButtonType type, bool noDragConflict);
    ~VrnSquareButton2() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Texts for the on and off states; an empty on-text shows the off-text. */
    void setButtonTexts (const juce::String& on, const juce::String& off);

    /** A picture drawn instead of the text. With width and height above 0 it
        is drawn at that size, centred; otherwise it is fitted to the button. */
    void setButtonImage (const juce::Image& image, float opacity, int width, int height);

    /** Whether the button carries a picture. */
    bool hasButtonImage() const noexcept { return image.isValid(); }

    /** Circle instead of rounded square. */
    void setRoundShape (bool shouldBeRound);
    bool isRoundShape() const noexcept { return roundShape; }

    ButtonType getButtonType() const noexcept { return buttonType; }
    juce::String getOnText() const { return onText; }
    juce::String getOffText() const { return offText; }

    /** Whether the button is painted lit now (latched on, or highlighted). */
    bool isLit() const noexcept;

    /** The outline for a drop shadow: the ellipse when round, else the
        rounded rectangle with corner 2 (in the button's coordinates). */
    juce::Path getShadowShape() const;

    /** The text shown (none with a picture), in its font and area; with
        everyState both the on- and the off-text. */
    juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

    /** Lights the button without changing its toggle state; the owner
        repaints after writing it. Momentary-reactive presses set and clear it. */
    bool highlighted = false;

private:
    TextFit::Slot textSlot (const juce::String& text) const;

    int dragThreshold = 5;
    ButtonType buttonType;
    juce::Image image, scaledImage;
    int imageWidth = 0;
    int imageHeight = 0;
    float imageOpacity = 1.0f;
    juce::String onText, offText;
    bool roundShape = false;
    bool pressValid = false;
    bool noDragConflict;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnSquareButton2)
};
