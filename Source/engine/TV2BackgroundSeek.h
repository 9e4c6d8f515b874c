#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

class TVChannelStripCore;

/** Repositions channel strips on a worker thread of its own, for files
    whose readers are slow to position (compressed tracks).

    Each request names a song position and the strips to move; the worker
    moves every strip of it at once (one task per strip) and waits for all
    of them. A request made while the worker is busy waits for the pass
    under way and replaces any request still waiting, so the strips always
    end at the last position asked for. When nothing is left to do, the
    worker calls onIdle (on the worker) and ends.

    Owned by the processor, which keeps the engine away from the strips
    while a pass runs. The worker is owned and joined: whoever deletes,
    adds or reorders strips calls waitUntilIdle() first, and destruction
    drops waiting requests and waits for the pass under way.

    Threads: request(), waitUntilIdle() and destruction on the message
    thread; isBusy() on any thread.
*/
class TV2BackgroundSeek : private juce::Thread
{
public:
    /** onIdle must be safe to call on the worker (it posts, never waits). */
    explicit TV2BackgroundSeek (std::function<void()> onIdle);

    /** Drops waiting requests and waits for the pass under way to end. */
    ~TV2BackgroundSeek() override;

    /** Queues moving strips to seconds and starts the worker when it is not
        running. The strips must stay alive until the worker is idle. */
    void request (double seconds, juce::Array<TVChannelStripCore*> strips);

    /** Waits, without a time limit, until every request made so far has
        been carried out and the worker has ended. */
    void waitUntilIdle();

    /** Drops the requests that have not started and waits as waitUntilIdle(). */
    void cancelAndWait();

    /** A request is waiting or being carried out. */
    bool isBusy() const;

    /** Called on the worker before each pass with its position (tests hold
        the worker here to stand for slow readers). Set it while idle. */
    std::function<void (double seconds)> onPassStarting;

private:
    struct Pass
    {
        double seconds = 0.0;
        juce::Array<TVChannelStripCore*> strips;
    };

    void run() override;
    static void positionStrips (const Pass& pass);

    std::function<void()> onIdle;

    juce::CriticalSection lock;
    std::optional<Pass> waiting; // guarded by lock
    bool busy = false;           // guarded by lock: the worker runs or is about to

    JUCE_DECLARE_NON_COPYABLE (TV2BackgroundSeek)
};
