#include "support/AudioThreadWatch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <pthread.h>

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
    return watching.load (std::memory_order_acquire) && (watchedThread || isEnginePoolThread());
}

void countAllocation() noexcept
{
    if (counts())
        allocationCount.fetch_add (1);
}

void* allocate (size_t size)
{
    countAllocation();
    if (auto* p = __real_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    countAllocation();
    void* p = nullptr;
    const auto bytes = std::max (sizeof (void*), static_cast<size_t> (alignment));
    if (posix_memalign (&p, bytes, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

extern "C"
{
void* __wrap_malloc (size_t size)
{
    countAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (size_t count, size_t size)
{
    countAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* pointer, size_t size)
{
    countAllocation();
    return __real_realloc (pointer, size);
}

int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counts())
        lockCount.fetch_add (1);
    return __real_pthread_mutex_lock (mutex);
}
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __real_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __real_malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }

namespace testkit
{
AudioThreadWatch::AudioThreadWatch()
{
    allocationCount = 0;
    lockCount = 0;
    watchedThread = true;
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
