#include "TV2FileManager.h"

#include "library/SafeFiles.h"

using TV2DataSets::SetListStructure;
using TV2DataSets::SongStructure;

namespace
{
constexpr const char* rootTag = "TV2SetLists";

/** The library's text: UTF-8 (a byte-order mark allowed) or UTF-16 with its
    mark. Bytes that are neither make the file unreadable. */
bool decodeText (const juce::MemoryBlock& bytes, juce::String& text)
{
    if (bytes.getSize() >= (size_t) std::numeric_limits<int>::max())
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (int) bytes.getSize();
    const auto* u = static_cast<const juce::uint8*> (bytes.getData());
    const bool utf16 = size >= 2 && ((u[0] == 0xff && u[1] == 0xfe) || (u[0] == 0xfe && u[1] == 0xff));

    if (! utf16 && ! juce::CharPointer_UTF8::isValidString (data, size))
        return false;

    text = juce::String::createStringFromData (data, size);
    return true;
}

/** The framework's text form with every line ending in CR LF: a line feed
    gets a carriage return before it unless it already has one. */
juce::MemoryBlock withCrLfLineEnds (const void* text, size_t size)
{
    juce::MemoryBlock out;
    out.ensureSize (size + size / 32 + 16);
    juce::MemoryOutputStream stream (out, false);

    const auto* bytes = static_cast<const char*> (text);
    size_t runStart = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
        {
            stream.write (bytes + runStart, i - runStart);
            stream.write ("\r", 1);
            runStart = i;
        }
    }

    stream.write (bytes + runStart, size - runStart);
    stream.flush();
    out.setSize (stream.getDataSize());
    return out;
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
struct TV2FileManager::LibraryText
{
    bool exists = false;
    bool readable = false;                  // a library (root element TV2SetLists)
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::XmlElement> root; // the parsed library, when it was asked for
};

TV2FileManager::Fingerprint TV2FileManager::Fingerprint::of (const juce::MemoryBlock& bytes)
{
    return { bytes.getSize(),
             std::hash<std::string_view>() (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize())) };
}

TV2FileManager::TV2FileManager (SetListArray* setListsToUse, const juce::File& dataFolder,
                                std::function<void*(const juce::String&)> queryFunction)
    : onProcessorQuery (std::move (queryFunction)),
      setLists (setListsToUse),
      libraryFile (dataFolder.getChildFile (libraryFileName))
{
}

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
    return std::exchange (pendingNotice, {});
}

//==============================================================================
TV2FileManager::LibraryText TV2FileManager::readLibraryFile (bool needTree)
{
    LibraryText result;
    if (libraryFile == juce::File() || ! libraryFile.existsAsFile())
        return result;

    result.exists = true;
    if (! libraryFile.loadFileAsData (result.bytes))
        return result;

    // The file this manager last read or wrote is known to be a library; a
    // whole save, which needs no tree, then skips parsing it again.
    const auto fingerprint = Fingerprint::of (result.bytes);
    if (! needTree && fingerprint == lastGoodFile)
    {
        result.readable = true;
        return result;
    }

    juce::String text;
    if (! decodeText (result.bytes, text))
        return result;

    auto root = SafeFiles::parseXmlText (text);
    if (root != nullptr && SafeFiles::tagIs (*root, rootTag))
    {
        result.readable = true;
        result.root = std::move (root);
        lastGoodFile = fingerprint;
    }

    return result;
}

bool TV2FileManager::setAside (bool atStartup)
{
    const auto aside = SafeFiles::setAsideUnreadable (libraryFile);
    const bool moved = aside != juce::File();
    const auto backup = getBackupFile();

    juce::String text = atStartup ? "The library file could not be read."
                                  : "The library file could not be read when the library was saved.";

    if (moved)
    {
        text << " It has been kept unchanged as \"" << aside.getFileName() << "\" in the folder \""
             << aside.getParentDirectory().getFullPathName() << "\".";
        text << (atStartup ? " Tovrana 2 has started with an empty library."
                           : " The whole library has been saved again from memory.");
        if (backup.existsAsFile())
            text << " The last good copy of the library is \"" << backup.getFileName()
                 << "\" in the same folder: to go back to it, quit Tovrana 2 and copy it over \""
                 << libraryFile.getFileName() << "\".";
    }
    else
    {
        text << " It could not be moved aside either, so nothing will be saved to \""
             << libraryFile.getFullPathName() << "\" until that file is moved or repaired.";
    }

    pendingNotice = { "LIBRARY ERROR", text };
    if (onNoticePending != nullptr)
        onNoticePending();

    return moved;
}

bool TV2FileManager::writeLibrary (const juce::XmlElement& root)
{
    juce::MemoryOutputStream stream;
    root.writeTo (stream, juce::XmlElement::TextFormat());
    stream.flush();
    const auto bytes = withCrLfLineEnds (stream.getData(), stream.getDataSize());
    if (! SafeFiles::writeBytesAtomically (libraryFile, bytes.getData(), bytes.getSize()))
        return false;

    lastGoodFile = Fingerprint::of (bytes);
    return true;
}

bool TV2FileManager::writeBackup (const juce::MemoryBlock& bytes)
{
    return SafeFiles::writeBytesAtomically (getBackupFile(), bytes.getData(), bytes.getSize());
}

bool TV2FileManager::CreateBackupFile()
{
    const auto library = readLibraryFile (false);
    return library.readable && writeBackup (library.bytes);
}

//==============================================================================
bool TV2FileManager::LoadLibrary()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (libraryFile == juce::File() || ! libraryFile.existsAsFile())
        return false;

    const auto library = readLibraryFile (true);
    if (library.root == nullptr)
    {
        setAside (true);
        return false;
    }

    if (setLists == nullptr)
        return false;

    setLists->clear();
    loadSetLists (*library.root);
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
bool TV2FileManager::SaveAll()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (setLists == nullptr || setLists->isEmpty() || libraryFile == juce::File())
        return false;

    // The backup takes the previous file only when it is a readable library;
    // an unreadable one is kept under its own name instead of being replaced.
    const auto previous = readLibraryFile (false);
    if (previous.readable)
        writeBackup (previous.bytes);
    else if (previous.exists && ! setAside (false))
        return false;

    juce::XmlElement root (rootTag);
    auto* global = root.createNewChildElement ("Global");
    if (auto* setList = currentSetList())
        global->setAttribute ("LastSelectedSetListUUID", setList->UUID);
    if (auto* song = currentSong())
        global->setAttribute ("LastSelectedSongUUID", song->UUID);

    for (const auto& setList : *setLists)
    {
        auto* element = createSetListElement (setList);
        addSongs (*element, setList);
        root.addChildElement (element);
    }

    return writeLibrary (root);
}

bool TV2FileManager::SaveSection (int flags, int mode, juce::String uuid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (libraryFile == juce::File() || ! libraryFile.existsAsFile())
        return SaveAll();

    auto* curSetList = currentSetList();
    auto* curSong = currentSong();

    auto library = readLibraryFile (true);
    if (library.root == nullptr)
    {
        // The file changed under us into something unreadable. The records in
        // memory hold the whole library, so it is kept aside and rewritten.
        return setAside (false) && SaveAll();
    }

    auto& root = *library.root;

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
    else
    {
        writeBackup (library.bytes);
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
                    for (const auto& song : curSetList->songs)
                        if (auto* element = findChildWithUuid (setListElement, song.UUID))
                            element->setAttribute ("Position", song.Position);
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
                    if (auto* element = findChildWithUuid (setListElement, uuid, "Song"))
                        Song_From_Data_to_XML (song, element);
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
                    if (auto* songElement = findChildWithUuid (setListElement, curSong->UUID, "Song"))
                        for (auto* child : songElement->getChildIterator())
                            if (auto* track = curSong->tracks.findIf ([child] (const TV2DataSets::TrackStructure& t)
                                                                      { return t.UUID == child->getStringAttribute ("UUID"); }))
                                child->setAttribute ("Position", track->Position);
                break;

            case 5:
                if (auto* song = findSong (curSetList, uuid))
                    if (auto* element = findChildWithUuid (setListElement, uuid, "Song"))
                        SaveSongBasicData (song, element);
                break;

            default:
                break;
        }
    }

    if ((flags & 8) != 0)
    {
        if (curSetList == nullptr || curSong == nullptr)
            return false;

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
        }
    }

    return writeLibrary (root);
}
