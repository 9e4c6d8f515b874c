#pragma once

#include <juce_events/juce_events.h>

#include "library/TV2DataSets.h"
#include "library/TV2LibraryDocument.h"
#include "library/TV2LibraryWriter.h"

#include <functional>
#include <memory>

/** The owner of the library file "Tovrana2SetLists.xml": it loads every set
    list at start-up, and saves the whole library or single sections of the
    file on request, keeping a byte-for-byte backup of the previous good file
    ("Tovrana2SetLists.xml.bak").

    The processor owns one file manager, points it at its array of set lists
    and gives it the query function through which the file manager learns the
    current set list and song and asks for set lists to be created and
    selected. Saves are asked for directly (SaveAll, SaveSection) or by the
    action messages "SaveAll", "SaveSong=<uuid>" and "SaveMixer" from any
    broadcaster the file manager listens to.

    Saving never holds up the message thread for the file. A save copies, on
    the message thread and at the moment it is asked for, what it will write
    (the whole library, or the set list, songs and selection its section
    needs); its own background writer (TV2LibraryWriter) then merges that into
    the library, makes the backup and writes the file. Saves are written in
    the order they were asked. A save that rewrites a section in place (the
    selection, a set list's name or song order, a song, its basic data or
    track order, the current song with its tracks, a whole save) replaces an
    identical save of the same set list and song that is still waiting, since
    it writes everything that one would have. The writer keeps the library's
    tree as it last read or wrote it, so a section save does not read and parse
    the file again; it still compares the file on disk with what it wrote and
    merges into the file as it is when someone else changed it.

    Results: SaveAll, SaveSection and CreateBackupFile take an optional
    completion, called on the message thread once the file has been written
    (true) or could not be (false), as late as that is. A caller that shows a
    save as done ("SUCCESS!", clearing a song's modified mark) does so there,
    never before; callbacks that outlive their caller capture IDs or UUIDs (or
    a SafePointer) and look the record up again. The action messages report
    nothing. Quitting calls waitForPendingSaves() after asking for its last
    save: it blocks until everything asked for has been written. Code that
    reads the library file itself (the mixer's revert) first waits for the
    saves asked before it: waitForPendingSaves(), or reading from the
    completion of a save.

    Files are written through a temporary file renamed over the target, so
    the file on disk is always a whole library. A library file that cannot be
    read is never overwritten and never copied over the backup: it is moved
    aside as "Tovrana2SetLists.xml.unreadable" and a message for the user is
    left pending (takePendingNotice).

    The static functions convert one song or track to and from its XML
    elements; the library file and the song and set-list packages use them.

    Message thread only (the writer is internal).
*/
class TV2FileManager : public juce::ActionListener
{
public:
    using SetListArray = TV2DataSets::StableArray<TV2DataSets::SetListStructure>;

    /** Told on the message thread whether the save wrote the library file. */
    using SaveCompletion = std::function<void (bool written)>;

    TV2FileManager();
    TV2FileManager (SetListArray* setListsToUse, const juce::File& dataFolder,
                    std::function<void*(const juce::String&)> queryFunction);

    /** Writes every save asked for so far before it returns; completions that
        have not run yet are dropped. */
    ~TV2FileManager() override;

    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================
    /** Loads the library into the set lists at start-up (they are emptied
        first when the file is a library). Returns false when there was no
        library file or it could not be read; an unreadable one is set aside. */
    bool LoadLibrary();

    /** Writes the whole library. Not written (false): no set list in memory
        (an existing file is left as it is), or the write failed. */
    void SaveAll (SaveCompletion onDone = {});

    /** Patches sections of the library file: flags 1 Global, 2 the current
        set list, 4 a song of it, 8 the current song with its tracks; mode 0
        update, 1 add, 2 remove, 3 set list with its songs, 4 positions,
        5 basic song data. Without a library file (and none being written)
        the whole library is written instead. The completion is told whether
        the file was written. */
    void SaveSection (int flags, int mode, juce::String uuid, SaveCompletion onDone = {});

    /** Copies the library file over the backup when it is a readable library,
        after the saves asked before. An unreadable or missing library file
        leaves the backup as it is. */
    void CreateBackupFile (SaveCompletion onDone = {});

    /** Blocks until every save asked for so far has been written, then runs
        the completions that are due. For quitting (and tests). */
    void waitForPendingSaves();

    /** A save is waiting or being written. */
    bool hasPendingSaves() const;

    /** The library file's full path with ".bak" appended. */
    juce::File getBackupFile() const;

    /** Called on the writer before each save (tests hold the writer here to
        stand for a slow disk). Set it while no save is pending. */
    std::function<void()>& onWriterJobStarting();

    //==============================================================================
    /** A message for the user, shown by the editor in its dialog. */
    struct Notice
    {
        juce::String title, text;
        bool isEmpty() const noexcept { return text.isEmpty(); }
    };

    /** Returns the message about an unreadable library file that is waiting
        to be shown, and forgets it (the user is told once). */
    Notice takePendingNotice();

    /** Called when a new notice is pending (for an editor that already exists). */
    std::function<void()> onNoticePending;

    //==============================================================================
    static void Song_From_Data_to_XML (const TV2DataSets::SongStructure* song, juce::XmlElement* element);
    static void SaveSongBasicData (const TV2DataSets::SongStructure* song, juce::XmlElement* element);
    static void Track_From_Data_to_XML (const TV2DataSets::TrackStructure* track, juce::XmlElement* element);
    static void LoadSongBasicData (const juce::XmlElement* element, TV2DataSets::SongStructure* song);
    static void Song_From_XML_to_Data (const juce::XmlElement* element, TV2DataSets::SongStructure* song);
    static juce::String helper_ArrayInt_to_CSV (const juce::Array<int>& list);
    static void helper_CSV_to_ArrayInt (const juce::String& text, juce::Array<int>& list);

    /** A new Song element with the song's settings and one Track child per track. */
    static std::unique_ptr<juce::XmlElement> createSongElementWithTracks (const TV2DataSets::SongStructure& song);

    //==============================================================================
    std::function<void*(const juce::String&)> onProcessorQuery;
    SetListArray* setLists = nullptr;
    juce::File libraryFile;

    static constexpr const char* libraryFileName = "Tovrana2SetLists.xml";

private:
    struct LibrarySnapshot;
    struct SectionSnapshot;

    void* query (const juce::String& command) const;
    TV2DataSets::SetListStructure* currentSetList() const;
    TV2DataSets::SongStructure* currentSong() const;
    void loadSetLists (const juce::XmlElement& root);

    std::shared_ptr<LibrarySnapshot> takeLibrarySnapshot() const;
    std::shared_ptr<SectionSnapshot> takeSectionSnapshot (int flags, int mode, const juce::String& uuid) const;

    // On the writer:
    bool writeLibrary (const juce::File& file, const LibrarySnapshot& snapshot);
    bool writeSection (const juce::File& file, const SectionSnapshot& snapshot);
    void patchSections (juce::XmlElement& root, const SectionSnapshot& snapshot);
    bool setAsideWhileSaving();

    /** Keeps the notice about an unreadable library file (moved to aside, or
        not moved when aside is invalid); true when it was moved. */
    bool noteSetAside (bool atStartup, const juce::File& library, const juce::File& aside);

    mutable juce::CriticalSection noticeLock;
    Notice pendingNotice;               // guarded by noticeLock

    // The file whose tree the writer has or will have when the saves posted so
    // far have run: a section save of any other file also carries the whole
    // library, written instead when the file turns out missing or unreadable.
    juce::File documentFile;

    TV2LibraryDocument document;        // the writer's
    TV2LibraryWriter writer;            // last: finishes before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2FileManager)
};
