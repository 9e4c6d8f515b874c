#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** A pool of named worker threads for the engine's block jobs and for
    queued work.

    Two ways in:
    - runInParallel(): a fork/join batch for the audio thread. The caller
      hands out jobs 0 .. n-1 and returns once every one of them has
      finished. Handing out takes no lock and allocates nothing: the batch
      is published through one atomic word, from which the workers (and the
      caller itself, while it waits) claim job numbers; a sleeping worker is
      woken through its own semaphore, by the caller for the first and by
      each worker that finds jobs left for the next. Because the caller works through the
      batch too, a batch always finishes, even when every worker is busy or
      slow to wake; the caller never sleeps, it spins on the last jobs.
      One caller at a time (the audio thread); a second caller that comes
      while a batch runs does its batch alone.
    - addJob(): queued work as a juce::ThreadPool takes it, off the audio
      thread (a lock guards the queue). A job that returns jobNeedsRunningAgain
      is queued again.

    At most one worker fewer than the process may use cores (its CPU
    affinity mask, not the machine's count) joins a batch, so that the
    caller keeps a core of its own; on one core the caller runs the batch
    alone. A worker that has run out of work looks a few more times and
    then sleeps: the next batch is most often a whole audio block away, and
    spinning until then would take a core from the threads that have work.

    Destruction asks every running queued job to stop, waits for it without
    a time limit (the framework's pool kills a job that is slow to stop),
    drops the queued jobs that never started, then ends the threads.
    Construct and destroy on the message thread.
*/
class TV2ThreadPool
{
public:
    TV2ThreadPool (const juce::String& threadName, int numThreads);
    ~TV2ThreadPool();

    int getNumThreads() const noexcept { return (int) workers.size(); }

    /** The most workers that join one batch. */
    int getMaxWorkersPerBatch() const noexcept { return maxWorkersPerBatch; }

    /** The cores the calling thread may run on (its CPU affinity mask, as
        taskset or a container sets it); at least 1. */
    static int availableCores();
    const juce::String& getThreadName() const noexcept { return name; }

    /** The name as the operating system keeps it (Linux allows 15 bytes). */
    static juce::String systemThreadName (const juce::String& threadName);

    //==============================================================================
    /** Runs job (i) for every i from 0 to numJobs - 1, spread over the
        workers and the calling thread, and returns when all have finished.
        job must be safe to call from several threads at once for different
        i. No lock, no allocation. */
    template <typename Job>
    void runInParallel (int numJobs, Job& job) noexcept
    {
        runBatch (numJobs, &callJob<Job>, &job);
    }

    //==============================================================================
    /** Queues a job (not from the audio thread). With deleteJobWhenFinished
        the pool owns the job and deletes it after its last run, or at
        destruction when it never ran. */
    void addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished);

    /** Queues a function to run once. */
    void addJob (std::function<void()> job);

    /** Runs job (i) for every i from 0 to numJobs - 1 as queued work, spread
        over the workers and the calling thread, and returns when all have
        finished: for work that may block or allocate (never from the audio
        thread). The caller takes whatever no worker has taken, so it
        finishes also while every worker is busy. job must not throw. */
    void runQueuedAndWait (int numJobs, const std::function<void (int)>& job);

private:
    using BatchFunction = void (*) (void*, int) noexcept;

    template <typename Job>
    static void callJob (void* context, int index) noexcept
    {
        (*static_cast<Job*> (context)) (index);
    }

    class Worker;

    struct QueuedJob
    {
        juce::ThreadPoolJob* job = nullptr;
        bool deleteWhenFinished = false;
    };

    void runBatch (int numJobs, BatchFunction function, void* context) noexcept;
    void runBatchJobs (std::uint32_t generation, bool wakeOthers) noexcept;
    bool hasBatchWork (std::uint32_t seenGeneration) const noexcept;
    bool runOneQueuedJob();
    bool hasWork (std::uint32_t seenGeneration) const noexcept;
    void workerLoop (Worker& worker);
    void wake (Worker& worker) noexcept;
    void wakeOneSleeper() noexcept;

    juce::String name;
    std::vector<std::unique_ptr<Worker>> workers;

    // The batch: generation in the high 32 bits, next job number in the low.
    std::atomic<std::uint64_t> batchState { 0 };
    std::atomic<int> batchSize { 0 };
    std::atomic<BatchFunction> batchFunction { nullptr };
    std::atomic<void*> batchContext { nullptr };
    std::atomic<int> batchDone { 0 };
    std::atomic<int> batchWorkers { 0 }; // workers that joined the batch
    const int maxWorkersPerBatch;         // leaves a core to the caller
    std::uint32_t lastGeneration = 0; // the dispatching thread's
    std::atomic<bool> dispatching { false };

    // Queued jobs.
    mutable std::mutex queueLock;
    std::condition_variable jobEnded;
    std::deque<QueuedJob> queue;                   // guarded by queueLock
    std::vector<juce::ThreadPoolJob*> runningJobs; // guarded by queueLock
    std::atomic<int> numQueued { 0 };

    std::atomic<bool> exiting { false };

    JUCE_DECLARE_NON_COPYABLE (TV2ThreadPool)
};
