/*
 * Downloads an address on its own thread into a temporary file, which replaces the target when the
 * whole body has arrived. The static start makes the checks that can fail at once and launches the
 * thread; run passes blocks to the file and the listener, and end publishes the outcome. While the
 * thread runs, the output stream is its alone; stop touches it only after the wait.
 */
#include "online/HttpDownloadTask.h"

juce::File HttpDownloadTask::partFileFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".part");
}

std::unique_ptr<HttpDownloadTask> HttpDownloadTask::start (const juce::URL& source, const juce::File& target,
                                                           juce::URL::DownloadTaskListener& listener, Failure& whyNot)
{
    whyNot = Failure::none;
    if (! HttpFetch::isFetchableAddress (source))
    {
        whyNot = Failure::refused;
        return nullptr;
    }

    const auto part = partFileFor (target);
    part.deleteFile();
    // Opened on the caller's thread, so that a failure is returned through whyNot and the listener
    // is not involved.
    auto out = std::make_unique<juce::FileOutputStream> (part, bufferBytes);
    if (out->failedToOpen())
    {
        whyNot = Failure::cannotWrite;
        return nullptr;
    }

    // The constructor is private, out of reach of std::make_unique.
    std::unique_ptr<HttpDownloadTask> task (new HttpDownloadTask (source, target, listener, std::move (out)));
    task->startThread();
    return task;
}

HttpDownloadTask::HttpDownloadTask (const juce::URL& sourceIn, const juce::File& target,
                                    juce::URL::DownloadTaskListener& listenerIn,
                                    std::unique_ptr<juce::FileOutputStream> outIn)
    : juce::Thread ("HttpDownloadTask"), source (sourceIn), part (partFileFor (target)), listener (listenerIn),
      out (std::move (outIn))
{
    targetLocation = target;
}

HttpDownloadTask::~HttpDownloadTask()
{
    stop();
}

void HttpDownloadTask::stop()
{
    // The flag goes first: cancelling can make perform return at once, and run must then see the
    // flag to leave without telling the listener.
    signalThreadShouldExit();
    cancellation.cancel();
    // Has no time limit, so a listener callback, which runs on this very thread, must not call
    // stop or delete the task.
    waitForThreadToExit (-1);

    // Told to stop before it ended: the partial file goes.
    out.reset();
    if (! ended.load())
        part.deleteFile();
}

void HttpDownloadTask::end (Failure why)
{
    // Stored before ended, so whoever sees hasEnded() return true reads the final reason; the
    // listener is called last and finds everything set.
    failure = why;
    error = why != Failure::none;
    finished = true;
    ended = true;
    listener.finished (this, why == Failure::none);
}

void HttpDownloadTask::run()
{
    HttpFetch::Request request;
    request.url = source;
    request.connectionTimeoutMs = connectionTimeoutMs;
    request.maxReplyBytes = (size_t) maxBytes;
    request.onBodyBlock = [this] (const void* data, size_t size, juce::int64 receivedSoFar, juce::int64 announced)
    {
        if (threadShouldExit() || ! out->write (data, size))
            return false;
        downloaded = receivedSoFar;
        contentLength = announced;
        listener.progress (this, receivedSoFar, announced);
        return true;
    };

    const auto reply = HttpFetch::perform (request, cancellation);
    status = reply.status;
    httpCode = reply.status;
    out->flush();
    const auto written = ! out->getStatus().failed();
    // Closed before the rename or deletion, which can fail on Windows while the file is open.
    out.reset();

    if (threadShouldExit())
        return; // the destructor removes the partial file, and nobody is told

    using Outcome = HttpFetch::Reply::Outcome;
    if (reply.outcome == Outcome::ok && written && part.moveFileTo (targetLocation))
        return end (Failure::none);

    part.deleteFile();
    // Tested before the outcome, because a failed write makes the block callback return false,
    // which perform reports as incomplete.
    if (! written)
        return end (Failure::cannotWrite);

    switch (reply.outcome)
    {
        case Outcome::refused:      return end (Failure::refused);
        case Outcome::noConnection: return end (Failure::noConnection);
        case Outcome::httpStatus:   return end (Failure::httpStatus);
        case Outcome::cancelled:    return end (Failure::stopped);
        case Outcome::ok:           return end (Failure::cannotWrite); // the rename failed
        case Outcome::incomplete:
        case Outcome::tooLarge:     break;
    }
    end (Failure::incomplete);
}
