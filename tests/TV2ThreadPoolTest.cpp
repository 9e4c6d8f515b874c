#include <gtest/gtest.h>

#include "engine/TV2ThreadPool.h"

#include <atomic>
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
