#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/WidgetClock.h"

#include <functional>

/** A button drawn from a filmstrip: all frames of the picture stacked from top
    to bottom, frame 0 = off (released), the last frame = on, and with three or
    more frames frame 1 = pressed.

    In toggle mode a click flips the toggle state (listeners notified); in
    momentary mode it calls onClick. A press held 1000 ms calls onLongPress
    (only when set) and the release then does nothing; a right-button or ctrl
    release calls onRightClick only; a drag further than the button's own size
    cancels the press. None of the framework button's mouse handling runs.

    Owned by its parent UI; message thread only. */
class ImgToggleButton : public juce::ToggleButton
{
public:
    ImgToggleButton (const juce::Image& filmstrip, int numFrames, bool toggleMode, bool reversed);
    ~ImgToggleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Stores the strip and its frame count (at least 1), shows frame 0 and
        sizes the button to one frame, keeping its position. */
    void setFilmstrip (const juce::Image& filmstrip, int numFrames);

    int getNumFrames() const noexcept { return frames; }
    int getCurrentFrame() const noexcept { return currentFrame; }
    int getFrameHeight() const noexcept { return frameHeight; }
    bool isToggleMode() const noexcept { return toggleMode; }
    bool isReversed() const noexcept { return reversed; }
    bool isPressed() const noexcept { return pressed; }

    static constexpr int longPressMs = 1000;

    /** A held press repeats its click (a toggle in toggle mode, onClick
        otherwise) as the framework's buttons do: first after 1000 ms, then
        every 500 ms, getting faster over 4 s of holding to every 100 ms. The
        release clicks as usual. */
    void setAutoRepeat (bool shouldRepeat) noexcept { autoRepeat = shouldRepeat; }
    bool isAutoRepeat() const noexcept { return autoRepeat; }
    static constexpr int repeatFirstMs = 1000, repeatMs = 500, repeatFastestMs = 100;

    std::function<void()> onRightClick;
    std::function<void()> onLongPress;
    std::function<void (const juce::MouseEvent&)> onMouseUp;

private:
    void longPressed();
    void repeatClick();
    void click();

    bool toggleMode;
    bool pressed = false;
    bool reversed;
    juce::Image filmstrip;
    int frames = 1;
    int currentFrame = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool autoRepeat = false;
    double pressTimeMs = 0.0;
    WidgetClock::Wait longPressWait { [this] { longPressed(); } };
    WidgetClock::Wait repeatWait { [this] { repeatClick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgToggleButton)
};
