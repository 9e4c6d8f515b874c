#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

/** The one HTTP exchange under the online services' background requests
    (AsyncHttpStringGet, ThreadedHttp); it runs on their worker threads.

    - Only https addresses are fetched (plain http only to 127.0.0.1, for
      local test servers), and redirects are followed here, by the same
      check, so a redirect cannot lead to another scheme or to a local file.
    - The reply is limited in size: a body longer than the limit, announced
      or arriving, is refused without reading the rest; a body that ends
      before its announced length (or a transfer that fails midway) is
      refused as incomplete.
    - Cancellation from another thread ends a connection attempt or a read
      in progress (within about a second, the framework's polling step). */
namespace HttpFetch
{
/** Lets another thread end a running perform(). */
class Cancellation
{
public:
    /** Any thread: ends the exchange in progress and every later one. */
    void cancel();
    bool isCancelled() const;

private:
    friend class StreamRegistration;
    mutable std::mutex lock;
    juce::WebInputStream* current = nullptr;
    bool cancelled = false;
};

struct Request
{
    juce::URL url;

    /** Send the URL's parameters form-encoded in the body instead of the address. */
    bool parametersInBody = false;

    /** The method, when not the framework's choice (POST with a body, else GET). */
    juce::String method;

    int connectionTimeoutMs = 5000;
    int maxRedirects = 5;
    size_t maxReplyBytes = 1 << 20;

    /** When set, the body goes here block by block (the reply's body stays
        empty) with the bytes received so far and the announced length (-1
        when unknown); returning false ends the transfer as incomplete. */
    std::function<bool (const void* data, size_t size, juce::int64 received, juce::int64 total)> onBodyBlock;
};

struct Reply
{
    enum class Outcome
    {
        ok,           // status 200, body complete
        refused,      // an address this program does not fetch
        noConnection, // no connection, no answer
        httpStatus,   // an answer other than 200 (status holds it)
        incomplete,   // the body ended early or the transfer failed midway
        tooLarge,     // the body is longer than allowed
        cancelled
    };

    Outcome outcome = Outcome::noConnection;
    int status = 0;
    juce::String body;
};

/** True for an address that may be fetched: https with a host, or http to 127.0.0.1. */
bool isFetchableAddress (const juce::URL& url);

/** Performs the exchange; blocks the calling (worker) thread. */
Reply perform (const Request& request, Cancellation& cancellation);

/** Body bytes as text: UTF-8 (without its byte-order mark), or Latin-1 when
    they are not valid UTF-8. */
juce::String bodyText (const void* data, size_t numBytes);
} // namespace HttpFetch
