#include "TV2BackgroundSeek.h"

#include "engine/ChannelStripCore.h"

#include <future>
#include <vector>

TV2BackgroundSeek::TV2BackgroundSeek (std::function<void()> idleAction)
    : juce::Thread ("TV2BackgroundSeek"),
      onIdle (std::move (idleAction))
{
}

TV2BackgroundSeek::~TV2BackgroundSeek()
{
    cancelAndWait();
}

void TV2BackgroundSeek::request (double seconds, juce::Array<TVChannelStripCore*> strips)
{
    const juce::ScopedLock sl (lock);
    waiting = Pass { seconds, std::move (strips) };

    if (busy)
        return;

    // The worker of the last request has decided to end (under the lock) but
    // may not have returned yet; the framework starts no second thread
    // while it exists.
    waitForThreadToExit (-1);
    busy = true;

    if (! startThread (juce::Thread::Priority::background))
    {
        // No thread to be had: do the work here rather than not at all.
        const auto pass = std::move (*waiting);
        waiting.reset();
        busy = false;
        positionStrips (pass);
        if (onIdle != nullptr)
            onIdle();
    }
}

void TV2BackgroundSeek::waitUntilIdle()
{
    // Only the message thread starts workers, so none starts while it waits.
    waitForThreadToExit (-1);
}

void TV2BackgroundSeek::cancelAndWait()
{
    {
        const juce::ScopedLock sl (lock);
        waiting.reset();
    }
    waitUntilIdle();
}

bool TV2BackgroundSeek::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return busy;
}

void TV2BackgroundSeek::run()
{
    for (;;)
    {
        Pass pass;
        {
            const juce::ScopedLock sl (lock);
            if (! waiting.has_value())
            {
                busy = false;
                break;
            }

            pass = std::move (*waiting);
            waiting.reset();
        }

        if (onPassStarting != nullptr)
            onPassStarting (pass.seconds);

        positionStrips (pass);
    }

    if (onIdle != nullptr)
        onIdle();
}

void TV2BackgroundSeek::positionStrips (const Pass& pass)
{
    // Every strip at once: each reader spends most of its time finding its
    // place in a compressed file, independently of the others.
    std::vector<std::future<void>> tasks;
    tasks.reserve ((size_t) pass.strips.size());

    for (auto* strip : pass.strips)
    {
        const auto seconds = pass.seconds;
        const auto position = [strip, seconds] { strip->setSamplePositionInSeconds (seconds); };

        try
        {
            tasks.push_back (std::async (position));
        }
        catch (const std::system_error&)
        {
            position(); // no thread for it
        }
    }

    for (auto& task : tasks)
        task.wait();
}
