#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <semaphore.h>
#else
 #include <condition_variable>
 #include <mutex>
#endif

/** Wakes a thread that sleeps until there is work: post() lets one wait()
    return (at once if the post came first; posts add up). Posting takes no
    lock where the system has unnamed semaphores (a futex underneath on
    Linux), so the audio thread may post.
*/
class WakeSignal
{
public:
   #if JUCE_LINUX || JUCE_BSD
    WakeSignal() noexcept { sem_init (&semaphore, 0, 0); }
    ~WakeSignal() { sem_destroy (&semaphore); }

    void post() noexcept { sem_post (&semaphore); }

    void wait() noexcept
    {
        while (sem_wait (&semaphore) != 0 && errno == EINTR)
        {
        }
    }

private:
    sem_t semaphore;
   #else
    void post() noexcept
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++count;
        }
        condition.notify_one();
    }

    void wait() noexcept
    {
        std::unique_lock<std::mutex> lock (mutex);
        condition.wait (lock, [this] { return count > 0; });
        --count;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int count = 0;
   #endif

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};
