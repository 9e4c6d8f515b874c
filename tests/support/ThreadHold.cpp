#include "support/ThreadHold.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <time.h>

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
    if (state.load (std::memory_order_relaxed) == armed && pthread_equal (pthread_self(), heldThread.load()))
    {
        int expected = armed;
        if (state.compare_exchange_strong (expected, held))
        {
            const timespec pause { 0, 1000000 };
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
