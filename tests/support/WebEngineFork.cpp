// The web view's engine in the test program: the framework starts a new
// program for it only from a standalone application, so here the child of
// its fork runs the engine in place of the test program, without starting a
// new one. That child alone lets SIGTERM end it normally and, in the
// sanitizer build, leaves without the leak check.
#include "support/TestKit.h"
#include "widgets/VrnCustomWebBrowser.h"

#include <csignal>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

namespace testkit
{
namespace
{
// The view whose engine this thread forked last: a making forks first for
// its engine, then maybe again for a program the framework runs.
thread_local unsigned int engineForkedFor = 0;

// From the prepare handler of the engine's fork on, in the parent until its
// parent handler and in the child for good.
thread_local bool forkingTheEngine = false;

volatile sig_atomic_t inTheWebEnginesChild = 0;

void beforeFork()
{
    const auto view = VrnCustomWebBrowser::viewThisThreadIsMaking();
    forkingTheEngine = view != 0 && view != engineForkedFor;
    if (forkingTheEngine)
        engineForkedFor = view;
}

void afterForkInTheParent() { forkingTheEngine = false; }

void afterForkInTheChild()
{
    if (! forkingTheEngine)
        return;

    inTheWebEnginesChild = 1;
    VrnCustomWebBrowser::letTerminateEndTheEngineProcessNormally();
}

#if defined(__SANITIZE_ADDRESS__)
// The web engine's child keeps only the thread that forked: whatever the
// other threads of this many-threaded program held looks leaked to
// LeakSanitizer when it exits. It leaves without that check, with its exit
// status. Every other process (this program, a child it forks, a program it
// starts) is checked as usual.
void leaveWithoutLeakCheckInTheWebEnginesChild (int status, void*)
{
    if (inTheWebEnginesChild)
        _exit (status);
}
#endif
} // namespace

void watchForTheWebEnginesFork()
{
   #if defined(__SANITIZE_ADDRESS__)
    // Registered after the sanitizer's own check at exit, so it runs first.
    // Registered here rather than in the child: a child that starts a program
    // runs nothing but async-signal-safe code between fork and exec.
    on_exit (leaveWithoutLeakCheckInTheWebEnginesChild, nullptr);
   #endif

    pthread_atfork (beforeFork, afterForkInTheParent, afterForkInTheChild);
}

bool isTheWebEnginesFork() noexcept
{
    return forkingTheEngine;
}
} // namespace testkit
