/*
 * Moves songs and set lists in and out of zip archives, and fetches the demo set list, without
 * blocking the message thread. An operation checks that no job runs, takes copies of what it
 * needs, and hands the slow work to one background Job; whenDone brings the result back to the
 * message thread, where dialogs, pages and the engine are used. The demo chains three such stages:
 * transfer, unpacking and folder import. Because the user can go on working meanwhile, the current
 * song or set list is looked up again after a wait and compared by UUID.
 */
#include "editor/Packages.h"

#include "editor/EditorPages.h"
#include "editor/PluginEditor.h"
#include "editor/SetListPage.h"
#include "editor/SongPage.h"
#include "engine/TV2EngineControl.h"
#include "library/MediaFolders.h"
#include "library/NewSongs.h"
#include "library/SongPackages.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnFileDownloader.h"

using TV2DataSets::SetListStructure;
using TV2DataSets::SongStructure;

namespace
{
constexpr auto pleaseWait = "Please wait while the operation completes.";
constexpr auto demoName = "TV2DemoSetList";

/** The dialog's own text, then the reason a reader gave (when it gave one). */
juce::String withReason (const juce::String& text, const juce::String& reason)
{
    if (reason.isEmpty())
        return text;
    // Leaves one blank line before the reason, whether or not the text already ends with a line
    // break, and makes a sentence of it: "its set list is gone" becomes "Its set list is gone."
    return text + (text.endsWith ("\n") ? "\n" : "\n\n") + reason.substring (0, 1).toUpperCase() + reason.substring (1) + ".";
}

/** Where the export chooser starts: "<name>.zip" in the last folder used. */
juce::File exportStart (const juce::String& folder, const juce::String& name)
{
    // The name is made legal for a file name first. When childFile still gives no file, the
    // chooser starts in the folder without a suggested name.
    const juce::File start (folder);
    const auto file = MediaFolders::childFile (start, juce::File::createLegalFileName (name) + ".zip");
    return file != juce::File() ? file : start;
}

juce::String missingMediaText (const SongPackages::Report& report)
{
    // Empty when nothing is missing, so that callers can append the result without a test.
    if (report.missingMedia.isEmpty())
        return {};
    return "\n\nThese media files were not found:\n" + report.missingMedia.joinIntoString ("\n");
}

juce::String failedSongsText (const SongPackages::Report& report)
{
    if (report.failedSongs.isEmpty())
        return {};
    return "\n\nThe following song(s) could not be imported:\n" + report.failedSongs.joinIntoString ("\n");
}

/** Deletes the media folders of an imported set list that is not kept. */
void removeMediaOf (const SetListStructure& setList, const SongPackages::MediaFolderFor& folderFor)
{
    // Asks the same function the import was given, with the same set list and songs, so that it
    // names the folders the import used. The reason for a refusal is not wanted here, hence the
    // null.
    for (const auto& song : setList.songs)
        folderFor (setList, song, nullptr).deleteRecursively();
}

/*  Success with media left out stays until dismissed, naming them. */
void showExportResult (VrnDialogWindow& dialog, const SongPackages::Report& report, const juce::String& success,
                       const juce::String& failure)
{
    if (report.ok)
        dialog.Open (report.missingMedia.isEmpty() ? VrnDialogWindow::selfClosingMessage : VrnDialogWindow::message,
                     "SUCCESS!", success + missingMediaText (report), nullptr, false);
    else
        dialog.Open (VrnDialogWindow::warning, "ERROR!", failure, nullptr, true);
}
} // namespace

//==============================================================================
/** One export or import on its own thread; destroying it stops the work and
    waits for the thread. */
class Packages::Job : public juce::Thread
{
public:
    explicit Job (std::function<void (const std::atomic<bool>&)> w) : juce::Thread ("Package job"), work (std::move (w)) {}

    ~Job() override
    {
        // The flag must come first: the work polls it, not the thread's own exit signal. The
        // timeout of -1 waits without limit and never kills the thread, so this takes as long as
        // the work needs to reach its next check.
        stop = true;
        stopThread (-1);
    }

    void run() override { work (stop); }

private:
    std::function<void (const std::atomic<bool>&)> work;
    // Written by the destroying thread and read by the worker, hence atomic.
    std::atomic<bool> stop { false };
};

//==============================================================================
Packages::Packages (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner)
{
    // Wraps the editor's chooser in one function for opening and saving. Callers take an empty
    // file as no choice and return quietly.
    chooseFile = [this] (const juce::String& title, const juce::File& start, bool save,
                         std::function<void (const juce::File&)> chosen)
    {
        using Mode = VrnFileChooser::Mode;
        editor.fileChooser.launch ({ title, start, "*.zip", save ? Mode::saveFile : Mode::openFile },
                                   VrnFileChooser::firstFile (std::move (chosen)));
    };
}

// The order matters. Clearing alive turns results that are still queued into no-ops; then the
// worker and the transfer are stopped while the members their callbacks use still exist. The demo
// folder goes last, when neither of them can write into it any more.
Packages::~Packages()
{
    *alive = false;
    job.reset();         // stops the worker and waits for it
    downloader.reset();  // stops the transfer and waits for it
    removeDemoFolder();
}

void Packages::registerRoutes (UiEventRoutes&, EditorMessageRoutes& messages)
{
    messages.add (EditorMessage::CloseDownloader, [this] (const juce::String&)
    {
        // Only the panel fades out. The downloader object itself stays until the next confirmed
        // download or the destructor.
        if (downloaderPanel != nullptr)
            juce::Desktop::getInstance().getAnimator().fadeOut (downloaderPanel, 200);
    });
}

// The job object is kept after its work has ended, so the thread's state decides, not the pointer.
bool Packages::isBusy() const { return job != nullptr && job->isThreadRunning(); }

void Packages::startJob (std::function<void (const std::atomic<bool>&)> work)
{
    // The assignment destroys the previous Job, which stops it and waits for its thread, so
    // callers test isBusy() first. doImportSetList makes no such test: on the demo path it is
    // called from the unpacking job's result, when that job's work is over.
    job = std::make_unique<Job> (std::move (work));
    job->startThread();
}

// Can be called from a worker thread. The function is queued for the message thread and dropped if
// this object has gone by then: either the weak pointer has expired or the flag it leads to is
// false.
void Packages::whenDone (std::function<void()> onMessageThread)
{
    juce::MessageManager::callAsync ([alive = std::weak_ptr<bool> (alive), f = std::move (onMessageThread)]
    {
        if (auto a = alive.lock(); a != nullptr && *a)
            f();
    });
}

SongPackages::MediaFolderFor Packages::mediaFolders() const
{
    // A function set in mediaFolderFor takes precedence over the folders derived from the engine's
    // import folder.
    if (mediaFolderFor != nullptr)
        return mediaFolderFor;

    // The folder getSongDocumentPathString names, computed on the worker.
    const auto base = MediaFolders::baseFolder (engine().getImportFolder());
    // Holds the base folder by value, so that the worker can call it without touching the engine.
    return [base] (const SetListStructure& setList, const SongStructure& song, juce::String* whyNot)
    { return MediaFolders::songMediaFolder (base, setList, song, whyNot); };
}

void Packages::rememberFolderOf (const juce::File& chosen)
{
    editor.rememberFolder ("lastImportExportDirectory", chosen.getParentDirectory());
}

//==============================================================================
void Packages::exportSong()
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr || isBusy())
        return;

    const auto start = exportStart (editor.lastImportExportDirectory, song->Name);
    // Only the UUID is kept while the chooser is open, as the song pointer may not be valid by the
    // time the user answers.
    chooseFile ("Export Song", start, true, [this, uuid = song->UUID] (const juce::File& file)
    {
        const auto* current = engine().getCurrentSong();
        // Another song may be current by now, or another job running; in both cases nothing is
        // exported.
        if (file == juce::File() || current == nullptr || current->UUID != uuid || isBusy())
            return;

        dialog().Open (VrnDialogWindow::wait, "EXPORTING SONG", pleaseWait, nullptr, false);
        // The worker gets its own copy of the song, so edits made during the export neither
        // disturb it nor end up in the archive.
        startJob ([this, song = SongStructure (*current), file] (const std::atomic<bool>& stop)
        {
            const auto report = SongPackages::exportSong (song, file, [&stop] { return stop.load(); });
            whenDone ([this, report, file]
            {
                // An export remembers its folder only on success, while the imports do so as soon
                // as a file is chosen.
                if (report.ok)
                    rememberFolderOf (file);
                showExportResult (dialog(), report, "The song has been exported successfully.", "There was an error while exporting the song.");
            });
        });
    });
}

void Packages::importSong()
{
    if (isBusy())
        return;

    chooseFile ("Import Song", juce::File (editor.lastImportExportDirectory), false, [this] (const juce::File& file)
    {
        // Looked up after the choice, not before the chooser opens, so the import goes to the set
        // list that is current now.
        const auto* setList = engine().getCurrentSetList();
        if (file == juce::File() || isBusy())
            return;

        rememberFolderOf (file);
        if (setList == nullptr)
        {
            dialog().Open (VrnDialogWindow::warning, "ERROR!",
                           withReason ("There was an error while importing the song.", "no set list is selected"), nullptr, true);
            return;
        }

        dialog().Open (VrnDialogWindow::wait, "IMPORTING SONG", pleaseWait, nullptr, false);

        // The worker sees a copy of the set list's name and UUID only.
        SetListStructure target;
        target.Name = setList->Name;
        target.UUID = setList->UUID;
        startJob ([this, target, file, folderFor = mediaFolders()] (const std::atomic<bool>& stop)
        {
            SongPackages::Report report;
            // Shared rather than unique, because the lambda that carries it to the message thread
            // is stored in a std::function and must be copyable.
            std::shared_ptr<SongStructure> song = SongPackages::importSong (file, target, folderFor, report,
                                                                            [&stop] { return stop.load(); });
            if (song != nullptr && stop.load())
            {
                // Finished as the page went: nobody will add the song.
                folderFor (target, *song, nullptr).deleteRecursively();
                return;
            }
            whenDone ([this, song, report, uuid = target.UUID]
            {
                // The set list is compared by UUID again, because the media was unpacked for the
                // one that was current at the start. The song is not added to a different one.
                auto* current = engine().getCurrentSetList();
                if (song == nullptr || current == nullptr || current->UUID != uuid)
                {
                    dialog().Open (VrnDialogWindow::warning, "ERROR!",
                                   withReason ("There was an error while importing the song.",
                                               song == nullptr ? report.reason : juce::String ("its set list is gone")),
                                   nullptr, true);
                    return;
                }

                // Moves the contents out of the shared song, so only the returned ID is used from
                // here on.
                const auto id = NewSongs::add (*current, std::move (*song), NewSongs::Place::asRecorded).ID;
                if (report.missingMedia.isEmpty())
                    dialog().Close();
                else
                    dialog().Open (VrnDialogWindow::message, "SONG IMPORTED", "The song has been imported." + missingMediaText (report),
                                   nullptr, false);

                // These steps need the song to be in the set list already: it is selected by its
                // new ID, the page is built again, and the library is saved.
                pages().song->doSongAction (id, "SELECT");
                pages().setList->CreateSetListPage();
                engine().requestSave (TV2EngineControl::SaveRequest::wholeLibrary);
            });
        });
    });
}

//==============================================================================
void Packages::exportSetList()
{
    const auto* setList = engine().getCurrentSetList();
    if (setList == nullptr || isBusy())
        return;

    const auto start = exportStart (editor.lastImportExportDirectory, setList->Name);
    chooseFile ("Export Set List", start, true, [this, uuid = setList->UUID] (const juce::File& file)
    {
        const auto* current = engine().getCurrentSetList();
        if (file == juce::File() || isBusy())
            return;

        // Unlike the song export, which returns quietly, a set list that is no longer current is
        // reported as an error.
        if (current == nullptr || current->UUID != uuid)
        {
            dialog().Open (VrnDialogWindow::warning, "ERROR!", "There was an error while exporting the Set List.", nullptr, true);
            return;
        }

        dialog().Open (VrnDialogWindow::wait, "EXPORTING SET LIST", pleaseWait, nullptr, false);
        // Copied once on the message thread and then shared, so that copying the job's lambda does
        // not copy all the songs again.
        auto copy = std::make_shared<SetListStructure> (*current);
        startJob ([this, copy, file] (const std::atomic<bool>& stop)
        {
            const auto report = SongPackages::exportSetList (*copy, file, [&stop] { return stop.load(); });
            whenDone ([this, report, file]
            {
                if (report.ok)
                    rememberFolderOf (file);
                showExportResult (dialog(), report, "The set list has been exported successfully.",
                                  "There was an error while exporting the Set List.");
            });
        });
    });
}

void Packages::importSetList()
{
    if (isBusy())
        return;

    // Needs no current set list, as the import becomes a new set list of its own.
    chooseFile ("Import Set List", juce::File (editor.lastImportExportDirectory), false, [this] (const juce::File& file)
    {
        if (file == juce::File() || isBusy())
            return;

        rememberFolderOf (file);
        dialog().Open (VrnDialogWindow::wait, "IMPORTING SONGS", pleaseWait, nullptr, false);
        startJob ([this, file, folderFor = mediaFolders()] (const std::atomic<bool>& stop)
        {
            SongPackages::Report report;
            std::shared_ptr<SetListStructure> setList (
                SongPackages::importSetList (file, folderFor, report, [&stop] { return stop.load(); }));
            // Only the Job's destructor sets the flag, so nobody will take this set list; the
            // media it brought is removed with it.
            if (setList != nullptr && stop.load())
                return removeMediaOf (*setList, folderFor);
            whenDone ([this, setList, report]
            {
                if (setList == nullptr)
                {
                    dialog().Open (VrnDialogWindow::warning, "ERROR!",
                                   withReason ("There was an error while importing the Set List.\n", report.reason), nullptr, true);
                    return;
                }

                // Songs that failed and media that was not found do not void the import: the rest
                // is added, and the dialog lists what is absent.
                const auto notes = failedSongsText (report) + missingMediaText (report);
                // Either branch ends the wait dialog, by closing it or by putting the notes in its
                // place.
                if (notes.isEmpty())
                    dialog().Close();
                else
                    dialog().Open (VrnDialogWindow::warning, "SET LIST IMPORTED", "The set list has been imported." + notes, nullptr, true);
                addImportedSetList (std::make_unique<SetListStructure> (std::move (*setList)));
            });
        });
    });
}

// Lets the engine create a set list of that name, then fills it with the imported contents. It
// relies on addNewSetList making the new set list the current one, since everything below writes
// to the current one.
void Packages::addImportedSetList (std::unique_ptr<SetListStructure> imported)
{
    engine().addNewSetList (imported->Name);
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr)
        return;

    // The media folders were named after this UUID.
    setList->UUID = imported->UUID;
    setList->Notes = imported->Notes;
    setList->songs = std::move (imported->songs);
    // Comes after the UUID and the songs are in place, because the save is requested by UUID and
    // for a set list with its songs.
    engine().requestSetListSave (TV2EngineControl::SetListSave::addedWithSongs, setList->UUID);
    pages().setList->doSetListAction ("SELECT");
}

// Imports from an unpacked folder instead of an archive. When it ends, done receives true if a set
// list was added, even an incomplete one, and false if none was. It is not called when the job is
// stopped or this object is gone.
void Packages::doImportSetList (const juce::URL& folderURL, std::function<void (bool)> done)
{
    const auto folder = folderURL.getLocalFile();
    startJob ([this, folder, done = std::move (done), folderFor = mediaFolders()] (const std::atomic<bool>& stop)
    {
        SongPackages::Report report;
        std::shared_ptr<SetListStructure> setList (
            SongPackages::importSetListFolder (folder, folderFor, report, [&stop] { return stop.load(); }));
        if (setList != nullptr && stop.load())
            return removeMediaOf (*setList, folderFor);
        whenDone ([this, setList, report, done]
        {
            // Three outcomes: no set list at all, a set list with songs or media left out, which
            // is still added below, and a complete one, which just closes the dialog.
            if (setList == nullptr)
                dialog().Open (VrnDialogWindow::warning, "ERROR!",
                               withReason ("There was an error while importing the set list.", report.reason), nullptr, true);
            else if (! report.failedSongs.isEmpty() || ! report.missingMedia.isEmpty())
                dialog().Open (VrnDialogWindow::warning, "ERROR!",
                               (report.failedSongs.isEmpty() ? juce::String ("The set list has been imported.")
                                                             : "The following song(s) could not be imported:\n"
                                                                   + report.failedSongs.joinIntoString ("\n") + "\n")
                                   + missingMediaText (report),
                               nullptr, true);
            else
                dialog().Close();

            if (setList != nullptr)
                addImportedSetList (std::make_unique<SetListStructure> (std::move (*setList)));
            // Called last, when the set list has been added and selected, so the caller can clean
            // up and switch pages.
            if (done != nullptr)
                done (setList != nullptr);
        });
    });
}

//==============================================================================
void Packages::DownloadDemoSetList()
{
    // The transfer does not run as a Job, so isBusy() alone would not notice a download in
    // progress.
    if (isBusy() || (downloader != nullptr && downloader->isDownloading()))
        return;

    if (engine().GetGlobalOption ("demoSetListURL", {}).trim().isEmpty())
    {
        dialog().Open (VrnDialogWindow::warning, "DOWNLOAD DEMO SONGS",
                       "No address is set for the demo set list (the option \"demoSetListURL\").", nullptr, true);
        return;
    }

    // The answer can arrive after this object is gone, so the callback checks the alive flag
    // before it uses this.
    dialog().Open (VrnDialogWindow::question, "DOWNLOAD DEMO SONGS?",
                   "A file will be downloaded from the Internet, make sure you have a fast connection. "
                   "Click OK to start downloading.",
                   [this, alive = std::weak_ptr<bool> (alive)] (bool ok)
                   {
                       if (auto a = alive.lock(); a != nullptr && *a)
                           onDemoDownloadConfirmed (ok);
                   },
                   true);
}

void Packages::onDemoDownloadConfirmed (bool ok)
{
    // Checked again, because an export or import may have started while the question was open.
    if (! ok || isBusy())
        return;

    // A new download replaces the earlier one and stops it if it still runs.
    downloader.reset();
    downloaderPanel = nullptr;
    removeDemoFolder();
    // Each download's words carry its number. When download 4 replaces download 3, a word of 3
    // still in the queue no longer matches and is dropped.
    const auto number = ++demoDownloadNumber;
    demoEnded = false;

    // A fresh temporary folder of its own: nothing in the data folder is
    // touched, and another instance downloading at the same moment never
    // picks the same folder (and deletes it under this one).
    demoFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TovranaDemo-" + juce::Uuid().toString());
    // The download counts as ended at once here, since no transfer was started that could report
    // its end.
    if (! demoFolder.createDirectory())
    {
        demoEnded = true;
        dialog().Open (VrnDialogWindow::warning, "DOWNLOAD ERROR", "ERROR: The file cannot be written.", nullptr, true);
        return;
    }

    downloader = std::make_unique<VrnFileDownloader> (juce::URL (engine().GetGlobalOption ("demoSetListURL", {}).trim()),
                                                      demoFolder.getChildFile (juce::String (demoName) + ".zip"));
    auto& main = ui();
    downloader->setBounds (main.getLocalBounds());
    downloader->getPanel().onClick = [this] (const juce::MouseEvent& e) { onDownloadPanelClicked (e); };

    // The end may be reported on the transfer's thread: it is handled here.
    downloader->onDownloadDone = [this, number] (juce::String word)
    { whenDone ([this, number, word] { onDemoDownloadDone (number, word); }); };

    // Made transparent before it becomes visible, so that it does not flash at full strength
    // before the fade.
    downloader->setAlpha (0.0f);
    main.addAndMakeVisible (*downloader);
    downloaderPanel = downloader.get();
    juce::Desktop::getInstance().getAnimator().fadeIn (downloader.get(), 200);

    // Started only now, with the callback set and the panel in place. A returned text beginning
    // with "ERROR" means that the start failed; demoEnded then makes any word that still arrives
    // count for nothing.
    const auto started = downloader->DoStartDownload();
    if (started.startsWith ("ERROR"))
    {
        demoEnded = true;
        removeDemoFolder();
        editor.sendActionMessage ("CloseDownloader");
        dialog().Open (VrnDialogWindow::warning, "DOWNLOAD ERROR", started, nullptr, true);
    }
}

void Packages::onDownloadPanelClicked (const juce::MouseEvent&)
{
    dialog().Open (VrnDialogWindow::question, "STOP DOWNLOADING?", "Do you wish to interrupt the download?",
                   [this, alive = std::weak_ptr<bool> (alive)] (bool ok)
                   {
                       // The question may outlast both this object and the downloader, so both are
                       // checked. The clean-up is not done here but in onDemoDownloadDone, when
                       // the transfer's final word arrives.
                       if (auto a = alive.lock(); a != nullptr && *a && ok && downloader != nullptr)
                           downloader->StopDownload();
                   },
                   true);
}

/*  Each download ends once here: a stall reports "ABORTED" and then "KO",
    and words of a download that was replaced arrive too late to matter. */
void Packages::onDemoDownloadDone (int number, const juce::String& word)
{
    // After a stall, "ABORTED" sets demoEnded and does the clean-up, and the "KO" that follows
    // returns here, so the dialog and the clean-up come once.
    if (number != demoDownloadNumber || demoEnded || downloader == nullptr)
        return;
    demoEnded = true;

    if (word != "OK")
    {
        editor.sendActionMessage ("CloseDownloader");
        removeDemoFolder();
        // A download that ends without an "ERROR" text closes its panel with no further dialog.
        if (const auto error = downloader->getResultText(); error.startsWith ("ERROR"))
            dialog().Open (VrnDialogWindow::warning, "DOWNLOAD ERROR", error, nullptr, true);
        return;
    }

    // The panel stays up during unpacking and import, and is closed by the last step or by a
    // failure.
    downloader->getPanel().setTextAndProgress ("Copying files, please wait...", 1.0);

    const auto archive = demoFolder.getChildFile (juce::String (demoName) + ".zip");
    // Lies inside the demo folder, so that removing that folder takes the archive and the unpacked
    // files together.
    const auto unpacked = demoFolder.getChildFile ("unpacked");
    startJob ([this, archive, unpacked] (const std::atomic<bool>& stop)
    {
        juce::String reason;
        const auto ok = SongPackages::unpackArchive (archive, unpacked, [&stop] { return stop.load(); }, &reason);
        whenDone ([this, ok, unpacked, reason]
        {
            if (! ok)
            {
                // Nothing of a damaged archive is imported.
                removeDemoFolder();
                editor.sendActionMessage ("CloseDownloader");
                dialog().Open (VrnDialogWindow::warning, "FILE ERROR",
                               withReason ("The downloaded file is corrupted, please retry.", reason), nullptr, true);
                return;
            }

            // The archive must hold a top folder named as demoName, which is what gets imported.
            // The callback ignores its result: the temporary files go and the set list page is
            // shown after a failure too.
            doImportSetList (juce::URL (unpacked.getChildFile (demoName)), [this] (bool)
            {
                // Only now, as the import reads its files from this folder.
                removeDemoFolder();
                editor.sendActionMessage ("SwitchPanel=panel_setlist");
                editor.sendActionMessage ("CloseDownloader");
            });
        });
    });
}

void Packages::removeDemoFolder()
{
    if (demoFolder != juce::File())
        demoFolder.deleteRecursively();
    // Forgetting the folder makes repeated calls harmless: the failure paths, the next download
    // and the destructor can each call this without checking.
    demoFolder = juce::File();
}
