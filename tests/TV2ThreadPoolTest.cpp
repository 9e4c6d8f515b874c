#include <gtest/gtest.h>

#include "engine/TV2ThreadPool.h"

#if JUCE_LINUX
 #include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <pthread.h>
#endif

TEST (TV2ThreadPool, WorkerThreadsCarryThePoolName)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "reads the thread name through pthread";
   #else
    EXPECT_EQ (TV2ThreadPool::systemThreadName ("TV2GroupsThreadPool"), "TV2GroupsThread");
    EXPECT_EQ (TV2ThreadPool::systemThreadName ("Short"), "Short");

    TV2ThreadPool pool ("TV2GroupsThreadPool", 4);
    EXPECT_EQ (pool.getNumThreads(), 4);

    std::mutex mutex;
    std::set<std::string> names;
    std::atomic<int> done { 0 };
    for (int i = 0; i < 16; ++i)
        pool.addJob ([&]
        {
            char name[32] {};
            pthread_getname_np (pthread_self(), name, sizeof (name));
            {
                const std::lock_guard<std::mutex> lock (mutex);
                names.insert (name);
            }
            ++done;
        });

    while (done.load() < 16)
        juce::Thread::sleep (1);

    EXPECT_EQ (names, std::set<std::string> { "TV2GroupsThread" });
   #endif
}

TEST (TV2ThreadPool, DestructionWaitsForAJobThatIsSlowToStop)
{
    // The framework's pool gives a running job 5 s and then kills its thread.
    std::atomic<bool> started { false }, finished { false };
    {
        TV2ThreadPool pool ("TV2ChannelStripThreadPool", 2);
        pool.addJob ([&]
        {
            started = true;
            juce::Thread::sleep (5600);
            finished = true;
        });

        while (! started.load())
            juce::Thread::sleep (1);
    }
    EXPECT_TRUE (finished.load());
}

// Every job of a batch runs once, spread over the workers and the caller,
// batch after batch.
TEST (TV2ThreadPool, RunInParallelRunsEveryJobOnce)
{
    TV2ThreadPool pool ("TV2ChannelStripThreadPool", 4);
    std::vector<std::atomic<int>> runs (37);
    std::mutex mutex;
    std::set<std::thread::id> threads;

    for (int batch = 0; batch < 2000; ++batch)
    {
        const auto numJobs = 1 + batch % (int) runs.size();
        auto job = [&] (int index)
        {
            runs[(size_t) index].fetch_add (1);
            if (batch % 100 == 0)
            {
                juce::Thread::sleep (1); // long enough for the workers to take some
                const std::lock_guard<std::mutex> lock (mutex);
                threads.insert (std::this_thread::get_id());
            }
        };
        pool.runInParallel (numJobs, job);

        for (int i = 0; i < (int) runs.size(); ++i)
            ASSERT_EQ (runs[(size_t) i].exchange (0), i < numJobs ? 1 : 0) << "batch " << batch << ", job " << i;
    }
    EXPECT_GT (threads.size(), 1u);
}

// A batch finishes even while every worker is busy with a queued job: the
// caller runs it.
TEST (TV2ThreadPool, BatchFinishesWhileWorkersAreBusy)
{
    TV2ThreadPool pool ("TV2GroupsThreadPool", 2);
    juce::WaitableEvent release (true);
    std::atomic<int> busy { 0 };
    for (int i = 0; i < 2; ++i)
        pool.addJob ([&]
        {
            ++busy;
            release.wait (10000);
        });
    while (busy.load() < 2)
        juce::Thread::sleep (1);

    std::atomic<int> done { 0 };
    auto job = [&] (int) { ++done; };
    pool.runInParallel (8, job);
    EXPECT_EQ (done.load(), 8);

    release.signal();
}

// Queued work run side by side and waited for (a song's files opening):
// every job once, on the workers and the caller, and only then the return;
// with every worker busy the caller does it all; a worker that gets its
// helping job late finds nothing left and touches nothing of the caller's.
TEST (TV2ThreadPool, QueuedWorkRunsEveryJobOnceAndIsWaitedFor)
{
    TV2ThreadPool pool ("TV2ChannelStripThreadPool", 4);

    for (const auto numJobs : { 0, 1, 3, 64 })
    {
        std::vector<std::atomic<int>> runs ((size_t) numJobs);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        pool.runQueuedAndWait (numJobs, [&] (int index)
        {
            juce::Thread::sleep (1); // long enough for the workers to take some
            runs[(size_t) index].fetch_add (1);
            const std::lock_guard<std::mutex> lock (mutex);
            threads.insert (std::this_thread::get_id());
        });

        for (auto& run : runs)
            EXPECT_EQ (run.load(), 1) << numJobs << " jobs";
        if (numJobs == 64)
            EXPECT_GT (threads.size(), 1u);
    }

    // Every worker busy: the caller runs all; the helpers queued meanwhile
    // run after the return.
    juce::WaitableEvent release (true);
    std::atomic<int> busy { 0 };
    for (int i = 0; i < pool.getNumThreads(); ++i)
        pool.addJob ([&]
        {
            ++busy;
            release.wait (10000);
        });
    while (busy.load() < pool.getNumThreads())
        juce::Thread::sleep (1);

    {
        std::vector<int> runs (16, 0); // gone before the helpers run
        pool.runQueuedAndWait ((int) runs.size(), [&] (int index) { ++runs[(size_t) index]; });
        EXPECT_EQ (std::count (runs.begin(), runs.end(), 1), 16);
    }

    release.signal();
    std::atomic<bool> after { false };
    pool.addJob ([&] { after = true; });
    for (int i = 0; i < 5000 && ! after.load(); ++i)
        juce::Thread::sleep (1);
    EXPECT_TRUE (after.load());
}

#if JUCE_LINUX
namespace
{
/** Runs the calling thread (and the threads it starts meanwhile) on the
    first count cores of its mask, as taskset would; restores the mask. */
class ScopedCoreLimit
{
public:
    explicit ScopedCoreLimit (int count)
    {
        CPU_ZERO (&before);
        sched_getaffinity (0, sizeof (before), &before);

        cpu_set_t limited;
        CPU_ZERO (&limited);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        {
            if (CPU_ISSET (cpu, &before))
            {
                CPU_SET (cpu, &limited);
                ++taken;
            }
        }
        applied = taken == count && sched_setaffinity (0, sizeof (limited), &limited) == 0;
    }

    ~ScopedCoreLimit() { sched_setaffinity (0, sizeof (before), &before); }

    bool applied = false;

private:
    cpu_set_t before;
};

/** What 200 batches of 12 jobs saw, each job long enough for the workers
    to take some: the most threads that worked on one batch, and the batches
    the caller worked on. */
struct BatchThreads
{
    size_t mostThreadsInABatch = 0;
    int batchesWithTheCaller = 0;
};

BatchThreads threadsThatRunBatches (TV2ThreadPool& pool)
{
    constexpr int numBatches = 200;
    std::mutex mutex;
    std::vector<std::atomic<int>> runs (12);
    BatchThreads seen;

    for (int batch = 0; batch < numBatches; ++batch)
    {
        std::set<std::thread::id> threads;
        auto job = [&] (int index)
        {
            runs[(size_t) index].fetch_add (1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (200);
            while (std::chrono::steady_clock::now() < until)
            {
            }
            const std::lock_guard<std::mutex> lock (mutex);
            threads.insert (std::this_thread::get_id());
        };
        pool.runInParallel ((int) runs.size(), job);

        for (auto& run : runs)
            EXPECT_EQ (run.exchange (0), 1);

        seen.mostThreadsInABatch = std::max (seen.mostThreadsInABatch, threads.size());
        seen.batchesWithTheCaller += (int) threads.count (std::this_thread::get_id());
    }
    return seen;
}
} // namespace

// Under a mask of two cores (taskset -c 0,1) the pools see two cores, not the
// machine's: a pool sized from them has two threads, and one worker at most
// joins the caller in a batch; with one core the caller runs every batch alone. A pool
// asked for more threads (the groups' eight) still lets only one join.
TEST (TV2ThreadPool, PoolsRespectTheCoresTheProcessMayUse)
{
    for (const auto cores : { 2, 1 })
    {
        SCOPED_TRACE (cores);
        const ScopedCoreLimit limit (cores);
        if (! limit.applied)
            GTEST_SKIP() << "fewer than " << cores << " cores available";

        ASSERT_EQ (TV2ThreadPool::availableCores(), cores);

        TV2ThreadPool strips ("TV2ChannelStripThreadPool", TV2ThreadPool::availableCores());
        EXPECT_EQ (strips.getNumThreads(), cores);
        EXPECT_EQ (strips.getMaxWorkersPerBatch(), cores - 1);

        TV2ThreadPool groups ("TV2GroupsThreadPool", 8);
        EXPECT_EQ (groups.getMaxWorkersPerBatch(), cores - 1);

        for (auto* pool : { &strips, &groups })
        {
            const auto seen = threadsThatRunBatches (*pool);
            if (cores == 1)
                EXPECT_EQ (seen.batchesWithTheCaller, 200) << "the caller runs its batches alone";
            EXPECT_EQ ((int) seen.mostThreadsInABatch, cores) << pool->getThreadName();
        }
    }
}
#endif
