#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A button drawn as the outline of an SVG picture filled with a tint, with
    optional on and off texts.

    In toggle mode the tint is the on or off colour of the toggle state. A
    momentary press flashes the off colour and fades back to the on colour
    over the fade-out time. Clicks leave through the framework button
    (listeners, onClick, toggle state); every accepted click flips the toggle
    state, also for momentary buttons.

    The outline is fitted to the bounds the button has when the SVG is set.
    Owned by its parent UI; message thread only. */
class VrnSVGButton : public juce::ToggleButton, private juce::Timer
{
public:
    explicit VrnSVGButton (bool toggleMode, float fadeOutMs = defaultFadeOutMs);
    ~VrnSVGButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Parses the SVG text and fits its outline to the current bounds. Text
        that is not SVG leaves the button without a drawing (texts only).
        Returns whether a drawing was built. */
    bool setSVG (const juce::String& svgText);

    /** Fade-out time of the press flash; below 1 ms counts as 1 ms. */
    void setFadeOutTime (float milliseconds);

    void setColours (juce::Colour on, juce::Colour off);
    void setTexts (const juce::String& on, const juce::String& off);
    void setDrawingOpacity (float newOpacity);

    bool isToggleMode() const noexcept { return toggleMode; }
    bool hasDrawing() const noexcept { return drawable != nullptr; }
    const juce::Path& getOutline() const noexcept { return outline; }
    float getFlash() const noexcept { return flash; }
    float getFlashStep() const noexcept { return flashStep; }

    /** The colour the drawing is filled with now. */
    juce::Colour getCurrentTint() const;

    static constexpr float defaultFadeOutMs = 250.0f;
    static constexpr int flashTickMs = 40;

    /** Called at the start of each momentary press; may be empty. */
    std::function<void()> onPress;

private:
    void timerCallback() override;

    bool toggleMode;
    std::unique_ptr<juce::Drawable> drawable;
    float opacity = 1.0f;
    juce::String onText, offText;
    juce::Colour colourOn{ 0xFFF0F0F0 };
    juce::Colour colourOff{ 0xFF404040 };
    juce::Path outline;
    float flash = 0.0f;
    float flashStep = 0.16f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnSVGButton)
};
