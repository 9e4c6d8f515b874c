#pragma once

#include "online/HttpFetch.h"

#include <juce_events/juce_events.h>

#include <functional>

/** One HTTP request on a thread of its own ("ThreadedHttp"), started at
    construction; the reply's text reaches the callback on the message
    thread, exactly once. Without POST data it is a GET of the URL with its
    query in the address; with POST data it is a POST whose body is the
    URL's query parameters form-encoded, followed by the POST data as given.

    Any failure (no connection within 5 s, a status other than 200, an
    address that is not fetched (see HttpFetch), a reply that ends early or
    is longer than maxReplyBytes) reaches the callback as failureMarker
    instead; a 200 reply with an empty body arrives as an empty text.

    The owner keeps the object until the callback has run, then destroys it
    (also from inside the callback). Destroying it earlier cancels the
    request and waits for its thread, never killing it; the callback then
    never runs. Constructed and destroyed on the message thread. */
class ThreadedHttp : private juce::Thread,
                     private juce::ActionBroadcaster,
                     private juce::ActionListener
{
public:
    static constexpr const char* failureMarker = "***ThreadedHttpERROR***";
    static constexpr int connectionTimeoutMs = 5000;
    static constexpr size_t maxReplyBytes = 4 << 20;

    /** The int argument is kept for callers of the old form and not used:
        the time-out is always connectionTimeoutMs. */
    ThreadedHttp (const juce::String& url, const juce::String& postData, int unused,
                  std::function<void (juce::String)> onReply);
    ~ThreadedHttp() override;

private:
    void run() override;
    void actionListenerCallback (const juce::String& message) override;

    juce::String url;
    juce::String postData;
    std::function<void (juce::String)> replyCallback;
    HttpFetch::Cancellation cancellation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadedHttp)
};
