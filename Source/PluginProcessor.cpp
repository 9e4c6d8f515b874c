#include "PluginProcessor.h"

#include "ChannelStrip.h"
#include "PluginEditor.h"
#include "media/TV2VideoPlayer.h"
#include "online/VrnNotificationSystem.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

using namespace TV2DataSets;

namespace
{
/** The C library's atoi, without its undefined behaviour on overflow:
    leading blanks, an optional sign and digits; 0 when there are none. */
int atoiValue (const juce::String& text)
{
    const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
}

void* intResult (int value) noexcept
{
    return reinterpret_cast<void*> (static_cast<std::intptr_t> (value));
}
} // namespace

//==============================================================================
juce::File PluginProjectAudioProcessor::defaultDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Varnook Sonics")
        .getChildFile ("Tovrana2");
}

/*  Start-up. The thread pools are members and already run when the body
    starts; the steps below follow in start-up order. The crash handler, the
    MIDI-file player, the SoundFont file, the metronome, the subgroups and the
    MIDI output ports take their places between these steps as they are
    built. */
PluginProjectAudioProcessor::PluginProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("TV2", juce::AudioChannelSet::discreteChannels (numOutputChannels), true)),
      messageQueue ([this] (const juce::String& message) { deliverQueuedMessage (message); })
{
    JUCE_ASSERT_MESSAGE_THREAD

    onProcessorQuery = [this] (const juce::String& command) { return answerQuery (command); };
    onNewVersionNotice = [this] (const juce::String& text) { sendMessageToEditor ("NewUpdateAvailable=" + text); };

    // Data folder, import folder, and the options file, written at once so
    // that the folder and the file exist after the first start.
    const auto dataFolderFile = defaultDataFolder();
    dataFolder = dataFolderFile.getFullPathName() + juce::File::getSeparatorString();
    importFolder = juce::URL (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    globalOptions = std::make_unique<TV2GlobalOptions> (dataFolderFile);

    videoPlayer = std::make_unique<TV2VideoPlayer>();

    // Options as they are on disk now, applied to the engine.
    globalOptions->reload();
    applyImportFolderOption();
    globalOptions->applyEngineOptions();

    presets = std::make_unique<VrnSubPresets> (dataFolderFile);
    for (const auto* bank : { VrnSubPresets::dynamicsFile, VrnSubPresets::equaliserFile,
                              VrnSubPresets::delayFile, VrnSubPresets::reverbFile })
        presets->InstallFactoryBank (bank);

    // The library, with the last selection; its load ends with "Update".
    fileManager = std::make_unique<TV2FileManager> (&setLists, dataFolderFile, onProcessorQuery);
    fileManager->LoadLibrary();

    // The default map, replaced by the map file when there is one.
    midiMapManager = std::make_unique<TV2MidiMapManager> (dataFolderFile);

    notificationSystem = std::make_unique<VrnNotificationSystem> (
        dataFolderFile, GetGlobalOption (VrnNotificationSystem::serviceAddressOption, {}));
    notificationSystem->onUnreadCount = [this] (int count)
    {
        if (count > 0)
            sendMessageToEditor ("ShowNotifications");
    };

    // Ready for a default device; the device's own preparation clears the flag.
    prepareToPlay (44100.0, 256);
    isLoading.exchange (true);
}

/*  Shut-down. The editor is gone already. After these steps the members go
    in declaration order, the thread pools first. The MIDI output ports store
    their devices' identifiers between the library save and the options save. */
PluginProjectAudioProcessor::~PluginProjectAudioProcessor()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A slow seek ends its pass first: the strips it moves go with the members.
    backgroundSeek.cancelAndWait();
    endSlowSeek();
    Transport (false);

    if (fileManager != nullptr)
    {
        if (autoSaveOnExit().load())
            fileManager->SaveAll();
        else
            fileManager->SaveSection (1, 0, {});
    }

    globalOptions->saveIfNeeded();
}

//==============================================================================
void PluginProjectAudioProcessor::applyImportFolderOption()
{
    const auto text = GetGlobalOption (TV2OptionKeys::AudioFileImportDirectory, {});
    if (text.isEmpty())
        return;

    const juce::URL url (text);
    if (url.isLocalFile() && url.getLocalFile().exists())
        importFolder = url;
}

void PluginProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    playing = false;
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    isLoading.store (false);
}

void PluginProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* PluginProjectAudioProcessor::createEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* editor = new PluginProjectAudioProcessorEditor (*this);
    removeAllActionListeners();
    addActionListener (editor);
    return editor;
}

//==============================================================================
void PluginProjectAudioProcessor::SetGlobalOption (const juce::String& key, const juce::String& value)
{
    globalOptions->SetGlobalOption (key, value);
}

juce::String PluginProjectAudioProcessor::GetGlobalOption (const juce::String& key, const juce::String& defaultValue) const
{
    return globalOptions->GetGlobalOption (key, defaultValue);
}

//==============================================================================
void PluginProjectAudioProcessor::sendMessageToEditor (const juce::String& message)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendActionMessage (message);
    else
        messageQueue.post (message.toRawUTF8());
}

void PluginProjectAudioProcessor::handleCountInEnd() noexcept
{
    messageQueue.post (countInEndRequest);
}

void PluginProjectAudioProcessor::deliverQueuedMessage (const juce::String& message)
{
    if (! handleEngineRequest (message))
        sendActionMessage (message);
}

//==============================================================================
int PluginProjectAudioProcessor::getNextSetListID() const noexcept
{
    juce::uint32 largest = 0;
    for (const auto& setList : setLists)
        largest = juce::jmax (largest, static_cast<juce::uint32> (setList.ID));
    return static_cast<int> (largest + 1);
}

SetListStructure* PluginProjectAudioProcessor::getCurrentSetList() noexcept
{
    return setLists.findIf ([this] (const SetListStructure& s) { return s.ID == currentSetListID; });
}

void PluginProjectAudioProcessor::addNewSetList (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SetListStructure setList;
    setList.ID = getNextSetListID();
    setList.UUID = juce::Uuid().toString();
    setList.Name = name;
    currentSetListID = setLists.add (std::move (setList)).ID;
}

void PluginProjectAudioProcessor::selectSongByID (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentSongID = id;
    currentSong = nullptr;

    auto* setList = getCurrentSetList();
    if (setList == nullptr)
        return;

    SongStructure* found = nullptr;
    for (auto& song : setList->songs)
        if (song.ID == id)
            found = &song;

    if (found == nullptr)
        return;

    currentSong = found;
    setEffectSubOutputs (found->EffectSubOutput);
    setMetronomeSubOutputs (found->MetronomeSubOutput);
}

void PluginProjectAudioProcessor::selectSongByUUID (const juce::String& uuid)
{
    currentSongID = 0;
    currentSong = nullptr;

    auto* setList = getCurrentSetList();
    if (setList == nullptr)
        return;

    if (auto* song = setList->songs.findIf ([&uuid] (const SongStructure& s) { return s.UUID == uuid; }))
    {
        currentSong = song;
        currentSongID = song->ID;
    }
}

void* PluginProjectAudioProcessor::answerQuery (const juce::String& command)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto argument = [&command] { return command.fromFirstOccurrenceOf ("=", false, false); };

    if (command.startsWith ("addNewSetList="))
    {
        addNewSetList (argument());
    }
    else if (command.startsWith ("SelectSetList="))
    {
        currentSetListID = atoiValue (argument());
    }
    else if (command.startsWith ("SelectSetListByUUID="))
    {
        const auto uuid = argument();
        auto* setList = setLists.findIf ([&uuid] (const SetListStructure& s) { return s.UUID == uuid; });
        currentSetListID = setList != nullptr ? setList->ID : -1;
    }
    else if (command.startsWith ("SelectSong="))
    {
        selectSongByID (atoiValue (argument()));
    }
    else if (command.startsWith ("SelectSongByUUID="))
    {
        selectSongByUUID (argument());
    }
    else if (command == "getCurrentSetListID")
    {
        return intResult (currentSetListID);
    }
    else if (command == "getCurrentSongID")
    {
        return intResult (currentSongID);
    }
    else if (command == "getNextSetListID")
    {
        return intResult (getNextSetListID());
    }
    else if (command == "getCurrentSetList")
    {
        return getCurrentSetList();
    }
    else if (command == "getCurrentSong")
    {
        return getCurrentSong();
    }
    else if (command == "Update")
    {
        sendMessageToEditor ("UpdateUI");
    }

    return nullptr;
}

//==============================================================================
void PluginProjectAudioProcessor::setEffectSubOutputs (const juce::Array<int>& groupIndexes)
{
    setRouting (&SongStructure::EffectSubOutput, groupIndexes, effectReturnGroups, 0);
}

void PluginProjectAudioProcessor::setMetronomeSubOutputs (const juce::Array<int>& groupIndexes)
{
    const auto globalClickGroup = atoiValue (GetGlobalOption (TV2OptionKeys::ClickGlobalBusOut, "0"));
    setRouting (&SongStructure::MetronomeSubOutput, groupIndexes, clickGroups, globalClickGroup);
}

void PluginProjectAudioProcessor::setRouting (juce::Array<int> SongStructure::*songList, const juce::Array<int>& groupIndexes,
                                              juce::Array<int>& engineList, int overridingGroupNumber)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return;

    auto& stored = song->*songList;
    if (&groupIndexes != &stored)
        stored = groupIndexes;

    // Built outside the lock, so the audio thread only ever waits for the swap.
    juce::Array<int> routing (stored);
    if (overridingGroupNumber > 0)
        routing = { overridingGroupNumber - 1 };

    const juce::SpinLock::ScopedLockType lock (routingLock);
    engineList.swapWith (routing);
}

//==============================================================================
TVChannelStrip* PluginProjectAudioProcessor::addChannelStrip (TV2DataSets::TrackStructure& track)
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitForSeekWorker();

    // Opening the file and reading its first second happen before the audio
    // thread is kept out, which is only for the append.
    auto strip = std::make_unique<TVChannelStrip> (&track, (float) getSampleRate(), getBlockSize());
    strip->stripIndex = track.Position;
    track.strip = strip.get();

    const juce::ScopedLock sl (getCallbackLock());
    return strips.add (std::move (strip));
}

void PluginProjectAudioProcessor::deleteChannelStrips()
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitForSeekWorker();

    juce::OwnedArray<TVChannelStrip> leaving;
    {
        const juce::ScopedLock sl (getCallbackLock());
        leaving.swapWith (strips);
    }

    for (auto* strip : leaving)
        if (strip->track->strip == strip)
            strip->track->strip = nullptr;

    // Each strip's destructor waits for its streaming thread.
    leaving.clear();
}
