#pragma once

// Counts the heap allocations that one thread makes while a counter exists:
// the test binary replaces the global operator new, and a thread counts only
// while it holds an AllocationCounter.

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
