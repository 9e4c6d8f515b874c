/*
 * Carries SIGINT and SIGTERM to the message thread through one atomic flag, which the handler sets
 * and a 100 ms timer takes.
 */
#include "ShutdownSignals.h"

#include <atomic>
#include <csignal>

namespace
{
std::atomic<bool> quitRequested { false };
struct sigaction previousInt {}, previousTerm {};

extern "C" void onShutdownSignal (int)
{
    quitRequested.store (true); // lock-free: safe inside a signal handler
}

static_assert (std::atomic<bool>::is_always_lock_free);
} // namespace

ShutdownSignals::~ShutdownSignals()
{
    stop();
}

void ShutdownSignals::start (std::function<void()> onQuitRequest)
{
    onQuit = std::move (onQuitRequest);

    // A repeated start only swaps the function and restarts the timer: installing again would save
    // this handler as the previous one, and stop() could no longer restore the original.
    if (! installed)
    {
        struct sigaction action {};
        action.sa_handler = onShutdownSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, &previousInt);
        sigaction (SIGTERM, &action, &previousTerm);
        installed = true;
    }

    startTimer (100);
}

void ShutdownSignals::stop()
{
    stopTimer();

    if (installed)
    {
        sigaction (SIGINT, &previousInt, nullptr);
        sigaction (SIGTERM, &previousTerm, nullptr);
        installed = false;
    }
}

bool ShutdownSignals::isPending() noexcept
{
    return quitRequested.load();
}

void ShutdownSignals::timerCallback()
{
    // Reading also clears the flag, so two signals between ticks give one call.
    if (quitRequested.exchange (false) && onQuit != nullptr)
        onQuit();
}
