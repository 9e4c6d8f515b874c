#pragma once

// Counts what real-time code must not do: heap allocations and mutex locks.
// The test executable routes operator new (AllocationCounter.cpp), malloc,
// calloc, realloc and pthread_mutex_lock (the linker's --wrap) through
// counters, which count only while a watch is alive and only on the watched
// threads: the thread that made the watch, and the engine's pool workers. In
// the sanitizer build the sanitizer's allocator tells of every block instead
// (AllocationCounter.cpp).

namespace testkit
{
class AudioThreadWatch
{
public:
    /** Starts counting on this thread and on the engine's strip and subgroup
        pool threads. One watch at a time. */
    AudioThreadWatch();
    ~AudioThreadWatch();

    int allocations() const noexcept;
    int mutexLocks() const noexcept;

    /** Called by the test executable's allocation functions (operator new
        reaches it through malloc), or by the sanitizer's allocator. */
    static void noteAllocation() noexcept;

    AudioThreadWatch (const AudioThreadWatch&) = delete;
    AudioThreadWatch& operator= (const AudioThreadWatch&) = delete;
};
} // namespace testkit
