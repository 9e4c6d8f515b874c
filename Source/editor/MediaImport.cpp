/*
 * Brings audio files into the current song as tracks and MIDI files into the current set list as
 * new songs. Both imports take the same path: a chooser, a background worker that reports to the
 * editor as its action listener, and a message route back here, where the result is taken over on
 * the message thread. The two workers share one slot, so a second import is refused while either
 * exists. The target is remembered by UUID, not by pointer, and looked up again at the end,
 * because the library can change meanwhile. An audio import also has to pair beginLoading() with
 * endLoading().
 */
#include "editor/MediaImport.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "editor/ThreadedAudioFileLoader.h"
#include "engine/MidiFileSong.h"
#include "engine/TV2EngineControl.h"
#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "library/NewSongs.h"
#include "media/AudioFileImport.h"
#include "ui/PluginUI.h"
#include "widgets/VrnAlertWindow.h"
#include "widgets/VrnDialogWindow.h"

namespace
{
const juce::String chooserTitle = "Select file(s) to import";
const juce::String audioPatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";
const juce::String midiPatterns = "*.mid;*.kar";

// The answers of the import question, as askHowToImport reports them.
constexpr int importConvert = 0, importReference = 1, importCancel = 2;

// Finds the set list by UUID, null when it is gone. The pointer leads into the engine's own list,
// so use it at once rather than keeping it across a callback.
TV2DataSets::SetListStructure* findSetList (TV2EngineControl& engine, const juce::String& uuid)
{
    auto& setLists = engine.getSetLists();
    for (int i = 0; i < setLists.size(); ++i)
        if (setLists[i].UUID == uuid)
            return &setLists[i];
    return nullptr;
}

// Takes a null set list so that it can be chained onto findSetList(): the result is null whether
// the set list or the song has disappeared.
TV2DataSets::SongStructure* findSong (TV2DataSets::SetListStructure* setList, const juce::String& uuid)
{
    if (setList != nullptr)
        for (int i = 0; i < setList->songs.size(); ++i)
            if (setList->songs[i].UUID == uuid)
                return &setList->songs[i];
    return nullptr;
}

/** The files as tracks of the song: the next IDs and positions, a new UUID
    each, named after their files. */
void addTracks (TV2DataSets::SongStructure& song, const std::vector<juce::File>& files)
{
    // The highest ID counts, not the number of tracks, so gaps left in the numbering cannot lead
    // to a duplicate: with IDs 1, 2 and 5 the next track gets 6, not 4. Position has its own
    // maximum, as the two need not agree. In a song without tracks both start at 1.
    int maxID = 0, maxPosition = 0;
    for (int i = 0; i < song.tracks.size(); ++i)
    {
        maxID = juce::jmax (maxID, song.tracks[i].ID);
        maxPosition = juce::jmax (maxPosition, song.tracks[i].Position);
    }

    for (const auto& file : files)
    {
        TV2DataSets::TrackStructure track;
        track.ID = ++maxID;
        track.Position = ++maxPosition;
        track.UUID = juce::Uuid().toString();
        track.fileURL = juce::URL (file);
        track.Name = file.getFileNameWithoutExtension();
        song.tracks.add (std::move (track));
    }
}

juce::String listed (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\n");
}
} // namespace

//==============================================================================
/** Reads MIDI files into new song records, each with a copy of its file in
    the song's media folder. Touches no library record: the records it makes
    are handed over by songsFromMidiFilesDone() on the message thread. */
class MediaImport::MidiSongsWorker : public juce::Thread, public juce::ActionBroadcaster
{
public:
    // Copies the target's UUID and name while still on the calling thread. The running worker
    // therefore needs no pointer into the library, where the set list may be changed or removed.
    MidiSongsWorker (juce::Array<juce::URL> files, juce::File importFolder, const TV2DataSets::SetListStructure& target)
        : juce::Thread ("createSongsFromMidiFilesWorker"), urls (std::move (files)), baseFolder (std::move (importFolder))
    {
        setList.UUID = target.UUID;
        setList.Name = target.Name;
    }

    // Has to stop the thread here, while the members that run() uses still exist. The wait has no
    // time limit, and run() checks for the request once per file, so it can last as long as the
    // file in work.
    ~MidiSongsWorker() override { stopThread (-1); }

    void run() override
    {
        for (const auto& url : urls)
        {
            // Leaving here skips the finish message, so an abandoned run hands over nothing.
            if (threadShouldExit())
                return;

            const auto file = localMediaFile (url);
            if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
                continue;

            juce::String whyNot;
            auto data = VrnMidiFileData::fromFile (file, &whyNot);
            if (data == nullptr)
            {
                failed.add (file.getFileName() + " (" + whyNot + ")");
                continue;
            }

            // The UUID names the song's media folder, so it is given here.
            auto song = MidiFileSong::fromMidiFile (*data, file.getFileName());
            NewSongs::giveFreshUUIDs (song, true);

            const auto folder = MediaFolders::songMediaFolder (baseFolder, setList, song, &whyNot);
            if (folder == juce::File())
            {
                failed.add (file.getFileName() + " (" + whyNot + ")");
                continue;
            }

            const auto copy = AudioFileImport::copyInto (file, folder);
            if (copy == juce::File())
            {
                failed.add (file.getFileName() + " (it could not be copied into " + folder.getFullPathName() + ")");
                continue;
            }

            // The song points to the copy in its own media folder, not to the chosen file. It
            // joins the list last, after every step that can fail, so songs holds complete records
            // only.
            song.midifileURL = juce::URL (copy);
            songs.push_back (std::move (song));
        }

        // Sent even when no file could be read, because the handler also closes the wait dialog
        // and shows the failures. The thread is still running at this moment, which is why the
        // handler waits for it before reading the results.
        sendActionMessage ("FinishedCreatingSongsFromFiles");
    }

    const juce::String& getSetListUUID() const noexcept { return setList.UUID; }

    // Read once the thread has ended.
    std::vector<TV2DataSets::SongStructure> songs;
    juce::StringArray failed;

private:
    const juce::Array<juce::URL> urls;
    const juce::File baseFolder;
    TV2DataSets::SetListStructure setList; // its name and UUID only
};

//==============================================================================
MediaImport::MediaImport (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

MediaImport::~MediaImport()
{
    // Waits for the MIDI file in work to end. Songs read so far are dropped with the worker, as
    // they were not yet in the library.
    midiWorker.reset();

    // Quitting during an import: the file in work is abandoned and nothing
    // joins the song; the audio thread must not stay shut out.
    if (loader != nullptr)
    {
        loader.reset();
        engine().endLoading();
    }
}

void MediaImport::registerRoutes (UiEventRoutes&, EditorMessageRoutes& messages)
{
    messages.add (EditorMessage::ConversionDone,
                  [this] (const juce::String& argument) { conversionDone (argument.getIntValue()); });

    messages.add (EditorMessage::FinishedCreatingSongsFromFiles, [this] (const juce::String&) { songsFromMidiFilesDone(); });
}

// A worker exists until its done handler resets it, so an import still counts as running after its
// thread has ended, until the results are taken over.
bool MediaImport::isImporting() const noexcept
{
    return loader != nullptr || midiWorker != nullptr;
}

void MediaImport::refuseSecondImport()
{
    // Native: the in-app dialog lies under the import's overlay.
    dialog().Open (VrnDialogWindow::message, "IMPORT IN PROGRESS",
                   "Please wait until the files being imported now are done, then try again.", nullptr, true);
}

//==============================================================================
void MediaImport::launchChooser (const juce::String& patterns, std::function<void (const juce::Array<juce::URL>&)> done)
{
    const juce::File start (editor.lastAudioFilesDirectory);
    // When chooseFiles is set it replaces the platform's chooser and gets the same title, folder
    // and patterns.
    if (chooseFiles)
    {
        chooseFiles (chooserTitle, start, patterns, std::move (done));
        return;
    }

    // The callback holds done alone and not this object, since it may arrive after the page is
    // gone. It is up to done to check alive before touching any member.
    editor.fileChooser.launch ({ chooserTitle, start, patterns, VrnFileChooser::Mode::openFiles },
                               [done = std::move (done)] (const juce::Array<juce::File>& files)
                               {
                                   juce::Array<juce::URL> urls;
                                   for (const auto& file : files)
                                       urls.add (juce::URL (file));
                                   done (urls);
                               });
}

void MediaImport::rememberFolderOf (const juce::Array<juce::URL>& chosen)
{
    // The first file decides the folder. When it does not resolve to a local file, the folder
    // remembered before stays.
    const auto first = localMediaFile (chosen.getFirst());
    if (first == juce::File())
        return;

    editor.rememberFolder ("lastAudioFilesDirectory", first.getParentDirectory());
}

void MediaImport::AddFilesToSong()
{
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr || setList->songs.isEmpty())
    {
        dialog().Open (VrnDialogWindow::selfClosingMessage, "THERE ARE NO SONGS", "Please create at least one Song.",
                       nullptr, false);
        return;
    }

    launchChooser (audioPatterns, [this, alive = std::weak_ptr<bool> (alive)] (const juce::Array<juce::URL>& chosen)
    {
        // The expiry test must come first: once alive has expired, this is dangling and no member
        // may be used. An empty choice means the chooser was cancelled.
        if (alive.expired() || chosen.isEmpty())
            return;
        rememberFolderOf (chosen);
        AddFilesToSongWithRequests (chosen);
    });
}

void MediaImport::AddFilesToSongWithRequests (const juce::Array<juce::URL>& files)
{
    // A value of 2 converts without asking, and 1, also the default when nothing is stored, asks
    // each time. Any other value links the files without asking; text that is not a number reads
    // as 0 and so falls in that group.
    const auto method = engine().GetGlobalOption ("ImportFileMethod", "1").getIntValue();
    if (method == 2)
    {
        doAddFilesToSong (files, true);
        return;
    }
    if (method != 1)
    {
        doAddFilesToSong (files, false);
        return;
    }

    // Holds the files by value, because the question is answered after this method has returned.
    // An answer other than the two import buttons leaves the song as it is.
    auto answer = [this, files, alive = std::weak_ptr<bool> (alive)] (int button)
    {
        if (! alive.expired() && (button == importConvert || button == importReference))
            doAddFilesToSong (files, button == importConvert);
    };

    if (askHowToImport)
    {
        askHowToImport (std::move (answer));
        return;
    }

    // The box is built here, with its buttons' results set here: the
    // framework's three-button message box reports 1, 2 and 0 on Linux for
    // the first, second and third button (so Cancel would convert).
    auto* box = new VrnAlertWindow ("ADD AUDIO TRACK(s)",
                                    "Convert: import into WAV format\nReference: link from its source.\n\n"
                                    "When convert, a new folder will be created for these files under the "
                                    "path you chose in the Settings page.",
                                    juce::MessageBoxIconType::QuestionIcon, &editor);
    // Results are shifted by one to keep 0 for Cancel, which is also what a box dismissed without
    // a button reports. The callback shifts back: 1 becomes importConvert (0), 2 becomes
    // importReference (1), and 0 becomes importCancel (2).
    box->addButton ("Convert", importConvert + 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Reference", importReference + 1);
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result)
                                                               { answer (result > 0 ? result - 1 : importCancel); }),
                          true);
}

void MediaImport::doAddFilesToSong (const juce::Array<juce::URL>& files, bool convert)
{
    // The target is the song that is current now, after the question was answered, which may
    // differ from the one shown when the chooser opened.
    auto* setList = engine().getCurrentSetList();
    auto* song = engine().getCurrentSong();
    if (setList == nullptr || song == nullptr)
        return;

    // Tested here and not just before the chooser, because another import may have started while
    // the chooser or the question was open.
    if (isImporting())
    {
        refuseSecondImport();
        return;
    }

    juce::File folder;
    if (convert)
    {
        // The folder is settled before beginLoading(), so this early return has nothing to undo.
        juce::String whyNot;
        const auto path = editor.getSongDocumentPathString (setList, song, &whyNot);
        if (path.isEmpty())
        {
            dialog().Open (VrnDialogWindow::warning, "ERROR!", "The files were not added: " + whyNot + ".", nullptr, true);
            return;
        }
        folder = juce::File (path);
    }

    // From here on endLoading() must follow, either in conversionDone() or in the destructor. A
    // new return between this line and the loader's start would leave loading switched on.
    engine().beginLoading();
    importSetListUUID = setList->UUID;
    importSongUUID = song->UUID;

    loader = std::make_unique<ThreadedAudioFileLoader> (files, convert, folder);
    // The listener and the click handler are set before start(), so a very short import cannot
    // finish unheard.
    loader->addActionListener (&editor);
    loader->onClick = [this] { askToStopImport(); };
    loader->setBounds (ui().getLocalBounds());
    ui().addAndMakeVisible (loader.get());
    loader->toFront (false);
    loader->start();
}

void MediaImport::askToStopImport()
{
    // The question can outlast the import it was asked about. The loader's address is kept as
    // asked, so a late answer is dropped when that loader is gone or another one has taken its
    // place.
    dialog().Open (VrnDialogWindow::question, "STOP CONVERSION?", "Do you wish to stop importing files?",
                   [this, asked = loader.get(), alive = std::weak_ptr<bool> (alive)] (bool ok)
                   {
                       if (alive.expired() || loader == nullptr || loader.get() != asked)
                           return;
                       if (ok)
                           loader->stop();
                       else
                           loader->resume();
                   },
                   true);
}

void MediaImport::conversionDone (int numFiles)
{
    std::vector<juce::File> files;
    juce::StringArray failures;
    auto* song = engine().getCurrentSong();

    if (loader != nullptr)
    {
        // The loader's lists are read after its work has ended, and copied out before reset()
        // destroys them.
        loader->waitUntilFinished();
        files = loader->importedFiles();
        failures = loader->failures();
        loader.reset();

        song = findSong (findSetList (engine(), importSetListUUID), importSongUUID);
        if (song == nullptr)
            for (const auto& file : files)
                failures.add (file.getFileName() + ": its song is gone");
        else
            addTracks (*song, files);
        // With a loader, the count from the message is replaced by the tracks really added. If 3
        // files were chosen and 1 failed, it is 2: the mixer is rebuilt and the warning names the
        // third. If the song is gone it is 0, and the branch below lists every imported file as a
        // failure.
        numFiles = song != nullptr ? (int) files.size() : 0;
    }

    // Called after the tracks have joined the song, so loading stays in force while the track list
    // changes, and before the early return below, so a failed import ends it too.
    engine().endLoading();

    if (numFiles <= 0)
    {
        auto text = juce::String ("Apparently one or more files you've selected are not valid.");
        if (! failures.isEmpty())
            text << "\n\n" << listed (failures);
        dialog().Open (VrnDialogWindow::warning, "INVALID FILES!", text, nullptr, true);
        return;
    }

    if (song != nullptr)
        song->modified = true;

    pages().mixer->CreateMixer();

    // Despite its name, this option also triggers a save right after an import.
    if (engine().GetGlobalOption ("AutoSaveOnExit", {}) == "1")
        editor.sendActionMessage ("SaveMixer");

    if (! failures.isEmpty())
        dialog().Open (VrnDialogWindow::warning, "INVALID FILES!",
                       "The following files could not be added:\n" + listed (failures), nullptr, true);
}

//==============================================================================
void MediaImport::createMulti()
{
    // The new songs need a set list to go into, so an empty library gets one before the chooser
    // opens. It stays even if the chooser is then cancelled.
    if (engine().getSetLists().isEmpty())
    {
        engine().addNewSetList ("New Set List");
        engine().requestSetListSave (TV2EngineControl::SetListSave::added);
        pages().setList->CreateSetListPage();
    }

    // Reading chosen files needs no permission on this platform.
    createMultiPermissionCallback (true);
}

void MediaImport::createMultiPermissionCallback (bool permitted)
{
    if (! permitted)
    {
        dialog().Open (VrnDialogWindow::selfClosingMessage, "MISSING PERMISSIONS", "You should allow reading from file.",
                       nullptr, false);
        return;
    }

    launchChooser (midiPatterns, [this, alive = std::weak_ptr<bool> (alive)] (const juce::Array<juce::URL>& chosen)
    {
        if (! alive.expired())
            createMultiChooserCallback (chosen);
    });
}

void MediaImport::createMultiChooserCallback (const juce::Array<juce::URL>& chosen)
{
    if (chosen.isEmpty())
        return;

    rememberFolderOf (chosen);
    CreateMultipleSongsFromFileSelector (chosen);
}

void MediaImport::CreateMultipleSongsFromFileSelector (const juce::Array<juce::URL>& files)
{
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr || files.isEmpty())
        return;

    if (isImporting())
    {
        refuseSecondImport();
        return;
    }

    // Opened after all the early returns, because songsFromMidiFilesDone() is what closes it and
    // that runs only once a worker has started.
    dialog().Open (VrnDialogWindow::wait, "IMPORTING FILES", "Please wait while scanning and importing files...",
                   [] (bool) {}, false);

    // The songs' folders are named by the worker, once it has read their
    // names, below the base folder that getSongDocumentPathString uses.
    const auto base = MediaFolders::baseFolder (engine().getImportFolder());

    midiWorker = std::make_unique<MidiSongsWorker> (files, base, *setList);
    midiWorker->addActionListener (&editor);
    midiWorker->startThread();
}

void MediaImport::songsFromMidiFilesDone()
{
    editor.closeWaitDialog();

    juce::StringArray failures;
    if (midiWorker != nullptr)
    {
        // The finish message is sent from inside run(), so the thread may still be ending. After
        // this wait nothing else writes to songs or failed.
        midiWorker->waitForThreadToExit (-1);
        failures = midiWorker->failed;
        // The songs and the UUID are taken out before reset(), which destroys the worker and also
        // lets isImporting() turn false.
        auto songs = std::move (midiWorker->songs);
        const auto setListUUID = midiWorker->getSetListUUID();
        midiWorker.reset();

        // The set list may have been deleted during the import. Its songs then have nowhere to go
        // and are reported by name with the other failures.
        if (auto* setList = findSetList (engine(), setListUUID))
            addNewSongs (*setList, std::move (songs));
        else
            for (const auto& song : songs)
                failures.add (song.Name + " (its set list is gone)");
    }

    pages().setList->CreateSetListPage();
    pages().setList->selectFirstSong();

    if (! failures.isEmpty())
        dialog().Open (VrnDialogWindow::warning, "LOAD ERROR",
                       "The following files could not be loaded:\n" + listed (failures), nullptr, true);
}

int MediaImport::addNewSongs (TV2DataSets::SetListStructure& setList, std::vector<TV2DataSets::SongStructure> songs)
{
    const auto& palette = TV2DataSets::backgroundColorPalette;
    int count = 0;
    for (auto& song : songs)
    {
        // Colours run through the palette in order and start again at its first entry when there
        // are more songs than colours. Counting begins at 0 for each import, whatever colours the
        // set list already uses. The colour is set before the song is moved away in the next line.
        song.Color = palette[(size_t) count % palette.size()];
        NewSongs::add (setList, std::move (song), NewSongs::Place::atTheEnd);
        ++count;
    }

    // Compares addresses, so setList must be the engine's own record and not a copy. If the user
    // switched to another set list during the import, the songs went into one that is not current,
    // and the whole library is saved instead.
    if (&setList == engine().getCurrentSetList())
        engine().requestSetListSave (TV2EngineControl::SetListSave::songsReplaced, setList.UUID);
    else
        engine().requestSave (TV2EngineControl::SaveRequest::wholeLibrary);
    return count;
}
