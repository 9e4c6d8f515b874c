#pragma once

#include <juce_events/juce_events.h>

/** Hands the program the window system's input that the X library has
    already read from the display connection.

    The framework's event loop on Linux handles X events when the
    connection's socket becomes readable. Any round trip to the X server on
    the message thread (painting through shared memory, a pointer query)
    reads whatever events have arrived meanwhile into the X library's own
    queue; the socket is then empty, and those events wait, unseen, until the
    next bytes arrive. On a window that has nothing more to draw that can be
    forever: a click that came while a button repainted is never handled.

    While it lives, the watch looks at the X library's queue (which reads
    nothing from the server) every few milliseconds and, when events wait
    there, runs the event loop's own handler for the connection, which
    dispatches them. Without an X display it does nothing. Message thread
    only. */
class QueuedDisplayInput : private juce::Timer
{
public:
    QueuedDisplayInput();
    ~QueuedDisplayInput() override;

    /** Dispatches the events that wait in the X library's queue; returns
        how many waited (0 without an X display). */
    static int dispatchWaitingEvents();

    static constexpr int intervalMs = 20;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (QueuedDisplayInput)
};
