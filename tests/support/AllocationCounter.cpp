#include "support/AllocationCounter.h"
#include "support/AudioThreadWatch.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
thread_local int countingDepth = 0;
thread_local long allocations = 0;
} // namespace

#if defined(__SANITIZE_ADDRESS__)

// In the sanitizer build operator new and delete stay the sanitizer's, which
// tell a block freed the wrong way (made by new[], freed by delete, say). Its
// allocator calls this for every block it hands out, whatever asked for it
// (operator new, malloc, a library's code), so the counter and the watch of
// real-time code count the C allocator's blocks here too.
extern "C" void __sanitizer_malloc_hook (const volatile void*, std::size_t)
{
    if (countingDepth > 0)
        ++allocations;
    testkit::AudioThreadWatch::noteAllocation();
}

#else

namespace
{
void* allocate (std::size_t size)
{
    // The watch of real-time code counts this at malloc, which it wraps.
    if (countingDepth > 0)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingDepth > 0)
        ++allocations;
    testkit::AudioThreadWatch::noteAllocation();
    const auto a = std::max<std::size_t> ((std::size_t) alignment, sizeof (void*));
    void* p = nullptr;
    if (posix_memalign (&p, a, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif

namespace testkit
{
AllocationCounter::AllocationCounter() noexcept : start (allocations)
{
    ++countingDepth;
}

AllocationCounter::~AllocationCounter()
{
    --countingDepth;
}

long AllocationCounter::count() const noexcept
{
    return allocations - start;
}
} // namespace testkit
