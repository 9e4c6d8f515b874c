// The processor's start-up and shut-down, its application state and query
// function, and the way its messages reach the editor.
#include "support/LibraryFixtures.h"
#include "support/TestKit.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "media/TV2VideoPlayer.h"
#include "online/VrnNotificationSystem.h"

#include <cstdint>
#include <thread>
#include <vector>

using namespace TV2DataSets;

namespace
{
/** Collects the processor's action messages, noting whether each arrived on the message thread. */
struct MessageRecorder final : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        // The flag can only fall: one delivery on another thread leaves it false, whatever
        // follows, so a test need read it only once at the end.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        messages.add (message);
    }

    juce::StringArray messages;
    bool onMessageThread = true;
};

// The query function answers with a pointer, and numeric commands carry their number in the
// pointer value itself, so nullptr reads as 0. Use this only for commands that answer a number; a
// real address would be cut down to an int.
int queryInt (PluginProjectAudioProcessor& p, const juce::String& command)
{
    return static_cast<int> (reinterpret_cast<std::intptr_t> (p.onProcessorQuery (command)));
}

// Appends a song and returns a reference to the stored one, not to the local. Tests keep such
// references while further songs and set lists are added, so they depend on stored songs staying
// at their address. The ID is not checked for duplicates, which one test uses on purpose.
SongStructure& addSong (SetListStructure& setList, int id, const juce::String& name)
{
    SongStructure song;
    song.ID = id;
    // Taken before the song is added, so positions count from zero: the first song gets 0, the
    // second 1.
    song.Position = setList.songs.size();
    song.UUID = juce::Uuid().toString();
    song.Name = name;
    return setList.songs.add (std::move (song));
}

// The member pointer picks which routing list to read. The copy is made while the lock is held,
// since the return value is built before the lock object is destroyed, so callers can compare it
// at leisure.
juce::Array<int> routingOf (PluginProjectAudioProcessor& p, juce::Array<int> PluginProjectAudioProcessor::*list)
{
    const juce::SpinLock::ScopedLockType lock (p.routingLock);
    return p.*list;
}
} // namespace

// The processor's files land under the test's own home folder. A restart is played by destroying
// one processor and constructing another in the same test, so whatever the second one knows must
// have come from disk.
class PluginProcessorTest : public testkit::TempHomeTest
{
protected:
    juce::File dataFolder() const { return home.getChildFile (".config/Varnook Sonics/Tovrana2"); }
    juce::File libraryFile() const { return dataFolder().getChildFile ("Tovrana2SetLists.xml"); }

    /** Two set lists, "Rehearsal" (songs 1, 2) and "Gig" (songs 1, 2, 3), saved as the library. */
    static void buildAndSaveLibrary (PluginProjectAudioProcessor& p)
    {
        // A new set list is appended at the end, so getLast() addresses it until the next one is
        // added. The last one created, "Gig", is also left as the current set list.
        p.addNewSetList ("Rehearsal");
        addSong (p.setLists.getLast(), 1, "Intro");
        addSong (p.setLists.getLast(), 2, "Ballad");
        p.addNewSetList ("Gig");
        for (int i = 1; i <= 3; ++i)
            addSong (p.setLists.getLast(), i, "Gig song " + juce::String (i));
        // A fatal assertion returns from this helper only, and needs it to return void; the
        // calling test still carries on.
        ASSERT_TRUE (testkit::saveAllNow (*p.fileManager));
    }
};

//==============================================================================
TEST_F (PluginProcessorTest, FirstStartCreatesDataFolderAndOptionsWithAnEmptyLibrary)
{
    // Proves the starting point: whatever is found in the folder below was made by the
    // constructor.
    ASSERT_FALSE (dataFolder().exists());
    auto p = std::make_unique<PluginProjectAudioProcessor>();

    EXPECT_TRUE (dataFolder().getChildFile ("Tovrana2.globals").existsAsFile());
    EXPECT_EQ (p->dataFolder, dataFolder().getFullPathName() + "/");
    EXPECT_EQ (p->getDataFolder(), dataFolder());

    EXPECT_TRUE (p->setLists.isEmpty());
    EXPECT_EQ (p->currentSetListID, 0);
    EXPECT_EQ (p->currentSongID, 0);
    EXPECT_EQ (p->getCurrentSong(), nullptr);
    EXPECT_EQ (p->getCurrentSetList(), nullptr);
    EXPECT_EQ (p->songClipboard.ID, 0);

    EXPECT_EQ (p->importFolder.getLocalFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    // Prepared for a default device, and loading until the device prepares it.
    EXPECT_TRUE (p->isLoading.load());
    EXPECT_FALSE (p->playing.load());
    EXPECT_EQ (p->getSampleRate(), 44100.0);
    EXPECT_EQ (p->getBlockSize(), 256);

    // One output bus of 128 discrete channels, no input.
    EXPECT_EQ (p->getName(), "Tovrana2");
    EXPECT_EQ (p->getBusCount (true), 0);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (false, 0)->getName(), "TV2");
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::discreteChannels (128));
    EXPECT_EQ (p->getTotalNumOutputChannels(), 128);

    ASSERT_EQ (p->midiMapManager->getNumEntries(), TV2MidiControl::numDefaultEntries);
    // Compares row by row, so the default entries must also keep their order, not merely all be
    // present.
    for (int row = 0; row < TV2MidiControl::numDefaultEntries; ++row)
        EXPECT_TRUE (p->midiMapManager->getEntry (row)->sameBinding (TV2MidiControl::DefaultMidiMap[(size_t) row])) << row;

    // No library: nothing to save, and no empty library file appears.
    p.reset();
    EXPECT_FALSE (libraryFile().exists());
}

TEST_F (PluginProcessorTest, RestartRestoresTheLastSetListAndSong)
{
    juce::String balladUuid;
    {
        // The inner scope ends the first processor before the second is constructed, so its
        // shutdown has already written the selection.
        PluginProjectAudioProcessor p;
        buildAndSaveLibrary (p);

        // Needed because building the library leaves "Gig" current. Both lists have a song 2,
        // "Ballad" here and "Gig song 2" there, so the name and UUID checks below also catch a
        // restart into the wrong list.
        p.onProcessorQuery ("SelectSetList=1");
        p.selectSongByID (2);
        ASSERT_NE (p.getCurrentSong(), nullptr);
        balladUuid = p.getCurrentSong()->UUID;
    }

    PluginProjectAudioProcessor p;
    ASSERT_EQ (p.setLists.size(), 2);
    EXPECT_EQ (p.currentSetListID, 1);
    EXPECT_EQ (p.getCurrentSetList()->Name, "Rehearsal");
    ASSERT_NE (p.getCurrentSong(), nullptr);
    EXPECT_EQ (p.getCurrentSong()->UUID, balladUuid);
    EXPECT_EQ (p.getCurrentSong()->Name, "Ballad");
    EXPECT_EQ (p.currentSongID, 2);
    EXPECT_EQ (queryInt (p, "getCurrentSongID"), 2);
}

TEST_F (PluginProcessorTest, QuittingSavesTheWholeLibraryOnlyWithAutoSaveOnExit)
{
    for (const bool autoSave : { true, false })
    {
        SCOPED_TRACE (autoSave ? "AutoSaveOnExit 1" : "AutoSaveOnExit 0");
        // Both rounds share one home folder, so the second would otherwise start from the library
        // and options of the first.
        dataFolder().deleteRecursively();
        juce::String renamedUuid;
        {
            PluginProjectAudioProcessor p;
            buildAndSaveLibrary (p);
            // Removes any backup left by the save just made, so one found after quitting can only
            // come from the save on exit.
            const auto backup = p.fileManager->getBackupFile();
            backup.deleteFile();

            p.SetGlobalOption (TV2OptionKeys::AutoSaveOnExit, autoSave ? "1" : "0");
            p.onProcessorQuery ("SelectSetList=2");
            p.selectSongByID (3);
            // Changed in memory with no save requested, so only the save on exit can carry the new
            // name to disk.
            p.getCurrentSong()->Name = "Encore";
            renamedUuid = p.getCurrentSong()->UUID;
        }

        EXPECT_EQ (dataFolder().getChildFile ("Tovrana2SetLists.xml.bak").existsAsFile(), autoSave);

        PluginProjectAudioProcessor p;
        EXPECT_EQ (p.autoSaveOnExit().load(), autoSave);
        ASSERT_NE (p.getCurrentSong(), nullptr) << "the selection is saved either way";
        EXPECT_EQ (p.getCurrentSong()->UUID, renamedUuid);
        // With auto-save the rename survives. Without it the name is the one buildAndSaveLibrary
        // wrote, although the selection itself is restored in both rounds.
        EXPECT_EQ (p.getCurrentSong()->Name, autoSave ? "Encore" : "Gig song 3");
    }
}

TEST_F (PluginProcessorTest, QuittingWritesEverySaveStillWaiting)
{
    juce::String balladUuid, encoreUuid;
    {
        PluginProjectAudioProcessor p;
        buildAndSaveLibrary (p);
        p.SetGlobalOption (TV2OptionKeys::AutoSaveOnExit, "0"); // quitting itself saves only the selection

        // A slow disk: saves pile up behind each other.
        p.fileManager->onWriterJobStarting() = [] { juce::Thread::sleep (40); };

        p.onProcessorQuery ("SelectSetList=1");
        p.selectSongByID (2);
        balladUuid = p.getCurrentSong()->UUID;
        p.getCurrentSong()->Notes = "Ballad notes";
        // The selection moves to another set list and song while this save may still be waiting.
        // The notes must nevertheless end up in "Ballad", which is why its UUID goes along.
        p.fileManager->SaveSection (4, 0, balladUuid);

        p.onProcessorQuery ("SelectSetList=2");
        p.getCurrentSetList()->Name = "Gig renamed";
        p.fileManager->SaveSection (2, 0, {});

        p.selectSongByID (3);
        encoreUuid = p.getCurrentSong()->UUID;
        p.getCurrentSong()->Tempo = 77.0;
        p.fileManager->SaveSection (12, 0, {});
        // Checks the premise: if nothing were waiting here, the rest would pass without testing
        // the shutdown.
        EXPECT_TRUE (p.fileManager->hasPendingSaves());
    }

    PluginProjectAudioProcessor p;
    ASSERT_EQ (p.setLists.size(), 2);
    // Indices count from zero, so this is song 2 of "Rehearsal"; the tempo two lines down belongs
    // to song 3 of "Gig".
    EXPECT_EQ (p.setLists[0].songs[1].Notes, "Ballad notes");
    EXPECT_EQ (p.setLists[1].Name, "Gig renamed");
    EXPECT_EQ (p.setLists[1].songs[2].Tempo, 77.0);
    ASSERT_NE (p.getCurrentSong(), nullptr);
    EXPECT_EQ (p.getCurrentSong()->UUID, encoreUuid) << "the selection saved when quitting, after the others";
}

TEST_F (PluginProcessorTest, StartUpOptionsSetTheImportFolderOnlyToAnExistingLocalFolder)
{
    // The fallback whenever the stored option cannot be used.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto imports = scratch().getChildFile ("imports");
    ASSERT_TRUE (imports.createDirectory().wasOk());
    // Never created, so its URL is well formed but leads to no folder.
    const auto deleted = scratch().getChildFile ("gone");

    struct Case
    {
        juce::String option;
        juce::File expected;
    };
    // Only the first entry may change the folder. It comes first so that the later ones also show
    // that an earlier good value does not linger.
    const Case cases[] {
        { juce::URL (imports).toString (false), imports },
        { juce::URL (deleted).toString (false), documents },
        { "https://example.org/imports", documents },
        { imports.getFullPathName(), documents }, // a path, not a URL
        { "", documents },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.option.toStdString());
        {
            // Options are applied during construction, so this processor only stores them, and the
            // next one shows their effect.
            PluginProjectAudioProcessor p;
            p.SetGlobalOption (TV2OptionKeys::AudioFileImportDirectory, c.option);
            p.SetGlobalOption (TV2OptionKeys::MidifileGMSynthReverb, "3");
        }
        PluginProjectAudioProcessor p;
        EXPECT_EQ (p.importFolder.getLocalFile(), c.expected);
        EXPECT_FLOAT_EQ (p.gmSynthReverbLevel().load(), 0.6f) << "engine options are applied at start-up";
    }
}

//==============================================================================
TEST_F (PluginProcessorTest, NewSetListsTakeTheNextIdAndBecomeCurrent)
{
    PluginProjectAudioProcessor p;
    EXPECT_EQ (queryInt (p, "getNextSetListID"), 1);

    p.addNewSetList ("A");
    ASSERT_EQ (p.setLists.size(), 1);
    const auto& a = p.setLists[0];
    EXPECT_EQ (a.ID, 1);
    EXPECT_EQ (a.Name, "A");
    EXPECT_EQ (a.Notes, "New Set List");
    EXPECT_TRUE (a.songs.isEmpty());
    // The text must survive being parsed and written again, which holds only for the form
    // juce::Uuid itself writes. An all-zero UUID would pass that as well, so the next line rules
    // it out.
    EXPECT_EQ (juce::Uuid (a.UUID).toString(), a.UUID);
    EXPECT_FALSE (juce::Uuid (a.UUID).isNull());
    EXPECT_EQ (p.currentSetListID, 1);
    EXPECT_EQ (queryInt (p, "getCurrentSetListID"), 1);

    // The current song stays through the creation of a set list.
    addSong (p.setLists.getReference (0), 1, "Song");
    p.selectSongByID (1);
    auto* song = p.getCurrentSong();
    ASSERT_NE (song, nullptr);

    // IDs 3 and 7 are set by hand to leave gaps. The next ID must then be 8, whereas counting the
    // two lists would give 3.
    p.setLists.getReference (0).ID = 3;
    p.addNewSetList ("B");
    p.setLists.getLast().ID = 7;
    EXPECT_EQ (queryInt (p, "getNextSetListID"), 8);
    // The text after "=" is the name, and an empty name is accepted. The command answers nullptr,
    // so its success shows only in the list.
    EXPECT_EQ (p.onProcessorQuery ("addNewSetList="), nullptr);
    EXPECT_EQ (p.setLists.getLast().ID, 8);
    EXPECT_EQ (p.setLists.getLast().Name, "");
    EXPECT_EQ (p.currentSetListID, 8);
    EXPECT_EQ (p.getCurrentSong(), song);
    EXPECT_NE (p.setLists[1].UUID, p.setLists[2].UUID);

    p.onProcessorQuery ("addNewSetList");
    EXPECT_EQ (p.setLists.size(), 3) << "without \"=\" nothing is created";
}

TEST_F (PluginProcessorTest, SongSelectionFollowsTheCurrentSetListAndAppliesRoutingOnlyById)
{
    PluginProjectAudioProcessor p;
    p.addNewSetList ("First");
    auto& first = p.setLists.getLast();
    // Both songs get ID 5, so the tests below tell them apart by address and by their different
    // routing.
    auto& early = addSong (first, 5, "Early five");
    early.EffectSubOutput = { 2 };
    early.MetronomeSubOutput = { 1 };
    auto& late = addSong (first, 5, "Late five");
    late.EffectSubOutput = { 3, 4 };
    late.MetronomeSubOutput = { 6 };
    p.addNewSetList ("Second");
    // Adding "Second" made it current, and songs are looked up in the current set list only.
    p.onProcessorQuery ("SelectSetList=1");

    // Repeated IDs: the later song wins and its routing reaches the engine.
    EXPECT_EQ (p.onProcessorQuery ("SelectSong=5"), nullptr);
    EXPECT_EQ (p.getCurrentSong(), &late);
    EXPECT_EQ (p.onProcessorQuery ("getCurrentSong"), &late);
    EXPECT_EQ (p.onProcessorQuery ("getCurrentSetList"), &first);
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::effectReturnGroups), juce::Array<int> ({ 3, 4 }));
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::clickGroups), juce::Array<int> ({ 6 }));

    // By UUID: selected, routing left alone.
    p.onProcessorQuery ("SelectSongByUUID=" + early.UUID);
    EXPECT_EQ (p.getCurrentSong(), &early);
    EXPECT_EQ (p.currentSongID, 5);
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::effectReturnGroups), juce::Array<int> ({ 3, 4 }));

    // Another set list keeps the song until a song is selected again.
    p.onProcessorQuery ("SelectSetList=2");
    EXPECT_EQ (p.getCurrentSetList(), &p.setLists[1]);
    EXPECT_EQ (p.getCurrentSong(), &early);

    // IDs and UUIDs that match nothing leave no current song, routing unchanged.
    p.onProcessorQuery ("SelectSetList=1");
    // Text that is not a number ends up as ID 0, which no song here has.
    p.onProcessorQuery ("SelectSong=abc");
    EXPECT_EQ (p.getCurrentSong(), nullptr);
    EXPECT_EQ (p.currentSongID, 0);
    p.selectSongByID (99);
    EXPECT_EQ (p.getCurrentSong(), nullptr);
    // The requested ID is kept even though no song matched. A nonzero currentSongID therefore does
    // not prove that there is a current song; getCurrentSong() has to be asked.
    EXPECT_EQ (p.currentSongID, 99);
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::clickGroups), juce::Array<int> ({ 6 }));

    p.onProcessorQuery ("SelectSetListByUUID=" + juce::Uuid().toString());
    // An unknown UUID gives -1, while a non-numeric ID further down gives 0. Both mean that there
    // is no current set list.
    EXPECT_EQ (p.currentSetListID, -1);
    EXPECT_EQ (p.onProcessorQuery ("getCurrentSetList"), nullptr);
    // The UUID is that of an existing song, but without a current set list there is nowhere to
    // look it up.
    p.onProcessorQuery ("SelectSongByUUID=" + early.UUID);
    EXPECT_EQ (p.getCurrentSong(), nullptr);
    EXPECT_EQ (queryInt (p, "getCurrentSongID"), 0);

    p.onProcessorQuery ("SelectSetListByUUID=" + first.UUID);
    EXPECT_EQ (p.currentSetListID, first.ID);

    p.onProcessorQuery ("SelectSetList=x");
    EXPECT_EQ (p.currentSetListID, 0);
    EXPECT_EQ (p.getCurrentSetList(), nullptr);
}

TEST_F (PluginProcessorTest, OnlyExactCommandsAnswer)
{
    PluginProjectAudioProcessor p;
    p.addNewSetList ("Only");
    addSong (p.setLists.getLast(), 1, "Song");
    p.selectSongByID (1);
    ASSERT_NE (p.getCurrentSong(), nullptr);

    MessageRecorder recorder;
    p.addActionListener (&recorder);

    // Most of these differ from a real command only in case or by a trailing space, so a lenient
    // comparison would show up here.
    for (const auto* command : { "getcurrentsong", "getCurrentSong ", "update", "Update ", "selectsong=1", "Bogus", "" })
    {
        SCOPED_TRACE (command);
        EXPECT_EQ (p.onProcessorQuery (command), nullptr);
    }
    EXPECT_EQ (p.getCurrentSong()->ID, 1);

    EXPECT_EQ (p.onProcessorQuery ("Update"), nullptr);
    testkit::pumpFor (50);
    // Exactly one message is expected, which also proves that "update" and "Update " sent nothing
    // while the recorder was already listening.
    EXPECT_EQ (recorder.messages, juce::StringArray ("UpdateUI"));
    // The recorder is declared after the processor and so is destroyed first; it has to be
    // unregistered before that.
    p.removeActionListener (&recorder);
}

TEST_F (PluginProcessorTest, RoutingSettersStoreTheListInTheSongAndTheEngine)
{
    PluginProjectAudioProcessor p;

    // Without a song nothing changes.
    p.setEffectSubOutputs ({ 5 });
    p.setMetronomeSubOutputs ({ 5 });
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::effectReturnGroups), juce::Array<int> ({ 0 }));
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::clickGroups), juce::Array<int> ({ 0 }));

    p.addNewSetList ("Set");
    auto& song = addSong (p.setLists.getLast(), 1, "Song");
    p.selectSongByID (1);

    p.setEffectSubOutputs ({ 1, 7 });
    EXPECT_EQ (song.EffectSubOutput, juce::Array<int> ({ 1, 7 }));
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::effectReturnGroups), juce::Array<int> ({ 1, 7 }));

    // A global click subgroup overrides the song's list in the engine only.
    p.SetGlobalOption (TV2OptionKeys::ClickGlobalBusOut, "3");
    p.setMetronomeSubOutputs ({ 4, 5 });
    EXPECT_EQ (song.MetronomeSubOutput, juce::Array<int> ({ 4, 5 }));
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::clickGroups), juce::Array<int> ({ 2 }));

    p.SetGlobalOption (TV2OptionKeys::ClickGlobalBusOut, "0");
    // The song's unchanged list is handed in again so that the engine takes it up under the new
    // option value.
    p.setMetronomeSubOutputs (song.MetronomeSubOutput);
    EXPECT_EQ (routingOf (p, &PluginProjectAudioProcessor::clickGroups), juce::Array<int> ({ 4, 5 }));
}

//==============================================================================
TEST_F (PluginProcessorTest, MessagesFromOtherThreadsArriveOnceAndInOrderOnTheMessageThread)
{
    PluginProjectAudioProcessor p;
    MessageRecorder recorder;
    p.addActionListener (&recorder);

    // Each message carries thread * 1000 + index, so 2059 is message 59 of thread 2. This decodes
    // only while perThread stays at 1000 or below.
    constexpr int numThreads = 3, perThread = 60;
    std::vector<std::thread> senders;
    for (int t = 0; t < numThreads; ++t)
        senders.emplace_back ([&p, t]
        {
            for (int i = 0; i < perThread; ++i)
                p.sendMessageToEditor ("markerShowTextForIndex=" + juce::String (t * 1000 + i));
        });
    // The message thread is blocked here until all senders finish, so sendMessageToEditor must not
    // wait for a message to be delivered; it would deadlock.
    for (auto& s : senders)
        s.join();

    ASSERT_TRUE (testkit::pumpUntil ([&] { return recorder.messages.size() >= numThreads * perThread; }));
    // The wait above ends at the expected number; this extra time lets a duplicate arrive before
    // the exact count is checked.
    testkit::pumpFor (50);
    EXPECT_EQ (recorder.messages.size(), numThreads * perThread) << "each message once";
    EXPECT_TRUE (recorder.onMessageThread);

    // Starting at -1 makes the first expected index 0. Order is checked for each sender on its
    // own, since messages of different threads may interleave freely.
    std::vector<int> lastSeen (numThreads, -1);
    for (const auto& m : recorder.messages)
    {
        ASSERT_TRUE (m.startsWith ("markerShowTextForIndex="));
        const auto n = m.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        auto& last = lastSeen[(size_t) (n / 1000)];
        EXPECT_EQ (n % 1000, last + 1) << "messages of one thread keep their order";
        last = n % 1000;
    }
    p.removeActionListener (&recorder);
}

TEST_F (PluginProcessorTest, NotificationCountAndNewVersionNoticeReachTheEditor)
{
    PluginProjectAudioProcessor p;
    MessageRecorder recorder;
    p.addActionListener (&recorder);

    // A count of zero must stay silent: three calls are made, but only two messages are expected
    // below.
    p.notificationSystem->onUnreadCount (0);
    p.notificationSystem->onUnreadCount (3);
    p.onNewVersionNotice ("2.6.0\nhttps://example.org/download");

    ASSERT_TRUE (testkit::pumpUntil ([&] { return recorder.messages.size() >= 2; }));
    testkit::pumpFor (30);
    EXPECT_EQ (recorder.messages,
               juce::StringArray ("ShowNotifications", "NewUpdateAvailable=2.6.0\nhttps://example.org/download"));
    p.removeActionListener (&recorder);
}

TEST_F (PluginProcessorTest, CountInEndStartsTheTransportOnTheMessageThread)
{
    auto p = std::make_unique<PluginProjectAudioProcessor>();
    p->addNewSetList ("Set");
    auto& song = addSong (p->setLists.getLast(), 1, "Song");
    song.markers.add (MarkerEventStruct()).Time = 2.0;
    // Marked as fired beforehand, so finding it cleared later proves that starting the transport
    // reset it.
    song.markers[0].fired = true;
    p->selectSongByID (1);
    ASSERT_TRUE (p->isLoading.load());
    p->metronome->setState (true); // the count-in that ends

    // Stands in for the audio thread. Once joined, the call has returned, so a playing flag that
    // is still false shows that the start was only handed on to the message thread.
    std::thread audio ([&p] { p->handleCountInEnd(); });
    audio.join();
    EXPECT_FALSE (p->playing.load()) << "not on the calling thread";

    ASSERT_TRUE (testkit::pumpUntil ([&] { return p->playing.load(); }));
    EXPECT_FALSE (p->isLoading.load());
    EXPECT_FALSE (song.markers[0].fired);
    // 2.0 s at the default 44100 Hz is sample 88200.
    EXPECT_EQ (song.markers[0].triggerSample, 88200u);
    EXPECT_TRUE (p->videoPlayer->isPlaying());

    p->playPosition = 22050.0;
    // Playback position is in samples and the video follows in seconds: 22050 / 44100 = 0.5.
    EXPECT_DOUBLE_EQ (p->videoPlayer->getFollowedPosition(), 0.5);

    p->Transport (false);
    EXPECT_FALSE (p->playing.load());
    EXPECT_FALSE (p->videoPlayer->isPlaying());

    // A count-in that ends just before the processor goes starts nothing.
    p->handleCountInEnd();
    // No messages are pumped between the call and the destruction, so the start is still waiting
    // when the processor goes. Pumping afterwards gives it the chance to run, and it must not
    // touch the deleted object.
    p.reset();
    testkit::pumpFor (30);
}

TEST_F (PluginProcessorTest, TransportWithoutASongOnlySetsTheFlag)
{
    PluginProjectAudioProcessor p;
    p.Transport (true);
    EXPECT_TRUE (p.playing.load());
    // Unlike a start with a song, this one leaves the loading flag set.
    EXPECT_TRUE (p.isLoading.load());
    EXPECT_FALSE (p.videoPlayer->isPlaying());
    EXPECT_EQ (p.videoPlayer->getInfoText(), "No Video.");
}

//==============================================================================
TEST_F (PluginProcessorTest, EditorBecomesTheOnlyListenerAndLinksTheFileManager)
{
    PluginProjectAudioProcessor p;
    MessageRecorder earlier;
    p.addActionListener (&earlier);

    // The caller owns the editor, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> first (p.createEditor());
    auto* editor = dynamic_cast<PluginProjectAudioProcessorEditor*> (first.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 768);

    p.onProcessorQuery ("Update");
    testkit::pumpFor (30);
    EXPECT_TRUE (earlier.messages.isEmpty()) << "createEditor removes every other listener";

    // A second editor takes over; the first no longer hears the processor.
    p.addActionListener (&earlier);
    std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());
    p.onProcessorQuery ("Update");
    testkit::pumpFor (30);
    EXPECT_TRUE (earlier.messages.isEmpty());
    first.reset();

    // The file manager hears what the editor broadcasts.
    p.addNewSetList ("Saved through the editor");
    // The save takes the whole path: the editor broadcasts, the file manager listens and writes.
    // Nothing has been saved before in this test, so the file's appearance is the proof.
    dynamic_cast<PluginProjectAudioProcessorEditor&> (*second).sendActionMessage ("SaveAll");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return libraryFile().existsAsFile(); }));

    // A deleted editor is no longer called by the MIDI map or the processor.
    second.reset();
    // Both senders outlive the editor. Pumping afterwards gives any listener entry left behind the
    // chance to be called.
    p.midiMapManager->sendActionMessage (TV2MidiMapManager::refreshMessage);
    p.onProcessorQuery ("Update");
    testkit::pumpFor (30);
}

// The engine makes editors only through the factory the application hands it.
TEST_F (PluginProcessorTest, WithoutAnEditorFactoryThereIsNoEditorAndTheListenersStay)
{
    const auto factory = PluginProjectAudioProcessor::getEditorFactory();
    ASSERT_NE (factory, nullptr) << "the test program sets it as the application does";

    PluginProjectAudioProcessor p;
    MessageRecorder earlier;
    p.addActionListener (&earlier);

    // The factory is static and shared with the other tests, so it must be put back. The checks in
    // between are EXPECT, not ASSERT, so that a failure cannot skip the restoring line.
    PluginProjectAudioProcessor::setEditorFactory (nullptr);
    EXPECT_FALSE (p.hasEditor());
    EXPECT_EQ (p.createEditor(), nullptr);
    PluginProjectAudioProcessor::setEditorFactory (factory);
    EXPECT_TRUE (p.hasEditor());

    // The recorder was registered before the failed createEditor, so a message reaching it shows
    // that the listeners were not removed.
    p.onProcessorQuery ("Update");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return ! earlier.messages.isEmpty(); }));
}

//==============================================================================
namespace
{
/** A pool job that uses the processor's state until it is asked to stop,
    and then takes a while longer to end. */
class BusyJob final : public juce::ThreadPoolJob
{
public:
    // The job holds references only, so the processor's members and both counters must outlive it.
    BusyJob (PluginProjectAudioProcessor& p, std::atomic<int>& started, std::atomic<int>& ended)
        : juce::ThreadPoolJob ("busy"), processor (p), startedCount (started), endedCount (ended)
    {
    }

    JobStatus runJob() override
    {
        ++startedCount;
        int rounds = 0;
        // Runs until the pool asks the job to stop, which keeps its thread occupied and lets no
        // queued job take its place.
        while (! shouldExit())
            touch (rounds++);

        // Slow to stop: keeps working after the request.
        for (int i = 0; i < 40; ++i)
        {
            touch (rounds++);
            juce::Thread::sleep (5);
        }
        // Counted last, after the final use of the processor, so a job included here no longer
        // touches it.
        ++endedCount;
        return jobHasFinished;
    }

private:
    // Uses the lists, flags, option mirrors and messaging that workers may need. It also runs
    // while the processor is being destroyed, so the pools have to be drained before these members
    // go.
    void touch (int round)
    {
        {
            const juce::SpinLock::ScopedLockType lock (processor.routingLock);
            sum += processor.effectReturnGroups.size() + processor.clickGroups.size();
        }
        sum += processor.isLoading.load() ? 1 : 0;
        sum += processor.getOptionMirrors().gmSynthGroup.load();
        // Sends in rounds 0, 50, 100 and so on, so that messages are in flight during shutdown
        // without flooding the queue.
        if (round % 50 == 0)
            processor.sendMessageToEditor ("UpdateGroups");
        juce::Thread::yield();
    }

    PluginProjectAudioProcessor& processor;
    std::atomic<int>& startedCount;
    std::atomic<int>& endedCount;
    juce::int64 sum = 0;
};
} // namespace

TEST_F (PluginProcessorTest, DestructionWithWorkersBusyEndsCleanly)
{
    auto p = std::make_unique<PluginProjectAudioProcessor>();
    EXPECT_EQ (p->groupPool.getNumThreads(), 8);
    EXPECT_EQ (p->stripPool.getNumThreads(), TV2ThreadPool::availableCores());

    // Jobs write to these counters until the pools are drained; the explicit reset below ends the
    // processor while they are still in scope.
    std::atomic<int> started { 0 }, ended { 0 };
    const int running = p->groupPool.getNumThreads() + p->stripPool.getNumThreads();
    for (auto* pool : { &p->groupPool, &p->stripPool })
        for (int i = 0; i < pool->getNumThreads() + 2; ++i) // two more than threads wait in the queue
            pool->addJob (new BusyJob (*p, started, ended), true);

    // Jobs do not finish before they are asked to, so reaching this count means that every thread
    // of both pools holds one.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return started.load() >= running; }));
    p.reset();

    // Four jobs more than there are threads were added, and a queued one may be dropped without
    // running. Hence the comparison is with the jobs started, not with those added.
    EXPECT_EQ (ended.load(), started.load()) << "every job that started has ended";
    testkit::pumpFor (30);
}
