#pragma once

// The display's real pointer for tests under Xvfb: moved and clicked from a
// second connection to the X server through its test extension (as xdotool
// does), so the events reach the program's windows from the server, through
// the framework's event loop, like a user's.

#include <juce_graphics/juce_graphics.h>

namespace testkit
{
class DisplayPointer
{
public:
    /** Loads the X libraries and connects to $DISPLAY; see isAvailable. */
    DisplayPointer();
    ~DisplayPointer();

    /** False where the X test library or the display cannot be had. */
    bool isAvailable() const noexcept { return display != nullptr; }

    /** Moves the pointer to a screen position. */
    void moveTo (juce::Point<int> screenPosition);

    /** The left button pressed and released where the pointer is. */
    void click();

    /** Returns once the server has carried out everything asked so far (the
        events it made are then on their way to the program). */
    void sync();

private:
    void* display = nullptr;
    void* x11 = nullptr;
    void* xtst = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DisplayPointer)
};
} // namespace testkit
