/*
 * Wraps the allocation and mutex calls so that each is counted, where it applies, and then passed
 * on unchanged. Whether a call counts is decided in counts(), from a global flag and the calling
 * thread. The flag and the counters are shared by all watches, so a second watch would zero the
 * first one's numbers, and the end of either stops the counting for both.
 */
#include "support/AudioThreadWatch.h"

#include <atomic>
#include <cstring>

#include <pthread.h>

// The linker binds these names to the wrapped functions. Calling malloc by its plain name inside
// its wrapper would lead back to the wrapper without end.
extern "C"
{
void* __real_malloc (size_t size);
void* __real_calloc (size_t count, size_t size);
void* __real_realloc (void* pointer, size_t size);
int __real_pthread_mutex_lock (pthread_mutex_t* mutex);
}

namespace
{
std::atomic<bool> watching { false };
std::atomic<int> allocationCount { 0 }, lockCount { 0 };
thread_local bool watchedThread = false;

/** The engine's pools name their threads after the pool, cut to the 15 bytes
    the system keeps. */
bool isEnginePoolThread() noexcept
{
    char name[16] {};
    if (pthread_getname_np (pthread_self(), name, sizeof (name)) != 0)
        return false;
    return std::strncmp (name, "TV2ChannelStrip", 15) == 0 || std::strncmp (name, "TV2GroupsThread", 15) == 0;
}

bool counts() noexcept
{
    // The flag is tested first, so outside a watch the thread's name is not looked up.
    return watching.load (std::memory_order_acquire) && (watchedThread || isEnginePoolThread());
}
} // namespace

// In the sanitizer build its allocator tells of every block it hands out
// (AllocationCounter.cpp), so the wrappers count nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool wrappersCount = false;
#else
constexpr bool wrappersCount = true;
#endif

extern "C"
{
void* __wrap_malloc (size_t size)
{
    if (wrappersCount)
        testkit::AudioThreadWatch::noteAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (size_t count, size_t size)
{
    if (wrappersCount)
        testkit::AudioThreadWatch::noteAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* pointer, size_t size)
{
    if (wrappersCount)
        testkit::AudioThreadWatch::noteAllocation();
    return __real_realloc (pointer, size);
}

int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counts())
        lockCount.fetch_add (1);
    return __real_pthread_mutex_lock (mutex);
}
}

namespace testkit
{
void AudioThreadWatch::noteAllocation() noexcept
{
    if (counts())
        allocationCount.fetch_add (1);
}

AudioThreadWatch::AudioThreadWatch()
{
    allocationCount = 0;
    lockCount = 0;
    watchedThread = true;
    // Stored last, with release, to pair with the acquire in counts(): a pool thread that sees
    // true adds to counters already zeroed.
    watching.store (true, std::memory_order_release);
}

AudioThreadWatch::~AudioThreadWatch()
{
    watching.store (false, std::memory_order_release);
    watchedThread = false;
}

int AudioThreadWatch::allocations() const noexcept { return allocationCount.load(); }
int AudioThreadWatch::mutexLocks() const noexcept { return lockCount.load(); }
} // namespace testkit
