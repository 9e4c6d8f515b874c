/*
 * Drives the library's file manager against real files in a test folder and checks the XML text,
 * the backup copy and what a second load gives back. Each test builds an App on that folder, fills
 * or edits its in-memory records, asks for a save or load, then reads the file as bytes, text or
 * parsed XML. A further App on the same folder plays the part of a restarted program, since the
 * two share nothing but the files. Several tests save once before the step under test, because a
 * backup can exist only when there was an earlier file to copy.
 */
#include "support/LibraryFixtures.h"
#include "support/TestKit.h"

#include "library/TV2FileManager.h"
#include "library/SafeFiles.h"

using namespace TV2DataSets;

namespace
{
using testkit::LibraryState;

class LibraryFileTest : public testkit::TempHomeTest
{
protected:
    /** A fresh application state with its own file manager on the test's data folder. */
    struct App
    {
        // The manager keeps a pointer to the set lists and a callback that captures this App, so
        // an App must stay at one address for its whole life. That is why makeApp() hands it out
        // behind a unique_ptr.
        explicit App (const juce::File& folder)
            : fileManager (&state.setLists, folder, [this] (const juce::String& c) { return state.query (c); })
        {
        }

        // Must stay declared before fileManager: members are built in declaration order and
        // destroyed in reverse, so the records exist before the manager points at them and outlive
        // it.
        LibraryState state;
        TV2FileManager fileManager;
    };

    // A second call does not reset anything on disk. It gives empty records over the same folder,
    // which is how the tests reload what an earlier App saved.
    std::unique_ptr<App> makeApp() { return std::make_unique<App> (scratch()); }

    juce::File libraryFile() const { return scratch().getChildFile ("Tovrana2SetLists.xml"); }
    juce::File backupFile() const { return scratch().getChildFile ("Tovrana2SetLists.xml.bak"); }

    // A file that is missing or cannot be read gives an empty block, the same as an existing file
    // of zero bytes, so equality alone does not show that a file exists.
    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData (m);
        return m;
    }

    // A parse failure is recorded but null is still returned, because a fatal gtest assertion
    // cannot be used in a function that returns a value. A caller that must stop there needs its
    // own ASSERT.
    std::unique_ptr<juce::XmlElement> parsedLibrary() const
    {
        auto root = SafeFiles::parseXmlFile (libraryFile());
        EXPECT_NE (root, nullptr);
        return root;
    }

    /** Two set lists, A (songs a1, a2) and B (song b1); B and b1 are current. */
    void fillTwoSetLists (LibraryState& s)
    {
        // The tests rely on this exact shape: A is at index 0 and B at index 1, and each song gets
        // the two tracks that addSong adds when no count is passed.
        auto& a = s.addSetList ("A");
        a.Notes = "Notes of A";
        s.addSong (a, "a1");
        s.addSong (a, "a2");
        auto& b = s.addSetList ("B");
        auto& b1 = s.addSong (b, "b1");
        s.select (&b, &b1);
    }
};

/** What pages do right after asking for a save: every name, note, tempo,
    position, track and marker changes (UUIDs and the selection stay). */
void changeEverythingAgain (LibraryState& s)
{
    for (auto& setList : s.setLists)
    {
        // The word "later" is the marker that the section test searches the file for, so the
        // fixture and the case edits must not use it in their own texts.
        setList.Name << " later";
        setList.Notes = "later";
        for (auto& song : setList.songs)
        {
            song.Name << " later";
            song.Notes = "later";
            song.Tempo = 99.0;
            // Numbers cannot carry the marker word, so they are moved to values the cases do not
            // expect. A position saved as 5 would show up as 15 if the file were written from the
            // changed records.
            song.Position += 10;
            song.markers.clear();
            song.tracks.clear();
            song.tracks.add (TrackStructure()).Name = "later";
        }
    }
}

// Gives one "tag:name" entry per direct child, in document order. An element without a Name
// attribute leaves the part after the colon empty, hence "Global:" in the expected strings.
juce::StringArray tagsAndNames (const juce::XmlElement& parent)
{
    juce::StringArray result;
    for (auto* child : parent.getChildIterator())
        result.add (child->getTagName() + ":" + child->getStringAttribute ("Name"));
    return result;
}

// Looks at direct children only, so tracks have to be counted on their song element, not on the
// set list or the root.
int countChildren (const juce::XmlElement& parent, const char* tag)
{
    int n = 0;
    for (auto* child : parent.getChildIterator())
        n += SafeFiles::tagIs (*child, tag) ? 1 : 0;
    return n;
}

// Returns the first match in document order, or null. When two set lists share a name the second
// cannot be reached this way and has to be taken by its child index.
juce::XmlElement* setListNamed (juce::XmlElement& root, const juce::String& name)
{
    for (auto* child : root.getChildWithTagNameIterator ("SetList"))
        if (child->getStringAttribute ("Name") == name)
            return child;
    return nullptr;
}

// Accepts a null set list so that it can be wrapped around setListNamed(): a missing set list and
// a missing song both come out as null.
juce::XmlElement* songNamed (juce::XmlElement* setList, const juce::String& name)
{
    if (setList != nullptr)
        for (auto* child : setList->getChildWithTagNameIterator ("Song"))
            if (child->getStringAttribute ("Name") == name)
                return child;
    return nullptr;
}
} // namespace

//==============================================================================
TEST_F (LibraryFileTest, WholeLibraryIsWrittenInTheFileFormAndLoadsBackWithTheSelection)
{
    auto app = makeApp();
    auto& s = app->state;
    fillTwoSetLists (s);
    auto& b = *s.currentSetList();
    s.addSong (b, "b2");
    auto& b3 = s.addSong (b, "b3");
    // Selects something other than what fillTwoSetLists left current, so the stored selection is
    // shown to follow the latest choice and not the first one.
    s.select (&b, &b3);

    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    EXPECT_FALSE (backupFile().exists()) << "no previous file, no backup";

    const auto text = libraryFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TV2SetLists>\r\n"));
    EXPECT_TRUE (text.endsWith ("</TV2SetLists>\r\n"));
    // Removing every CR LF pair first means that any line feed still found must be a bare one.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";
    // Covers what the line above would miss: an ending converted twice is CR CR LF, and taking out
    // its CR LF leaves a lone CR with no line feed to find.
    EXPECT_EQ (text.indexOf ("\r\r"), -1);

    const auto root = parsedLibrary();
    EXPECT_EQ (tagsAndNames (*root).joinIntoString (","), "Global:,SetList:A,SetList:B");
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("LastSelectedSetListUUID"), b.UUID);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("LastSelectedSongUUID"), b3.UUID);
    // Child 0 is Global, so child 1 is set list A. The order of the attributes is checked as well
    // as their presence.
    EXPECT_EQ (root->getChildElement (1)->getAttributeName (0), "Name");
    EXPECT_EQ (root->getChildElement (1)->getAttributeName (1), "Notes");
    EXPECT_EQ (root->getChildElement (1)->getAttributeName (2), "UUID");

    auto loaded = makeApp();
    auto& l = loaded->state;
    ASSERT_TRUE (loaded->fileManager.LoadLibrary());
    // The recorded queries fix the order of a load: set lists in file order, then the selected set
    // list, then the selected song, and a single Update at the end. Songs cause no query of their
    // own.
    EXPECT_EQ (l.queries.joinIntoString ("|"),
               "addNewSetList=A|addNewSetList=B|SelectSetListByUUID=" + b.UUID + "|SelectSongByUUID=" + b3.UUID + "|Update");

    ASSERT_EQ (l.setLists.size(), 2);
    testkit::expectSameLibrary (s, l);
    // Fatal on purpose, since the next line dereferences the pointer.
    ASSERT_NE (l.currentSong, nullptr);
    EXPECT_EQ (l.currentSong->UUID, b3.UUID);
    EXPECT_EQ (l.currentSetList()->UUID, b.UUID);
}

TEST_F (LibraryFileTest, LoadingGivesMissingIdentitiesNewOnesAndNothingWithoutAFile)
{
    auto app = makeApp();
    // A missing file is an ordinary result, not an error: the load returns false but leaves no
    // notice for the user.
    EXPECT_FALSE (app->fileManager.LoadLibrary());
    EXPECT_TRUE (app->state.queries.isEmpty()) << "no file: no query";
    EXPECT_TRUE (app->fileManager.takePendingNotice().isEmpty());

    // Mixed letter case, an unknown element between two songs, a song without a name and a set
    // list without any attributes, all in one file that must still load.
    ASSERT_TRUE (libraryFile().replaceWithText ("<tv2setlists><setlist Name=\"X\"><SONG Name=\"s1\"/><Other/><song/></setlist>"
                                                "<SetList/></tv2setlists>"));
    ASSERT_TRUE (app->fileManager.LoadLibrary());
    auto& lists = app->state.setLists;
    ASSERT_EQ (lists.size(), 2);
    EXPECT_EQ (lists[0].UUID.length(), 32);
    EXPECT_NE (lists[0].UUID, lists[1].UUID);
    EXPECT_EQ (lists[0].Notes, "");
    ASSERT_EQ (lists[0].songs.size(), 2);
    EXPECT_EQ (lists[0].songs[0].ID, 1);
    // IDs count the songs, not the child elements: the unnamed song is the third child after s1
    // and Other, yet it gets ID 2.
    EXPECT_EQ (lists[0].songs[1].ID, 2);
    EXPECT_EQ (lists[0].songs[1].UUID.length(), 32);
    // With no Global element there is no stored selection, so neither of the two select queries is
    // sent.
    EXPECT_EQ (app->state.queries.joinIntoString ("|"), "addNewSetList=X|addNewSetList=|Update");
    EXPECT_EQ (app->state.currentSetListID, lists[1].ID) << "without Global the last set list stays current";
}

//==============================================================================
TEST_F (LibraryFileTest, SectionSavesPatchTheFileAsAsked)
{
    // One row of the table below. Its name starts with the flags and mode that are passed to
    // SaveSection.
    struct Case
    {
        const char* name;
        int flags, mode;
        // Runs after the first full save and before the section save, so the file still holds the
        // old values of whatever it edits. An empty result stands for a save that needs no uuid.
        std::function<juce::String (LibraryState&)> change;   // edits the records, returns the uuid argument
        // Gets the records after changeEverythingAgain() has run over them, so only UUIDs may be
        // compared with the file. Names, notes and numbers have to be written out as literals.
        std::function<void (juce::XmlElement&, LibraryState&)> check;
        // The first says whether the old file must turn up as the backup, the second is the value
        // the completion callback must report. A save can make a backup and still write nothing.
        bool backup = true, written = true;
    };

    // These look the set list up by index at each call. Once a case has removed A, index 0 is B,
    // which is why the deletion case reads the uuid before it removes the entry.
    auto a = [] (LibraryState& s) -> SetListStructure& { return s.setLists[0]; };
    auto b = [] (LibraryState& s) -> SetListStructure& { return s.setLists[1]; };

    // In this table each row with odd flags expects no backup and each row with even flags expects
    // one. A row added here has to set its backup value to match what the manager does for its
    // flags.
    const Case cases[] = {
        { "1/0 selection only, no backup", 1, 0,
          [&] (LibraryState& s) { s.select (&a (s), &a (s).songs[1]); return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState& s) {
              EXPECT_EQ (root.getChildElement (0)->getStringAttribute ("LastSelectedSetListUUID"), a (s).UUID);
              EXPECT_EQ (root.getChildElement (0)->getStringAttribute ("LastSelectedSongUUID"), a (s).songs[1].UUID);
          }, false },
        { "2/0 rename", 2, 0,
          [&] (LibraryState& s) { b (s).Name = "B renamed"; b (s).Notes = "new notes"; return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) {
              ASSERT_NE (setListNamed (root, "B renamed"), nullptr);
              EXPECT_EQ (setListNamed (root, "B renamed")->getStringAttribute ("Notes"), "new notes");
              // The rename touches only the attributes: the one song already stored under B is
              // still there.
              EXPECT_EQ (setListNamed (root, "B renamed")->getNumChildElements(), 1);
          } },
        { "3/1 new set list", 3, 1,
          [&] (LibraryState& s) { s.addSetList ("C"); s.currentSong = nullptr; return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState& s) {
              EXPECT_EQ (tagsAndNames (root).joinIntoString (","), "Global:,SetList:A,SetList:B,SetList:C");
              EXPECT_EQ (setListNamed (root, "C")->getNumChildElements(), 0);
              // Adding C also made it the current set list, and this save stores that selection
              // along with the new element.
              EXPECT_EQ (root.getChildElement (0)->getStringAttribute ("LastSelectedSetListUUID"), s.setLists[2].UUID);
          }, false },
        { "3/2 set list deleted", 3, 2,
          [&] (LibraryState& s) { const auto uuid = a (s).UUID; s.setLists.remove (0); return uuid; },
          [&] (juce::XmlElement& root, LibraryState&) { EXPECT_EQ (tagsAndNames (root).joinIntoString (","), "Global:,SetList:B"); },
          false },
        { "3/3 duplicated set list is appended", 3, 3,
          [&] (LibraryState& s) { s.addSong (b (s), "b2"); return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) {
              // The copy is written from the current records under the same name, next to the
              // stored B. Children are Global 0, A 1, B 2 and copy 3, so the index is used to tell
              // the two apart.
              EXPECT_EQ (tagsAndNames (root).joinIntoString (","), "Global:,SetList:A,SetList:B,SetList:B");
              auto* copy = root.getChildElement (3);
              EXPECT_EQ (tagsAndNames (*copy).joinIntoString (","), "Song:b1,Song:b2");
              EXPECT_EQ (countChildren (*copy->getChildElement (1), "Track"), 2);
              EXPECT_EQ (root.getChildElement (2)->getNumChildElements(), 1) << "the first element is untouched";
          }, false },
        { "2/3 set list refilled", 2, 3,
          [&] (LibraryState& s) { a (s).songs.remove (0); a (s).Name = "kept"; s.select (&a (s), nullptr); return a (s).UUID; },
          [&] (juce::XmlElement& root, LibraryState&) {
              // The record's name is now "kept", but this mode replaces the songs alone, so the
              // element is still found as "A" and holds just a2.
              ASSERT_NE (setListNamed (root, "A"), nullptr) << "its own attributes stay";
              EXPECT_EQ (tagsAndNames (*setListNamed (root, "A")).joinIntoString (","), "Song:a2");
          } },
        { "2/4 song positions", 2, 4,
          [&] (LibraryState& s) { a (s).songs[0].Position = 5; a (s).songs[1].Position = 4; a (s).songs[1].Name = "not saved";
                                  s.select (&a (s), nullptr); return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) {
              // Both songs are looked up by their stored names. Had the save also written the name
              // "not saved", the search for a2 would find nothing.
              EXPECT_EQ (songNamed (setListNamed (root, "A"), "a1")->getIntAttribute ("Position"), 5);
              EXPECT_EQ (songNamed (setListNamed (root, "A"), "a2")->getIntAttribute ("Position"), 4);
          } },
        { "4/0 song settings, tracks stay", 4, 0,
          [&] (LibraryState& s) { auto& song = b (s).songs[0]; song.Notes = "changed"; song.tracks.clear(); return song.UUID; },
          [&] (juce::XmlElement& root, LibraryState&) {
              auto* song = songNamed (setListNamed (root, "B"), "b1");
              EXPECT_EQ (song->getStringAttribute ("Notes"), "changed");
              // The tracks were cleared in memory, so the two counted here can only be the ones
              // already in the file.
              EXPECT_EQ (countChildren (*song, "Track"), 2);
          } },
        { "4/0 of a song that is not in the current set list changes nothing", 4, 0,
          [&] (LibraryState& s) { a (s).songs[0].Notes = "changed"; return a (s).songs[0].UUID; },
          [&] (juce::XmlElement& root, LibraryState&) {
              // The uuid does exist in the file, but under A while B is current. The song is not
              // searched for outside the current set list.
              EXPECT_NE (songNamed (setListNamed (root, "A"), "a1")->getStringAttribute ("Notes"), "changed");
          } },
        { "4/5 basic data only", 4, 5,
          [&] (LibraryState& s) { auto& song = b (s).songs[0]; song.Tempo = 140.0; song.MetronomeCountIn = 4; return song.UUID; },
          [&] (juce::XmlElement& root, LibraryState&) {
              auto* song = songNamed (setListNamed (root, "B"), "b1");
              EXPECT_EQ (song->getStringAttribute ("Tempo"), "140.0");
              // Memory holds 4 by now. The file still has the fixture's 2, which shows that this
              // mode writes the tempo and leaves the count-in alone.
              EXPECT_EQ (song->getIntAttribute ("MetronomeCountIn"), 2);
          } },
        { "5/1 new song without tracks", 5, 1,
          [&] (LibraryState& s) { s.currentSong = &s.addSong (b (s), "b2"); return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState& s) {
              auto* song = songNamed (setListNamed (root, "B"), "b2");
              ASSERT_NE (song, nullptr);
              // The record itself has tracks, but this combination leaves them out of the new
              // element, while the eight SubGroup children are written.
              EXPECT_EQ (countChildren (*song, "Track"), 0);
              EXPECT_EQ (countChildren (*song, "SubGroup"), 8);
              EXPECT_EQ (root.getChildElement (0)->getStringAttribute ("LastSelectedSongUUID"), s.currentSong->UUID);
          }, false },
        { "5/2 song deleted", 5, 2,
          [&] (LibraryState& s) { const auto uuid = b (s).songs[0].UUID; b (s).songs.remove (0); s.currentSong = nullptr; return uuid; },
          [&] (juce::XmlElement& root, LibraryState&) { EXPECT_EQ (setListNamed (root, "B")->getNumChildElements(), 0); },
          false },
        { "4/4 track positions", 4, 4,
          [&] (LibraryState& s) { s.currentSong->tracks[0].Position = 1; s.currentSong->tracks[1].Position = 0; return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) {
              auto* song = songNamed (setListNamed (root, "B"), "b1");
              // getChildByName gives the first Track in the file, the former position 0. No uuid
              // is passed, so the save works on the current song.
              EXPECT_EQ (song->getChildByName ("Track")->getIntAttribute ("Position"), 1);
          } },
        { "12/0 current song with its tracks", 12, 0,
          [&] (LibraryState& s) { s.currentSong->tracks.add (TrackStructure()).Name = "added"; s.currentSong->Name = "mixed";
                                  return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) {
              auto* song = songNamed (setListNamed (root, "B"), "mixed");
              ASSERT_NE (song, nullptr);
              juce::StringArray tracks;
              for (auto* t : song->getChildWithTagNameIterator ("Track"))
                  tracks.add (t->getStringAttribute ("Name"));
              EXPECT_EQ (tracks.joinIntoString (","), "b1 track 0,b1 track 1,added");
              // Tracks are put at the end of the song element, after its other children, also when
              // they replace tracks that were there before.
              EXPECT_EQ (song->getChildElement (song->getNumChildElements() - 1)->getTagName(), "Track");
          } },
        { "12/0 without a current song writes nothing but backs up", 12, 0,
          [&] (LibraryState& s) { b (s).Name = "not saved"; s.currentSong = nullptr; return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) { EXPECT_NE (setListNamed (root, "B"), nullptr); },
          true, false },
        { "13/1 pasted song with its tracks", 13, 1,
          [&] (LibraryState& s) { s.currentSong = &s.addSong (b (s), "pasted", 3); return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) {
              EXPECT_EQ (countChildren (*songNamed (setListNamed (root, "B"), "pasted"), "Track"), 3);
          }, false },
        { "unknown mode writes the file unchanged", 2, 9,
          [&] (LibraryState& s) { b (s).Name = "ignored"; return juce::String(); },
          [&] (juce::XmlElement& root, LibraryState&) { EXPECT_NE (setListNamed (root, "B"), nullptr); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both files must go before each case: a leftover library would make the full save below
        // create a backup, and the cases that expect none would fail.
        libraryFile().deleteFile();
        backupFile().deleteFile();

        auto app = makeApp();
        fillTwoSetLists (app->state);
        ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
        // The state on disk just before the section save. The same bytes are later expected in the
        // backup, or in the library itself when nothing was to be written.
        const auto before = bytesOf (libraryFile());

        // The writer is held while the records change again right after the
        // save was asked for: the file gets the records as they were then.
        const auto uuid = c.change (app->state);
        // A counter and not a flag, so that a callback that fires twice is noticed as well as one
        // that never comes.
        int completions = 0;
        bool written = false;
        {
            // Holds the writer back until the end of this block. The records are therefore changed
            // for certain before the file is written, which makes a save that reads them too late
            // fail every time and not just now and then.
            testkit::HeldWriter held (app->fileManager);
            app->fileManager.SaveSection (c.flags, c.mode, uuid, [&] (bool w) { ++completions; written = w; });
            changeEverythingAgain (app->state);
            EXPECT_TRUE (held.waitUntilHeld());
            // The callback must not report a result while the write is still waiting.
            EXPECT_EQ (completions, 0);
        }
        // Leaving the block has to release the writer and also see the callback through, because
        // the count is read straight away.
        EXPECT_EQ (completions, 1);
        EXPECT_EQ (written, c.written);

        EXPECT_EQ (backupFile().existsAsFile(), c.backup);
        if (c.backup)
            EXPECT_EQ (bytesOf (backupFile()), before);
        if (! c.written)
            EXPECT_EQ (bytesOf (libraryFile()), before);

        auto root = parsedLibrary();
        ASSERT_NE (root, nullptr);
        c.check (*root, app->state);
        EXPECT_FALSE (libraryFile().loadFileAsString().contains ("later")) << "nothing changed after the save is written";
        // The parsed document is turned back into text and compared byte for byte, so a patched
        // file has the same layout as one written whole.
        EXPECT_EQ (bytesOf (libraryFile()), testkit::libraryFileText (*root)) << "the framework's text of the whole library";
    }
}

TEST_F (LibraryFileTest, SelectionSaveOnAFileWithoutGlobalOnlyRewritesItsText)
{
    // With no Global element the save has nowhere to put the selection. It adds none, but the file
    // still takes on the usual form: the encoding in the declaration, CR LF endings and
    // indentation.
    const char* handWritten = "<?xml version=\"1.0\"?>\n<TV2SetLists><SetList Name=\"A\" UUID=\"u\"/></TV2SetLists>";
    ASSERT_TRUE (libraryFile().replaceWithText (handWritten));
    auto app = makeApp();
    ASSERT_TRUE (app->fileManager.LoadLibrary());

    ASSERT_TRUE (testkit::saveSectionNow (app->fileManager, 1, 0, {}));
    EXPECT_FALSE (backupFile().exists());
    EXPECT_EQ (libraryFile().loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TV2SetLists>\r\n  <SetList Name=\"A\" UUID=\"u\"/>\r\n</TV2SetLists>\r\n");
}

//==============================================================================
TEST_F (LibraryFileTest, BackupIsThePreviousFileByteForByte)
{
    // A previous file in a form the program would not write (LF lines, other
    // spacing): the backup must be that file, not a rewrite of it.
    auto app = makeApp();
    fillTwoSetLists (app->state);
    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    // Still valid XML with the same content, but every line ending and indentation differs. A
    // backup made by parsing and writing again could not match these bytes.
    const auto foreign = libraryFile().loadFileAsString().replace ("\r\n", "\n").replace ("  <", "\t<");
    ASSERT_TRUE (libraryFile().replaceWithText (foreign));
    const auto v1 = bytesOf (libraryFile());

    app->state.currentSong->Name = "renamed";
    ASSERT_TRUE (testkit::saveSectionNow (app->fileManager, 4, 0, app->state.currentSong->UUID));
    EXPECT_EQ (bytesOf (backupFile()), v1);
    const auto v2 = bytesOf (libraryFile());
    // Makes sure the two versions really differ. Otherwise the next check could not tell whether
    // the backup had moved on from v1 to v2.
    EXPECT_NE (v2, v1);

    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    EXPECT_EQ (bytesOf (backupFile()), v2);

    bool backedUp = false;
    app->fileManager.CreateBackupFile ([&] (bool done) { backedUp = done; });
    // The backup runs in the background and its callback writes to a local variable, so the wait
    // has to come before the flag is read.
    app->fileManager.waitForPendingSaves();
    ASSERT_TRUE (backedUp);
    EXPECT_EQ (bytesOf (backupFile()), bytesOf (libraryFile()));
}

TEST_F (LibraryFileTest, TruncatedLibraryIsKeptAsideAndLaterSavesLoseNothing)
{
    // Declared outside the block because they are compared long after the first App is gone.
    juce::MemoryBlock good, truncated;
    {
        auto first = makeApp();
        fillTwoSetLists (first->state);
        ASSERT_TRUE (testkit::saveAllNow (first->fileManager));
        // The records have not changed between the two saves, so the backup made here has the same
        // bytes as the library. That is why it can be compared with "good" further down.
        ASSERT_TRUE (testkit::saveAllNow (first->fileManager)); // leaves a good backup
        good = bytesOf (libraryFile());
        // Half of the bytes leave the root element without its closing tag, so the file can no
        // longer be parsed.
        truncated = juce::MemoryBlock (good.getData(), good.getSize() / 2);
        ASSERT_TRUE (libraryFile().replaceWithData (truncated.getData(), truncated.getSize()));
    }

    // Start-up: the file is kept as it is under a new name, the user is told
    // once, and the program goes on with an empty library.
    auto app = makeApp();
    EXPECT_FALSE (app->fileManager.LoadLibrary());
    EXPECT_TRUE (app->state.queries.isEmpty());
    EXPECT_TRUE (app->state.setLists.isEmpty());
    const auto aside = scratch().getChildFile ("Tovrana2SetLists.xml.unreadable");
    EXPECT_EQ (bytesOf (aside), truncated);
    // The damaged file is moved and not copied, so from here on there is no library file until the
    // next save that has something to write.
    EXPECT_FALSE (libraryFile().exists());

    const auto notice = app->fileManager.takePendingNotice();
    EXPECT_EQ (notice.title, "LIBRARY ERROR");
    EXPECT_TRUE (notice.text.contains ("Tovrana2SetLists.xml.unreadable")) << notice.text;
    EXPECT_TRUE (notice.text.contains ("empty library")) << notice.text;
    EXPECT_TRUE (notice.text.contains ("copy it over \"Tovrana2SetLists.xml\"")) << "how to get the backup back";
    EXPECT_TRUE (app->fileManager.takePendingNotice().isEmpty()) << "told once";

    // Quitting right away (selection save) writes nothing and keeps the good backup.
    EXPECT_FALSE (testkit::saveSectionNow (app->fileManager, 1, 0, {}));
    // With no file and no set lists there is nothing to store. Writing an empty library here would
    // hide the loss, and the following save could then replace the good backup.
    EXPECT_FALSE (libraryFile().exists());
    EXPECT_EQ (bytesOf (backupFile()), good);

    // Work done after the start is saved section by section and survives.
    auto& s = app->state;
    s.addSetList ("Fresh");
    // A section save normally patches the existing file. Here there is none, so it has to create a
    // complete one that the later saves can patch.
    ASSERT_TRUE (testkit::saveSectionNow (app->fileManager, 3, 1, {}));
    EXPECT_EQ (bytesOf (backupFile()), good) << "no library file: the old backup stays";
    s.currentSong = &s.addSong (*s.currentSetList(), "new song", 2);
    ASSERT_TRUE (testkit::saveSectionNow (app->fileManager, 13, 1, {}));
    s.currentSong->Name = "new song, mixed";
    ASSERT_TRUE (testkit::saveSectionNow (app->fileManager, 12, 0, {}));
    ASSERT_TRUE (testkit::saveSectionNow (app->fileManager, 1, 0, {}));

    auto reloaded = makeApp();
    ASSERT_TRUE (reloaded->fileManager.LoadLibrary());
    ASSERT_EQ (reloaded->state.setLists.size(), 1);
    ASSERT_EQ (reloaded->state.setLists[0].songs.size(), 1);
    // Compares the song in memory with the reloaded one, so the result of all four section saves
    // is checked together.
    testkit::expectSameStoredSong (*s.currentSong, reloaded->state.setLists[0].songs[0]);
    EXPECT_EQ (bytesOf (aside), truncated) << "the unreadable file is never touched again";
}

TEST_F (LibraryFileTest, FileThatBreaksWhileRunningIsKeptAsideAndRewrittenFromMemory)
{
    auto app = makeApp();
    fillTwoSetLists (app->state);
    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    // The second save is what creates the backup: the first one found no earlier file to copy.
    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));
    const auto goodBackup = bytesOf (backupFile());

    int noticesPending = 0;
    app->fileManager.onNoticePending = [&] { ++noticesPending; };

    struct Breakage { const char* name; juce::MemoryBlock bytes; };
    // The root's opening tag is intact, so the start looks like a library. The bytes 0xff and 0xfe
    // never occur in UTF-8 text.
    const juce::uint8 notUtf8[] = { '<', 'T', 'V', '2', 'S', 'e', 't', 'L', 'i', 's', 't', 's', '>', 0xff, 0xfe, 0x80 };
    // Well-formed XML with a different root element. Being parseable is not enough for a file to
    // count as a library.
    const juce::String otherRoot = "<Presets/>";
    for (const auto& breakage : { Breakage { "empty", {} },
                                  Breakage { "not UTF-8", juce::MemoryBlock (notUtf8, sizeof (notUtf8)) },
                                  Breakage { "another document", juce::MemoryBlock (otherRoot.toRawUTF8(), otherRoot.getNumBytesAsUTF8()) } })
    {
        SCOPED_TRACE (breakage.name);
        // Clears what the previous round put aside, so the fixed name checked below belongs to
        // this round's file.
        for (const auto& f : scratch().findChildFiles (juce::File::findFiles, false, "*.unreadable*"))
            f.deleteFile();
        // Replacing a file with zero bytes of data deletes it in JUCE, so the empty file has to be
        // made by deleting and creating it.
        if (breakage.bytes.isEmpty())
            ASSERT_TRUE (libraryFile().deleteFile() && libraryFile().create().wasOk());
        else
            ASSERT_TRUE (libraryFile().replaceWithData (breakage.bytes.getData(), breakage.bytes.getSize()));

        app->state.currentSong->Notes = breakage.name;
        // One song is asked for, but there is no usable file to patch, so the whole library is
        // written from memory. The reload below finds both set lists and not just this song's.
        EXPECT_TRUE (testkit::saveSectionNow (app->fileManager, 4, 0, app->state.currentSong->UUID));

        EXPECT_EQ (bytesOf (scratch().getChildFile ("Tovrana2SetLists.xml.unreadable")), breakage.bytes);
        // The broken file must not take the place of the backup, which is still the last good
        // copy.
        EXPECT_EQ (bytesOf (backupFile()), goodBackup);
        // Taking the notice also clears it, so each round has to produce its own.
        EXPECT_FALSE (app->fileManager.takePendingNotice().isEmpty());

        auto reloaded = makeApp();
        ASSERT_TRUE (reloaded->fileManager.LoadLibrary());
        ASSERT_EQ (reloaded->state.setLists.size(), 2);
        EXPECT_EQ (reloaded->state.setLists[1].songs[0].Notes, breakage.name);
    }
    // One call for each of the three breakages.
    EXPECT_EQ (noticesPending, 3);
}

TEST_F (LibraryFileTest, NothingIsWrittenWithoutSetListsAndFailedWritesAreReported)
{
    auto app = makeApp();
    EXPECT_FALSE (testkit::saveAllNow (app->fileManager));
    EXPECT_FALSE (libraryFile().exists());

    // An existing library is never replaced by an empty one.
    ASSERT_TRUE (libraryFile().replaceWithText ("<TV2SetLists><SetList Name=\"keep\"/></TV2SetLists>"));
    EXPECT_FALSE (testkit::saveAllNow (app->fileManager));
    EXPECT_TRUE (libraryFile().loadFileAsString().contains ("keep"));

    // A data folder that cannot be created: the save says so.
    const auto blocker = scratch().getChildFile ("blocker");
    // An ordinary file already has the path that the manager is given as its folder, so the folder
    // cannot be made and every write below it fails.
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));
    App blocked (blocker);
    fillTwoSetLists (blocked.state);
    // The records are complete here, so false means a failed write and not an empty library as in
    // the checks above.
    EXPECT_FALSE (testkit::saveSectionNow (blocked.fileManager, 12, 0, {}));
    EXPECT_FALSE (testkit::saveAllNow (blocked.fileManager));
}

TEST_F (LibraryFileTest, ActionMessagesSaveWithoutAnEditor)
{
    auto app = makeApp();
    auto& s = app->state;
    fillTwoSetLists (s);
    ASSERT_TRUE (testkit::saveAllNow (app->fileManager));

    juce::ActionBroadcaster broadcaster;
    broadcaster.addActionListener (&app->fileManager);

    // Reads the file again at each call and gives an empty string while the song is not there, so
    // it can be polled. A file that fails to parse during the polling fails the test.
    auto songText = [this] (const char* name) {
        auto root = parsedLibrary();
        auto* song = root != nullptr ? songNamed (setListNamed (*root, "B"), name) : nullptr;
        return song != nullptr ? song->toString() : juce::String();
    };

    auto& b1 = *s.currentSong;
    b1.Name = "via SaveSong";
    // Emptied in memory while the file still has two tracks. This is what separates the two
    // messages: the first must leave the stored tracks, the second must write the empty list.
    b1.tracks.clear();
    broadcaster.sendActionMessage ("SaveSong=" + b1.UUID);
    // Action messages arrive through the message loop, not inside the send call, so the test keeps
    // the loop running until the new name shows up in the file.
    EXPECT_TRUE (testkit::pumpUntil ([&] { return songText ("via SaveSong").isNotEmpty(); }));
    EXPECT_TRUE (songText ("via SaveSong").contains ("<Track")) << "SaveSong= keeps the tracks";

    // A new name for each message, so the wait cannot be satisfied by what the previous message
    // wrote.
    b1.Name = "via SaveMixer";
    broadcaster.sendActionMessage ("SaveMixer");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return songText ("via SaveMixer").isNotEmpty(); }));
    EXPECT_FALSE (songText ("via SaveMixer").contains ("<Track")) << "SaveMixer replaces the tracks";

    s.addSetList ("via SaveAll");
    broadcaster.sendActionMessage ("saveall"); // other letter case: ignored
    broadcaster.sendActionMessage ("SaveAll");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return libraryFile().loadFileAsString().contains ("via SaveAll"); }));

    // The broadcaster keeps a plain pointer to the manager, so it is taken off the list while both
    // still exist.
    broadcaster.removeActionListener (&app->fileManager);
}
