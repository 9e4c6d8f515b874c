#pragma once

#include "online/HttpFetch.h"

#include <juce_events/juce_events.h>

#include <functional>

/** A one-shot background GET with a time-out: the request starts at
    construction on a thread of its own ("AsyncHttpStringGet"), and its
    outcome reaches the result callback on the message thread, exactly once:

    - status 200: the reply's text;
    - another status: "Error " and the status in decimal;
    - a reply that ends early or fails midway: "Error INCOMPLETE";
    - a reply longer than the limit: "Error TOO_LARGE";
    - no answer within the time-out (also no connection at all, or an
      address that is not fetched: see HttpFetch): "Error TIMEOUT".

    Whichever comes first counts; a reply arriving after the time-out is
    dropped and the request is cancelled. The URL's query parameters travel
    form-encoded in the request body, the method staying "GET" (what the
    notification service expects). Destroying the object cancels the request
    and waits for its thread (about a second at most), never killing it; the
    callback is never called after that.

    Owned by its caller on the message thread; the callback may destroy it. */
class AsyncHttpStringGet : private juce::Thread,
                           private juce::ActionBroadcaster,
                           private juce::ActionListener,
                           private juce::Timer
{
public:
    static constexpr size_t defaultMaxReplyBytes = 1 << 20;

    AsyncHttpStringGet (const juce::String& url, int timeoutSeconds, std::function<void (const juce::String&)> onResult,
                        size_t maxReplyBytes = defaultMaxReplyBytes);
    ~AsyncHttpStringGet() override;

    /** Whether the result callback has run. */
    bool hasFinished() const noexcept { return delivered; }

private:
    void run() override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;
    void deliver (const juce::String& result);

    std::function<void (const juce::String&)> resultCallback;
    juce::String url;
    int timeoutSeconds = 10;
    int ticks = 0;
    bool parametersInBody = true;
    size_t maxReplyBytes;

    HttpFetch::Cancellation cancellation;
    bool delivered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncHttpStringGet)
};
