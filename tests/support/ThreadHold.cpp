/*
 * Stops or delays threads at three places by putting functions of its own in the way: memset, the
 * thread creator handed to the JACK library, and pthread_create. Those functions have no object to
 * reach, so they share atomics at file scope with the classes that steer them, which is why one
 * hold of a kind can exist at a time. A constructor sets the shared values and switches its
 * mechanism on, the affected threads wait inside the intercepting function, and the destructor
 * switches it off again.
 */
#include "support/ThreadHold.h"

#include "platform/JackAudioDevice.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <time.h>

// Bound by the linker's --wrap to the original memset. Calling plain memset from the wrapper would
// lead back into the wrapper.
extern "C" void* __real_memset (void* destination, int value, size_t size);

namespace
{
enum State : int
{
    idle,
    armed,
    held,
    cameBack
};

std::atomic<int> state { idle };
std::atomic<pthread_t> heldThread {};
std::atomic<bool> released { false };
} // namespace

extern "C"
{
// Nothing here needs unwinding: the held thread may be ended by an
// asynchronous cancel while it waits.
void* __wrap_memset (void* destination, int value, size_t size)
{
    // The state is tested first, so an unarmed memset costs one relaxed load and a compare.
    if (state.load (std::memory_order_relaxed) == armed && pthread_equal (pthread_self(), heldThread.load()))
    {
        int expected = armed;
        // Moves on only if the hold is still armed, so one memset call takes it and a hold
        // withdrawn in the meantime is not entered.
        if (state.compare_exchange_strong (expected, held))
        {
            const timespec pause { 0, 1000000 };
            // Up to 10000 pauses of 1 ms, so a hold that nobody releases ends by itself after
            // about 10 s.
            for (int waited = 0; ! released.load() && waited < 10000; ++waited)
                nanosleep (&pause, nullptr);

            state.store (cameBack);
        }
    }

    return __real_memset (destination, value, size);
}
}

namespace testkit
{
MemsetHold::MemsetHold (pthread_t thread)
{
    // Arming comes last: a thread that takes the hold must find released already false, or it
    // would leave at once.
    released.store (false);
    heldThread.store (thread);
    state.store (armed);
}

MemsetHold::~MemsetHold()
{
    released.store (true);

    // A held thread that is still there leaves the hold before it goes; one
    // that was ended there never will.
    for (int i = 0; i < 50 && state.load() == held; ++i)
        juce::Thread::sleep (1);

    state.store (idle);
}

bool MemsetHold::waitUntilHeld (int timeoutMs) const
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // Any state but armed ends the wait, so a hold already over by the next poll still counts as
    // reached.
    while (state.load() == armed)
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;
        juce::Thread::sleep (1);
    }

    return state.load() == held || state.load() == cameBack;
}

bool MemsetHold::threadCameBack() const { return state.load() == cameBack; }
} // namespace testkit

//==============================================================================
namespace
{
using ThreadRoutine = void* (*) (void*);
using ThreadCreator = int (*) (pthread_t*, const pthread_attr_t*, ThreadRoutine, void*);

enum Verdict : int
{
    wait,
    run,
    drop
};

// startsToHold is the number of starts still to catch, startsWaiting those created and not yet let
// go or cancelled.
std::atomic<int> startsToHold { 0 }, startsHeld { 0 }, startsWaiting { 0 }, startsEnded { 0 };
std::atomic<int> verdict { wait };

struct HeldStart
{
    ThreadRoutine routine;
    void* argument;
};

// Cleanup handler, run when a thread is cancelled during its wait. It does the decrement that the
// thread can no longer reach itself.
void noteEnded (void*)
{
    startsWaiting.fetch_sub (1);
    startsEnded.fetch_add (1);
}

// The thread waits at a cancellation point, as a thread not yet run does:
// the library may cancel it there.
void* holdThenStart (void* data)
{
    // Copied and freed before the wait, so a cancellation there leaks nothing.
    const auto start = *static_cast<HeldStart*> (data);
    delete static_cast<HeldStart*> (data);

    int decided = wait;
    pthread_cleanup_push (noteEnded, nullptr);
    const timespec pause { 0, 1000000 };
    while ((decided = verdict.load()) == wait)
        nanosleep (&pause, nullptr);
    // Removes the handler without running it: a thread that got its verdict is not counted as
    // ended and lowers startsWaiting once, below.
    pthread_cleanup_pop (0);

    startsWaiting.fetch_sub (1);
    return decided == run ? start.routine (start.argument) : nullptr;
}

int holdingCreator (pthread_t* thread, const pthread_attr_t* attributes, ThreadRoutine routine, void* argument)
{
    // Claims a place by the value before the subtraction. With one to hold, the first call sees 1
    // and holds; the second sees 0, puts the count back and starts its thread undelayed.
    if (startsToHold.fetch_sub (1) <= 0)
    {
        startsToHold.fetch_add (1);
        return startJackClientThread (thread, attributes, routine, argument);
    }

    auto* start = new HeldStart { routine, argument };
    // Counted before the creation, because the new thread may lower the count before
    // pthread_create returns.
    startsWaiting.fetch_add (1);
    const auto result = pthread_create (thread, attributes, holdThenStart, start);
    if (result != 0)
    {
        // No thread was created to take ownership, so the record is freed and both counts are
        // restored here.
        delete start;
        startsWaiting.fetch_sub (1);
        startsToHold.fetch_add (1);
        return result;
    }

    startsHeld.fetch_add (1);
    return 0;
}

void setJackThreadCreator (ThreadCreator creator)
{
    // Looked up once per process. The library handle is never closed, so the pointer stays valid;
    // without the library or the symbol it is null and setting a creator does nothing.
    static const auto setCreator = []() -> void (*) (ThreadCreator)
    {
        if (void* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL))
            return reinterpret_cast<void (*) (ThreadCreator)> (dlsym (library, "jack_set_thread_creator"));
        return nullptr;
    }();

    if (setCreator != nullptr)
        setCreator (creator);
}
} // namespace

namespace testkit
{
JackThreadStartHold::JackThreadStartHold (int threads)
{
    // An earlier hold leaves its verdict at run or drop, which would let new threads straight
    // through, so it is reset before any start can be caught.
    verdict.store (wait);
    startsHeld.store (0);
    startsEnded.store (0);
    startsToHold.store (threads);
    setJackThreadCreator (holdingCreator);
}

JackThreadStartHold::~JackThreadStartHold()
{
    // New starts stop being caught before the waiting ones are dropped.
    startsToHold.store (0);
    setJackThreadCreator (startJackClientThread);
    release (false);
}

int JackThreadStartHold::threadsHeld() const { return startsHeld.load(); }
int JackThreadStartHold::threadsEnded() const { return startsEnded.load(); }

int JackThreadStartHold::release (bool letThemRun)
{
    // Read before the verdict is given, since the threads begin to leave as soon as they see it.
    const auto stillHeld = startsWaiting.load();
    verdict.store (letThemRun ? run : drop);

    // Gives the threads about a second to notice the verdict, which they poll every millisecond.
    for (int i = 0; i < 1000 && startsWaiting.load() > 0; ++i)
        juce::Thread::sleep (1);

    return stillHeld;
}
} // namespace testkit

//==============================================================================
namespace
{
std::atomic<int> lateStartDelayMs { 0 }, lateStartsDelayed { 0 };

struct LateStart
{
    ThreadRoutine routine;
    void* argument;
    int delayMs;
};

// Nothing here needs unwinding: the thread may be cancelled while it waits.
void* startLate (void* data)
{
    const auto start = *static_cast<LateStart*> (data);
    delete static_cast<LateStart*> (data);

    // Split because the nanosecond part must stay below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    const timespec pause { start.delayMs / 1000, (long) (start.delayMs % 1000) * 1000000L };
    nanosleep (&pause, nullptr);
    return start.routine (start.argument);
}

ThreadCreator realPthreadCreate()
{
    // RTLD_NEXT skips the definition in this program and finds the following one, so the call does
    // not recurse.
    static const auto real = reinterpret_cast<ThreadCreator> (dlsym (RTLD_NEXT, "pthread_create"));
    return real;
}
} // namespace

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, ThreadRoutine routine,
                               void* argument) __THROWNL
{
    const auto delayMs = lateStartDelayMs.load();
    if (delayMs <= 0)
        return realPthreadCreate() (thread, attributes, routine, argument);

    // The new thread frees this record; if the creation fails, it is freed here instead.
    auto* start = new LateStart { routine, argument, delayMs };
    const auto result = realPthreadCreate() (thread, attributes, startLate, start);
    if (result != 0)
        delete start;
    else
        lateStartsDelayed.fetch_add (1);
    return result;
}

namespace testkit
{
LateThreadStarts::LateThreadStarts (int delayMs)
{
    lateStartsDelayed.store (0);
    lateStartDelayMs.store (delayMs);
}

// Affects later starts only: a thread already waiting carries its own copy of the delay.
LateThreadStarts::~LateThreadStarts() { lateStartDelayMs.store (0); }

int LateThreadStarts::threadsDelayed() const { return lateStartsDelayed.load(); }
} // namespace testkit
