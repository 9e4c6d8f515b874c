#pragma once

#include "widgets/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A two-position slide switch: "ON" and "OFF" captions side by side and a cap
    that covers one of them. A click flips the toggle state (listeners
    notified) and the cap slides across in five 33 ms steps; a toggle change
    made by code moves the cap at once.

    Version 1 changes the cap's colour as it slides, version 2 the body's.
    The body is 80 pixels wide, or the component's full width when fullSize.
    setEnabled is the switch's own enable (greyed, ignores clicks); the
    framework's component enable is separate and halves the drawing opacity.
    Captions too wide for their half get a smaller font, the same for both
    (TextFit).

    Owned by its parent UI; message thread only. */
class VrnRockerSwitch : public juce::ToggleButton, public TextFit::Source, private juce::Timer
{
public:
    explicit VrnRockerSwitch (const juce::String& buttonText);
    ~VrnRockerSwitch() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void buttonStateChanged() override;

    /** The switch's own enable: false greys it and makes it ignore clicks;
        the framework component's enable state is not touched. */
    void setEnabled (bool shouldBeEnabled);
    bool isSwitchEnabled() const noexcept { return switchEnabled; }

    void setLabels (const juce::String& on, const juce::String& off);
    void setColours (juce::Colour background, juce::Colour outline, juce::Colour switchCol, juce::Colour textCol,
                     juce::Colour on);
    void setPaintVersion (int version);
    void setCornerSize (float size);
    void setFullSize (bool shouldSpanFullWidth);

    int getPaintVersion() const noexcept { return paintVersion == &VrnRockerSwitch::paint_Version1 ? 1 : 2; }
    float getCornerSize() const noexcept { return cornerSize; }
    bool isFullSize() const noexcept { return fullSize; }
    juce::String getOnLabel() const { return onLabel; }
    juce::String getOffLabel() const { return offLabel; }

    /** The body outline (for the drop shadow): the rounded rectangle over the
        body width and the full height. */
    juce::Path getShape() const;

    /** Cap position: 0 = over the left half (shows "OFF"), 1 = over the right
        half (shows "ON"). */
    float getCapPosition() const noexcept { return std::abs (slidePosition - slideTarget); }
    bool isSliding() const noexcept { return isTimerRunning(); }

    /** Both captions, each in its half inside the frame, in their common font. */
    juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

    static constexpr int slideTickMs = 33;
    static constexpr int narrowBodyWidth = 80;

private:
    void timerCallback() override;
    int getBodyWidth() const noexcept;
    int getHalfWidth() const noexcept;
    void paint_Version1 (juce::Graphics&);
    void paint_Version2 (juce::Graphics&);
    void drawBody (juce::Graphics&, juce::Colour body, juce::Colour frame, juce::Colour captions);

    juce::String offLabel{ "OFF" };
    juce::String onLabel{ "ON" };
    juce::Colour backgroundColour{ 0x00000000 };
    juce::Colour outlineColour{ 0x00000000 };
    juce::Colour switchColour{ 0xFFA0A0A0 };
    juce::Colour textColour{ 0xFF000000 };
    juce::Colour onColour{ 0xFFA0A0A0 };
    float cornerSize = 0.0f;
    bool fullSize = false;
    bool switchEnabled = true;
    void (VrnRockerSwitch::*paintVersion) (juce::Graphics&) = &VrnRockerSwitch::paint_Version1;
    float slidePosition = 0.0f;
    float slideStep = 2.0f / 9.0f;
    float slideTarget = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnRockerSwitch)
};
