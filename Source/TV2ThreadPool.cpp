#include "TV2ThreadPool.h"

#include <atomic>
#include <memory>
#include <vector>

TV2ThreadPool::TV2ThreadPool (const juce::String& threadName, int numThreads)
    : juce::ThreadPool (juce::jmax (1, numThreads)), name (threadName)
{
    nameWorkerThreads();
}

TV2ThreadPool::~TV2ThreadPool()
{
    removeAllJobs (true, -1);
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

/*  The framework's pool gives its threads no way to be named, so each worker
    names itself from inside: one naming job per thread, and every job holds
    its thread until all of them have started, so that no thread takes two.
    A thread that is slow to start only delays the others for a moment and
    then names itself when it gets there. */
void TV2ThreadPool::nameWorkerThreads()
{
    struct NamingJob final : public juce::ThreadPoolJob
    {
        NamingJob (const juce::String& threadName, std::atomic<int>& startedCount, int total,
                   juce::WaitableEvent& everyoneStarted)
            : juce::ThreadPoolJob ("name " + threadName),
              systemName (systemThreadName (threadName)),
              started (startedCount),
              numThreads (total),
              allStarted (everyoneStarted)
        {
        }

        JobStatus runJob() override
        {
            juce::Thread::setCurrentThreadName (systemName);
            if (++started >= numThreads)
                allStarted.signal();
            else
                allStarted.wait (2000);
            return jobHasFinished;
        }

        juce::String systemName;
        std::atomic<int>& started;
        int numThreads;
        juce::WaitableEvent& allStarted;
    };

    const int numThreads = getNumThreads();
    std::atomic<int> started { 0 };
    juce::WaitableEvent allStarted (true);

    std::vector<std::unique_ptr<NamingJob>> namingJobs;
    for (int i = 0; i < numThreads; ++i)
    {
        namingJobs.push_back (std::make_unique<NamingJob> (name, started, numThreads, allStarted));
        addJob (namingJobs.back().get(), false);
    }

    for (auto& job : namingJobs)
        waitForJobToFinish (job.get(), -1);
}
