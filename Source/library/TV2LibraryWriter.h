#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The one background thread that writes the library file.

    Saves are posted from the message thread as jobs and carried out one
    after the other in the order they were posted. A job posted with a
    replacement key takes the place of a job with the same key that is still
    waiting (not one under way): the waiting job is dropped, and its
    completions run when the new job has finished, with its result. Jobs
    with an empty key are never replaced.

    Completions and the writer's other news for the message thread run on the
    message thread, in the order the writer produced them. The work of a job
    (and whatever it captured, such as a snapshot of the library) is
    destroyed on the writer, so large snapshots never cost the message thread
    their destruction.

    Owned by the file manager. The thread starts with the first job and runs
    until the writer is destroyed; destruction finishes every job already
    posted (a library save is never dropped) and waits for the thread without
    a time limit. Completions not yet delivered by then are dropped.

    Threads: post(), postToMessageThread() from the writer's jobs,
    waitUntilIdle() and destruction on the message thread.
*/
class TV2LibraryWriter final : private juce::Thread,
                               private juce::AsyncUpdater
{
public:
    /** Told on the message thread whether the job wrote what it was asked to. */
    using Completion = std::function<void (bool succeeded)>;

    TV2LibraryWriter();

    /** Finishes every job posted so far, then ends the thread. */
    ~TV2LibraryWriter() override;

    /** Message thread: queues work for the writer. work runs on the writer and
        returns whether it succeeded; onDone (may be empty) then runs on the
        message thread with that result. */
    void post (const juce::String& replacementKey, std::function<bool()> work, Completion onDone);

    /** Writer thread (inside a job): runs fn on the message thread, in order
        with the completions. */
    void postToMessageThread (std::function<void()> fn);

    /** Message thread: blocks, without a time limit, until every job posted so
        far has finished, then runs the completions that are due. */
    void waitUntilIdle();

    /** Any thread: a job is waiting or under way. */
    bool isBusy() const;

    /** Called on the writer before each job (tests hold the writer here to
        stand for a slow disk). Set it while the writer is idle. */
    std::function<void()> onJobStarting;

private:
    struct Job
    {
        juce::String key;
        std::function<bool()> work;
        std::vector<Completion> completions;
    };

    void run() override;
    void handleAsyncUpdate() override;
    void deliverDueMessages();
    void runJob (std::unique_ptr<Job> job);

    mutable std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::unique_ptr<Job>> waiting;     // guarded by mutex
    std::vector<std::unique_ptr<Job>> replaced;   // guarded by mutex; destroyed on the writer
    std::vector<std::function<void()>> due;       // guarded by mutex; for the message thread
    bool running = false;                         // guarded by mutex: a job is under way
    bool stopping = false;                        // guarded by mutex
    bool threadStarted = false;                   // message thread only

    JUCE_DECLARE_NON_COPYABLE (TV2LibraryWriter)
};
