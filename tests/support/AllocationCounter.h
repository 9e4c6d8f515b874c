#pragma once

// Counts the heap allocations that one thread makes while a counter exists:
// the test binary replaces the global operator new, and a thread counts only
// while it holds an AllocationCounter. In the sanitizer build, where
// operator new stays the sanitizer's, it counts every block that the
// sanitizer's allocator hands out, the C allocator's too.

namespace testkit
{
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Allocations this thread made since the counter was made. */
    long count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    long start;
};
} // namespace testkit
