/*
 * Fetches one address on a background thread and hands the outcome, as text, to a callback on the
 * message thread. The worker only posts an action message; that message and a one-second timer
 * both end in deliver, where the first to arrive wins. Since both run on the message thread, the
 * tick count and the delivered flag need no lock.
 */
#include "online/AsyncHttpStringGet.h"

AsyncHttpStringGet::AsyncHttpStringGet (const juce::String& urlToGet, int timeout,
                                        std::function<void (const juce::String&)> onResult, size_t maxBytes)
    : juce::Thread ("AsyncHttpStringGet"),
      resultCallback (std::move (onResult)),
      url (urlToGet),
      timeoutSeconds (timeout),
      maxReplyBytes (maxBytes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    addActionListener (this);
    startThread();
    startTimer (1000);
}

AsyncHttpStringGet::~AsyncHttpStringGet()
{
    stopTimer();
    signalThreadShouldExit();
    cancellation.cancel();
    // Waits without limit, so the thread has left run before the members it uses are destroyed;
    // the cancel above is what lets a blocked read return.
    waitForThreadToExit (-1);
    removeActionListener (this);
}

void AsyncHttpStringGet::run()
{
    HttpFetch::Request request;
    request.url = juce::URL (url);
    request.parametersInBody = parametersInBody;
    request.method = "GET";
    request.connectionTimeoutMs = timeoutSeconds * 1000;
    request.maxRedirects = 5;
    request.maxReplyBytes = maxReplyBytes;

    const auto reply = HttpFetch::perform (request, cancellation);

    using Outcome = HttpFetch::Reply::Outcome;
    switch (reply.outcome)
    {
        case Outcome::ok:          sendActionMessage (reply.body); break;
        case Outcome::httpStatus:  sendActionMessage ("Error " + juce::String (reply.status)); break;
        case Outcome::incomplete:  sendActionMessage ("Error INCOMPLETE"); break;
        case Outcome::tooLarge:    sendActionMessage ("Error TOO_LARGE"); break;
        // Nothing to say: the time-out speaks.
        case Outcome::refused:
        case Outcome::noConnection:
        case Outcome::cancelled:   break;
    }
}

void AsyncHttpStringGet::actionListenerCallback (const juce::String& message)
{
    deliver (message);
}

void AsyncHttpStringGet::timerCallback()
{
    // With a timeout of 10, the tenth one-second tick reports the time-out.
    if (++ticks >= timeoutSeconds)
    {
        // The reply, should it still come, is not wanted any more.
        signalThreadShouldExit();
        cancellation.cancel();
        deliver ("Error TIMEOUT");
    }
}

void AsyncHttpStringGet::deliver (const juce::String& result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (delivered)
        return;

    // Set before the callback runs, so that a reply already queued finds it and is dropped.
    delivered = true;
    // The callback below is a local copy, which survives if the call deletes this object.
    stopTimer();

    // The callback may delete this object: nothing of it is used afterwards.
    if (auto callback = resultCallback)
        callback (result);
}
