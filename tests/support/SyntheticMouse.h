#pragma once

// Real mouse events for component tests: they go through the window's peer,
// so hit testing, click counting, drags and mouse listeners behave as with a
// real pointer. The component must be on the desktop (under Xvfb).

#include <juce_gui_basics/juce_gui_basics.h>

namespace testkit
{
class SyntheticMouse
{
public:
    /** window is a component on the desktop; positions are in its coordinates. */
    explicit SyntheticMouse (juce::Component& window);
    ~SyntheticMouse();

    void move (juce::Point<float> position);
    /** buttons may include keyboard modifiers (held until the release). */
    void press (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Point<float> position);
    void release (juce::Point<float> position);

    /** A turn of the mouse wheel over position (positive deltaY: away from
        the user, which scrolls a list up). */
    void wheel (juce::Point<float> position, float deltaY);

    /** press and release at once (a click, or the next click of a multiple click
        when it follows within the double-click time). */
    void click (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);

    /** Moves the event clock on (the clock starts at the real time). */
    void advance (int milliseconds) { time += milliseconds; }

private:
    void send (juce::Point<float> position, juce::ModifierKeys mods);

    juce::Component& window;
    juce::ModifierKeys held;
    juce::int64 time;
};

/** Puts a component on the desktop as its own window for the test's lifetime. */
class ScopedWindow
{
public:
    explicit ScopedWindow (juce::Component& component);
    ~ScopedWindow();

private:
    juce::Component& component;
};
} // namespace testkit
