#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small flat text button of the dialog overlay (OK, Cancel).

    Type 0 toggles its on state at each click (painted light); any other type
    is momentary. A release that moved since the press, or on a disabled
    button, does nothing; otherwise onMouseClick runs. The framework button's
    own click handling is not used. Message thread only. */
class SquareButton : public juce::Button
{
public:
    SquareButton (const juce::String& buttonText, int type);
    ~SquareButton() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    bool isOn() const noexcept { return onState; }
    int getType() const noexcept { return type; }

    /** Called for an accepted click; assigned by the owner. */
    std::function<void (const juce::MouseEvent&)> onMouseClick;

private:
    int type;
    bool onState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SquareButton)
};
