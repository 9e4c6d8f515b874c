/*
 * Performs an HTTP request on the calling thread and returns its outcome, status and body.
 * Redirects are followed here, one stream per hop, so that each address is checked before it is
 * opened. While a stream is in use it is registered with the caller's Cancellation, through which
 * another thread can interrupt it. Nothing here clears a cancellation, so once cancelled the
 * object turns away later requests too.
 */
#include "online/HttpFetch.h"

#include "library/SafeFiles.h"
#include "platform/UrlLauncher.h"

namespace HttpFetch
{
/** Makes a stream reachable by Cancellation::cancel for as long as it is in use. */
class StreamRegistration
{
public:
    StreamRegistration (Cancellation& c, juce::WebInputStream& stream) : cancellation (c)
    {
        // Shares its lock with cancel, so no cancellation is lost in between: either it came first
        // and accepted stays false, or it finds the stream registered and cancels it.
        const std::lock_guard<std::mutex> guard (cancellation.lock);
        accepted = ! cancellation.cancelled;
        if (accepted)
            cancellation.current = &stream;
    }

    ~StreamRegistration()
    {
        // Waits for a cancel that is still using the stream. In perform the registration is
        // declared after the stream, so it is destroyed first and the pointer never outlives its
        // target.
        const std::lock_guard<std::mutex> guard (cancellation.lock);
        cancellation.current = nullptr;
    }

    bool accepted = false;

private:
    Cancellation& cancellation;
};

void Cancellation::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Remembered even when no stream is registered, so that the next hop or request is stopped at
    // registration.
    cancelled = true;
    if (current != nullptr)
        current->cancel();
}

bool Cancellation::isCancelled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cancelled;
}

namespace
{
bool isRedirect (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/** Where a Location header leads from url: an absolute address, one without
    its scheme, one from the root of the same host, or one beside the path. */
juce::URL resolveLocation (const juce::URL& url, const juce::String& location)
{
    const auto base = url.toString (false);
    const auto afterScheme = base.indexOf ("://") + 3;
    const auto pathStart = base.indexOfChar (afterScheme, '/');
    const auto origin = pathStart < 0 ? base : base.substring (0, pathStart);

    if (location.contains ("://"))
        return juce::URL (location);
    if (location.startsWith ("//"))
        return juce::URL (url.getScheme() + ":" + location);
    if (location.startsWithChar ('/'))
        return juce::URL (origin + location);

    const auto folder = pathStart < 0 ? origin + "/" : base.upToLastOccurrenceOf ("/", true, false);
    return juce::URL (folder + location);
}

Reply finished (Reply::Outcome outcome, int status = 0, juce::String body = {})
{
    Reply reply;
    reply.outcome = outcome;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}
} // namespace

bool isFetchableAddress (const juce::URL& url)
{
    return UrlLauncher::isAcceptableLink (url.toString (false), true);
}

juce::String bodyText (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);
    // Skips the UTF-8 byte order mark; a body of these three bytes alone becomes an empty string.
    if (numBytes >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes == 0)
        return {};

    // Bytes that are not valid UTF-8 are read as Latin-1 below, so a reply is not rejected for its
    // encoding.
    if (juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return juce::String::fromUTF8 (bytes, (int) numBytes);

    return SafeFiles::fromLatin1 (bytes, numBytes);
}

Reply perform (const Request& request, Cancellation& cancellation)
{
    auto url = request.url;
    auto parametersInBody = request.parametersInBody;
    auto method = request.method;

    // Each turn either returns or follows one redirect. With maxRedirects at 5, hops 0 to 4 may
    // redirect; a sixth redirect falls through to the status test and ends as httpStatus.
    for (int hop = 0;; ++hop)
    {
        if (! isFetchableAddress (url))
            return finished (Reply::Outcome::refused);

        juce::WebInputStream stream (url, parametersInBody);
        // The stream must not follow redirects itself, or it would pass by the address check
        // above.
        stream.withConnectionTimeout (request.connectionTimeoutMs).withNumRedirectsToFollow (0);
        if (method.isNotEmpty())
            stream.withCustomRequestCommand (method);

        const StreamRegistration registration (cancellation, stream);
        if (! registration.accepted)
            return finished (Reply::Outcome::cancelled);

        const auto connected = stream.connect (nullptr);
        // Comes before the status test, as a cancelled connection would otherwise be reported as
        // noConnection.
        if (cancellation.isCancelled())
            return finished (Reply::Outcome::cancelled);

        const auto status = stream.getStatusCode();
        if (! connected || status <= 0)
            return finished (Reply::Outcome::noConnection);

        if (isRedirect (status) && hop < request.maxRedirects)
        {
            const auto location = stream.getResponseHeaders()["Location"].trim();
            if (location.isEmpty())
                return finished (Reply::Outcome::httpStatus, status);

            auto next = resolveLocation (url, location);
            const auto hasBody = parametersInBody || ! url.getPostDataAsMemoryBlock().isEmpty();

            // These two statuses ask for the same method and body. The resolved address carries
            // neither parameters nor POST data from the old one, so both are copied over, while
            // method and parametersInBody stay as they are.
            if (hasBody && (status == 307 || status == 308))
            {
                // The same request again, body and all.
                if (parametersInBody)
                    next = next.withParameters ([&url]
                                                {
                                                    juce::StringPairArray pairs;
                                                    for (int i = 0; i < url.getParameterNames().size(); ++i)
                                                        pairs.set (url.getParameterNames()[i], url.getParameterValues()[i]);
                                                    return pairs;
                                                }());
                if (! url.getPostDataAsMemoryBlock().isEmpty())
                    next = next.withPOSTData (url.getPostDataAsMemoryBlock());
            }
            else
            {
                // Any other redirect is followed by a plain GET, as browsers do.
                method = {};
                // With no custom method and no body the stream sends a GET; the old parameters are
                // dropped unless the new address has its own.
                parametersInBody = false;
            }

            url = next;
            continue;
        }

        if (status != 200)
            return finished (Reply::Outcome::httpStatus, status);

        const auto announced = stream.getTotalLength();
        // Spares reading a body known to be too long. An unknown length is -1 and passes, leaving
        // the limit to the loop below.
        if (announced > (juce::int64) request.maxReplyBytes)
            return finished (Reply::Outcome::tooLarge, status);

        juce::MemoryBlock data;
        size_t received = 0;
        char buffer[32768];
        for (;;)
        {
            const auto n = stream.read (buffer, (int) sizeof (buffer));
            if (cancellation.isCancelled())
                return finished (Reply::Outcome::cancelled, status);
            if (n <= 0)
                break;
            // Tested before the block is kept or passed on, so the receiver gets at most
            // maxReplyBytes: with a limit of 100000 and 98304 received, a block of 1697 ends the
            // transfer.
            if (received + (size_t) n > request.maxReplyBytes)
                return finished (Reply::Outcome::tooLarge, status);
            received += (size_t) n;
            if (request.onBodyBlock == nullptr)
                data.append (buffer, (size_t) n);
            else if (! request.onBodyBlock (buffer, (size_t) n, (juce::int64) received, announced))
                return finished (cancellation.isCancelled() ? Reply::Outcome::cancelled : Reply::Outcome::incomplete, status);
        }

        // A read of 0 or less ends the loop for a complete body and a broken one alike; this tells
        // them apart. With 1000 bytes announced, 600 received is incomplete; without an announced
        // length only the stream's error state counts.
        if (stream.isError() || (announced >= 0 && (juce::int64) received != announced))
            return finished (Reply::Outcome::incomplete, status);

        // When a block callback took the body, data is empty and so is the reply's text.
        return finished (Reply::Outcome::ok, status, bodyText (data.getData(), data.getSize()));
    }
}
} // namespace HttpFetch
