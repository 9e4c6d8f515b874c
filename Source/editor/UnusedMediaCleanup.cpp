/*
 * Runs the clean-up as a chain of steps that alternates between the message thread and a worker.
 * StartGarbageCollector takes a snapshot and has a worker list the unused files; listingDone asks
 * the user, removeConfirmed checks again and starts a second worker, and removalDone reports.
 * Workers never touch the library: they get their data through shared pointers and post results
 * back with a weak reference to this object. The busy flag covers the whole chain, including the
 * open question, so each way out of a started run has to go through finish.
 */
#include "editor/UnusedMediaCleanup.h"

#include "engine/TV2EngineControl.h"
#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "platform/Trash.h"
#include "widgets/VrnDialogWindow.h"

namespace
{
constexpr auto waitTitle = "PLEASE WAIT";
constexpr auto waitText = "Please wait while the operation completes.";
// The limit on failed paths written out in the report, which keeps the dialog's text short.
constexpr int namesListed = 10;
} // namespace

/** One job at a time on a thread of its own; asked to stop and joined
    (without a time limit) when the clean-up goes. */
class UnusedMediaCleanup::Worker : public juce::Thread
{
public:
    explicit Worker (std::function<void (const std::atomic<bool>&)> jobToRun)
        : juce::Thread ("Unused media"), job (std::move (jobToRun))
    {
    }

    ~Worker() override
    {
        // The listing job watches this flag, not the thread's own exit signal, so it must be set
        // before the wait. The join comes before job and cancel are destroyed, since run still
        // uses both.
        cancel.store (true);
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    void run() override { job (cancel); }

private:
    std::function<void (const std::atomic<bool>&)> job;
    std::atomic<bool> cancel { false };
};

UnusedMediaCleanup::UnusedMediaCleanup (TV2EngineControl& e, VrnDialogWindow& d) : engine (e), dialog (d) {}

UnusedMediaCleanup::~UnusedMediaCleanup()
{
    // Joins the thread while the other members still exist. A result already posted to the message
    // thread may arrive later; it then finds the weak reference null and does nothing.
    worker.reset();
}

UnusedMedia::Snapshot UnusedMediaCleanup::takeSnapshot() const
{
    UnusedMedia::Snapshot snapshot;
    // The base of the songs' media folders (getSongDocumentPathString's).
    snapshot.root = MediaFolders::baseFolder (engine.getImportFolder()).getChildFile (MediaFolders::applicationFolderName);

    const auto add = [&snapshot] (const juce::URL& url)
    {
        // A URL that does not lead to a local file gives an empty File and adds no path.
        const auto file = localMediaFile (url);
        if (file != juce::File())
            snapshot.usedPaths.add (file.getFullPathName());
    };

    // Goes through every set list, not just the current one, because a file missing from the
    // snapshot counts as unused.
    for (const auto& setList : engine.getSetLists())
        for (const auto& song : setList.songs)
        {
            for (const auto& track : song.tracks)
                add (track.fileURL);
            if (! song.midifileURL.isEmpty())
                add (song.midifileURL);
            if (! song.videoURL.isEmpty())
                add (song.videoURL);
        }

    return snapshot;
}

juce::String UnusedMediaCleanup::confirmationText (int count, juce::int64 bytes)
{
    return "There are " + juce::String (count) + " files that can be removed for a total of "
           + juce::File::descriptionOfSizeInBytes (bytes) + ".\nAre you sure you wish to move all unused files to the bin?";
}

juce::String UnusedMediaCleanup::reportText (const UnusedMedia::Removal& removal)
{
    auto text = "You have deleted " + juce::File::descriptionOfSizeInBytes (removal.bytesMoved) + " of unused files.";
    if (removal.failed.isEmpty())
        return text;

    text << "\n" << removal.moved.size() << " files were moved to the bin; " << removal.failed.size()
         << " could not be moved:";
    // With 13 failures, ten paths are listed and the last line says "... and 3 more."; with
    // exactly ten that line is left out.
    for (int i = 0; i < juce::jmin (namesListed, removal.failed.size()); ++i)
        text << "\n" << removal.failed.getReference (i).getFullPathName();
    if (removal.failed.size() > namesListed)
        text << "\n... and " << (removal.failed.size() - namesListed) << " more.";
    return text;
}

void UnusedMediaCleanup::StartGarbageCollector()
{
    // Tests and sets the flag in one step. A second call during a run returns here, before it
    // could replace the running worker.
    if (busy.exchange (true))
        return;

    worker.reset(); // the last run's thread has ended
    dialog.Open (VrnDialogWindow::wait, waitTitle, waitText, nullptr, false);

    // Taken here on the message thread, before the worker starts, so the worker reads this copy
    // and not the live set lists.
    auto snapshot = std::make_shared<UnusedMedia::Snapshot> (takeSnapshot());
    juce::WeakReference<UnusedMediaCleanup> self (this);
    worker = std::make_unique<Worker> ([snapshot, self] (const std::atomic<bool>& cancel)
    {
        auto found = std::make_shared<UnusedMedia::Candidates> (UnusedMedia::findUnused (*snapshot, &cancel));
        // A cancelled search may have stopped halfway, so its result is dropped instead of being
        // offered for removal.
        if (cancel.load())
            return;

        // Only the message thread may use the dialog and this object, so the result is handed over
        // there. The shared pointer lets the callback move the list out although its captures are
        // const.
        juce::MessageManager::callAsync ([self, found]
        {
            if (auto* cleanup = self.get())
                cleanup->listingDone (std::move (*found));
        });
    });
    worker->startThread();
}

void UnusedMediaCleanup::listingDone (UnusedMedia::Candidates candidates)
{
    if (candidates.files.isEmpty())
    {
        dialog.Open (VrnDialogWindow::selfClosingMessage, "Nothing to remove", "There are no unused files.", nullptr,
                     false);
        // Ends the run although nothing was removed; without this the busy flag would block later
        // runs.
        return finish();
    }

    dialog.Close();
    const auto text = confirmationText (candidates.files.size(), candidates.totalBytes);
    auto kept = std::make_shared<UnusedMedia::Candidates> (std::move (candidates));
    juce::WeakReference<UnusedMediaCleanup> self (this);
    // The answer can come much later, so the object is reached through the weak reference.
    // Declining also has to end the run.
    dialog.Open (VrnDialogWindow::question, "Remove unused files?", text, [self, kept] (bool ok)
    {
        if (auto* cleanup = self.get())
        {
            if (ok)
                cleanup->removeConfirmed (std::move (*kept));
            else
                cleanup->finish();
        }
    }, true);
}

void UnusedMediaCleanup::removeConfirmed (UnusedMedia::Candidates candidates)
{
    // Changes made while the question was up are no longer in the file either.
    for (const auto& setList : engine.getSetLists())
        for (const auto& song : setList.songs)
            if (song.modified)
            {
                dialog.Open (VrnDialogWindow::message, "Unsaved songs",
                             "There are songs that have been modified but not yet saved. Save your work or restart "
                             "this application to continue.",
                             nullptr, true);
                return finish();
            }

    // Checked before the worker starts, so without a trash folder no file is touched.
    if (! Trash::getDefault().isAvailable())
    {
        dialog.Open (VrnDialogWindow::message, "No trash folder",
                     "This system has no trash folder to move the unused files to, so nothing was removed.", nullptr,
                     true);
        return finish();
    }

    // A file listed as unused but added to a song while the question was open is in the new
    // snapshot, and so leaves the list here.
    UnusedMedia::dropUsed (candidates, takeSnapshot());

    // The listing thread has already posted its result, so this join has little left to wait for.
    worker.reset();
    dialog.Open (VrnDialogWindow::wait, waitTitle, waitText, nullptr, false);

    auto kept = std::make_shared<UnusedMedia::Candidates> (std::move (candidates));
    juce::WeakReference<UnusedMediaCleanup> self (this);
    // This job ignores the cancel flag. If the object is destroyed during a removal, the
    // destructor waits until the whole list has been worked through.
    worker = std::make_unique<Worker> ([kept, self] (const std::atomic<bool>&)
    {
        // The trash move is passed in as a function, and its outcome decides whether a file is
        // reported as moved or failed.
        auto removal = std::make_shared<UnusedMedia::Removal> (
            UnusedMedia::remove (*kept, [] (const juce::File& f) { return Trash::getDefault().moveToTrash (f); }));

        juce::MessageManager::callAsync ([self, removal]
        {
            if (auto* cleanup = self.get())
                cleanup->removalDone (std::move (*removal));
        });
    });
    worker->startThread();
}

void UnusedMediaCleanup::removalDone (UnusedMedia::Removal removal)
{
    dialog.Close();
    dialog.Open (VrnDialogWindow::message, removal.failed.isEmpty() ? "Completed!" : "Completed with errors",
                 reportText (removal), nullptr, true);
    finish();
}

void UnusedMediaCleanup::finish()
{
    // Cleared before the callback, so onFinished sees isBusy() as false and may start another run
    // at once.
    busy.store (false);
    if (onFinished != nullptr)
        onFinished();
}
