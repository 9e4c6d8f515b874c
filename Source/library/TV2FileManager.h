#pragma once

#include <juce_events/juce_events.h>

#include "library/TV2DataSets.h"

#include <functional>
#include <string_view>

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

    Files are written through a temporary file renamed over the target. A
    library file that cannot be read is never overwritten and never copied
    over the backup: it is moved aside as "Tovrana2SetLists.xml.unreadable"
    and a message for the user is left pending (takePendingNotice).

    The static functions convert one song or track to and from its XML
    elements; the library file and the song and set-list packages use them.

    Message thread only.
*/
class TV2FileManager : public juce::ActionListener
{
public:
    using SetListArray = TV2DataSets::StableArray<TV2DataSets::SetListStructure>;

    TV2FileManager() = default;
    TV2FileManager (SetListArray* setListsToUse, const juce::File& dataFolder,
                    std::function<void*(const juce::String&)> queryFunction);
    ~TV2FileManager() override = default;

    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================
    /** Loads the library into the set lists at start-up (they are emptied
        first when the file is a library). Returns false when there was no
        library file or it could not be read; an unreadable one is set aside. */
    bool LoadLibrary();

    /** Writes the whole library. Returns whether the file was written: false
        with no set list in memory (an existing file is left as it is) or when
        the write failed. */
    bool SaveAll();

    /** Patches sections of the library file: flags 1 Global, 2 the current
        set list, 4 a song of it, 8 the current song with its tracks; mode 0
        update, 1 add, 2 remove, 3 set list with its songs, 4 positions,
        5 basic song data. Returns whether the file was written. */
    bool SaveSection (int flags, int mode, juce::String uuid);

    /** Copies the library file over the backup when it is a readable library.
        An unreadable or missing library file leaves the backup as it is. */
    bool CreateBackupFile();

    /** The library file's full path with ".bak" appended. */
    juce::File getBackupFile() const;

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
    struct LibraryText;

    void* query (const juce::String& command) const;
    TV2DataSets::SetListStructure* currentSetList() const;
    TV2DataSets::SongStructure* currentSong() const;

    LibraryText readLibraryFile (bool needTree);
    bool setAside (bool atStartup);
    bool writeLibrary (const juce::XmlElement& root);
    bool writeBackup (const juce::MemoryBlock& bytes);
    void loadSetLists (const juce::XmlElement& root);

    Notice pendingNotice;

    struct Fingerprint
    {
        size_t size = 0, hash = 0;
        static Fingerprint of (const juce::MemoryBlock& bytes);
        bool operator== (const Fingerprint& other) const noexcept { return size == other.size && hash == other.hash; }
    };

    Fingerprint lastGoodFile { ~size_t(), 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2FileManager)
};
