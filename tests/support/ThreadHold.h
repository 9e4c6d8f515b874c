#pragma once

// Holds a chosen thread inside the next memset call it makes, for tests of
// what becomes of a thread that is stopped, ended or cancelled while it is
// inside code that clears buffers (an audio device's process thread between
// blocks, for instance). The test executable routes memset through here
// (the linker's --wrap); other threads and other times pass straight on.

#include <pthread.h>

namespace testkit
{
class MemsetHold
{
public:
    /** Arms the hold for the given thread. One hold at a time. */
    explicit MemsetHold (pthread_t thread);

    /** Lets a held thread go on. */
    ~MemsetHold();

    /** Waits until the thread is held; false when it was not within the time. */
    bool waitUntilHeld (int timeoutMs) const;

    /** True once the thread has come back out of the hold (released, or let
        go by the hold itself after 10 s); a thread that was ended while it
        was held never comes back. */
    bool threadCameBack() const;

    MemsetHold (const MemsetHold&) = delete;
    MemsetHold& operator= (const MemsetHold&) = delete;
};
} // namespace testkit
