#include <gtest/gtest.h>

#include "TV2ThreadPool.h"

#include <atomic>
#include <mutex>
#include <set>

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
