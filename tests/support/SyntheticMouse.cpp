#include "support/SyntheticMouse.h"

#include <dlfcn.h>

namespace testkit
{
namespace
{
    /** The application ignores X errors (the framework installs a handler for a
        standalone program); the test process is not one, so without this an
        X error about an atom that no window manager has made ends it. */
    void ignoreXErrors()
    {
        static bool installed = false;
        if (installed)
            return;

        installed = true;
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }
} // namespace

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
    held = {};
    send (position, keys);
}

SyntheticMouse::~SyntheticMouse()
{
    juce::ModifierKeys::currentModifiers = {};
}

void SyntheticMouse::click (juce::Point<float> position, juce::ModifierKeys buttons)
{
    press (position, buttons);
    release (position);
}

ScopedWindow::ScopedWindow (juce::Component& c) : component (c)
{
    ignoreXErrors();
    component.addToDesktop (0);
    component.setVisible (true);
}

ScopedWindow::~ScopedWindow()
{
    component.removeFromDesktop();
}
} // namespace testkit
