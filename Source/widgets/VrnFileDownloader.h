#pragma once

#include "online/HttpDownloadTask.h"
#include "widgets/ClickableLabelWithProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** Downloads one file from a URL into a target file in the background and
    shows how far it got: a dark translucent layer with a progress label in
    its centre counting the kilobytes received and the speed. A one-second
    timer aborts a transfer that has made no progress for more than the stall
    limit's ticks; the owner may abort it too. The end is reported through
    onDownloadDone with "OK", "KO" or "ABORTED".

    The transfer is an HttpDownloadTask: https addresses only (plain http
    only to 127.0.0.1, for local test servers), written into a ".part" file
    beside the target that replaces the target only when it is complete.

    DoStartDownload() returns at once, the connection being made on the
    transfer's thread: it returns an "ERROR: ..." text only when the transfer
    cannot start at all (an address that is not fetched, a target that cannot
    be written). A server that cannot be reached or answers with another
    status than 200 ends the transfer with "KO", and getResultText() then
    holds the error text ("ERROR: Server is unreachable. Please try later.",
    "ERROR: Server returned Status " and the status).

    Threads: progress and finished come on the transfer's thread, and with
    them "OK" and "KO"; "ABORTED", and the "KO" of a stall, come on the
    message thread. The owner's callback must not wait for the message
    thread. Destroying the downloader stops the transfer and waits for it;
    no call arrives afterwards. */
class VrnFileDownloader : public juce::Component,
                          public juce::URL::DownloadTaskListener,
                          private juce::Timer,
                          private juce::Thread
{
public:
    VrnFileDownloader (const juce::URL& url, const juce::File& targetFile);
    ~VrnFileDownloader() override;

    /** Called with "OK", "KO" or "ABORTED" (see above for the thread). */
    std::function<void (juce::String)> onDownloadDone;

    /** Message thread: starts the transfer, replacing (and stopping) any
        earlier one. "OK" when it runs, otherwise an error text that begins
        with "ERROR". */
    juce::String DoStartDownload();

    /** Aborts a running transfer: the partial file goes, the panel reads
        "Aborted." and the callback hears "ABORTED". Nothing once it ended. */
    void StopDownload();

    /** "OK", or the error text of a transfer that could not start or could
        not reach the server. */
    juce::String getResultText() const;

    /** The file the transfer writes. */
    const juce::File& getTargetFile() const noexcept { return target; }

    /** The panel: its onClick is the owner's. */
    ClickableLabelWithProgressBar& getPanel() noexcept { return panel; }

    /** Ticks without progress after which the transfer is aborted. */
    void setStallLimit (int ticks) noexcept { stallLimit = ticks; }

    /** True while a transfer exists that has not ended. */
    bool isDownloading() const noexcept { return download != nullptr && ! download->hasEnded(); }

    /** The panel's text and progress for a tick: bytes received of the total
        (negative when not reported), and bytes during the last tick. */
    static juce::String progressText (juce::int64 downloaded, juce::int64 total, juce::int64 duringTick);
    static double progressFraction (juce::int64 downloaded, juce::int64 total);

    static constexpr int defaultStallLimit = 15;

    //==============================================================================
    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void finished (juce::URL::DownloadTask* task, bool success) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void run() override;
    void timerCallback() override;
    bool abortTransfer();
    void report (const juce::String& word);
    void setResultText (const juce::String& text);

    ClickableLabelWithProgressBar panel { "ProgressBar", "Downloading" };
    juce::URL url;
    juce::File target;
    std::unique_ptr<HttpDownloadTask> download;
    std::atomic<int> stallCount { 0 };
    int stallLimit = defaultStallLimit;

    juce::CriticalSection resultLock, callbackLock;
    juce::String resultText;

    std::atomic<juce::int64> bytesDownloaded { 0 }, totalBytes { 0 }, bytesAtLastTick { 0 }, bytesDuringLastTick { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnFileDownloader)
};
