#include "TV2FileManager.h"

#include "library/SafeFiles.h"

#include <optional>

using TV2DataSets::SetListStructure;
using TV2DataSets::SongStructure;

namespace
{
constexpr const char* rootTag = TV2LibraryDocument::rootTag;

/** Section saves that only rewrite elements already in the file (the
    selection, a set list's name or song positions, a song's settings, basic
    data or track positions, the current song with its tracks), as opposed to
    adding, removing or refilling elements. Two such saves of the same set
    list and song write the same elements, so the later one may replace the
    earlier one while it waits, and the writer keeps the text of the songs
    they do not touch. */
bool rewritesInPlace (int flags, int mode) noexcept
{
    return (flags & ~15) == 0
        && ((flags & 2) == 0 || mode == 0 || mode == 4)
        && ((flags & 4) == 0 || mode == 0 || mode == 4 || mode == 5);
}

juce::XmlElement* findChildWithUuid (juce::XmlElement* parent, const juce::String& uuid, const char* tag = nullptr)
{
    if (parent == nullptr)
        return nullptr;

    for (auto* child : parent->getChildIterator())
        if ((tag == nullptr || SafeFiles::tagIs (*child, tag)) && child->getStringAttribute ("UUID") == uuid)
            return child;

    return nullptr;
}

SongStructure* findSong (SetListStructure* setList, const juce::String& uuid)
{
    if (setList == nullptr)
        return nullptr;
    return setList->songs.findIf ([&uuid] (const SongStructure& s) { return s.UUID == uuid; });
}

juce::XmlElement* createSetListElement (const SetListStructure& setList)
{
    auto* element = new juce::XmlElement ("SetList");
    element->setAttribute ("Name", setList.Name);
    element->setAttribute ("Notes", setList.Notes);
    element->setAttribute ("UUID", setList.UUID);
    return element;
}

void addSongs (juce::XmlElement& setListElement, const SetListStructure& setList)
{
    for (const auto& song : setList.songs)
        setListElement.addChildElement (TV2FileManager::createSongElementWithTracks (song).release());
}
} // namespace

//==============================================================================
/** What a whole save writes: every set list with its songs and tracks, and
    the selection, as they were when the save was asked for. */
struct TV2FileManager::LibrarySnapshot
{
    SetListArray setLists;
    std::optional<juce::String> currentSetListUuid, currentSongUuid;
};

/** What a section save needs of the records, copied when it was asked for:
    the current set list (with the songs its section reads) and the current
    song with its tracks. */
struct TV2FileManager::SectionSnapshot
{
    int flags = 0, mode = 0;
    juce::String uuid;
    std::unique_ptr<SetListStructure> setList;
    std::unique_ptr<SongStructure> song;

    // Written instead when the writer has no library to merge into (set only
    // while the writer's tree of this file is not known to come).
    std::shared_ptr<const LibrarySnapshot> wholeLibrary;
};

//==============================================================================
TV2FileManager::TV2FileManager() = default;

TV2FileManager::TV2FileManager (SetListArray* setListsToUse, const juce::File& dataFolder,
                                std::function<void*(const juce::String&)> queryFunction)
    : onProcessorQuery (std::move (queryFunction)),
      setLists (setListsToUse),
      libraryFile (dataFolder.getChildFile (libraryFileName))
{
}

TV2FileManager::~TV2FileManager() = default; // the writer, declared last, finishes first

void TV2FileManager::actionListenerCallback (const juce::String& message)
{
    if (message == "SaveAll")
        SaveAll();
    else if (message.startsWith ("SaveSong="))
        SaveSection (4, 0, message.fromFirstOccurrenceOf ("=", false, false));
    else if (message == "SaveMixer")
        SaveSection (12, 0, {});
}

void* TV2FileManager::query (const juce::String& command) const
{
    return onProcessorQuery != nullptr ? onProcessorQuery (command) : nullptr;
}

SetListStructure* TV2FileManager::currentSetList() const
{
    return static_cast<SetListStructure*> (query ("getCurrentSetList"));
}

SongStructure* TV2FileManager::currentSong() const
{
    return static_cast<SongStructure*> (query ("getCurrentSong"));
}

juce::File TV2FileManager::getBackupFile() const
{
    return libraryFile == juce::File() ? juce::File() : juce::File (libraryFile.getFullPathName() + ".bak");
}

TV2FileManager::Notice TV2FileManager::takePendingNotice()
{
    const juce::ScopedLock sl (noticeLock);
    return std::exchange (pendingNotice, {});
}

void TV2FileManager::waitForPendingSaves()
{
    writer.waitUntilIdle();
}

bool TV2FileManager::hasPendingSaves() const
{
    return writer.isBusy();
}

std::function<void()>& TV2FileManager::onWriterJobStarting()
{
    return writer.onJobStarting;
}

//==============================================================================
bool TV2FileManager::noteSetAside (bool atStartup, const juce::File& library, const juce::File& aside)
{
    const bool moved = aside != juce::File();
    const juce::File backup (library.getFullPathName() + ".bak");

    juce::String text = atStartup ? "The library file could not be read."
                                  : "The library file could not be read when the library was saved.";

    if (moved)
    {
        text << " It has been kept unchanged as \"" << aside.getFileName() << "\" in the folder \""
             << aside.getParentDirectory().getFullPathName() << "\".";
        text << (atStartup ? " Tovrana 2 has started with an empty library."
                           : " The whole library has been saved again.");
        if (backup.existsAsFile())
            text << " The last good copy of the library is \"" << backup.getFileName()
                 << "\" in the same folder: to go back to it, quit Tovrana 2 and copy it over \""
                 << library.getFileName() << "\".";
    }
    else
    {
        text << " It could not be moved aside either, so nothing will be saved to \""
             << library.getFullPathName() << "\" until that file is moved or repaired.";
    }

    {
        const juce::ScopedLock sl (noticeLock);
        pendingNotice = { "LIBRARY ERROR", text };
    }

    if (atStartup)
    {
        if (onNoticePending != nullptr)
            onNoticePending();
    }
    else
    {
        writer.postToMessageThread ([this] {
            if (onNoticePending != nullptr)
                onNoticePending();
        });
    }

    return moved;
}

bool TV2FileManager::setAsideWhileSaving()
{
    return noteSetAside (false, document.getFile(), document.setAsideExaminedFile());
}

//==============================================================================
bool TV2FileManager::LoadLibrary()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (libraryFile == juce::File() || ! libraryFile.existsAsFile())
        return false;

    // Whatever this manager was still writing lands first.
    waitForPendingSaves();

    const auto identity = TV2LibraryDocument::identityOf (libraryFile);
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::XmlElement> root;
    if (libraryFile.loadFileAsData (bytes))
        root = TV2LibraryDocument::parseLibrary (bytes);
    bytes.reset();

    if (root == nullptr)
    {
        noteSetAside (true, libraryFile, SafeFiles::setAsideUnreadable (libraryFile));
        return false;
    }

    if (setLists == nullptr)
        return false;

    setLists->clear();
    loadSetLists (*root);

    // The tree just read is the file as it is: the writer merges section
    // saves into it without reading and parsing the file again.
    auto parsed = std::make_shared<std::unique_ptr<juce::XmlElement>> (std::move (root));
    writer.post ({}, [this, parsed, identity, file = libraryFile] {
        document.useFile (file);
        document.adoptFile (std::move (*parsed), identity);
        document.prepareTexts(); // while the program starts, so the first save is as quick as the rest
        return true;
    }, {});
    documentFile = libraryFile;
    return true;
}
void TV2FileManager::loadSetLists (const juce::XmlElement& root)
{
    for (auto* setListElement : root.getChildIterator())
    {
        if (! SafeFiles::tagIs (*setListElement, "SetList"))
            continue;

        const auto countBefore = setLists->size();
        query ("addNewSetList=" + setListElement->getStringAttribute ("Name"));
        if (setLists->size() != countBefore + 1)
        {
            jassertfalse; // the query function must append one set list
            continue;
        }

        auto& setList = setLists->getLast();
        setList.UUID = setListElement->hasAttribute ("UUID") ? setListElement->getStringAttribute ("UUID")
                                                             : juce::Uuid().toString();
        setList.Notes = setListElement->getStringAttribute ("Notes");

        int highestId = 0;
        for (auto* songElement : setListElement->getChildIterator())
        {
            if (! SafeFiles::tagIs (*songElement, "Song"))
                continue;

            auto song = std::make_unique<SongStructure>();
            song->ID = ++highestId;
            song->UUID = songElement->hasAttribute ("UUID") ? songElement->getStringAttribute ("UUID")
                                                            : juce::Uuid().toString();
            LoadSongBasicData (songElement, song.get());
            Song_From_XML_to_Data (songElement, song.get());
            setList.songs.add (std::move (song));
        }
    }

    for (auto* global : root.getChildIterator())
    {
        if (! SafeFiles::tagIs (*global, "Global"))
            continue;

        query ("SelectSetListByUUID=" + global->getStringAttribute ("LastSelectedSetListUUID"));
        query ("SelectSongByUUID=" + global->getStringAttribute ("LastSelectedSongUUID"));
    }

    query ("Update");
}

//==============================================================================
std::shared_ptr<TV2FileManager::LibrarySnapshot> TV2FileManager::takeLibrarySnapshot() const
{
    auto snapshot = std::make_shared<LibrarySnapshot>();
    if (setLists != nullptr)
        snapshot->setLists = *setLists; // records by value; links to cards and strips stay behind
    if (auto* setList = currentSetList())
        snapshot->currentSetListUuid = setList->UUID;
    if (auto* song = currentSong())
        snapshot->currentSongUuid = song->UUID;
    return snapshot;
}

std::shared_ptr<TV2FileManager::SectionSnapshot> TV2FileManager::takeSectionSnapshot (int flags, int mode,
                                                                                      const juce::String& uuid) const
{
    auto snapshot = std::make_shared<SectionSnapshot>();
    snapshot->flags = flags;
    snapshot->mode = mode;
    snapshot->uuid = uuid;

    if (auto* setList = currentSetList())
    {
        auto copy = std::make_unique<SetListStructure>();
        copy->ID = setList->ID;
        copy->UUID = setList->UUID;
        copy->Name = setList->Name;
        copy->Notes = setList->Notes;

        // Only the songs the set list's or song's section reads.
        if ((flags & 2) != 0 && mode == 3)
        {
            copy->songs = setList->songs;
        }
        else if ((flags & 2) != 0 && mode == 4)
        {
            for (const auto& song : setList->songs)
            {
                auto& position = copy->songs.add (SongStructure());
                position.UUID = song.UUID;
                position.Position = song.Position;
            }
        }
        else if ((flags & 4) != 0 && (mode == 0 || mode == 5))
        {
            if (auto* song = findSong (setList, uuid))
                copy->songs.add (*song);
        }

        snapshot->setList = std::move (copy);
    }

    if (auto* song = currentSong())
        snapshot->song = std::make_unique<SongStructure> (*song);

    return snapshot;
}

//==============================================================================
void TV2FileManager::SaveAll (SaveCompletion onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (setLists == nullptr || setLists->isEmpty() || libraryFile == juce::File())
    {
        // Nothing is written, so an existing file is never replaced by an
        // empty library; the caller hears so after the saves before.
        writer.post ({}, [] { return false; }, std::move (onDone));
        return;
    }

    auto snapshot = takeLibrarySnapshot();
    documentFile = libraryFile;
    writer.post ("SaveAll", [this, snapshot, file = libraryFile] { return writeLibrary (file, *snapshot); },
                 std::move (onDone));
}

void TV2FileManager::SaveSection (int flags, int mode, juce::String uuid, SaveCompletion onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool documentComing = libraryFile != juce::File() && documentFile == libraryFile;

    if (! documentComing && (libraryFile == juce::File() || ! libraryFile.existsAsFile()))
    {
        SaveAll (std::move (onDone));
        return;
    }

    auto snapshot = takeSectionSnapshot (flags, mode, uuid);
    juce::String replacementKey;

    if (documentComing)
    {
        if (rewritesInPlace (flags, mode))
            replacementKey << "Section " << flags << " " << mode << " " << uuid
                           << " " << (snapshot->setList != nullptr ? snapshot->setList->UUID : juce::String ("-"))
                           << " " << (snapshot->song != nullptr ? snapshot->song->UUID : juce::String ("-"));
    }
    else
    {
        // The writer has not read this file yet. Should it be unreadable, or
        // gone by then, the whole library is written instead, as it is now.
        // Never replaced: the saves after it count on the tree it leaves.
        snapshot->wholeLibrary = takeLibrarySnapshot();
        if (! snapshot->wholeLibrary->setLists.isEmpty())
            documentFile = libraryFile;
    }

    writer.post (replacementKey, [this, snapshot, file = libraryFile] { return writeSection (file, *snapshot); },
                 std::move (onDone));
}

void TV2FileManager::CreateBackupFile (SaveCompletion onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    writer.post ({}, [this, file = libraryFile] {
        document.useFile (file);
        const auto disk = document.examine();
        return (disk == TV2LibraryDocument::Disk::known || disk == TV2LibraryDocument::Disk::library)
            && document.backUpExaminedFile();
    }, std::move (onDone));
}

//==============================================================================
// The writer's side of saving.

bool TV2FileManager::writeLibrary (const juce::File& file, const LibrarySnapshot& snapshot)
{
    using Disk = TV2LibraryDocument::Disk;
    if (snapshot.setLists.isEmpty() || file == juce::File())
        return false;

    document.useFile (file);

    auto root = std::make_unique<juce::XmlElement> (rootTag);
    auto* global = root->createNewChildElement ("Global");
    if (snapshot.currentSetListUuid.has_value())
        global->setAttribute ("LastSelectedSetListUUID", *snapshot.currentSetListUuid);
    if (snapshot.currentSongUuid.has_value())
        global->setAttribute ("LastSelectedSongUUID", *snapshot.currentSongUuid);

    for (const auto& setList : snapshot.setLists)
    {
        auto* element = createSetListElement (setList);
        addSongs (*element, setList);
        root->addChildElement (element);
    }

    // The tree is the library as asked for even if the file cannot be written
    // now: later section saves merge into it.
    document.setTree (std::move (root));

    // The backup takes the previous file only when it is a readable library;
    // an unreadable one is kept under its own name instead of being replaced.
    const auto disk = document.examine (true);
    if (disk == Disk::unreadable && ! setAsideWhileSaving())
        return false;
    if (disk == Disk::known || disk == Disk::library)
        document.backUpExaminedFile();

    return document.write();
}

bool TV2FileManager::writeSection (const juce::File& file, const SectionSnapshot& snapshot)
{
    using Disk = TV2LibraryDocument::Disk;
    document.useFile (file);

    const auto disk = document.examine();

    if (! document.hasTree())
    {
        // No file to merge into (missing, or unreadable: then it is set aside
        // first): the whole library from the records instead.
        return snapshot.wholeLibrary != nullptr && writeLibrary (file, *snapshot.wholeLibrary);
    }

    if (disk == Disk::unreadable)
    {
        // The file changed under us into something unreadable. It is kept
        // aside and the library as the saves so far made it is written anew.
        if (! setAsideWhileSaving())
            return false;
    }

    const int flags = snapshot.flags;
    if ((flags & 1) == 0 && (disk == Disk::known || disk == Disk::library))
        document.backUpExaminedFile();

    // The current song's section needs a current set list and song; without
    // them nothing of this save is written.
    if ((flags & 8) != 0 && (snapshot.setList == nullptr || snapshot.song == nullptr))
        return false;

    patchSections (*document.getRoot(), snapshot);
    return document.write();
}

void TV2FileManager::patchSections (juce::XmlElement& root, const SectionSnapshot& snapshot)
{
    const int flags = snapshot.flags, mode = snapshot.mode;
    const auto& uuid = snapshot.uuid;
    auto* curSetList = snapshot.setList.get();
    auto* curSong = snapshot.song.get();

    if (! rewritesInPlace (flags, mode))
        document.structureChanged();

    if ((flags & 1) != 0)
    {
        if (auto* global = SafeFiles::firstChildTagged (root, "Global"))
        {
            if (curSetList != nullptr)
                global->setAttribute ("LastSelectedSetListUUID", curSetList->UUID);
            if (curSong != nullptr)
                global->setAttribute ("LastSelectedSongUUID", curSong->UUID);
        }
    }

    auto* setListElement = curSetList != nullptr ? findChildWithUuid (&root, curSetList->UUID, "SetList") : nullptr;

    if ((flags & 2) != 0)
    {
        switch (mode)
        {
            case 0:
                if (setListElement != nullptr)
                {
                    setListElement->setAttribute ("Name", curSetList->Name);
                    setListElement->setAttribute ("Notes", curSetList->Notes);
                }
                break;

            case 1:
                if (curSetList != nullptr)
                    root.addChildElement (createSetListElement (*curSetList));
                break;

            case 2:
                if (auto* gone = findChildWithUuid (&root, uuid, "SetList"))
                {
                    if (gone == setListElement)
                        setListElement = nullptr;
                    root.removeChildElement (gone, true);
                }
                break;

            case 3:
                if (curSetList == nullptr)
                    break;

                if (uuid.isEmpty())
                {
                    auto* element = createSetListElement (*curSetList);
                    addSongs (*element, *curSetList);
                    root.addChildElement (element);
                }
                else if (setListElement != nullptr)
                {
                    setListElement->deleteAllChildElements();
                    addSongs (*setListElement, *curSetList);
                }
                break;

            case 4:
                if (setListElement != nullptr)
                {
                    for (const auto& song : curSetList->songs)
                    {
                        if (auto* element = findChildWithUuid (setListElement, song.UUID))
                        {
                            element->setAttribute ("Position", song.Position);
                            document.songChanged (element);
                        }
                    }
                }
                break;

            default:
                break;
        }
    }

    if ((flags & 4) != 0 && setListElement != nullptr)
    {
        switch (mode)
        {
            case 0:
                if (auto* song = findSong (curSetList, uuid))
                {
                    if (auto* element = findChildWithUuid (setListElement, uuid, "Song"))
                    {
                        Song_From_Data_to_XML (song, element);
                        document.songChanged (element);
                    }
                }
                break;

            case 1:
                if (curSong != nullptr)
                {
                    auto* element = new juce::XmlElement ("Song");
                    Song_From_Data_to_XML (curSong, element);
                    setListElement->addChildElement (element);
                }
                break;

            case 2:
                if (auto* element = findChildWithUuid (setListElement, uuid, "Song"))
                    setListElement->removeChildElement (element, true);
                break;

            case 4:
                if (curSong != nullptr)
                {
                    if (auto* songElement = findChildWithUuid (setListElement, curSong->UUID, "Song"))
                    {
                        for (auto* child : songElement->getChildIterator())
                            if (auto* track = curSong->tracks.findIf ([child] (const TV2DataSets::TrackStructure& t)
                                                                      { return t.UUID == child->getStringAttribute ("UUID"); }))
                                child->setAttribute ("Position", track->Position);
                        document.songChanged (songElement);
                    }
                }
                break;

            case 5:
                if (auto* song = findSong (curSetList, uuid))
                {
                    if (auto* element = findChildWithUuid (setListElement, uuid, "Song"))
                    {
                        SaveSongBasicData (song, element);
                        document.songChanged (element);
                    }
                }
                break;

            default:
                break;
        }
    }

    if ((flags & 8) != 0)
    {
        if (auto* element = findChildWithUuid (setListElement, curSong->UUID, "Song"))
        {
            Song_From_Data_to_XML (curSong, element);
            for (auto* child = element->getFirstChildElement(); child != nullptr;)
            {
                auto* next = child->getNextElement();
                if (SafeFiles::tagIs (*child, "Track"))
                    element->removeChildElement (child, true);
                child = next;
            }

            for (const auto& track : curSong->tracks)
                Track_From_Data_to_XML (&track, element->createNewChildElement ("Track"));

            document.songChanged (element);
        }
    }
}
