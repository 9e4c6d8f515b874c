#include "TV2LibraryWriter.h"

TV2LibraryWriter::TV2LibraryWriter()
    : juce::Thread ("TV2LibraryWriter")
{
}

TV2LibraryWriter::~TV2LibraryWriter()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();

    // The thread ends only once the queue is empty: every save asked for is
    // written. No time limit, so the framework never kills it mid-write.
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

void TV2LibraryWriter::post (const juce::String& replacementKey, std::function<bool()> work, Completion onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto job = std::make_unique<Job>();
    job->key = replacementKey;
    job->work = std::move (work);

    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (replacementKey.isNotEmpty())
        {
            for (auto it = waiting.begin(); it != waiting.end(); ++it)
            {
                if ((*it)->key != replacementKey)
                    continue;

                // The later save writes everything the waiting one would have:
                // it takes the waiting one's callers and goes to the end of
                // the queue, so it still follows every save asked before it.
                job->completions = std::move ((*it)->completions);
                replaced.push_back (std::move (*it));
                waiting.erase (it);
                break;
            }
        }

        if (onDone != nullptr)
            job->completions.push_back (std::move (onDone));

        waiting.push_back (std::move (job));
    }

    if (! threadStarted)
    {
        threadStarted = startThread (juce::Thread::Priority::low);

        if (! threadStarted)
        {
            // No thread to be had: write here rather than not at all.
            for (;;)
            {
                std::unique_ptr<Job> next;
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    if (waiting.empty())
                        break;
                    next = std::move (waiting.front());
                    waiting.pop_front();
                    replaced.clear();
                }
                runJob (std::move (next));
            }
            return;
        }
    }

    wake.notify_one();
}

void TV2LibraryWriter::postToMessageThread (std::function<void()> fn)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        due.push_back (std::move (fn));
    }
    triggerAsyncUpdate();
}

void TV2LibraryWriter::waitUntilIdle()
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        std::unique_lock<std::mutex> lock (mutex);
        idle.wait (lock, [this] { return waiting.empty() && ! running; });
    }
    deliverDueMessages();
}

bool TV2LibraryWriter::isBusy() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return running || ! waiting.empty();
}

void TV2LibraryWriter::run()
{
    for (;;)
    {
        std::unique_ptr<Job> job;
        std::vector<std::unique_ptr<Job>> dropped;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return stopping || ! waiting.empty(); });

            if (waiting.empty())
                break; // stopping, and nothing left to write

            job = std::move (waiting.front());
            waiting.pop_front();
            dropped.swap (replaced);
            running = true;
        }

        dropped.clear();

        if (onJobStarting != nullptr)
            onJobStarting();

        runJob (std::move (job));
    }
}

void TV2LibraryWriter::runJob (std::unique_ptr<Job> job)
{
    const bool succeeded = job->work != nullptr && job->work();
    auto completions = std::move (job->completions);
    job.reset(); // the snapshot goes here, not on the message thread

    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto& completion : completions)
            due.push_back ([completion = std::move (completion), succeeded] { completion (succeeded); });
        running = false;
    }

    idle.notify_all();
    triggerAsyncUpdate();
}

void TV2LibraryWriter::handleAsyncUpdate()
{
    deliverDueMessages();
}

void TV2LibraryWriter::deliverDueMessages()
{
    std::vector<std::function<void()>> toRun;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        toRun.swap (due);
    }

    for (auto& fn : toRun)
        fn();
}
