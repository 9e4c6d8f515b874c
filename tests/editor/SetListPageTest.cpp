// The set-list page: cards built from the current set list and numbered from
// the stored positions, the page's geometry and scrolling, reordering by
// dropping a card, stepping between songs, the song card's texts and mouse
// handling, and the set-list commands (select, search, new, duplicate,
// delete, clear, rename) with what they leave in the mixer and the engine.
#include "editor/EditorTestSupport.h"

#include "editor/SongComponent.h"
#include "editor/SubGroup.h"
#include "engine/SubGroupCore.h"
#include "engine/ChannelStripCore.h"
#include "library/TV2FileManager.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"

#include <gtest/gtest.h>

#include <map>

using namespace editortest;
using namespace TV2DataSets;

namespace
{
/** Stands for the platform's message boxes: remembers what was shown and
    answers every question with `answer`. */
struct AnsweringBoxes : NativeMessageBoxes
{
    // Only the title is kept, since the tests tell the boxes apart by it; the message text, icon
    // and parent component are ignored.
    void showMessage (Icon, const juce::String& title, const juce::String&, juce::Component*) override
    {
        titles.add (title);
    }

    // Answers before it returns, so a command that asks for confirmation has run to its end, or
    // been cancelled, by the time doSetListAction comes back to the test.
    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        titles.add (title);
        onResult (answer);
    }

    // True stands for OK and is the default, so a test that never touches it confirms every
    // question; set it to false to play Cancel.
    bool answer = true;
    juce::StringArray titles;
};

// Fixture for the page tests. openWith builds the page from records put straight into the
// processor; the other helpers read the result back from the cards, the combo boxes or the library
// file, so a test can tell a change in memory from one that was saved.
class SetListPageTest : public EditorTest
{
protected:
    void TearDown() override
    {
        // The dialog holds a plain pointer to the fixture's boxes, so it is detached before the
        // base class tears down. The editor is null in a test that never opened one or has reset
        // it.
        if (editor != nullptr)
            editor->getDialog().setNativeMessageBoxes (nullptr);
        EditorTest::TearDown();
    }

    /** The editor with a set list "Gig" (made current) of songs at these
        stored positions, named Song 1, Song 2 ... with IDs 1, 2 ...; the page
        is built once the songs are there. */
    void openWith (std::vector<int> positions, int viewType = 0)
    {
        open();
        editor->getDialog().setNativeMessageBoxes (&boxes);
        // The new set list is appended, which is why getLast() finds it in the loop below. Nothing
        // is saved here, so a test that needs the library file requests a save itself.
        processor->addNewSetList ("Gig");
        for (size_t i = 0; i < positions.size(); ++i)
            addSong (processor->setLists.getLast(), (int) i + 1, positions[i], "Song " + juce::String (i + 1));
        // Set before the page is built, because the build lays the cards out by view type: 0 gives
        // tiles four to a row, 1 gives one wide row per song.
        setList().setListViewType = viewType;
        setList().CreateSetListPage();
    }

    SetListPage& setList() const { return *pages().setList; }
    // n is the card's place on the page, counted from 0, not a song ID. With positions 7, 3 the
    // card at 0 is Song 2. There is no range check, so tests check the number of cards first where
    // it is in doubt.
    TVSongComponent& card (int n) const { return *setList().songCards[n]; }

    juce::String cardLabel (int n, const juce::String& id) const
    {
        auto* label = card (n).content->xmlUI->getLabel (id);
        return label != nullptr ? label->getText() : "<none>";
    }

    juce::StringArray cardNames() const
    {
        // Takes the names from the song records behind the cards, in card order. It shows how the
        // cards are sorted, not whether their labels were refreshed; cardLabel is for that.
        juce::StringArray names;
        for (auto* c : setList().songCards)
            names.add (c->song->Name);
        return names;
    }

    VrnCustomComboBox* list (const juce::String& id) const
    {
        return ui().findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, id);
    }

    /** The positions the library file stores, by song name, for the set
        list of that name. */
    std::map<juce::String, int> storedPositions (const juce::String& setListName = "Gig")
    {
        // Saves may still be pending when a command returns, so reading the file without this wait
        // could see the old contents.
        processor->fileManager->waitForPendingSaves();
        std::map<juce::String, int> positions;
        const auto file = dataFolder().getChildFile (TV2FileManager::libraryFileName);
        // A file that is absent or cannot be parsed gives no XML and so an empty map, the same
        // result as a set list without songs. Songs with equal names share one key, so the map can
        // be smaller than the set list.
        if (auto xml = juce::parseXML (file.loadFileAsString()))
            for (auto* sl : xml->getChildWithTagNameIterator ("SetList"))
                if (sl->getStringAttribute ("Name") == setListName)
                    for (auto* song : sl->getChildWithTagNameIterator ("Song"))
                        positions[song->getStringAttribute ("Name")] = song->getIntAttribute ("Position");
        return positions;
    }

    juce::StringArray storedSetListNames()
    {
        // As in storedPositions, pending saves are finished first and an absent file gives an
        // empty result. The names come in file order, so comparing arrays also checks the order of
        // the set lists.
        processor->fileManager->waitForPendingSaves();
        juce::StringArray names;
        const auto file = dataFolder().getChildFile (TV2FileManager::libraryFileName);
        if (auto xml = juce::parseXML (file.loadFileAsString()))
            for (auto* sl : xml->getChildWithTagNameIterator ("SetList"))
                names.add (sl->getStringAttribute ("Name"));
        return names;
    }

    /** A press at position (in the card's coordinates) on one of its widgets
        and the release there; clicks counts the release's clicks. */
    static void pressAndRelease (TVSongComponent& c, juce::Component& on, juce::Point<float> at, int clicks = 1)
    {
        // The events are built by hand and given to the card directly, with the pressed widget as
        // both event component and originator, so no real mouse or window focus is needed. One
        // time and one point serve as press and release, which makes it a click without any
        // movement.
        const auto now = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        c.mouseDown (juce::MouseEvent (source, at, left, 0, 0, 0, 0, 0, &on, &on, now, at, now, clicks, false));
        // The release carries no modifier keys, as the left button is no longer down by then.
        c.mouseUp (juce::MouseEvent (source, at, {}, 0, 0, 0, 0, 0, &on, &on, now, at, now, clicks, false));
    }

    AnsweringBoxes boxes;
};

//==============================================================================
TEST_F (SetListPageTest, CardsAreNumberedFromTheStoredPositions)
{
    // Song 1 and Song 4 share position 7. Sorted, the positions read 3, 7, 7, 12, so only the
    // first and last cards have a certain name; the order of the two equal ones is deliberately
    // not checked.
    openWith ({ 7, 3, 12, 7 });

    ASSERT_EQ (setList().songCards.size(), 4);
    EXPECT_EQ (cardNames()[0], "Song 2") << "position 3 first";
    EXPECT_EQ (cardNames()[3], "Song 3") << "position 12 last";

    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ (cardLabel (n, "lbl_Song_Index"), juce::String (n + 1));
        EXPECT_EQ (card (n).song->Position, n) << "renumbered in memory";
        EXPECT_EQ (card (n).song->songCard, &card (n));
        // Tiles are 240 wide with a gap of 8, so each column starts 248 after the one before: x is
        // 8, 256, 504 and 752.
        EXPECT_EQ (card (n).getBounds(), juce::Rectangle<int> ((n % 4) * 248 + 8, 8, 240, 160));
    }

    // The build has just rewritten every Position in memory, so this makes sure that merely
    // opening the page does not write those numbers to the library.
    EXPECT_TRUE (storedPositions().empty()) << "nothing is saved by showing the page";
}

TEST_F (SetListPageTest, ContentHeightAndScrollFollowTheCardsAndTheCurrentSong)
{
    struct Case
    {
        // contentHeight is the larger of the rows' total height and the viewport's 510. 13 tiles
        // need 4 rows, 4 * 168 = 672; 5 tiles need 2 rows, 336, and get 510. viewY is the top of
        // the current song's row, limited to content minus viewport: row 9 of the wide list starts
        // at 765 but stops at 850 - 510 = 340.
        int songs, viewType, currentIndex, contentHeight, viewY;
    };

    const Case cases[] = {
        { 5, 0, 0, 510, 0 },      // two rows of 168 fit
        { 13, 0, 0, 672, 0 },     // four rows
        { 28, 0, 8, 1176, 336 },  // the ninth song: row 2
        { 8, 0, 7, 510, 0 },      // no taller than the viewport
        { 10, 1, 9, 850, 340 },   // rows of 85, clamped to the content
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.songs) + " songs, view " + juce::String (c.viewType));
        // Each case starts from a fresh processor, or the set lists would pile up. The editor goes
        // first because it works on the processor and must not outlive it.
        editor.reset();
        processor.reset();
        std::vector<int> positions;
        for (int i = 0; i < c.songs; ++i)
            positions.push_back (i);
        openWith (positions, c.viewType);

        // openWith gives IDs from 1 and the positions here are 0, 1, 2 and so on, so the song at
        // index i has the ID i + 1.
        processor->selectSongByID (c.currentIndex + 1);
        // Built a second time so that the scroll position and the selected card are worked out for
        // the song just chosen.
        setList().CreateSetListPage();

        ASSERT_NE (setList().setListViewport, nullptr);
        EXPECT_EQ (setList().setListContent->getHeight(), c.contentHeight);
        EXPECT_EQ (setList().setListViewport->getViewPositionY(), c.viewY);
        EXPECT_EQ (setList().setListViewport->getBounds(), juce::Rectangle<int> (0, 170, 1024, 510));
        EXPECT_TRUE (card (c.currentIndex).isSelected());
        EXPECT_EQ (card (0).getWidth(), c.viewType == 0 ? 240 : 980);
    }
}

// orderAfterDrop is a static function of plain numbers, so this test needs neither fixture nor
// editor.
TEST (SetListPageOrder, ADroppedCardTakesTheTargetsPlace)
{
    struct Case
    {
        // order lists the old indexes in their new sequence. Dropping 4 onto 1 gives 0, 4, 1, 2,
        // 3: the card takes slot 1 and the cards from there on move back by one. A card dropped on
        // itself, or onto an index beyond the last card such as 9 of 5, leaves the order as it
        // was.
        int from, onto;
        std::vector<int> order;
    };

    // Display numbers 1..5 are indexes 0..4.
    const Case cases[] = {
        { 4, 1, { 0, 4, 1, 2, 3 } }, // card 5 onto card 2: 1, 5, 2, 3, 4
        { 1, 4, { 0, 2, 3, 4, 1 } }, // card 2 onto card 5: 1, 3, 4, 5, 2
        { 0, 1, { 1, 0, 2, 3, 4 } },
        { 2, 2, { 0, 1, 2, 3, 4 } },
        { 3, 9, { 0, 1, 2, 3, 4 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SetListPage::orderAfterDrop (5, c.from, c.onto), c.order) << c.from << " onto " << c.onto;
}

TEST_F (SetListPageTest, DroppingACardReordersSavesOnceAndStaysInReorderMode)
{
    openWith ({ 0, 1, 2, 3, 4 });
    // Puts the set list in the library file before the drop, so the positions read back later can
    // be compared with a file that already holds it.
    processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary);

    // The call has three forms, all used in this test: no card and true turns reorder mode on for
    // all cards, a card and false drops that card, no card and false turns the mode off.
    setList().SongModifyOrderStartStop (nullptr, true);
    ASSERT_TRUE (setList().songReorderMode);
    ASSERT_TRUE (card (4).dragging);

    // Card 5 dragged over the slot of card 2 and released.
    auto& dragged = card (4);
    // Slot 1 is the second card's place, counted from 0. Tile and slot are the same size, so with
    // equal centres the dragged card covers the slot exactly.
    dragged.setCentrePosition (setList().slotBounds (1).getCentre());
    setList().cardDragHandler (&dragged);
    setList().SongModifyOrderStartStop (&dragged, false);

    EXPECT_EQ (cardNames(), juce::StringArray ({ "Song 1", "Song 5", "Song 2", "Song 3", "Song 4" }));
    EXPECT_EQ (cardLabel (1, "lbl_Song_Index"), "2");
    // The file must hold the new positions without a gap, 0 to 4, under the songs' new order.
    EXPECT_EQ (storedPositions(), (std::map<juce::String, int> { { "Song 1", 0 }, { "Song 5", 1 }, { "Song 2", 2 },
                                                                 { "Song 3", 3 }, { "Song 4", 4 } }));
    EXPECT_TRUE (setList().songReorderMode) << "a drop keeps reorder mode on";
    // The song list on the main page is filled in set-list order, so it has to follow the drop as
    // well.
    EXPECT_EQ (list ("cmb_Main_SongName")->getItem (1)->getText(), "Song 5");

    // Dropped in the gap between two slots: nothing changes, nothing is saved.
    const auto before = storedPositions();
    // A trap for an unwanted save: if the next drop wrote the library, this name would appear as a
    // key in the stored positions and the comparison with before would fail.
    processor->setLists.getLast().songs[0].Name = "Renamed, unsaved";
    auto& other = card (2);
    // Slot 1 ends at x = 8 + 248 + 240 = 496 and y = 8 + 160 = 168, so the corner at 497, 169 lies
    // just past both edges, in the strip between the slots.
    other.setTopLeftPosition (248 + 8 + 240 + 1, 8 + 160 + 1);
    setList().SongModifyOrderStartStop (&other, false);
    EXPECT_EQ (cardNames()[2], "Song 2");
    EXPECT_EQ (storedPositions(), before);

    // Only this call without a card ends reorder mode; the two drops before it left the mode on.
    setList().SongModifyOrderStartStop (nullptr, false);
    EXPECT_FALSE (setList().songReorderMode);
    EXPECT_FALSE (card (0).dragging);
}

TEST_F (SetListPageTest, PreviousAndNextStepOverGapsAndStopAtTheEnds)
{
    openWith ({ 0, 1, 2 });
    auto& songs = processor->setLists.getLast().songs;
    // The gaps have to be made after openWith, because building the page renumbers the songs 0, 1,
    // 2 and would close them. The page is not built again in this test for the same reason.
    songs[1].Position = 2; // positions 0, 2, 5: gaps after the page was built
    songs[2].Position = 5;

    processor->selectSongByID (2);
    // The step looks for the nearest position in the given direction, not for position + 1: from 2
    // there is no song at 3, yet the one at 5 is found. The result tells whether a song was
    // selected.
    EXPECT_TRUE (setList().selectPrevOrNextSong (1));
    EXPECT_EQ (processor->getCurrentSongID(), 3) << "position 5 after 2, with 3 songs";

    // At either end the step returns false and the current song stays, with no wrap to the other
    // end.
    EXPECT_FALSE (setList().selectPrevOrNextSong (1)) << "the last song";
    EXPECT_EQ (processor->getCurrentSongID(), 3);

    processor->selectSongByID (1);
    EXPECT_FALSE (setList().selectPrevOrNextSong (-1)) << "the first song";
    EXPECT_TRUE (setList().selectPrevOrNextSong (1));
    EXPECT_EQ (processor->getCurrentSongID(), 2) << "position 2, the nearest";

    // 40 is far more than the number of songs, so a search that tried only as many positions as
    // there are songs would never reach it.
    songs[2].Position = 40; // a gap longer than the set list
    EXPECT_TRUE (setList().selectPrevOrNextSong (1));
    EXPECT_EQ (processor->getCurrentSongID(), 3);
    EXPECT_TRUE (setList().selectPrevOrNextSong (-1));
    EXPECT_EQ (processor->getCurrentSongID(), 2);
}

TEST_F (SetListPageTest, AnEmptySetListLeavesNoSongAndEmptySongLists)
{
    openWith ({ 0, 1 });
    // Selecting a set list makes its first song current, which fills the song lists. Without this
    // the later check for empty lists would prove nothing.
    setList().doSetListAction ("SELECT");
    ASSERT_EQ (processor->getCurrentSongID(), 1);
    ASSERT_GT (list ("cmb_Main_SongName")->getNumItems(), 0);

    // The new set list becomes the current one, so the SELECT below works on a set list without
    // songs.
    processor->addNewSetList ("Empty");
    setList().doSetListAction ("SELECT");

    EXPECT_TRUE (setList().songCards.isEmpty());
    EXPECT_EQ (processor->getCurrentSong(), nullptr);
    // With no current song the pointer is null and the ID is 0; the songs made by openWith have
    // IDs from 1.
    EXPECT_EQ (processor->getCurrentSongID(), 0);
    for (auto id : { "cmb_Main_SongName", "cmb_Mixer_SongName", "cmb_MidifileEdit_SongName" })
        EXPECT_EQ (list (id)->getNumItems(), 0) << id;
    EXPECT_EQ (list ("cmb_SetList_Select")->getNumItems(), 2);
    // Selecting nothing must still finish the whole change-over: if processing stayed suspended or
    // the loading flag stayed set, the engine would be stuck after an empty set list.
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_FALSE (processor->isLoading.load());
}

TEST_F (SetListPageTest, TwoSongsNamedAlikeShowTheLaterAsSelected)
{
    openWith ({ 0, 1 });
    for (auto& song : processor->setLists.getLast().songs)
        song.Name = "Same";
    processor->selectSongByID (1);
    setList().CreateSetListPage();

    auto* songs = list ("cmb_Mixer_SongName");
    ASSERT_EQ (songs->getNumItems(), 2);
    EXPECT_FALSE (songs->getItem (0)->checked) << "the current song's row";
    EXPECT_TRUE (songs->getItem (1)->checked) << "the later song named alike";
}

TEST_F (SetListPageTest, SearchFindsTheNextHitAcrossSetListsAndStartsAgainOnANewText)
{
    openWith ({ 0, 1, 2 });
    auto& gig = processor->setLists.getLast();
    gig.songs[0].Name = "Intro";
    gig.songs[1].Name = "Love Song";
    // The second hit is in the notes and in capitals, so it is found only if the search reads the
    // notes and ignores case.
    gig.songs[2].Notes = "about LOVE";
    processor->addNewSetList ("Later");
    addSong (processor->setLists.getLast(), 1, 0, "we love it");
    // addNewSetList made "Later" current; going back to "Gig" lets the third search show that a
    // hit in another set list also switches the set list.
    processor->selectSetListByID (gig.ID);

    // Every search goes through the command and its text form, as a user's would. The page
    // remembers the last text and place between calls, so the order of the searches below matters.
    const auto search = [this] (const juce::String& text)
    {
        setList().doSetListAction ("SEARCH");
        typeIntoTextForm (text);
    };

    search ("love");
    ASSERT_NE (processor->getCurrentSong(), nullptr) << setList().lastSearchText << " " << setList().searchSetListIndex;
    EXPECT_EQ (processor->getCurrentSong()->Name, "Love Song");
    search ("love");
    EXPECT_EQ (processor->getCurrentSong()->UUID, gig.songs[2].UUID) << "the notes count too";
    search ("love");
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Later");
    EXPECT_EQ (processor->getCurrentSong()->Name, "we love it");

    // After the last hit the same text does not wrap round to the first one; the current song
    // simply stays.
    search ("love"); // no further hit: nothing changes
    EXPECT_EQ (processor->getCurrentSong()->Name, "we love it");
    EXPECT_EQ (editor->getDialog().getKind(), -1) << "and nothing is shown";

    // Hits ignore case but the comparison with the previous text does not: "Love" differs from
    // "love", so the search starts over and finds "Love Song" again.
    search ("Love"); // a different text starts from the first set list
    EXPECT_EQ (processor->getCurrentSong()->Name, "Love Song");

    search ("nothing like it");
    EXPECT_EQ (processor->getCurrentSong()->Name, "Love Song");

    // An empty text asks for input and also clears the remembered text, so the next search starts
    // from the beginning.
    search ("");
    EXPECT_EQ (editor->getDialog().getTitle(), "ENTER SOME TEXT");
    EXPECT_TRUE (setList().lastSearchText.isEmpty());
}

TEST_F (SetListPageTest, NewPresetsANumberedNameAndRefusesAnEmptyOne)
{
    // Opens the editor without openWith, as the numbered name depends on how many set lists exist
    // and this test must start with none.
    open();
    setList().doSetListAction ("NEW");
    ASSERT_NE (textForm(), nullptr);
    EXPECT_EQ (textForm()->getTextField().getText(), "New Set List");
    EXPECT_EQ (textForm()->findColour (juce::Label::backgroundColourId), juce::Colour (0xF02A2A2A));
    typeIntoTextForm ("First");
    setList().doSetListAction ("NEW");
    typeIntoTextForm ("Second");

    setList().doSetListAction ("NEW");
    // The number is the count of set lists plus one: two exist, so the third is offered as #3.
    // With none, the name has no number.
    EXPECT_EQ (textForm()->getTextField().getText(), "New Set List #3");
    typeIntoTextForm ("");
    // The refusal leaves everything as it was: still two set lists, the second one current, and no
    // third name in the file.
    EXPECT_EQ (editor->getDialog().getTitle(), "MISSING NAME!");
    EXPECT_EQ (processor->setLists.size(), 2);
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Second");
    EXPECT_EQ (storedSetListNames(), juce::StringArray ({ "First", "Second" }));
}

TEST_F (SetListPageTest, RenameChangesTheNameAndIgnoresAnEmptyText)
{
    openWith ({ 0 });
    setList().doSetListAction ("RENAME");
    EXPECT_EQ (textForm()->getTextField().getText(), "Gig");
    typeIntoTextForm ("");
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Gig");
    // No save has been requested so far, so any name in the file would mean that the refused
    // rename had written it.
    EXPECT_TRUE (storedSetListNames().isEmpty()) << "nothing written";

    // Now the file holds "Gig" before the rename, so the last check shows that the stored name is
    // replaced and not added beside the old one.
    processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary);
    setList().doSetListAction ("RENAME");
    typeIntoTextForm ("Tour");
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Tour");
    EXPECT_EQ (list ("cmb_SetList_Select")->getItem (0)->getText(), "Tour");
    EXPECT_EQ (storedSetListNames(), juce::StringArray ({ "Tour" }));
}

TEST_F (SetListPageTest, DuplicateGivesNewUuidsAndKeepsIdsPositionsAndJumpTargets)
{
    openWith ({ 0, 1 });
    auto& gig = processor->setLists.getLast();
    // The IDs are set by hand to 4 and 7 so that they differ from the set lists' indexes and
    // count. The copy must get 8, the highest ID plus one, not 5, which would follow the source,
    // nor 3, which would follow the count.
    gig.ID = 4;
    processor->selectSetListByID (4);
    processor->addNewSetList ("Other"); // ID 5
    processor->setLists.getLast().ID = 7;
    // DUPLICATE copies the current set list, and addNewSetList had made "Other" current.
    processor->selectSetListByID (4);

    // One track and one jump marker are enough to check the nested records: the track must get its
    // own UUID in the copy, while the marker's target must be carried over unchanged.
    TrackStructure track;
    track.ID = 1;
    track.UUID = juce::Uuid().toString();
    gig.songs[0].tracks.add (track);
    MarkerEventStruct jump;
    jump.jumpEvent = true;
    jump.jumpToWhat = 1;
    jump.jumpToSongUUID = gig.songs[1].UUID;
    gig.songs[0].markers.add (jump);

    setList().doSetListAction ("DUPLICATE");

    auto& copy = processor->setLists.getLast();
    EXPECT_EQ (copy.ID, 8);
    EXPECT_EQ (copy.Name, "Gig (Copy)");
    EXPECT_NE (copy.UUID, gig.UUID);
    EXPECT_EQ (processor->getCurrentSetList(), &copy);
    ASSERT_EQ (copy.songs.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // Song IDs and positions only have to be unique within one set list, so the copy keeps
        // them; the UUIDs identify a song across the library and must differ.
        EXPECT_EQ (copy.songs[i].ID, gig.songs[i].ID);
        EXPECT_EQ (copy.songs[i].Position, gig.songs[i].Position);
        EXPECT_NE (copy.songs[i].UUID, gig.songs[i].UUID);
    }
    EXPECT_NE (copy.songs[0].tracks[0].UUID, gig.songs[0].tracks[0].UUID);
    EXPECT_EQ (copy.songs[0].markers[0].jumpToSongUUID, gig.songs[1].UUID) << "still the source's song";
    EXPECT_EQ (processor->getCurrentSong(), &copy.songs[0]);
    // A song record points back to its card. The page now shows the copy, so a pointer left in the
    // source's songs would lead to a deleted card.
    EXPECT_EQ (gig.songs[0].songCard, nullptr) << "the source's cards are gone";
    EXPECT_EQ (storedPositions ("Gig (Copy)").size(), 2u) << "written with its songs";
}

//==============================================================================
/*  DELETE and CLEAR remove songs whose tracks the mixer's strips play. The
    mixer is taken to no song before the records go; afterwards the engine
    renders silence from no strip, and audio is running again. */
class SetListRemovalTest : public SetListPageTest
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;

    // Brings the engine to the state the removal tests need: one track on one strip, the transport
    // running and some blocks already rendered, so the strip is really in use when its song is
    // removed.
    void openPlaying()
    {
        openWith ({ 0 });
        processor->prepareToPlay (rate, blockSize);
        testkit::pumpFor (20);

        testkit::SineSpec tone;
        tone.sampleRate = rate;
        // Longer than any rendering done here: 8 blocks of 256 samples at 48000 Hz are about 43
        // ms, so the stem cannot simply run out and make a test silent.
        tone.seconds = 4.0;
        const auto file = testkit::writeSineFile (scratch().getChildFile ("stem.wav"), testkit::AudioFileKind::wav, tone);

        auto& song = processor->setLists.getLast().songs[0];
        TrackStructure t;
        t.ID = 1;
        t.UUID = juce::Uuid().toString();
        t.Name = "Stem";
        t.fileURL = juce::URL (file);
        song.tracks.add (t);

        // The track was added to the record only; selecting the set list loads its song and
        // creates the strip.
        setList().doSetListAction ("SELECT");
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller
        // carries on after the failure is reported.
        ASSERT_EQ (pages().mixer->channelStrips.size(), 1);
        ui().Update ("btn_MMC_Play", 1.0, juce::sendNotification);
        // Starts the transport directly if the button has not done so; the tests depend on
        // playback running, not on how it was started.
        if (! processor->isPlaying())
            processor->Transport (true);
        render();
    }

    /** A few blocks of the audio thread's work; the peak of their output. */
    float render()
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            buffer.clear();
            // A suspended processor is skipped, as a host would do, and then the result is
            // silence. A peak of 0 therefore means something only together with a check that the
            // processor is not suspended.
            if (! processor->isSuspended())
                processor->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
        }
        return peak;
    }

    // Checks both sides of the removal: the mixer page and the engine have no strips left, the
    // transport has stopped, and processing is running again. The suspend check comes before
    // render() because a suspended processor would be silent for the wrong reason.
    void expectSilentWorkingMixer()
    {
        EXPECT_TRUE (pages().mixer->channelStrips.isEmpty());
        EXPECT_TRUE (processor->strips.isEmpty());
        EXPECT_EQ (processor->getCurrentSong(), nullptr);
        EXPECT_FALSE (processor->isPlaying());
        EXPECT_FALSE (processor->isSuspended()) << "audio resumed";
        EXPECT_FALSE (processor->isLoading.load());
        // Reads the names through the data pointers held by the sub groups' cores. With no current
        // song these must still lead to valid records, with the names Group 1, Group 2 and so on.
        for (int i = 0; i < processor->getNumSubGroups(); ++i)
            EXPECT_EQ (pages().mixer->subGroupStrips[i]->core.groupData->Name, "Group " + juce::String (i + 1));
        // Exactly zero: no remainder or fade of the removed stem may still be heard.
        EXPECT_EQ (render(), 0.0f);
    }
};

TEST_F (SetListRemovalTest, DeleteOfThePlayingOnlySetListLeavesAnEmptyLibraryAndASilentMixer)
{
    openPlaying();
    // The set list must be in the file first, or the check at the end that it has gone would pass
    // without any deletion being stored.
    processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary);
    ASSERT_EQ (storedSetListNames().size(), 1);

    // Cancel comes first, on the same playing set list, to show that the question alone changes
    // nothing.
    boxes.answer = false;
    setList().doSetListAction ("DELETE");
    EXPECT_EQ (boxes.titles[0], "DELETE THIS SET LIST?");
    EXPECT_EQ (processor->setLists.size(), 1) << "Cancel keeps it";

    boxes.answer = true;
    setList().doSetListAction ("DELETE");
    ASSERT_TRUE (processor->setLists.isEmpty());
    EXPECT_TRUE (setList().songCards.isEmpty());
    expectSilentWorkingMixer();
    EXPECT_TRUE (storedSetListNames().isEmpty());
}

TEST_F (SetListRemovalTest, DeleteOfThePlayingSetListSelectsTheFirstRemaining)
{
    openPlaying();
    // Inserted ahead of "Gig", which stays current, so the first remaining set list is one that
    // was not selected before. Its song has ID 3, unlike the deleted song's ID 1.
    auto& first = processor->setLists.insert (0, SetListStructure());
    first.ID = 9;
    first.Name = "Kept";
    first.UUID = juce::Uuid().toString();
    addSong (first, 3, 0, "Kept song");
    processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary);

    setList().doSetListAction ("DELETE");

    ASSERT_EQ (processor->setLists.size(), 1);
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Kept");
    ASSERT_NE (processor->getCurrentSong(), nullptr);
    EXPECT_EQ (processor->getCurrentSong()->Name, "Kept song");
    EXPECT_FALSE (processor->isSuspended());
    // Not suspended and still silent: the old song's strip must not play on under the newly
    // selected song.
    EXPECT_EQ (render(), 0.0f) << "a song without tracks";
    EXPECT_EQ (storedSetListNames(), juce::StringArray ({ "Kept" }));
}

TEST_F (SetListRemovalTest, ClearRemovesEverySongAndLeavesASilentMixer)
{
    openPlaying();
    processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary);

    setList().doSetListAction ("CLEAR");
    EXPECT_EQ (boxes.titles[0], "CLEAR THIS SET LIST?");
    // CLEAR takes the songs but keeps the set list itself, in memory and in the file, where "Gig"
    // remains without songs.
    EXPECT_TRUE (processor->getCurrentSetList()->songs.isEmpty());
    expectSilentWorkingMixer();
    EXPECT_TRUE (storedPositions().empty());
    EXPECT_EQ (storedSetListNames(), juce::StringArray ({ "Gig" }));

    // Emptied so that the next check sees only what the second CLEAR shows.
    boxes.titles.clear();
    setList().doSetListAction ("CLEAR");
    EXPECT_TRUE (boxes.titles.isEmpty()) << "an empty set list asks nothing";
}

//==============================================================================
TEST_F (SetListPageTest, SetListButtonsStepWithoutWrappingAndTheViewTypeIsStored)
{
    openWith ({ 0 });
    processor->addNewSetList ("Second");
    // "Second" became current when it was added; the steps below start from the first set list to
    // try both ends.
    processor->selectSetListByID (processor->setLists[0].ID);

    editor->dispatchUiEvent ({}, "btn_SetList_Prev", 1.0);
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Gig");
    editor->dispatchUiEvent ({}, "btn_SetList_Next", 1.0);
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Second");
    editor->dispatchUiEvent ({}, "btn_SetList_Next", 1.0);
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Second");

    // The combo box event carries the set list's ID as its value, not the index of the row.
    editor->dispatchUiEvent ({}, "cmb_SetList_Select", (double) processor->setLists[0].ID);
    EXPECT_EQ (processor->getCurrentSetList()->Name, "Gig");
    EXPECT_EQ (processor->getCurrentSongID(), 1) << "its first song";

    // The button's value is the view type: 1 rebuilds the page with rows 980 wide, 0 with tiles
    // 240 wide, and each change is stored as a global option.
    editor->dispatchUiEvent ({}, "btn_SetList_ViewType", 1.0);
    EXPECT_EQ (processor->GetGlobalOption ("songViewType", ""), "1");
    EXPECT_EQ (card (0).getWidth(), 980);
    editor->dispatchUiEvent ({}, "btn_SetList_ViewType", 0.0);
    EXPECT_EQ (processor->GetGlobalOption ("songViewType", ""), "0");
    EXPECT_EQ (card (0).getWidth(), 240);
}

TEST_F (SetListPageTest, CleanupWithUnsavedSongsSaysSoAndUnknownItemsDoNothing)
{
    openWith ({ 0 });
    // The flag marks the song as having unsaved changes, which makes the cleanup command show a
    // message.
    processor->setLists.getLast().songs[0].modified = true;
    setList().setListMenuItemChosen (23);
    // The message may come only after the command has returned, so the message loop runs until it
    // appears, for at most two seconds.
    testkit::pumpUntil ([this] { return ! boxes.titles.isEmpty(); }, 2000);
    EXPECT_EQ (boxes.titles, juce::StringArray ({ "Unsaved songs" }));

    const auto setLists = processor->setLists.size();
    // Item numbers without a command must be ignored: no set list added or removed and no second
    // message box.
    for (auto item : { 0, 8, 9, 17, 24 })
        setList().setListMenuItemChosen (item);
    EXPECT_EQ (processor->setLists.size(), setLists);
    EXPECT_EQ (boxes.titles.size(), 1);
}

//==============================================================================
TEST_F (SetListPageTest, CardTextsFollowTheSong)
{
    struct Case
    {
        int tracks;
        // The length is in seconds and is cut down to whole ones: 3725.9 is 1 hour, 2 minutes and
        // 5.9 seconds and shows as 01:02:05. The tempo shows one decimal place.
        double length, tempo;
        int bars, beats;
        const char* info1;
        const char* info2;
    };

    const Case cases[] = {
        { 12, 247.0, 120.0, 4, 4, "Tracks: 12 Length: 00:04:07", "Tempo: 120.0 Div: 4/4" },
        { 0, 0.0, 96.5, 6, 8, "Tracks: 0 Length: 00:00:00", "Tempo: 96.5 Div: 6/8" },
        { 1, 3725.9, 60.0, 3, 4, "Tracks: 1 Length: 01:02:05", "Tempo: 60.0 Div: 3/4" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (TVSongComponent::infoText (c.tracks, c.length), c.info1);
        EXPECT_EQ (TVSongComponent::tempoText (c.tempo, c.bars, c.beats), c.info2);
    }

    openWith ({ 0, 1 });
    // This is the record the card itself reads, but its labels change only when Update is called.
    auto& song = *card (1).song;
    song.Name = "Renamed";
    song.Notes = "Quiet";
    song.modified = true;
    card (1).Update (-1);
    EXPECT_EQ (cardLabel (1, "lbl_Song_Index"), "2") << "-1 keeps the number";
    EXPECT_EQ (cardLabel (1, "lbl_Song_Name"), "Renamed");
    EXPECT_EQ (cardLabel (1, "lbl_Song_Desc"), "Quiet");
    EXPECT_TRUE (card (1).content->xmlUI->getChildComponentByID ("btn_Song_Save")->isVisible());
    // The argument is an index from 0 and the label counts from 1, so 4 shows as 5; any index may
    // be given, whatever the card's real place.
    card (1).Update (4);
    EXPECT_EQ (cardLabel (1, "lbl_Song_Index"), "5");

    // Only the current song's card offers its four buttons.
    setList().doSetListAction ("SELECT");
    EXPECT_TRUE (card (0).content->xmlUI->getChildComponentByID ("btn_Song_Edit")->isVisible());
    EXPECT_FALSE (card (1).content->xmlUI->getChildComponentByID ("btn_Song_Edit")->isVisible());
}

TEST_F (SetListPageTest, AClickOnTheCardSelectsButNotOnAButtonNorTheSecondOfADoubleClick)
{
    openWith ({ 0, 1 });
    auto& c = card (1);
    juce::StringArray commands;
    // Replaces the card's callback, so the commands are only recorded and no song is selected. ID
    // and command are joined: song 2 with SELECT becomes "2SELECT".
    c.onSongCommand = [&commands] (int id, const juce::String& command) { commands.add (juce::String (id) + command); };

    auto* background = c.content->xmlUI->getTabContentComponentByTabID ("panel_song");
    auto* del = c.content->xmlUI->getChildComponentByID ("btn_Song_Del");
    ASSERT_NE (background, nullptr);
    ASSERT_NE (del, nullptr);

    pressAndRelease (c, *background, { 120.0f, 100.0f });
    // The release of a double click's second press has the click count 2 and must not select
    // again; the press on the delete button is left to the button. Only the first click yields a
    // command.
    pressAndRelease (c, *background, { 120.0f, 100.0f }, 2);
    pressAndRelease (c, *del, { 210.0f, 20.0f });
    EXPECT_EQ (commands, juce::StringArray ({ "2SELECT" }));

    c.songCardButtonEvent ("btn_Song_Del");
    c.songCardButtonEvent ("btn_Song_Save");
    // The command is the part of the id after "btn_Song_"; an id that is not one of the card's
    // buttons sends nothing.
    c.songCardButtonEvent ("lbl_Song_Name");
    EXPECT_EQ (commands, juce::StringArray ({ "2SELECT", "2DEL", "2SAVE" }));

    // A click on a card selects its song through the song commands.
    card (0).onSongCommand = [this] (int id, const juce::String& command) { pages().song->doSongAction (id, command); };
    pressAndRelease (card (0), *card (0).content->xmlUI->getTabContentComponentByTabID ("panel_song"), { 100.0f, 100.0f });
    EXPECT_EQ (processor->getCurrentSongID(), 1);
    EXPECT_TRUE (card (0).isSelected());
}

TEST_F (SetListPageTest, HoldingACardForASecondStartsReorderingAndTheCardsWobble)
{
    openWith ({ 0, 1, 2 });
    auto& c = card (0);
    auto* background = c.content->xmlUI->getTabContentComponentByTabID ("panel_song");
    // No real button is held during the test, so the card's question whether it is still down is
    // answered here. The long press needs a yes when its time has passed.
    c.isButtonDownNow = [] { return true; };
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (100.0f, 100.0f);
    // A press with no release, which leaves the card waiting for the long press.
    c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0, 0, 0, 0, 0,
                                   background, background, now, at, now, 1, false));

    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (testkit::pumpUntil ([this] { return setList().songReorderMode; }, 10000));
    // Timers and the clock do not agree to the millisecond, so the start may come up to 40 ms
    // before longPressMs; much earlier would mean that a short click could start reordering.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start + 20, (juce::uint32) TVSongComponent::longPressMs - 20);
    EXPECT_TRUE (card (2).dragging);

    // The wobble is a transform set on each frame, so one frame is asked for by hand. Leaving
    // reorder mode must reset it, or the cards would stay tilted.
    setList().refreshFrame();
    EXPECT_FALSE (card (1).getTransform().isIdentity());

    setList().SongModifyOrderStartStop (nullptr, false);
    EXPECT_TRUE (card (1).getTransform().isIdentity());
}

// A quick click while the program was held up for over a second between the
// press and the release: the long-press time has passed when the press is
// looked at again, but the button is already up and its release is still to
// be handled. That is a click: no reordering, and the release selects.
TEST_F (SetListPageTest, AClickWhoseReleaseIsHandledLateSelectsInsteadOfReordering)
{
    openWith ({ 0, 1 });
    auto& c = card (0);
    c.onSongCommand = [this] (int id, const juce::String& command) { pages().song->doSongAction (id, command); };
    // The opposite of the test before: when the time has passed the button is found to be up, so
    // the press must not turn into a long press.
    c.isButtonDownNow = [] { return false; };
    auto* background = c.content->xmlUI->getTabContentComponentByTabID ("panel_song");
    const juce::Point<float> at (100.0f, 100.0f);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    c.mouseDown (juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0, 0, 0, 0,
                                   0, background, background, now, at, now, 1, false));

    const auto start = juce::Time::getMillisecondCounter();
    // Keeps the message loop running for 300 ms beyond the long-press time, so the card has had
    // its chance to start reordering before the checks.
    testkit::pumpUntil ([start] { return juce::Time::getMillisecondCounter() - start > TVSongComponent::longPressMs + 300; },
                        10000);
    EXPECT_FALSE (setList().songReorderMode);
    EXPECT_FALSE (c.dragging);

    // The release is handled only now and must still count as a click, although more than the
    // long-press time has gone by since the press.
    c.mouseUp (juce::MouseEvent (source, at, {}, 0, 0, 0, 0, 0, background, background, now, at, now, 1, false));
    EXPECT_FALSE (setList().songReorderMode);
    EXPECT_EQ (processor->getCurrentSongID(), c.song->ID);
    EXPECT_TRUE (c.isSelected());
}
} // namespace

TEST_F (SetListPageTest, AddMarkersFromSubtitlesAsksForAFileOnlyWithACurrentSong)
{
    openWith ({});
    int asked = 0;
    // Takes the place of the file chooser, so no window opens and the test can count how often a
    // file is asked for.
    pages().markers->chooseSubtitleFile = [&asked] (const juce::File&, auto) { ++asked; };

    ASSERT_NE (processor->getCurrentSetList(), nullptr);
    ASSERT_EQ (processor->getCurrentSong(), nullptr);
    setList().setListMenuItemChosen (22);
    EXPECT_EQ (asked, 0) << "no song to put markers on";

    // The same menu item is tried again with a song selected, which shows that the missing song
    // alone held the question back.
    addSong (processor->setLists.getLast(), 1, 0, "Song 1");
    processor->selectSongByID (1);
    ASSERT_NE (processor->getCurrentSong(), nullptr);
    setList().setListMenuItemChosen (22);
    EXPECT_EQ (asked, 1);
}

TEST_F (SetListPageTest, SongMediaFolderLiesBelowTheImportFolder)
{
    openWith ({ 0 });
    auto& list = processor->setLists.getReference (processor->setLists.size() - 1);
    auto& song = list.songs.getReference (0);
    // The folder is not expected to exist. The path is only put together as text, and the check
    // further down makes sure that asking for it creates nothing.
    const juce::File base ("/media/stems");
    processor->setImportFolder (juce::URL (base));

    EXPECT_EQ (editor->getSongDocumentPathString (&list, &song),
               "/media/stems/Tovrana2/Gig_" + list.UUID + "/Song 1_" + song.UUID + "/");
    // Without a song there is no path, and the result is empty rather than the set list's folder.
    EXPECT_EQ (editor->getSongDocumentPathString (&list, nullptr), "");
    EXPECT_FALSE (base.exists()) << "nothing is created";

    // No folder for the song: nothing, and why; never "/" (the filesystem root).
    processor->setImportFolder (juce::URL (juce::File ("/media/stems/.")));
    // Optional: the calls above leave it out. When no path can be formed, it receives the reason,
    // which quotes the import folder as it was set.
    juce::String whyNot;
    EXPECT_EQ (editor->getSongDocumentPathString (&list, &song, &whyNot), "");
    EXPECT_EQ (whyNot, "no media folder for the song can be made in the import folder \"/media/stems/.\"");
}
