#pragma once

// Helpers for widget tests: synthetic mouse events sent straight to a
// component, and painting a component into an image.

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgettest
{
inline const juce::ModifierKeys leftButton{ juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton{ juce::ModifierKeys::rightButtonModifier };

/** A mouse event for component c at pos, pressed at downPos. */
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                             juce::ModifierKeys mods = leftButton, bool movedSinceDown = false);

/** Press at the component's centre. */
void press (juce::Component& c, juce::ModifierKeys mods = leftButton);

/** Drag from the centre by (dx, dy). */
void dragBy (juce::Component& c, float dx, float dy, juce::ModifierKeys mods = leftButton);

/** Release at the centre moved by (dx, dy) (the moved flag set when not 0). */
void release (juce::Component& c, float dx = 0.0f, float dy = 0.0f, juce::ModifierKeys mods = leftButton);

/** Press and release at the centre. */
void click (juce::Component& c, juce::ModifierKeys mods = leftButton);

/** Puts a top-level component on the desktop (Xvfb in the tests), with a
    title bar. */
void showOnDesktop (juce::Component& c);

/** The component (with its children) painted into an ARGB image of its size. */
juce::Image paintToImage (juce::Component& c);

/** True when two colours differ by at most tolerance in every channel. */
bool near (juce::Colour a, juce::Colour b, int tolerance = 2);
} // namespace widgettest
