#include "TV2ThreadPool.h"

#include "platform/WakeSignal.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if JUCE_LINUX
 #include <sched.h>
#endif

#if JUCE_INTEL
 #include <immintrin.h>
#endif

namespace
{
inline void cpuRelax() noexcept
{
   #if JUCE_INTEL
    _mm_pause();
   #elif JUCE_ARM && (defined (__GNUC__) || defined (__clang__))
    __asm__ __volatile__ ("yield");
   #else
    std::this_thread::yield();
   #endif
}

// How often a worker that ran out of work looks again before it sleeps (a
// few microseconds): the audio thread's next batch is most often a block
// away, and a worker spinning until then would take the core that the
// streaming threads and the audio thread's own work need.
constexpr int idleLooks = 64;

// How long the caller of a batch spins on the last jobs before it starts
// letting other threads of its core run in between.
constexpr auto callerSpinTime = std::chrono::milliseconds (1);

constexpr std::uint64_t batchWord (std::uint32_t generation, std::uint32_t next) noexcept
{
    return ((std::uint64_t) generation << 32) | next;
}

// The next-job number of a batch that is being written: above every size.
constexpr std::uint32_t closedBatch = 0xffffffffu;

constexpr std::uint32_t generationOf (std::uint64_t word) noexcept { return (std::uint32_t) (word >> 32); }
constexpr std::uint32_t nextJobOf (std::uint64_t word) noexcept { return (std::uint32_t) word; }

/** A job that runs a function once. */
struct FunctionJob final : public juce::ThreadPoolJob
{
    explicit FunctionJob (std::function<void()> f) : juce::ThreadPoolJob ("function"), function (std::move (f)) {}

    JobStatus runJob() override
    {
        function();
        return jobHasFinished;
    }

    std::function<void()> function;
};
} // namespace

//==============================================================================
class TV2ThreadPool::Worker final : public juce::Thread
{
public:
    Worker (TV2ThreadPool& p, const juce::String& systemName) : juce::Thread (systemName), pool (p) {}

    void run() override { pool.workerLoop (*this); }

    TV2ThreadPool& pool;
    std::atomic<bool> sleeping { false };
    WakeSignal wakeSignal;
};

//==============================================================================
TV2ThreadPool::TV2ThreadPool (const juce::String& threadName, int numThreads)
    : name (threadName),
      maxWorkersPerBatch (juce::jlimit (0, juce::jmax (1, numThreads), availableCores() - 1))
{
    const auto systemName = systemThreadName (threadName);
    for (int i = 0; i < juce::jmax (1, numThreads); ++i)
        workers.push_back (std::make_unique<Worker> (*this, systemName));

    for (auto& worker : workers)
        worker->startThread();
}

TV2ThreadPool::~TV2ThreadPool()
{
    std::deque<QueuedJob> neverStarted;
    {
        std::unique_lock<std::mutex> lock (queueLock);
        exiting.store (true);
        neverStarted.swap (queue);
        numQueued.store (0);

        for (auto* job : runningJobs)
            job->signalJobShouldExit();

        // However long a job takes to stop: one that is killed would leave
        // whatever it touches half done.
        jobEnded.wait (lock, [this] { return runningJobs.empty(); });
    }

    for (auto& item : neverStarted)
        if (item.deleteWhenFinished)
            delete item.job;

    for (auto& worker : workers)
        worker->signalThreadShouldExit();
    for (auto& worker : workers)
        wake (*worker);
    for (auto& worker : workers)
        worker->stopThread (-1);
}

int TV2ThreadPool::availableCores()
{
   #if JUCE_LINUX
    // Enough for the largest machines; a mask the call cannot hold falls
    // back to the machine's count.
    constexpr int maxCpus = 4096;
    const auto size = CPU_ALLOC_SIZE (maxCpus);
    if (auto* set = CPU_ALLOC (maxCpus))
    {
        CPU_ZERO_S (size, set);
        const auto count = sched_getaffinity (0, size, set) == 0 ? CPU_COUNT_S (size, set) : 0;
        CPU_FREE (set);
        if (count > 0)
            return count;
    }
   #endif
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

juce::String TV2ThreadPool::systemThreadName (const juce::String& threadName)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_ANDROID
    // pthread_setname_np refuses longer names outright instead of cutting them.
    auto cut = threadName;
    while (cut.getNumBytesAsUTF8() > 15)
        cut = cut.dropLastCharacters (1);
    return cut;
   #else
    return threadName;
   #endif
}

//==============================================================================
void TV2ThreadPool::wake (Worker& worker) noexcept
{
    if (worker.sleeping.exchange (false))
        worker.wakeSignal.post();
}

void TV2ThreadPool::wakeOneSleeper() noexcept
{
    for (auto& worker : workers)
    {
        if (worker->sleeping.load() && worker->sleeping.exchange (false))
        {
            worker->wakeSignal.post();
            return;
        }
    }
}

void TV2ThreadPool::runBatch (int numJobs, BatchFunction function, void* context) noexcept
{
    if (numJobs <= 0)
        return;

    if (numJobs == 1 || maxWorkersPerBatch == 0 || dispatching.exchange (true, std::memory_order_acquire))
    {
        for (int i = 0; i < numJobs; ++i)
            function (context, i);
        return;
    }

    // Closed first, so that a thread still working through the last batch
    // can claim nothing while the new batch is written, then opened.
    batchState.store (batchWord (++lastGeneration, closedBatch), std::memory_order_seq_cst);
    batchFunction.store (function, std::memory_order_relaxed);
    batchContext.store (context, std::memory_order_relaxed);
    batchSize.store (numJobs, std::memory_order_relaxed);
    batchDone.store (0, std::memory_order_relaxed);
    batchWorkers.store (0, std::memory_order_relaxed);

    const auto generation = ++lastGeneration;
    batchState.store (batchWord (generation, 0), std::memory_order_seq_cst);

    // One worker is woken here; each worker that finds jobs left wakes the
    // next, so the caller spends one wake-up, not one per worker.
    wakeOneSleeper();
    runBatchJobs (generation, false);

    std::chrono::steady_clock::time_point yieldFrom {};
    for (int spins = 0; batchDone.load (std::memory_order_acquire) < numJobs; ++spins)
    {
        cpuRelax();
        if ((spins & 63) != 63)
            continue;

        // A worker holding one of the last jobs may be waiting for this core.
        const auto now = std::chrono::steady_clock::now();
        if (spins == 63)
            yieldFrom = now + callerSpinTime;
        else if (now > yieldFrom)
            std::this_thread::yield();
    }

    dispatching.store (false, std::memory_order_release);
}

/*  Claims job numbers of one batch until none are left. The dispatcher
    writes a batch only after closing the previous one (a new generation that
    no claim accepts) and opens it with another generation; a batch cannot end
    while one of its numbers is claimed but not done. So a claim succeeds only
    on an open batch whose function, context and size are the ones read, and
    a thread that comes late never takes a job of the next batch under the old
    one's rules. */
void TV2ThreadPool::runBatchJobs (std::uint32_t generation, bool wakeOthers) noexcept
{
    auto word = batchState.load (std::memory_order_acquire);

    if (wakeOthers)
    {
        if (generationOf (word) != generation)
            return;

        // Workers beyond the free cores would only take turns with the others
        // (and hold up the batch when the system parks one of them mid-job).
        const auto joined = batchWorkers.fetch_add (1, std::memory_order_relaxed) + 1;
        if (joined > maxWorkersPerBatch)
            return;

        // A worker that joins passes the call on while two jobs or more are
        // left (before it holds a job, so that nobody waits for its call).
        if (joined < maxWorkersPerBatch && nextJobOf (word) + 1 < (std::uint32_t) batchSize.load (std::memory_order_acquire))
            wakeOneSleeper();
    }

    for (;;)
    {
        if (generationOf (word) != generation)
            return;

        const auto next = nextJobOf (word);
        if (next >= (std::uint32_t) batchSize.load (std::memory_order_acquire))
            return;

        if (! batchState.compare_exchange_weak (word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;

        batchFunction.load (std::memory_order_acquire) (batchContext.load (std::memory_order_acquire), (int) next);
        batchDone.fetch_add (1, std::memory_order_release);

        word = batchState.load (std::memory_order_acquire);
    }
}

bool TV2ThreadPool::hasBatchWork (std::uint32_t seenGeneration) const noexcept
{
    const auto word = batchState.load (std::memory_order_seq_cst);
    return generationOf (word) != seenGeneration
        && nextJobOf (word) < (std::uint32_t) batchSize.load (std::memory_order_acquire);
}

bool TV2ThreadPool::hasWork (std::uint32_t seenGeneration) const noexcept
{
    return hasBatchWork (seenGeneration) || numQueued.load (std::memory_order_seq_cst) > 0;
}

//==============================================================================
void TV2ThreadPool::addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished)
{
    if (job == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (queueLock);
        if (exiting.load())
        {
            if (deleteJobWhenFinished)
                delete job;
            return;
        }

        queue.push_back ({ job, deleteJobWhenFinished });
        numQueued.fetch_add (1);
    }

    wakeOneSleeper();
}

void TV2ThreadPool::addJob (std::function<void()> job)
{
    addJob (new FunctionJob (std::move (job)), true);
}

void TV2ThreadPool::runQueuedAndWait (int numJobs, const std::function<void (int)>& job)
{
    // Helpers that start after the last job was taken find nothing left and
    // touch only this shared state, which they keep alive.
    struct Shared
    {
        std::atomic<int> next { 0 }, done { 0 };
        int size = 0;
        const std::function<void (int)>* job = nullptr;
        std::mutex lock;
        std::condition_variable allDone;
    };

    auto shared = std::make_shared<Shared>();
    shared->size = numJobs;
    shared->job = &job;

    const auto runSome = [] (Shared& s) noexcept
    {
        for (auto i = s.next.fetch_add (1); i < s.size; i = s.next.fetch_add (1))
        {
            (*s.job) (i);
            if (s.done.fetch_add (1) + 1 == s.size)
            {
                const std::lock_guard<std::mutex> l (s.lock);
                s.allDone.notify_all();
            }
        }
    };

    for (auto helpers = juce::jmin (numJobs - 1, getNumThreads()); helpers > 0; --helpers)
        addJob ([shared, runSome] { runSome (*shared); });

    runSome (*shared);

    std::unique_lock<std::mutex> l (shared->lock);
    shared->allDone.wait (l, [&] { return shared->done.load() >= numJobs; });
}

bool TV2ThreadPool::runOneQueuedJob()
{
    // Workers look here between the batches of every audio block: without
    // queued work they take no lock.
    if (numQueued.load() == 0)
        return false;

    QueuedJob item;
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        if (queue.empty())
            return false;

        item = queue.front();
        queue.pop_front();
        numQueued.fetch_sub (1);
        runningJobs.push_back (item.job);
    }

    const auto status = item.job->runJob();

    {
        const std::lock_guard<std::mutex> lock (queueLock);
        runningJobs.erase (std::find (runningJobs.begin(), runningJobs.end(), item.job));

        if (status == juce::ThreadPoolJob::jobNeedsRunningAgain && ! exiting.load())
        {
            queue.push_back (item);
            numQueued.fetch_add (1);
        }
        else if (item.deleteWhenFinished)
        {
            delete item.job;
        }
    }

    jobEnded.notify_all();
    return true;
}

//==============================================================================
void TV2ThreadPool::workerLoop (Worker& worker)
{
    std::uint32_t seenGeneration = generationOf (batchState.load());

    while (! worker.threadShouldExit())
    {
        if (hasBatchWork (seenGeneration))
        {
            seenGeneration = generationOf (batchState.load (std::memory_order_acquire));
            runBatchJobs (seenGeneration, true);
            continue;
        }

        if (runOneQueuedJob())
            continue;

        // Out of work: a few more looks, then sleep.
        bool found = false;
        for (int looks = 0; looks < idleLooks && ! found; ++looks)
        {
            cpuRelax();
            found = hasWork (seenGeneration) || worker.threadShouldExit();
        }

        if (found)
            continue;

        // Sleeping is announced before the last look, so a batch or job
        // published at the same moment either is seen here or finds the
        // flag and posts the wake-up.
        worker.sleeping.store (true);
        if (hasWork (seenGeneration) || worker.threadShouldExit())
        {
            if (worker.sleeping.exchange (false))
                continue;
        }
        worker.wakeSignal.wait();
    }
}
