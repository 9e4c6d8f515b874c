/*
 * Runs one blocking HTTP exchange on a private thread and brings its text back to the message
 * thread. The constructor starts the thread, run() posts the body or the failure marker as an
 * action message, and the listener callback hands it on. The object listens to its own
 * broadcaster, which carries the result across the threads.
 */
#include "online/ThreadedHttp.h"

ThreadedHttp::ThreadedHttp (const juce::String& urlToFetch, const juce::String& dataToPost, int,
                            std::function<void (juce::String)> onReply)
    : juce::Thread ("ThreadedHttp"),
      url (urlToFetch),
      postData (dataToPost),
      replyCallback (std::move (onReply))
{
    JUCE_ASSERT_MESSAGE_THREAD
    addActionListener (this);
    startThread();
}

ThreadedHttp::~ThreadedHttp()
{
    // The cancellation ends an exchange in progress, without which the unlimited wait could last
    // as long as the transfer.
    signalThreadShouldExit();
    cancellation.cancel();
    waitForThreadToExit (-1);
    removeActionListener (this);
}

void ThreadedHttp::run()
{
    HttpFetch::Request request;
    request.url = juce::URL (url);
    if (postData.isNotEmpty())
    {
        request.url = request.url.withPOSTData (juce::MemoryBlock (postData.toRawUTF8(), postData.getNumBytesAsUTF8()));
        request.parametersInBody = true;
    }
    request.connectionTimeoutMs = connectionTimeoutMs;
    request.maxRedirects = 5;
    request.maxReplyBytes = maxReplyBytes;

    const auto reply = HttpFetch::perform (request, cancellation);
    if (reply.outcome == HttpFetch::Reply::Outcome::cancelled)
        return;

    // Exactly one message: the reply or the marker.
    sendActionMessage (reply.outcome == HttpFetch::Reply::Outcome::ok ? reply.body : juce::String (failureMarker));
}

void ThreadedHttp::actionListenerCallback (const juce::String& message)
{
    // The local copy below keeps the callable alive while it runs, even when it destroys this
    // object.
    JUCE_ASSERT_MESSAGE_THREAD
    // The callback may delete this object: nothing of it is used afterwards.
    if (auto callback = replyCallback)
        callback (message);
}
