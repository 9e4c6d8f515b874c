// The processor's side of the set-list page and the set-list commands: the
// list of set lists, the selection, the engine with no song and the library
// sections these commands save. Message thread only.
#include "PluginProcessor.h"

#include "SubGroupCore.h"
#include "VrnMidiFilePlayer.h"
#include "VrnSimpleMetronome.h"
#include "library/SafeFiles.h"
#include "library/TV2LibraryDocument.h"

using namespace TV2DataSets;

void PluginProjectAudioProcessor::selectSetListByID (int setListID)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentSetListID = setListID;
}

/*  Nothing of the last song's stays in the engine: its strips are gone
    (the caller deleted them), no song is current, the length is 0, and the
    MIDI file, the click and both effects fall silent. */
void PluginProjectAudioProcessor::resetToNoSong()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (strips.isEmpty());

    selectSongByID (0);
    songLengthSamples = 0;

    if (midiFilePlayer != nullptr)
        midiFilePlayer->Unload();

    metronome->setState (false);
    clearSoundOfLastSong();
    if (delayFx != nullptr)
        delayFx->setToggle (false);

    setPlayPosition (0.0);
}

void PluginProjectAudioProcessor::requestSetListSave (SetListSave what, const juce::String& setListUUID)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fileManager == nullptr)
        return;

    // Flags: 1 the selection (Global), 2 the set list; the mode says what
    // happens to the set list's element.
    switch (what)
    {
        case SetListSave::added:          fileManager->SaveSection (3, 1, {}); break;
        case SetListSave::addedWithSongs: fileManager->SaveSection (3, 3, {}); break;
        case SetListSave::removed:        fileManager->SaveSection (3, 2, setListUUID); break;
        case SetListSave::songsReplaced:  fileManager->SaveSection (3, 3, setListUUID); break;
        case SetListSave::names:          fileManager->SaveSection (2, 0, {}); break;
        case SetListSave::songPositions:  fileManager->SaveSection (2, 4, setListUUID); break;
    }
}

//==============================================================================
void PluginProjectAudioProcessor::requestSongSave (SongSave what, const juce::String& songUUID,
                                                   TV2FileManager::SaveCompletion onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! canSave (onDone))
        return;

    // Flags: 1 the selection (Global), 4 the song with the UUID, 8 the
    // current song with its tracks; modes 1 add, 2 remove, 5 basic data.
    switch (what)
    {
        case SongSave::added:           fileManager->SaveSection (5, 1, songUUID, std::move (onDone)); return;
        case SongSave::addedWithTracks: fileManager->SaveSection (13, 1, songUUID, std::move (onDone)); return;
        case SongSave::removed:         fileManager->SaveSection (5, 2, songUUID, std::move (onDone)); return;
        case SongSave::basicData:       fileManager->SaveSection (4, 5, songUUID, std::move (onDone)); return;
    }

    if (onDone != nullptr)
        onDone (false);
}

/*  The file is read as the writer leaves it once every save asked before
    has landed; the first Song element of any set list with the current
    song's UUID is the stored song. */
PluginProjectAudioProcessor::RevertResult PluginProjectAudioProcessor::revertCurrentSong()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (fileManager == nullptr || song == nullptr || setLists.isEmpty())
        return RevertResult::noLibrary;

    fileManager->waitForPendingSaves();
    const auto file = fileManager->libraryFile;
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return RevertResult::noLibrary;

    const auto root = TV2LibraryDocument::parseLibrary (bytes);
    if (root == nullptr || ! SafeFiles::tagIs (*root, "TV2SetLists"))
        return RevertResult::noLibrary;

    for (auto* setListElement : root->getChildIterator())
    {
        if (! SafeFiles::tagIs (*setListElement, "SetList"))
            continue;

        for (auto* songElement : setListElement->getChildIterator())
        {
            if (! SafeFiles::tagIs (*songElement, "Song") || songElement->getStringAttribute ("UUID") != song->UUID)
                continue;

            jassert (strips.isEmpty()); // the caller deleted the strips of the tracks that go
            TV2FileManager::LoadSongBasicData (songElement, song);
            TV2FileManager::Song_From_XML_to_Data (songElement, song);
            updateMarkers();
            return RevertResult::reverted;
        }
    }

    return RevertResult::notInFile;
}

bool PluginProjectAudioProcessor::isMidiFileLoaded() const noexcept
{
    return midiFilePlayer != nullptr && midiFilePlayer->isLoaded();
}

void PluginProjectAudioProcessor::applySongTempo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateSongTempo();
    refreshSongLength();
}

void PluginProjectAudioProcessor::setMetronomeCountIn (int bars)
{
    JUCE_ASSERT_MESSAGE_THREAD
    metronome->setCountInBars (juce::jlimit (0, 8, bars));
}
