#pragma once

#include "online/HttpFetch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** One download of a URL into a file, on a thread of its own, reporting to a
    download-task listener the way the framework's own download task does:
    progress as blocks arrive, finished once at the end, both on the task's
    thread; nothing once it has been told to stop.

    Unlike the framework's task it fetches only https addresses (plain http
    only to 127.0.0.1, for local test servers) and follows redirects by the
    same rule (see HttpFetch), and it writes into a temporary ".part" file
    beside the target that is renamed over the target only when the whole
    body has arrived with status 200: a failed, stopped or abandoned transfer
    leaves the target as it was and no partial file.

    The connection is made on the task's thread, so starting never waits for
    the network; a failure to connect or a status other than 200 arrives as
    finished (task, false) with the reason in getFailure(). */
class HttpDownloadTask : public juce::URL::DownloadTask,
                         private juce::Thread
{
public:
    enum class Failure
    {
        none,
        refused,      ///< an address this program does not fetch
        cannotWrite,  ///< the temporary file could not be written
        noConnection, ///< no connection, no answer
        httpStatus,   ///< an answer other than 200 (getStatus() holds it)
        incomplete,   ///< the body ended early or broke off, or was too long
        stopped
    };

    /** Starts the transfer and returns it running, or nullptr with the reason
        when it cannot start: the address is not fetched, or the temporary
        file beside target cannot be created. */
    static std::unique_ptr<HttpDownloadTask> start (const juce::URL& source, const juce::File& target,
                                                    juce::URL::DownloadTaskListener& listener, Failure& whyNot);

    /** Stops the transfer if it runs and waits for its thread; the listener
        hears nothing afterwards. Unless the transfer had ended (see
        hasEnded()), the temporary file is gone. */
    void stop();

    /** Stops the transfer (as stop()). */
    ~HttpDownloadTask() override;

    /** True once the listener's finished has been called (or is being called). */
    bool hasEnded() const noexcept { return ended.load(); }

    /** Why the transfer failed; valid once it has ended. */
    Failure getFailure() const noexcept { return failure.load(); }

    /** The status of the answer (0 before one arrived). */
    int getStatus() const noexcept { return status.load(); }

    /** The temporary file a transfer into target writes. */
    static juce::File partFileFor (const juce::File& target);

    /** How long a connection attempt may take, and the largest file taken. */
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr juce::int64 maxBytes = (juce::int64) 4 << 30;

    /** Blocks of the body are written through a buffer of this size. */
    static constexpr int bufferBytes = 32768;

private:
    HttpDownloadTask (const juce::URL& source, const juce::File& target, juce::URL::DownloadTaskListener& listener,
                      std::unique_ptr<juce::FileOutputStream> out);

    void run() override;
    void end (Failure why);

    juce::URL source;
    juce::File part;
    juce::URL::DownloadTaskListener& listener;
    std::unique_ptr<juce::FileOutputStream> out;
    HttpFetch::Cancellation cancellation;
    std::atomic<bool> ended { false };
    std::atomic<Failure> failure { Failure::none };
    std::atomic<int> status { 0 };

    JUCE_DECLARE_NON_COPYABLE (HttpDownloadTask)
};
