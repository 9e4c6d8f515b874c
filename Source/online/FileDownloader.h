#pragma once

#include "online/HttpFetch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** Downloads one file in the background into a target file.

    Only https addresses are fetched (plain http to 127.0.0.1 for local test
    servers; see HttpFetch). The body goes to a temporary file beside the
    target, renamed over it only once the transfer is complete with status
    200; any failure, a stop or a stall leaves no file behind (an earlier
    target file is kept). A transfer that receives nothing for stallSeconds
    is ended as stalled.

    The owner hears of the end once, on the message thread: "OK", "KO" (the
    transfer failed) or "ABORTED" (stopped or stalled), with an error text for
    a failure to start (no connection, a status other than 200, an address
    that is not fetched). Destroying the downloader stops the transfer and
    waits for its thread; no call arrives afterwards.
*/
class FileDownloader : private juce::Thread
{
public:
    struct Result
    {
        juce::String word;   ///< "OK", "KO" or "ABORTED"
        juce::String error;  ///< "ERROR: ..." when the transfer could not start; empty otherwise
    };

    FileDownloader (const juce::URL& source, const juce::File& target);
    ~FileDownloader() override;

    /** Called on the message thread when the transfer has ended. */
    std::function<void (const Result&)> onFinished;

    /** Starts the transfer; once only. */
    void start();

    /** Any thread: ends a running transfer ("ABORTED"). */
    void stop();

    bool isRunning() const noexcept { return isThreadRunning(); }

    /** Any thread: the bytes received so far and the announced total (-1 when unknown). */
    juce::int64 getBytesReceived() const noexcept { return received.load(); }
    juce::int64 getTotalBytes() const noexcept { return total.load(); }

    /** Seconds without a block received after which the transfer is ended. */
    int stallSeconds = 15;

    /** How long a connection attempt may take. */
    int connectionTimeoutMs = 10000;

    /** The largest file taken. */
    juce::int64 maxBytes = (juce::int64) 4 << 30;

private:
    void run() override;
    void finish (Result result);

    juce::URL source;
    juce::File target;
    HttpFetch::Cancellation cancellation;
    std::atomic<juce::int64> received { 0 }, total { -1 };
    std::atomic<juce::uint32> lastBlockMs { 0 };
    std::atomic<bool> stopped { false }, stalled { false };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (FileDownloader)
};
