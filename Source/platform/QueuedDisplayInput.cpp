// The framework declares its X window system to code that asks for the X
// headers, before its GUI module is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/QueuedDisplayInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

QueuedDisplayInput::QueuedDisplayInput()
{
    startTimer (intervalMs);
}

QueuedDisplayInput::~QueuedDisplayInput()
{
    stopTimer();
}

void QueuedDisplayInput::timerCallback()
{
    dispatchWaitingEvents();
}

int QueuedDisplayInput::dispatchWaitingEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return 0;

    auto& x = *juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x.xEventsQueued (display, QueuedAlready);
    }

    // The handler the event loop runs for a readable connection: it takes
    // every event the X library holds, reading more only when some arrived.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));

    return waiting;
   #else
    return 0;
   #endif
}
