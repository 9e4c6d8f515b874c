// Saving in the background: what a save writes (the records as they were
// when it was asked for), in which order, which waiting saves a later one
// replaces, how failures reach the caller, and what a killed program leaves.
#include "support/LibraryFixtures.h"
#include "support/SpawnedProcess.h"
#include "support/TestKit.h"

#include "library/TV2FileManager.h"
#include "library/SafeFiles.h"
#include "library/TV2LibraryDocument.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace TV2DataSets;
using testkit::LibraryState;

namespace
{
/** An application state with its own file manager on a folder. */
struct App
{
    explicit App (const juce::File& folder)
        : fileManager (&state.setLists, folder, [this] (const juce::String& c) { return state.query (c); })
    {
    }

    LibraryState state;
    TV2FileManager fileManager;
};

/** Set lists "A".."", each with songs of numTracks tracks; the second song
    of the last set list is current. */
void fillLibrary (LibraryState& s, int numSetLists, int songsPerList, int numTracks = 2)
{
    for (int l = 0; l < numSetLists; ++l)
    {
        auto& setList = s.addSetList (juce::String::charToString ((juce::juce_wchar) ('A' + l)));
        setList.Notes = "Notes of " + setList.Name;
        for (int k = 0; k < songsPerList; ++k)
            s.addSong (setList, setList.Name + juce::String (k + 1), numTracks);
    }
    auto& last = s.setLists.getLast();
    s.select (&last, &last.songs[std::min (1, songsPerList - 1)]);
}

/** The library as the file manager of a fresh state loads it. */
std::unique_ptr<App> reload (const juce::File& folder)
{
    auto app = std::make_unique<App> (folder);
    EXPECT_TRUE (app->fileManager.LoadLibrary());
    return app;
}

/** The song with this UUID in any set list. */
const SongStructure* songWithUuid (const LibraryState& s, const juce::String& uuid)
{
    for (const auto& setList : s.setLists)
        if (auto* song = setList.songs.findIf ([&] (const SongStructure& x) { return x.UUID == uuid; }))
            return song;
    return nullptr;
}

SongStructure* songWithUuid (LibraryState& s, const juce::String& uuid)
{
    return const_cast<SongStructure*> (songWithUuid (static_cast<const LibraryState&> (s), uuid));
}

/** The bytes one opening of the file reads, to its end. (The framework's
    loadFileAsData() takes the length from the path, which a save may have
    handed to a newer, shorter file meanwhile: a reader watching the file
    would then cut a whole library short.) */
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    m.append (bytes.data(), bytes.size());
    return m;
}
} // namespace

class LibrarySavingTest : public testkit::TempHomeTest
{
protected:
    juce::File libraryFile() const { return scratch().getChildFile ("Tovrana2SetLists.xml"); }
    std::unique_ptr<App> makeApp() const { return std::make_unique<App> (scratch()); }
};

//==============================================================================
TEST_F (LibrarySavingTest, EveryKindOfSaveWritesTheRecordsAsTheyWereWhenItWasAsked)
{
    // What of the song changed since the last whole save a kind writes.
    enum class Writes { everything, songWithTracks, songWithoutTracks, songBasics, selectionOnly };

    struct Case
    {
        const char* name;
        std::function<void (App&)> ask;
        Writes writes;
    };

    const Case cases[] = {
        { "SaveAll", [] (App& app) { app.fileManager.SaveAll(); }, Writes::everything },
        { "message SaveAll", [] (App& app) { app.fileManager.actionListenerCallback ("SaveAll"); }, Writes::everything },
        { "message SaveSong=", [] (App& app) { app.fileManager.actionListenerCallback ("SaveSong=" + app.state.currentSong->UUID); },
          Writes::songWithoutTracks },
        { "message SaveMixer", [] (App& app) { app.fileManager.actionListenerCallback ("SaveMixer"); }, Writes::songWithTracks },
        { "song properties", [] (App& app) { app.fileManager.SaveSection (4, 5, app.state.currentSong->UUID); }, Writes::songBasics },
        { "selection when quitting", [] (App& app) { app.fileManager.SaveSection (1, 0, {}); }, Writes::selectionOnly },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        scratch().deleteRecursively();

        auto app = makeApp();
        auto& s = app->state;
        fillLibrary (s, 2, 3);
        ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
        const LibraryState lastSaved = s;
        const auto lastSavedSelection = s.currentSong->UUID;

        // What the save is for: another song selected, its settings and mixer changed.
        auto& setList = *s.currentSetList();
        s.select (&setList, &setList.songs[2]);
        auto& song = *s.currentSong;
        song.Notes = "saved";
        song.Tempo = 133.0;
        song.FX1Data.level = 0.9f;
        song.tracks[1].volume = 0.25f;
        auto& added = song.tracks.add (TrackStructure());
        added.ID = song.tracks.size();
        added.Position = song.tracks.size() - 1;
        added.UUID = juce::Uuid().toString();
        added.Name = "saved track";
        const LibraryState atTheSave = s;
        const auto uuid = song.UUID;

        {
            testkit::HeldWriter held (app->fileManager);
            c.ask (*app);

            // Right after asking, everything changes again: songs, the set
            // lists themselves and the selection.
            for (auto& list : s.setLists)
            {
                list.Name = "later";
                for (auto& each : list.songs)
                {
                    each.Notes = "later";
                    each.tracks.clear();
                }
            }
            s.addSetList ("later");
            s.setLists.remove (0);
            s.select (nullptr, nullptr);
            EXPECT_TRUE (held.waitUntilHeld());
        }

        auto expected = lastSaved;
        auto& expectedSong = *songWithUuid (expected, uuid);
        const auto& savedSong = *songWithUuid (atTheSave, uuid);
        switch (c.writes)
        {
            case Writes::everything:
                expected = atTheSave;
                break;
            case Writes::songWithTracks:
                expectedSong = savedSong;
                break;
            case Writes::songWithoutTracks:
            {
                const auto tracks = expectedSong.tracks;
                expectedSong = savedSong;
                expectedSong.tracks = tracks;
                break;
            }
            case Writes::songBasics:
                expectedSong.Notes = savedSong.Notes;
                expectedSong.Tempo = savedSong.Tempo;
                break;
            case Writes::selectionOnly:
                break;
        }

        auto loaded = reload (scratch());
        testkit::expectSameLibrary (expected, loaded->state);
        ASSERT_NE (loaded->state.currentSong, nullptr);
        const bool writesSelection = c.writes == Writes::everything || c.writes == Writes::selectionOnly;
        EXPECT_EQ (loaded->state.currentSong->UUID, writesSelection ? uuid : lastSavedSelection);
    }
}

//==============================================================================
TEST_F (LibrarySavingTest, AWaitingSaveIsReplacedOnlyByTheSameSaveOfTheSameSong)
{
    auto app = makeApp();
    auto& s = app->state;
    fillLibrary (s, 1, 3);
    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    auto& first = s.setLists[0].songs[0];
    auto& second = s.setLists[0].songs[1];

    int written = 0, completions = 0;
    auto count = [&] (bool w) { ++completions; written += w ? 1 : 0; };

    testkit::HeldWriter held (app->fileManager);
    app->fileManager.SaveSection (1, 0, {}, count);
    ASSERT_TRUE (held.waitUntilHeld()); // this one is under way: it is never replaced

    for (int i = 1; i <= 20; ++i)
    {
        first.Notes = "first " + juce::String (i);
        app->fileManager.SaveSection (4, 0, first.UUID, count);
    }
    second.Notes = "second";
    app->fileManager.SaveSection (4, 0, second.UUID, count);   // another song: kept
    s.addSong (s.setLists[0], "appended");
    app->fileManager.SaveSection (2, 3, s.setLists[0].UUID, count); // refills the set list: never replaced
    for (int i = 21; i <= 40; ++i)
    {
        first.Notes = "first " + juce::String (i);
        app->fileManager.SaveSection (4, 0, first.UUID, count);
    }
    EXPECT_TRUE (app->fileManager.hasPendingSaves());

    held.release();
    app->fileManager.waitForPendingSaves();

    // The held save, one save of the first song (the last asked, written after
    // the refill that came before it), the second song and the refill.
    EXPECT_EQ (held.getNumSavesStarted(), 4);
    EXPECT_EQ (completions, 43) << "every caller hears back";
    EXPECT_EQ (written, 43);

    auto loaded = reload (scratch());
    const auto& songs = loaded->state.setLists[0].songs;
    ASSERT_EQ (songs.size(), 4);
    EXPECT_EQ (songs[0].Notes, "first 40");
    EXPECT_EQ (songs[1].Notes, "second");
    EXPECT_EQ (songs[3].Name, "appended");
}

//==============================================================================
TEST_F (LibrarySavingTest, QuickSuccessionOfSavesEndsWithTheLastStateAndOnlyWholeLibrariesOnDisk)
{
    auto app = makeApp();
    auto& s = app->state;
    fillLibrary (s, 3, 4);
    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    auto& song = *s.currentSong;
    const auto uuid = song.UUID;

    // Another program reading the file all the while: every file it finds
    // is a whole library, and the saves reach it in the order they were asked.
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, incomplete { 0 }, backwards { 0 };
    std::thread reader ([&] {
        int lastSeen = 0;
        while (! stop.load())
        {
            const auto root = TV2LibraryDocument::parseLibrary (bytesOf (libraryFile()));
            int songs = 0, seen = -1;
            if (root != nullptr)
                for (auto* list : root->getChildWithTagNameIterator ("SetList"))
                    for (auto* element : list->getChildWithTagNameIterator ("Song"))
                    {
                        ++songs;
                        if (element->getStringAttribute ("UUID") == uuid)
                            seen = element->getStringAttribute ("Notes").getIntValue();
                    }

            incomplete += (songs != 12 || seen < 0) ? 1 : 0;
            backwards += seen < lastSeen ? 1 : 0;
            lastSeen = std::max (lastSeen, seen);
            ++reads;
        }
    });

    int written = 0;
    for (int i = 1; i <= 100; ++i)
    {
        song.Notes = juce::String (i);
        song.tracks[i % 2].volume = (float) i / 100.0f;
        auto done = [&written] (bool w) { written += w ? 1 : 0; };
        switch (i % 5)
        {
            case 0:  app->fileManager.SaveAll (done); break;
            case 1:  app->fileManager.SaveSection (4, 0, uuid, done); break;
            case 2:  app->fileManager.SaveSection (12, 0, {}, done); break;
            case 3:  app->fileManager.SaveSection (4, 5, uuid, done); break;
            default: app->fileManager.SaveSection (1, 0, {}, done); break;
        }
        if (i % 10 == 0)
            testkit::pumpFor (2);
    }
    app->fileManager.waitForPendingSaves();
    while (reads.load() < 5)
        juce::Thread::sleep (1);
    stop = true;
    reader.join();

    EXPECT_EQ (written, 100);
    EXPECT_EQ (incomplete.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ (backwards.load(), 0);

    auto loaded = reload (scratch());
    testkit::expectSameLibrary (s, loaded->state);
}

//==============================================================================
TEST_F (LibrarySavingTest, AFailedWriteReachesTheCallerAndTheSongStaysMarkedModified)
{
    auto app = makeApp();
    auto& s = app->state;
    fillLibrary (s, 1, 2);
    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    const auto before = bytesOf (libraryFile());
    const auto uuid = s.currentSong->UUID;

    // The mixer's save as a page does it: the mark is cleared only once the
    // file manager says the song is written (the callback looks the song up).
    auto saveMixer = [&] (bool& result) {
        app->fileManager.SaveSection (12, 0, {}, [&s, &result, uuid] (bool written) {
            result = written;
            if (auto* song = songWithUuid (s, uuid); song != nullptr && written)
                song->modified = false;
        });
    };

    s.currentSong->modified = true;
    s.currentSong->Name = "not written";
    {
        testkit::ReadOnlyFolder readOnly (scratch());
        if (! readOnly.isLocked())
            GTEST_SKIP() << "no way to make a folder read-only here";

        bool mixer = true, whole = true;
        saveMixer (mixer);
        app->fileManager.SaveAll ([&] (bool w) { whole = w; });
        app->fileManager.waitForPendingSaves();

        EXPECT_FALSE (mixer);
        EXPECT_FALSE (whole);
        EXPECT_TRUE (s.currentSong->modified);
        EXPECT_EQ (bytesOf (libraryFile()), before) << "the library on disk is untouched";
    }

    bool mixer = false;
    saveMixer (mixer);
    app->fileManager.waitForPendingSaves();
    EXPECT_TRUE (mixer) << "writable again";
    EXPECT_FALSE (s.currentSong->modified);
    EXPECT_EQ (reload (scratch())->state.currentSetList()->songs[1].Name, "not written");
}

//==============================================================================
TEST_F (LibrarySavingTest, ASectionSaveBeforeTheFileWasReadMergesIntoItOrReplacesItWhenUnreadable)
{
    {
        auto other = makeApp(); // the file as another run left it
        fillLibrary (other->state, 2, 2);
        other->state.setLists[0].Notes = "kept from the file";
        ASSERT_TRUE (testkit::saveAllNow (other->fileManager));
    }

    // A manager that never loaded the file, with records of its own.
    auto app = makeApp();
    fillLibrary (app->state, 1, 1);
    const auto otherSetLists = reload (scratch())->state.setLists;
    app->state.setLists[0].UUID = otherSetLists[1].UUID;
    app->state.setLists[0].Name = "renamed";
    ASSERT_TRUE (testkit::saveSectionNow (app->fileManager, 2, 0, {}));

    auto merged = reload (scratch());
    ASSERT_EQ (merged->state.setLists.size(), 2);
    EXPECT_EQ (merged->state.setLists[0].Notes, "kept from the file");
    EXPECT_EQ (merged->state.setLists[1].Name, "renamed");
    EXPECT_EQ (merged->state.setLists[1].songs.size(), 2);

    // Unreadable: set aside, and the whole library of the records written.
    auto fresh = makeApp();
    fillLibrary (fresh->state, 1, 2);
    ASSERT_TRUE (libraryFile().replaceWithText ("<TV2SetLists><SetList"));
    ASSERT_TRUE (testkit::saveSectionNow (fresh->fileManager, 4, 0, fresh->state.currentSong->UUID));
    EXPECT_EQ (scratch().getChildFile ("Tovrana2SetLists.xml.unreadable").loadFileAsString(), "<TV2SetLists><SetList");
    EXPECT_EQ (fresh->fileManager.takePendingNotice().title, "LIBRARY ERROR");
    testkit::expectSameLibrary (fresh->state, reload (scratch())->state);
}

//==============================================================================
namespace
{
/** The child of the kill test: loads the library in the folder given and
    saves the current song over and over in every way, its Notes counting up
    from the number given. It prints "ready" once loaded, then the number of
    every save whose completion said it was written. */
const testkit::ChildProgram savingChild ("library-saves", [] (const juce::StringArray& arguments) {
    if (arguments.size() != 2)
        return 2;

    LibraryState state;
    TV2FileManager fileManager (&state.setLists, juce::File (arguments[0]),
                                [&state] (const juce::String& c) { return state.query (c); });
    if (! fileManager.LoadLibrary() || state.currentSong == nullptr)
        return 3;

    auto say = [] (const juce::String& line) {
        const auto text = line + "\n";
        return ::write (STDOUT_FILENO, text.toRawUTF8(), text.getNumBytesAsUTF8()) > 0;
    };
    say ("ready");

    auto& song = *state.currentSong;
    const auto uuid = song.UUID;
    juce::Random random;
    for (int i = arguments[1].getIntValue();; ++i)
    {
        song.Notes = juce::String (i);
        song.tracks[0].Name = "take " + juce::String (i);
        auto report = [say, i] (bool written) {
            if (written)
                say (juce::String (i));
        };
        switch (i % 4)
        {
            case 0:  fileManager.SaveAll (report); break;
            case 1:  fileManager.SaveSection (4, 0, uuid, report); break;
            case 2:  fileManager.SaveSection (12, 0, {}, report); break;
            default: fileManager.SaveSection (4, 5, uuid, report); break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1 + random.nextInt (3));
    }
});

/** A started child program with its output on a pipe; its standard error is
    the test program's own, so a sanitizer's report from it shows in the
    test's log. */
class Child
{
public:
    explicit Child (const juce::StringArray& arguments)
    {
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;
        output = fds[0];

        std::vector<std::string> words;
        for (const auto& a : arguments)
            words.push_back (a.toStdString());
        process = std::make_unique<testkit::SpawnedProcess> (testkit::testExecutable().getFullPathName().toStdString(),
                                                             std::move (words), std::vector<std::string> {},
                                                             std::string {}, fds[1]);
        ::close (fds[1]);
    }

    ~Child()
    {
        if (output >= 0)
            ::close (output);
    }

    /** Waits for a whole line of output; false at the end of the output or
        after the time-out. */
    bool readLine (juce::String& line, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            const auto end = pending.indexOfChar ('\n');
            if (end >= 0)
            {
                line = pending.substring (0, end);
                pending = pending.substring (end + 1);
                return true;
            }

            const auto now = juce::Time::getMillisecondCounter();
            pollfd p { output, POLLIN, 0 };
            if (output < 0 || now >= deadline || ::poll (&p, 1, (int) (deadline - now)) <= 0)
                return false;

            char buffer[4096];
            const auto n = ::read (output, buffer, sizeof (buffer));
            if (n <= 0)
                return false;
            pending += juce::String::fromUTF8 (buffer, (int) n);
        }
    }

    /** Kills it; the test fails when it had ended by itself before (a crash,
        or a sanitizer that stopped it). */
    void kill()
    {
        if (! started())
            return;
        process->signal (SIGKILL);
        ASSERT_TRUE (process->waitForEnd (10000));
        EXPECT_EQ (process->exitCode(), 128 + SIGKILL) << "the child had ended by itself";
    }

    bool started() const { return process != nullptr && process->started(); }

private:
    std::unique_ptr<testkit::SpawnedProcess> process;
    int output = -1;
    juce::String pending;
};
} // namespace

TEST_F (LibrarySavingTest, KillingTheProgramWhileItSavesAlwaysLeavesALibraryThatLoadsWithEverythingSavedBefore)
{
    juce::String uuid;
    {
        auto app = makeApp();
        fillLibrary (app->state, 4, 30, 3);
        uuid = app->state.currentSong->UUID;
        ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    }

    auto leftOverTemporaryFiles = [this] {
        return scratch().findChildFiles (juce::File::findFiles, false, ".Tovrana2SetLists_temp*").size();
    };

    juce::Random random (1234);
    int killsDuringWrites = 0, lastLeftOver = 0;
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        const int first = round * 100000 + 1;
        Child child ({ "--child=library-saves", scratch().getFullPathName(), juce::String (first) });
        ASSERT_TRUE (child.started());

        // Killed at a random moment once the saves are flowing.
        juce::String line;
        ASSERT_TRUE (child.readLine (line, 30000));
        ASSERT_EQ (line, "ready");
        ASSERT_TRUE (child.readLine (line, 30000));
        int lastWritten = line.getIntValue();

        juce::Thread::sleep (random.nextInt (100));
        child.kill();

        while (child.readLine (line, 1000))
            lastWritten = std::max (lastWritten, line.getIntValue());

        // What the next start finds: a library, with no save reported written lost.
        ASSERT_NE (TV2LibraryDocument::parseLibrary (bytesOf (libraryFile())), nullptr);
        const auto backup = scratch().getChildFile ("Tovrana2SetLists.xml.bak");
        EXPECT_TRUE (! backup.exists() || TV2LibraryDocument::parseLibrary (bytesOf (backup)) != nullptr);

        auto loaded = reload (scratch());
        ASSERT_EQ (loaded->state.setLists.size(), 4);
        for (const auto& setList : loaded->state.setLists)
            EXPECT_EQ (setList.songs.size(), 30);
        const auto* song = songWithUuid (loaded->state, uuid);
        ASSERT_NE (song, nullptr);
        EXPECT_GE (song->Notes.getIntValue(), lastWritten);
        EXPECT_GE (lastWritten, first);
        EXPECT_TRUE (loaded->fileManager.takePendingNotice().isEmpty());

        const int leftOver = leftOverTemporaryFiles();
        killsDuringWrites += leftOver > lastLeftOver ? 1 : 0;
        lastLeftOver = leftOver;
    }

    RecordProperty ("KillsDuringAWrite", killsDuringWrites);
    std::cout << "kills while a file was being written: " << killsDuringWrites << " of 50\n";
}
