#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether a mouse button is down now, as the window system knows it, not as
    the mouse events handled so far say: a long-press timer that fires while
    the program was held up can find the button already up, its release still
    waiting to be handled. */
inline bool isMouseButtonDownNow()
{
    return juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}
