/*
 * Runs a transfer behind a progress label and passes its outcome to the owner. DoStartDownload
 * creates the HttpDownloadTask, whose thread then calls progress and finished, while the timer on
 * the message thread turns the shared atomic counters into panel text and watches for a stall.
 * StopDownload and a stall both end the transfer through abortTransfer. The download pointer has
 * no lock of its own, so it is changed only on the message thread or, as in run, while holding the
 * message manager's lock.
 */
#include "widgets/VrnFileDownloader.h"

namespace
{
juce::String errorTextFor (HttpDownloadTask::Failure failure, int status)
{
    using Failure = HttpDownloadTask::Failure;
    switch (failure)
    {
        case Failure::refused:      return "ERROR: Only secure (https) addresses can be downloaded.";
        case Failure::cannotWrite:  return "ERROR: The file cannot be written.";
        case Failure::noConnection: return "ERROR: Server is unreachable. Please try later.";
        case Failure::httpStatus:   return "ERROR: Server returned Status " + juce::String (status);
        case Failure::none:
        case Failure::incomplete:
        case Failure::stopped:      break;
    }
    return "OK";
}
} // namespace

VrnFileDownloader::VrnFileDownloader (const juce::URL& sourceURL, const juce::File& targetFile)
    : juce::Thread ("VrnFileDownloader"), url (sourceURL), target (targetFile), resultText ("OK")
{
    panel.setColour (juce::Label::textColourId, juce::Colours::white);
    panel.setFont (juce::Font (22.0f));
    addAndMakeVisible (panel);
}

VrnFileDownloader::~VrnFileDownloader()
{
    // The order matters: no tick may look at the transfer once it goes, and clearing the callback
    // under its lock first lets a report already under way finish.
    stopTimer();
    signalThreadShouldExit();
    waitForThreadToExit (-1);

    {
        const juce::ScopedLock lock (callbackLock);
        onDownloadDone = nullptr;
    }
    download.reset(); // stops the transfer and waits for its thread
}

//==============================================================================
juce::String VrnFileDownloader::DoStartDownload()
{
    bytesDownloaded = 0;
    totalBytes = 0;
    bytesAtLastTick = 0;
    bytesDuringLastTick = 0;
    stallCount = 0;

    // The earlier transfer goes first: both would write the same file.
    stopTimer();
    download.reset();
    setResultText ("OK");

    auto whyNot = HttpDownloadTask::Failure::none;
    download = HttpDownloadTask::start (url, target, *this, whyNot);
    if (download == nullptr)
    {
        setResultText (errorTextFor (whyNot, 0));
        return getResultText();
    }

    startTimer (1000);
    return "OK";
}

void VrnFileDownloader::run()
{
    // The lock attempt is given up when this thread is told to exit, so the destructor can wait
    // for the thread on the message thread without a deadlock.
    const juce::MessageManagerLock lock (this);
    if (lock.lockWasGained())
        DoStartDownload();
}

void VrnFileDownloader::StopDownload()
{
    abortTransfer();
}

bool VrnFileDownloader::abortTransfer()
{
    if (download == nullptr || download->hasEnded())
        return false;

    // Taking the task out of the member makes isDownloading false at once. The transfer may still
    // end by itself before stop takes hold; finished has then reported it, and a second report is
    // avoided.
    auto task = std::move (download);
    task->stop();
    const auto endedMeanwhile = task->hasEnded();
    task.reset();
    if (endedMeanwhile)
        return false; // its end has been reported

    HttpDownloadTask::partFileFor (target).deleteFile();
    stopTimer();
    panel.setTextAndProgress ("Aborted.", 0.0);
    report ("ABORTED");
    return true;
}

//==============================================================================
void VrnFileDownloader::progress (juce::URL::DownloadTask*, juce::int64 downloaded, juce::int64 total)
{
    stallCount = 0;
    bytesDownloaded = downloaded;
    totalBytes = total;
}

void VrnFileDownloader::finished (juce::URL::DownloadTask* task, bool success)
{
    stopTimer();

    if (auto* transfer = dynamic_cast<HttpDownloadTask*> (task); transfer != nullptr && ! success)
        setResultText (errorTextFor (transfer->getFailure(), transfer->getStatus()));

    panel.setTextAndProgress (success ? "File downloaded." : "Aborted.", 1.0);
    report (success ? "OK" : "KO");
}

void VrnFileDownloader::timerCallback()
{
    if (download == nullptr || download->hasEnded())
        return;

    // The count is compared before it grows: with a limit of 15, fifteen silent ticks pass and the
    // sixteenth aborts. Each call of progress sets it back to 0.
    const auto silentTicks = stallCount++;
    if (silentTicks >= stallLimit)
    {
        stopTimer();
        // A stall is heard twice: "ABORTED" from abortTransfer, then "KO" from finished, which
        // gets no task and so leaves the result text alone.
        if (abortTransfer())
            finished (nullptr, false);
        return;
    }

    const auto downloaded = bytesDownloaded.load();
    const auto during = downloaded - bytesAtLastTick.load();
    bytesDuringLastTick = during < 1 ? 0 : during;
    bytesAtLastTick = downloaded;

    const auto total = totalBytes.load();
    panel.setTextAndProgress (progressText (downloaded, total, bytesDuringLastTick), progressFraction (downloaded, total));
}

juce::String VrnFileDownloader::progressText (juce::int64 downloaded, juce::int64 total, juce::int64 duringTick)
{
    // Whole kilobytes, rounded towards zero: 2048000 of 4096000 bytes reads "2000 / 4000 KB", and
    // an unreported total of -1 reads 0.
    return juce::String::formatted ("Downloading... %d / %d KB (%d KB/s)", (int) (downloaded / 1024),
                                    (int) (total / 1024), (int) (duringTick / 1024));
}

double VrnFileDownloader::progressFraction (juce::int64 downloaded, juce::int64 total)
{
    return total > 0 ? juce::jlimit (0.0, 1.0, (double) downloaded / (double) total) : 0.0;
}

//==============================================================================
void VrnFileDownloader::report (const juce::String& word)
{
    // The lock is held during the call, so the destructor cannot clear the callback while it runs.
    const juce::ScopedLock lock (callbackLock);
    if (onDownloadDone != nullptr)
        onDownloadDone (word);
}

void VrnFileDownloader::setResultText (const juce::String& text)
{
    const juce::ScopedLock lock (resultLock);
    resultText = text;
}

juce::String VrnFileDownloader::getResultText() const
{
    const juce::ScopedLock lock (resultLock);
    return resultText;
}

void VrnFileDownloader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xE0000000));
}

void VrnFileDownloader::resized()
{
    panel.setBounds (getLocalBounds().withSizeKeepingCentre (800, 60));
}
