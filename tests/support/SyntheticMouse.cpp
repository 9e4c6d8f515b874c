/*
 * Feeds made-up pointer input to a window's native peer. Moves, presses, drags and releases all
 * pass through send(), which stamps each event one millisecond after the last. What press() stores
 * in held goes with the drags and wheel turns that follow, until release() clears it.
 */
#include "support/SyntheticMouse.h"

namespace testkit
{
SyntheticMouse::SyntheticMouse (juce::Component& w)
    : window (w), time (juce::Time::currentTimeMillis())
{
    jassert (window.getPeer() != nullptr);
}

void SyntheticMouse::send (juce::Point<float> position, juce::ModifierKeys mods)
{
    // Keyboard modifiers reach mouse events through the framework's record of
    // the current modifiers, as the window system would leave them.
    juce::ModifierKeys::currentModifiers = mods;

    // Asked for anew at each event: a handler may have taken the window off the desktop, and then
    // the event is dropped.
    if (auto* peer = window.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, ++time);
}

void SyntheticMouse::move (juce::Point<float> position)
{
    send (position, {});
}

void SyntheticMouse::press (juce::Point<float> position, juce::ModifierKeys buttons)
{
    // The pointer arrives with the keyboard modifiers alone, so the button goes down on a
    // component it has already entered.
    send (position, buttons.withoutMouseButtons());
    held = buttons;
    send (position, held);
}

void SyntheticMouse::drag (juce::Point<float> position)
{
    send (position, held);
}

void SyntheticMouse::release (juce::Point<float> position)
{
    const auto keys = held.withoutMouseButtons();
    // Cleared before the event goes out: the release itself carries the keyboard modifiers but no
    // button.
    held = {};
    send (position, keys);
}

void SyntheticMouse::wheel (juce::Point<float> position, float deltaY)
{
    send (position, held);

    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;

    if (auto* peer = window.getPeer())
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, ++time, details);
}

SyntheticMouse::~SyntheticMouse()
{
    // This record is static, so a button still held here would otherwise show up in the next test.
    juce::ModifierKeys::currentModifiers = {};
}

void SyntheticMouse::click (juce::Point<float> position, juce::ModifierKeys buttons)
{
    press (position, buttons);
    release (position);
}

ScopedWindow::ScopedWindow (juce::Component& c) : component (c)
{
    component.addToDesktop (0);
    component.setVisible (true);
}

ScopedWindow::~ScopedWindow()
{
    component.removeFromDesktop();
}
} // namespace testkit
