#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/WidgetClock.h"

#include <functional>

/** The base of every slider and knob of the documents: a framework slider
    with what a touch screen on stage needs.

    - A press held for one second calls onLongPress (the editor opens its
      typed value entry); the timer runs only while onLongPress is set, and
      any drag event cancels it.
    - A release with the pop-up-menu modifiers (right button or ctrl) calls
      onRightClick, after the framework's own release handling.
    - With noDragConflict on, a drag-direction lock lets the slider sit inside
      a view that scrolls by dragging: the first movement of more than
      dragThreshold pixels decides the direction. A drag across the slider's
      own direction is left to the enclosing viewport for the rest of the
      press; a drag along it moves the slider and sets the component's
      viewport-ignore-drag flag, so the viewport stays still.

    Subclasses set dragStyle and the framework's slider style. Owned by its
    parent UI; message thread only. */
class VrnLongPressSlider : public juce::Slider
{
public:
    /** dragStyle values: the framework's slider-style numbers the lock knows. */
    enum DragStyle
    {
        linearHorizontalDrag = juce::Slider::LinearHorizontal,   // 0
        linearVerticalDrag = juce::Slider::LinearVertical,       // 1
        rotaryDrag = juce::Slider::RotaryHorizontalVerticalDrag, // 7
    };

    /** dragAxis values. */
    enum DragAxis
    {
        noAxis = 0,
        verticalAxis = 1,
        horizontalAxis = 2
    };

    VrnLongPressSlider (int dragStyle, bool noDragConflict);
    ~VrnLongPressSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Whether a press is waiting to become a long press. */
    bool isLongPressPending() const noexcept { return longPressWait.isWaiting(); }

    /** Pixels of movement that decide the drag direction. */
    int dragThreshold = 2;

    /** Called when a press is held 1000 ms. */
    std::function<void()> onLongPress;

    /** Called at the release of a right-button or ctrl click. */
    std::function<void()> onRightClick;

    /** The slider style the lock works with (DragStyle). */
    int dragStyle;

    /** Drag-direction lock on (the document's MobileStyle). */
    bool noDragConflict;

    /** Direction decided for the current press (DragAxis). */
    int dragAxis = noAxis;

    static constexpr int longPressMilliseconds = 1000;

private:
    /** Whether this drag event goes to the framework slider. */
    bool lockAllowsDrag (const juce::MouseEvent&);

    WidgetClock::Wait longPressWait { [this] { if (onLongPress) onLongPress(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnLongPressSlider)
};
