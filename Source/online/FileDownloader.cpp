/*
 * Downloads an address on a worker thread into a ".part" file beside the target and renames it
 * over the target once complete. A second thread watches the time of the last block and cancels
 * the request when nothing arrives for too long. Whatever the end, run joins that thread, then
 * posts one result to the message thread.
 */
#include "online/FileDownloader.h"

#include <juce_events/juce_events.h>

#include <thread>

FileDownloader::FileDownloader (const juce::URL& sourceIn, const juce::File& targetIn)
    : juce::Thread ("VrnFileDownloader"), source (sourceIn), target (targetIn)
{
}

FileDownloader::~FileDownloader()
{
    // A message already posted by finish shares ownership of this flag, so it can still read it
    // after the object has gone, and then skips the call.
    alive->store (false);
    cancellation.cancel();
    signalThreadShouldExit();
    stopThread (-1);
}

void FileDownloader::start()
{
    // Must precede the thread: the watchdog measures from this value, and a leftover 0 would look
    // like a stall.
    lastBlockMs = juce::Time::getMillisecondCounter();
    startThread();
}

void FileDownloader::stop()
{
    stopped = true;
    cancellation.cancel();
}

void FileDownloader::finish (Result result)
{
    juce::MessageManager::callAsync ([this, alive = alive, result = std::move (result)]
    {
        if (alive->load() && onFinished != nullptr)
            onFinished (result);
    });
}

void FileDownloader::run()
{
    auto part = target.getSiblingFile (target.getFileName() + ".part");
    part.deleteFile();

    // A watchdog: a transfer that receives nothing for stallSeconds is ended.
    std::atomic<bool> done { false };
    std::thread stallCheck ([this, &done]
    {
        while (! done.load())
        {
            juce::Thread::sleep (100);
            // Only the start and body blocks move lastBlockMs, so connecting counts too: with the
            // defaults, a 10 second connection leaves 5 of the 15 seconds.
            if (juce::Time::getMillisecondCounter() - lastBlockMs.load() > (juce::uint32) stallSeconds * 1000u)
            {
                stalled = true;
                cancellation.cancel();
                return;
            }
        }
    });

    HttpFetch::Reply reply;
    bool written = true;
    {
        // This scope closes the file before the rename or deletion below, which can fail on
        // Windows while it is open.
        juce::FileOutputStream out (part, 32768);
        if (out.failedToOpen())
        {
            written = false;
        }
        else
        {
            HttpFetch::Request request;
            request.url = source;
            request.connectionTimeoutMs = connectionTimeoutMs;
            request.maxReplyBytes = (size_t) maxBytes;
            request.onBodyBlock = [&] (const void* data, size_t size, juce::int64 receivedSoFar, juce::int64 announced)
            {
                lastBlockMs = juce::Time::getMillisecondCounter();
                received = receivedSoFar;
                total = announced;
                return ! threadShouldExit() && out.write (data, size);
            };
            reply = HttpFetch::perform (request, cancellation);
            out.flush();
            written = ! out.getStatus().failed();
        }
    }

    // Has to happen on the way to every return: the watchdog refers to this local flag, and
    // destroying an unjoined std::thread terminates the program.
    done = true;
    stallCheck.join();

    using Outcome = HttpFetch::Reply::Outcome;
    if (reply.outcome == Outcome::ok && written && part.moveFileTo (target))
        return finish ({ "OK", {} });

    part.deleteFile();
    // Comes after the success test, so a stop that arrives once the file is in place still ends as
    // "OK".
    if (stopped || stalled || reply.outcome == Outcome::cancelled)
        return finish ({ "ABORTED", {} });
    if (! written)
        return finish ({ "KO", "ERROR: The file cannot be written." });

    switch (reply.outcome)
    {
        case Outcome::httpStatus:   return finish ({ "KO", "ERROR: Server returned Status " + juce::String (reply.status) });
        case Outcome::noConnection: return finish ({ "KO", "ERROR: Server is unreachable. Please try later." });
        case Outcome::refused:      return finish ({ "KO", "ERROR: Only secure (https) addresses can be downloaded." });
        // An ok reply gets here when the rename failed; it ends as "KO" with an empty error, like
        // the cases below.
        case Outcome::ok:
        case Outcome::incomplete:
        case Outcome::tooLarge:
        case Outcome::cancelled:    break;
    }
    finish ({ "KO", {} });
}
