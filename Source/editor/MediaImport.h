#pragma once

#include "editor/EditorFeature.h"
#include "library/TV2DataSets.h"

#include <functional>
#include <memory>
#include <vector>

class ThreadedAudioFileLoader;

/** Adding audio files to a song (referenced in place, or converted on a
    worker behind a progress overlay) and creating songs from MIDI files.

    Neither worker touches a library record: the audio worker writes files
    and the MIDI worker reads files and builds song records of its own. The
    new tracks and songs join the library here, on the message thread, when
    the worker's end message arrives. One import of each kind runs at a
    time; a second one is refused with a message. Destroying the feature
    stops and joins its workers.

    Owned by the editor; message thread only. */
class MediaImport : public EditorFeature
{
public:
    explicit MediaImport (PluginProjectAudioProcessorEditor& owner);
    ~MediaImport() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    //==============================================================================
    // Audio files into the current song

    /** The mixer's add-files button: asks for audio files, then
        AddFilesToSongWithRequests. */
    void AddFilesToSong();

    /** The current song receives these audio files, after asking how to
        import them when the option "ImportFileMethod" says so (1 ask, 2
        convert, anything else reference). */
    void AddFilesToSongWithRequests (const juce::Array<juce::URL>& files);

    /** Starts the import: raises the engine's loading flag and covers the
        user interface with the loader's progress overlay. */
    void doAddFilesToSong (const juce::Array<juce::URL>& files, bool convert);

    /** An audio import has ended ("ConversionDone="): the files that became
        tracks are added to the song, the overlay goes and the loading flag is
        cleared; then the mixer is rebuilt, or the user told that nothing
        could be added. Files that could not be added are named. */
    void conversionDone (int numFiles);

    /** The running audio import, or nullptr. */
    ThreadedAudioFileLoader* getLoader() const noexcept { return loader.get(); }

    //==============================================================================
    // Songs from MIDI files

    /** The song command "CREATEMULTI": makes sure a set list exists, then
        asks for MIDI files. */
    void createMulti();

    /** With permission to read files: asks for MIDI and karaoke files. */
    void createMultiPermissionCallback (bool permitted);

    /** The chosen files (none when the chooser was cancelled). */
    void createMultiChooserCallback (const juce::Array<juce::URL>& chosen);

    /** One new song for each MIDI or karaoke file, made on a worker behind
        the wait box; the songs join the current set list when it ends. */
    void CreateMultipleSongsFromFileSelector (const juce::Array<juce::URL>& files);

    /** "FinishedCreatingSongsFromFiles": the new songs join their set list,
        which is saved; the set-list page is rebuilt and its first song
        selected; files that could not be loaded are named. */
    void songsFromMidiFilesDone();

    /** Appends the songs to the set list with the next IDs and positions
        and colours from the palette in turn, and saves the set list; the
        number of songs added. */
    int addNewSongs (TV2DataSets::SetListStructure& setList, std::vector<TV2DataSets::SongStructure> songs);

    /** An import of either kind is running. */
    bool isImporting() const noexcept;

    //==============================================================================
    // Seams: the platform's file chooser and three-button question unless set

    /** Shows a chooser of several files; done receives them (none when
        cancelled). */
    std::function<void (const juce::String& title, const juce::File& start, const juce::String& patterns,
                        std::function<void (const juce::Array<juce::URL>&)> done)>
        chooseFiles;

    /** Asks "Convert", "Reference" or "Cancel"; answer receives 0, 1 or 2. */
    std::function<void (std::function<void (int button)> answer)> askHowToImport;

private:
    class MidiSongsWorker;

    void launchChooser (const juce::String& patterns, std::function<void (const juce::Array<juce::URL>&)> done);
    void rememberFolderOf (const juce::Array<juce::URL>& chosen);
    void askToStopImport();
    void refuseSecondImport();

    std::unique_ptr<ThreadedAudioFileLoader> loader;
    juce::String importSetListUUID, importSongUUID;

    std::unique_ptr<MidiSongsWorker> midiWorker;

    /** Callbacks of choosers and boxes that may outlive the feature check it. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (MediaImport)
};
