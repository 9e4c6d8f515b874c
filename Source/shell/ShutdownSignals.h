#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGINT and SIGTERM into an ordinary quit request on the message thread.

    The signal handler only sets a flag; a timer on the message thread notices it
    and calls the quit function, so the program shuts down through the same path
    as the window's close button. One instance at a time; owned by the
    application object; start and stop on the message thread.
*/
class ShutdownSignals final : private juce::Timer
{
public:
    ShutdownSignals() = default;
    ~ShutdownSignals() override;

    /** Installs the handlers; onQuitRequest runs once per received signal. */
    void start (std::function<void()> onQuitRequest);

    /** Restores the previous handlers. */
    void stop();

    /** True when a signal arrived and has not been handled yet (for tests). */
    static bool isPending() noexcept;

private:
    void timerCallback() override;

    std::function<void()> onQuit;
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (ShutdownSignals)
};
