#pragma once

// Holds a chosen thread inside the next memset call it makes, for tests of
// what becomes of a thread that is stopped, ended or cancelled while it is
// inside code that clears buffers (an audio device's process thread between
// blocks, for instance). The test executable routes memset through here
// (the linker's --wrap); other threads and other times pass straight on.
// Also holds the threads the JACK client library starts before they begin,
// and has every new thread begin late, for tests of a thread that a busy
// machine runs late.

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

namespace testkit
{
/** Holds the next threads that the JACK client library starts (a process
    thread, when a client is activated) before they run any of the
    library's code, as a machine too busy to run a new thread for a while
    would: the library waits only so long for such a thread to begin.
    Through the library's thread creator, which is put back when the hold
    goes. One hold at a time; without the library, nothing is held. */
class JackThreadStartHold
{
public:
    explicit JackThreadStartHold (int threads = 1);

    /** Ends the threads still held without letting them run the library's
        code (what they would run on may be gone by then). */
    ~JackThreadStartHold();

    /** How many threads were held so far. */
    int threadsHeld() const;

    /** How many of them were ended (cancelled) while they were held. */
    int threadsEnded() const;

    /** Lets the threads still held go: into the library's code when
        letThemRun, else they end without running any of it. Returns how
        many were still held. */
    int release (bool letThemRun);

    JackThreadStartHold (const JackThreadStartHold&) = delete;
    JackThreadStartHold& operator= (const JackThreadStartHold&) = delete;
};
} // namespace testkit

namespace testkit
{
/** Has every thread that the process starts while this lives begin only
    after a pause, as a machine too busy to run a new thread for a while
    would: a thread started through pthread_create from any library (the
    test executable puts its own pthread_create before the C library's). A
    thread waits at a cancellation point, so it may be cancelled while it
    waits. One at a time. */
class LateThreadStarts
{
public:
    explicit LateThreadStarts (int delayMs);
    ~LateThreadStarts();

    /** How many threads were started late so far. */
    int threadsDelayed() const;

    LateThreadStarts (const LateThreadStarts&) = delete;
    LateThreadStarts& operator= (const LateThreadStarts&) = delete;
};
} // namespace testkit
