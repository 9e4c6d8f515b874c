/*
 * Shows the songs of the engine's current set list as a scrolling grid of cards and carries out
 * the commands on whole set lists. Commands change the engine's records first, then
 * CreateSetListPage rebuilds cards and lists from them, and a save is requested last. Cards and
 * songs point at each other, so the cards have to be deleted while their songs still exist. Before
 * songs are removed, the transport stops, the audio thread is kept out, the cards go and the mixer
 * is emptied, in that order. Placing, dragging and dropping all take a card's place from
 * slotBounds, which depends on the card size placeCards measured last.
 */
#include "editor/SetListPage.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "editor/SongComponent.h"
#include "editor/UnusedMediaCleanup.h"
#include "engine/TV2EngineControl.h"
#include "library/NewSongs.h"
#include "ui/PluginUI.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnSlideMenu.h"

#include <algorithm>
#include <numeric>

using TV2DataSets::SetListStructure;
using TV2DataSets::SongStructure;

namespace
{
// These lists show the same songs: FillSongListComboBoxes fills them in card order, with the
// song's ID as the item's ID.
const juce::StringArray songLists { "cmb_Mixer_SongName", "cmb_Main_SongName", "cmb_MidifileEdit_SongName" };
// Cleared here together with the song lists when no song is left; nothing on this page fills them.
const juce::StringArray routingLists { "cmb_Mixer_Effects_SubGroup", "cmb_Mixer_Click_SubGroup", "cmb_Channel_SubGroup" };

/** The first song of a set list: the first whose position is 0, else ID 1. */
int firstSongID (const SetListStructure& setList)
{
    if (auto* song = setList.songs.findIf ([] (const SongStructure& s) { return s.Position == 0; }))
        return song->ID;
    return 1;
}
} // namespace

SetListPage::SetListPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

// The cards go before the songs they show are touched by anybody else.
SetListPage::~SetListPage()
{
    cleanup.reset();
    // The viewport shows setListContent without owning it, so it can go first. Each card then
    // takes itself out of the content, which is still alive, as JUCE components do when deleted.
    setListViewport.reset();
    songCards.clear();
}

// Only the menu and the set-list list are kept as members. The swap button, the page and the song
// lists are looked up by ID again wherever they are used, and those places skip a widget that is
// absent.
void SetListPage::attach (EditorWidgets& widgets)
{
    setListMenu = widgets.find<VrnSlideMenu> ("menu_SetListMenu");
    setListList = widgets.find<VrnCustomComboBox> ("cmb_SetList_Select");
    widgets.find<juce::Component> ("btn_SetList_SwapSongs");
    widgets.findPage ("panel_setlist");
    for (const auto& id : songLists)
        widgets.find<VrnCustomComboBox> (id);

    if (setListMenu != nullptr)
        setListMenu->onItemSelected = [this] (int itemID) { setListMenuItemChosen (itemID); };

    // A stored number other than 0 counts as view type 1, and text without a number reads as 0, so
    // the member is 0 or 1 from here on.
    setListViewType = engine().GetGlobalOption ("songViewType", "0").getIntValue() == 0 ? 0 : 1;
}

/*  The set-list page's rows of the widget-event chain: the set-list list and
    the toolbar (prefix btn_SetList; suffixes tested in this order, an
    unmatched one goes on down the chain). The menu button and the song lists
    are the main page's and the mixer page's rows. */
void SetListPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    routes.addIds (UiRow::setListSelect, { "cmb_SetList_Select" }, [this] (const UiEvent& e)
    {
        // The value is the set list's ID, as given to the list's items in CreateSetListPage. The
        // engine has to switch first, because "SELECT" builds the page from the engine's current
        // set list.
        engine().selectSetListByID ((int) e.value);
        doSetListAction ("SELECT");
        return Chain::stop;
    });

    routes.addPrefix (UiRow::setListButtons, "btn_SetList",
                      SuffixBranch (Chain::next)
                          .on ("Prev", [this] (const UiEvent&) { stepSetList (-1); })
                          .on ("Next", [this] (const UiEvent&) { stepSetList (1); })
                          .on ("Search", [this] (const UiEvent&) { doSetListAction ("SEARCH"); })
                          .on ("AddSetList", [this] (const UiEvent&) { doSetListAction ("NEW"); })
                          .on ("AddSong", [this] (const UiEvent&) { pages().song->doSongAction (-1, "NEW"); })
                          .on ("Lock", [this] (const UiEvent&) { pages().stageLock->ShowLockScreen ("panel_setlist"); })
                          .on ("SwapSongs", [this] (const UiEvent&) { SongModifyOrderStartStop (nullptr, ! songReorderMode); })
                          .on ("ViewType", [this] (const UiEvent&)
                          {
                              // A card gets its view type when it is created, so the switch only
                              // becomes visible by building the whole page again.
                              setListViewType = setListViewType == 0 ? 1 : 0;
                              engine().SetGlobalOption ("songViewType", juce::String (setListViewType));
                              CreateSetListPage();
                          }));

    messages.add (EditorMessage::SaveMixer, [this] (const juce::String&)
    {
        if (auto* song = engine().getCurrentSong())
            updateSongCard (song->ID);
    });
}

void SetListPage::pageShown (int, const juce::String& tabName)
{
    // Another page ends reordering, whatever the set list holds by now.
    if (songReorderMode && tabName != "SETLIST")
    {
        // Passing no card ends the mode without applying a drop.
        SongModifyOrderStartStop (nullptr, false);
        // The call above returns early when the set list has fewer than two songs and then leaves
        // the flag as it was, so it is cleared here as well.
        songReorderMode = false;
    }

    if (tabName == "SETLIST")
        scrollToCurrentSong();
}

//==============================================================================
/*  The cards are deleted together with their links from the songs. Every
    song of the library is still there when this runs (commands that remove
    songs delete the cards first), so the links are cleared on the songs,
    never through a card. */
void SetListPage::deleteCards()
{
    // Goes through every set list, not just the current one: the engine may already have switched,
    // and the cards still showing then belong to the songs of the previous list.
    for (auto& setList : engine().getSetLists())
        for (auto& song : setList.songs)
            song.songCard = nullptr;

    setListViewport.reset();
    // Counting down removes the last card each time, so no remaining card has to move up in the
    // array.
    for (int i = songCards.size(); --i >= 0;)
        songCards.remove (i);
    setListContent.reset();
}

// Rebuilds the page from the engine's current set list: old cards go, one new card per song is
// made, sorted, numbered and placed, then the content is sized to its rows. It selects no set list
// and, unless the list is empty, no song; callers do that before or after. It can run as often as
// needed, since it starts by deleting what the last run made.
void SetListPage::CreateSetListPage()
{
    auto& e = engine();

    if (setListList != nullptr)
        setListList->clear();

    deleteCards();
    setListContent = std::make_unique<juce::Component>();
    setListViewport = std::make_unique<juce::Viewport> ("vpSetList");
    if (pages().markers != nullptr)
        pages().markers->markerEditIndex = -1; // the songs may have changed under the marker editor
    if (auto* swap = ui().getChildComponentByID ("btn_SetList_SwapSongs"))
        swap->setAlpha (0.75f);

    auto& setLists = e.getSetLists();
    if (setListList != nullptr && ! setLists.isEmpty())
    {
        for (const auto& setList : setLists)
            setListList->addItem (setList.Name, setList.ID, true, juce::Colours::transparentBlack);
        // Silent, because showing the current set list must not count as choosing one, which would
        // build this page again.
        setListList->setSelectedId (e.getCurrentSetListID(), juce::dontSendNotification);
    }

    auto* setList = e.getCurrentSetList();
    // With no set list or no songs the new viewport stays empty and off the page, and the mixer
    // and engine are left without a song.
    if (setList == nullptr || setList->songs.isEmpty())
    {
        ResetMixerToNoSong();
        return;
    }

    songCards.ensureStorageAllocated (setList->songs.size());
    // The stored position serves only as the sort key here; placeCards replaces it with the card's
    // final number.
    for (auto& song : setList->songs)
        addCard (song)->index = song.Position;

    // Stable, so songs with equal positions keep their library order. Positions 2, 0, 0 put the
    // second song first, then the third, then the first, and placeCards renumbers them 0, 1, 2.
    std::stable_sort (songCards.begin(), songCards.end(),
                      [] (const TVSongComponent* a, const TVSongComponent* b) { return a->index < b->index; });

    // Has to run before the sizes below are worked out: it sets cardHeight, cardColumns and
    // selectedRowY.
    placeCards();
    FillSongListComboBoxes();

    auto& viewport = *setListViewport;
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setBounds (0, viewportTop, ui().getWidth(), viewportHeight);
    viewport.setViewedComponent (setListContent.get(), false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    if (auto* page = ui().getTabContentComponentByTabID ("panel_setlist"))
        page->addAndMakeVisible (viewport);

    // Division rounded up; there is at least one card here. With 4 columns, 8 cards give (8 - 1) /
    // 4 + 1 = 2 rows and 9 cards give 3.
    const auto rows = (songCards.size() - 1) / cardColumns + 1;
    // The width leaves room for the scroll bar. As each row starts with a gap, the height ends
    // exactly at the lower edge of the last row, unless the viewport is taller.
    setListContent->setBounds (0, 0, ui().getWidth() - scrollBarThickness,
                               juce::jmax (viewportHeight, (cardHeight + gap) * rows));
    // Last, because a viewport limits its position to the size of the content it shows.
    scrollTo (selectedRowY);
}

// Makes the card for a song, links the song back to it and routes its callbacks: commands go to
// the song page with the song's ID, drags stay here. songCards owns the card, and song.songCard is
// only a link that deleteCards has to clear. The card becomes visible later, in placeCards.
TVSongComponent* SetListPage::addCard (SongStructure& song)
{
    auto* card = songCards.add (std::make_unique<TVSongComponent> (song, setListViewType));
    card->onSongCommand = [this] (int songID, const juce::String& command) { pages().song->doSongAction (songID, command); };
    card->onDragMove = [this] (TVSongComponent* c) { cardDragHandler (c); };
    card->onDragEnd = [this] (TVSongComponent* c) { SongModifyOrderStartStop (c, false); };
    song.songCard = card;
    return card;
}

// The cards numbered 0, 1, 2 ... in their order (the songs' positions follow
// in memory; the file keeps the old ones until an order is saved).
void SetListPage::placeCards()
{
    const auto currentID = engine().getCurrentSongID();
    selectedRowY = 0;

    for (int n = 0; n < songCards.size(); ++n)
    {
        auto* card = songCards[n];
        // slotBounds reads these three members, so they are set before the card is placed. The
        // page counts on all cards being the same size; the last one measured remains in force.
        cardWidth = card->getWidth();
        cardHeight = card->getHeight();
        // Narrow cards, up to 240 pixels wide, stand four to a row; wider ones take a row each.
        cardColumns = cardWidth <= 240 ? 4 : 1;

        card->index = n;
        card->song->Position = n;
        card->setBounds (slotBounds (n));
        card->Update (n);
        setListContent->addAndMakeVisible (card);

        const bool current = card->song->ID == currentID;
        card->setSelected (current);
        if (current)
            selectedRowY = scrollPositionFor (n, cardColumns, cardHeight);
    }
}

// The place of card number n in the content, filled row by row with a gap before each column and
// row. With 4 columns, n = 5 lies in column 1 of row 1, so x is cardWidth + 2 * gap and y is
// cardHeight + 2 * gap. The lower limit of 1 keeps the division valid if cardColumns is 0.
juce::Rectangle<int> SetListPage::slotBounds (int n) const
{
    const auto columns = juce::jmax (1, cardColumns);
    return { (n % columns) * (cardWidth + gap) + gap, (n / columns) * (cardHeight + gap) + gap,
             cardWidth, cardHeight };
}

// The number of the slot under a point in content coordinates, among the first count slots. The
// gaps belong to no slot, so a point between two cards gives -1, as does one outside the grid.
int SetListPage::slotAt (juce::Point<int> point, int count) const
{
    for (int j = 0; j < count; ++j)
        if (slotBounds (j).contains (point))
            return j;
    return -1;
}

// The height of the full rows above a song. Song 9 in 4 columns is in row 9 / 4 = 2, so the result
// is 2 * (rowHeight + gap), which leaves the gap visible above its card. A negative index gives 0.
int SetListPage::scrollPositionFor (int songIndex, int columns, int rowHeight)
{
    return juce::jmax (0, songIndex / juce::jmax (1, columns)) * (rowHeight + gap);
}

// Does nothing until a page with songs has been built, since an empty set list leaves the viewport
// without a viewed component.
void SetListPage::scrollTo (int y)
{
    if (setListViewport != nullptr && setListViewport->getViewedComponent() != nullptr)
        setListViewport->setViewPosition (0, y);
}

// Finds the row from the card's number. When no card shows the current song, the page goes to the
// row remembered last.
void SetListPage::scrollToCurrentSong()
{
    const auto currentID = engine().getCurrentSongID();
    for (auto* card : songCards)
        if (card->song->ID == currentID)
            selectedRowY = scrollPositionFor (card->index, cardColumns, cardHeight);

    scrollTo (selectedRowY);
}

void SetListPage::FillSongListComboBoxes()
{
    // The lists are looked up once and the absent ones dropped, so the loops below need no null
    // test.
    juce::Array<VrnCustomComboBox*> lists;
    for (const auto& id : songLists)
        if (auto* list = ui().findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, id))
            lists.add (list);

    for (auto* list : lists)
        list->clear();

    for (auto* card : songCards)
        for (auto* list : lists)
            list->addItem (card->song->Name, card->song->ID, true, juce::Colours::transparentBlack);

    // Songs named alike: the last of them in card order ends up selected.
    const auto currentID = engine().getCurrentSongID();
    for (auto* card : songCards)
    {
        if (card->song->ID != currentID)
            continue;

        // The item is found by its text, not its ID, and selected silently so that refilling the
        // lists does not load a song.
        for (auto* list : lists)
            for (int i = 0; i < list->getNumItems(); ++i)
                if (auto* item = list->getItem (i); item != nullptr && item->getText() == card->song->Name)
                    list->setSelectedId (item->itemId, juce::dontSendNotification);
    }
}

// Moves the highlight without rebuilding the page. Without a current song the ID compared is 0,
// the same value ResetMixerToNoSong selects for no song.
void SetListPage::showSelectedSong()
{
    const auto currentID = engine().getCurrentSong() != nullptr ? engine().getCurrentSongID() : 0;
    for (auto* card : songCards)
        card->setSelected (card->song->ID == currentID);
}

void SetListPage::updateSongCard (int songID)
{
    for (auto* card : songCards)
        if (card->song->ID == songID)
            card->Update (-1);
}

//==============================================================================
/*  No song: the audio thread is kept out while the strips go and the engine
    forgets the song; the mixer page is built for no song, which unbinds the
    subgroups from the song's records and empties the timeline. */
void SetListPage::ResetMixerToNoSong (bool resumeAudio)
{
    auto& e = engine();
    e.beginStripRebuild();

    juce::StringArray lists (songLists);
    lists.addArray (routingLists);
    for (const auto& id : lists)
        if (auto* list = ui().findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, id))
            list->clear();

    // Comes before CreateMixer, which has to find no song selected in order to build the empty
    // mixer.
    e.selectSongByID (0);
    pages().mixer->CreateMixer();
    // Asked for again so that the audio thread is out during resetToNoSong, whatever building the
    // mixer did in between. A single endStripRebuild below answers both calls.
    e.beginStripRebuild();

    e.resetToNoSong();
    pages().mixer->SetMixerSaveUndoButtons (false);
    pages().timeline->showSong();

    // Callers that go on to remove records pass false, so that audio stays out until those records
    // are gone; ending the rebuild is then left to them.
    if (resumeAudio)
        e.endStripRebuild();
}

//==============================================================================
/*  Reorder mode: the cards follow the pointer and ignore the page's
    drag-to-scroll; a click no longer selects. Leaving it with a dropped card
    applies the drop and enters it again, so the mode stays on until the
    swap button turns it off. */
void SetListPage::SongModifyOrderStartStop (TVSongComponent* card, bool start)
{
    // A single song has no order to change. Returning here leaves songReorderMode as it was, so a
    // caller that needs it off for certain has to clear it itself.
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr || setList->songs.size() < 2)
        return;

    songReorderMode = start;

    auto& random = juce::Random::getSystemRandom();
    for (auto* c : songCards)
    {
        c->dragging = start;
        c->setViewportIgnoreDragFlag (start);
        // Each card starts at its own random point of the swing, so they do not all tilt in step.
        // Leaving the mode removes the tilt.
        if (start)
            c->wobblePhase = random.nextFloat() * juce::MathConstants<float>::twoPi;
        else
            c->setTransform ({});
        c->repaint();
    }

    if (auto* swap = ui().getChildComponentByID ("btn_SetList_SwapSongs"))
        swap->setAlpha (start ? 1.0f : 0.75f);

    // Runs after the mode is switched off on all cards. applyDrop calls this method again with
    // start true, which skips this branch, so the two do not call each other endlessly.
    if (! start && card != nullptr)
        applyDrop (*card);
}

// Sways the cards while reorder mode is on. Each call moves the phase on by 0.5, so a full swing
// of 2 pi takes between 12 and 13 calls, and the tilt stays within 0.01 radians either way.
void SetListPage::refreshFrame()
{
    if (! songReorderMode)
        return;

    for (auto* card : songCards)
    {
        if (! card->dragging)
            continue;

        card->wobblePhase += 0.5f;
        if (card->wobblePhase >= juce::MathConstants<float>::twoPi)
            card->wobblePhase -= juce::MathConstants<float>::twoPi;

        // getBounds does not include the transform, so the centre stays put and the tilt does not
        // build up from call to call.
        const auto centre = card->getBounds().getCentre().toFloat();
        card->setTransform (juce::AffineTransform::rotation (0.01f * std::cos (card->wobblePhase), centre.x, centre.y));
    }
}

// Slides a card to a slot at constant speed and full opacity. Only its bounds change; its number
// and the song's position are the caller's business. Each card has its own animator, which lets
// cardDragHandler ask whether that card is still moving.
void SetListPage::moveCardTo (TVSongComponent& card, int slot)
{
    card.animator.animateComponent (&card, slotBounds (slot), 1.0f, moveMs, false, 1.0, 1.0);
}

// Previews the drop while a card is dragged: the others make room and the page scrolls at its
// edges. Numbers and positions stay untouched until applyDrop, so each call starts from the same
// order and a card pushed aside earlier finds its way back.
void SetListPage::cardDragHandler (TVSongComponent* card)
{
    auto* setList = engine().getCurrentSetList();
    if (card == nullptr || setList == nullptr)
        return;

    const auto target = slotAt (card->getBounds().getCentre(), setList->songs.size());
    if (target >= 0)
    {
        const auto dragged = card->index;
        for (auto* other : songCards)
        {
            // A card still on its way is left to finish, so that the stream of drag calls does not
            // restart its animation; a later call corrects it if the target has changed.
            if (other == card || other->animator.isAnimating (other))
                continue;

            const auto t = other->index;
            // Cards between the target and the dragged card's old slot move one place towards that
            // old slot. Dragging 5 over 2 sends 2, 3, 4 to 3, 4, 5; dragging 2 over 5 sends 3, 4,
            // 5 to 2, 3, 4. Cards outside that range go to their own slot.
            const auto slot = (target <= t && t <= dragged) ? t + 1 : (dragged <= t && t <= target) ? t - 1 : t;
            moveCardTo (*other, slot);
        }
    }

    if (setListViewport == nullptr)
        return;

    // The card lies in the scrolled content and the viewport in the page, so both are converted to
    // main-UI coordinates before they are compared.
    const auto centreY = editor.boundsInMainUI (*card).getCentreY();
    const auto area = editor.boundsInMainUI (*setListViewport);
    const auto y = setListViewport->getViewPositionY();
    // Scrolls one step per call, for as long as the card's centre is above or below the visible
    // area. The viewport itself stops at either end of the content.
    if (centreY < area.getY())
        setListViewport->setViewPosition (0, y - autoScrollStep);
    else if (centreY > area.getBottom())
        setListViewport->setViewPosition (0, y + autoScrollStep);
}

// The card order after card from is dropped on card onto: entry k is the old index of the card
// that comes k-th. For 5 cards, from 3 onto 1 gives 0, 3, 1, 2, 4, and from 1 onto 3 gives 0, 2,
// 3, 1, 4. Equal or out-of-range indexes leave the order unchanged, and a count of 0 or less gives
// an empty one.
std::vector<int> SetListPage::orderAfterDrop (int count, int from, int onto)
{
    std::vector<int> numbers ((size_t) juce::jmax (0, count));
    std::iota (numbers.begin(), numbers.end(), 0);

    if (juce::isPositiveAndBelow (from, count) && juce::isPositiveAndBelow (onto, count) && from != onto)
    {
        // For 5 cards and from 3 onto 1, cards 1 and 2 get the numbers 2 and 3 and card 3 gets 1,
        // so numbers becomes 0, 2, 3, 1, 4.
        const auto old = numbers;
        if (onto < from)
            for (int i = onto; i < from; ++i)
                numbers[(size_t) i] = old[(size_t) i + 1];
        else
            for (int i = from + 1; i <= onto; ++i)
                numbers[(size_t) i] = old[(size_t) i - 1];
        numbers[(size_t) from] = old[(size_t) onto];
    }

    // numbers[i] is card i's new number; the order lists the cards by it.
    std::vector<int> order (numbers.size());
    // Turns the table round: numbers 0, 2, 3, 1, 4 become the order 0, 3, 1, 2, 4. This works
    // because each number occurs exactly once.
    for (size_t i = 0; i < numbers.size(); ++i)
        order[(size_t) numbers[i]] = (int) i;
    return order;
}

// Settles a finished drag: looks for the song whose slot holds the card's centre, puts the card in
// that place, renumbers all songs and slides the cards into their slots. A card let go over a gap,
// outside the grid or on its own slot changes no order and just slides back.
void SetListPage::applyDrop (TVSongComponent& card)
{
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr)
        return;

    const auto centre = card.getBounds().getCentre();
    const SongStructure* target = nullptr;
    for (const auto& song : setList->songs)
    {
        // Relies on each position being the number of the song's card, which placeCards and the
        // loop further down keep true.
        if (slotBounds (song.Position).contains (centre))
        {
            target = &song;
            break;
        }
    }

    bool changed = false;
    if (target != nullptr && target->ID >= 1 && target != card.song)
    {
        const auto from = songCards.indexOf (&card);
        int onto = -1;
        for (int i = 0; i < songCards.size(); ++i)
            if (songCards[i]->song == target)
                onto = i;

        if (from >= 0 && onto >= 0)
        {
            // The new order is collected completely before songCards is written, since writing in
            // place would overwrite cards still to be read.
            juce::Array<TVSongComponent*> reordered;
            for (auto i : orderAfterDrop (songCards.size(), from, onto))
                reordered.add (songCards[i]);

            // The false keeps songCards from deleting the card it replaces. The order contains
            // each card once, so afterwards every card is again owned exactly once.
            for (int i = 0; i < reordered.size(); ++i)
                songCards.set (i, reordered[i], false);
            changed = true;
        }
    }

    // Runs without a change of order too, because the cards pushed aside during the drag have to
    // return as well.
    for (int k = 0; k < songCards.size(); ++k)
    {
        auto* c = songCards[k];
        c->song->Position = k;
        c->Update (k);
        moveCardTo (*c, k);
    }

    // The song lists follow the card order, so they are filled again after each drop.
    FillSongListComboBoxes();

    if (changed)
        engine().requestSetListSave (TV2EngineControl::SetListSave::songPositions, setList->UUID);

    SongModifyOrderStartStop (&card, true);
}

//==============================================================================
/*  The nearest position in that direction, however large the gap (the first
    song in library order among equal positions); the ends do not wrap. */
bool SetListPage::selectPrevOrNextSong (int direction)
{
    auto* setList = engine().getCurrentSetList();
    auto* current = engine().getCurrentSong();
    if (setList == nullptr || current == nullptr || setList->songs.isEmpty() || direction == 0)
        return false;

    const auto step = direction > 0 ? 1 : -1;
    const SongStructure* nearest = nullptr;
    for (const auto& song : setList->songs)
    {
        // Multiplying by step makes distances in the wanted direction positive. From position 3
        // going back, a song at 1 gives (1 - 3) * -1 = 2 and one at 5 gives -2, which is passed
        // over.
        const auto distance = (song.Position - current->Position) * step;
        if (distance > 0 && (nearest == nullptr || distance < (nearest->Position - current->Position) * step))
            nearest = &song;
    }

    if (nearest == nullptr)
        return false;

    pages().song->doSongAction (nearest->ID, "SELECT");
    return true;
}

// The cards are numbered in the page's order when it is built.
void SetListPage::selectFirstSong()
{
    if (auto* setList = engine().getCurrentSetList(); setList != nullptr && ! setList->songs.isEmpty())
        pages().song->doSongAction (firstSongID (*setList), "SELECT");
}

//==============================================================================
void SetListPage::doSetListAction (const juce::String& action)
{
    if (action == "SELECT")
    {
        // The page comes first because building it numbers the songs from 0, and selectFirstSong
        // looks for position 0. The caller has already made the wanted set list current in the
        // engine.
        CreateSetListPage();
        selectFirstSong();
        scrollTo (0);
    }
    else if (action == "SEARCH")
    {
        // The form opens with the last search text, so confirming it unchanged goes on to the next
        // hit.
        auto& form = editor.getTextForm ("Search Song by Name or Description:", lastSearchText, "");
        form.onTextConfirmed = [this] (const juce::String& text) { searchEntered (text); };
    }
    else if (action == "NEW")
    {
        const auto count = engine().getSetLists().size();
        // The suggestion counts the set lists: with three of them it is "New Set List #4".
        const auto name = count == 0 ? juce::String ("New Set List") : "New Set List #" + juce::String (count + 1);
        auto& form = editor.getTextForm ("Enter Set List Name:", name, "");
        form.onTextConfirmed = [this] (const juce::String& text) { newSetListNameEntered (text); };
    }
    else if (action == "DUPLICATE")
    {
        duplicateSetList();
    }
    else if (action == "EXPORT")
    {
        pages().packages->exportSetList();
    }
    else if (action == "IMPORT")
    {
        pages().packages->importSetList();
    }
    else if (action == "DELETE")
    {
        askToDelete();
    }
    else if (action == "CLEAR")
    {
        askToClear();
    }
    else if (action == "RENAME")
    {
        auto* setList = engine().getCurrentSetList();
        if (setList == nullptr)
            return;

        auto& form = editor.getTextForm ("Enter New Set List Name:", setList->Name, "");
        // The form is answered later, so the ID is kept, not the pointer. If another set list is
        // current by then, or the text is empty, nothing is renamed.
        form.onTextConfirmed = [this, id = setList->ID] (const juce::String& text)
        {
            auto* renamed = engine().getCurrentSetList();
            if (text.isEmpty() || renamed == nullptr || renamed->ID != id)
                return;

            renamed->Name = text;
            CreateSetListPage();
            engine().requestSetListSave (TV2EngineControl::SetListSave::names);
        };
    }
}

void SetListPage::stepSetList (int direction)
{
    auto& setLists = engine().getSetLists();
    const auto* current = engine().getCurrentSetList();
    const auto k = setLists.indexOf (current);
    if (k < 0)
        return;

    // There is no range test here: stepping past either end relies on getPointer returning nullptr
    // for that index.
    if (auto* target = setLists.getPointer (k + (direction < 0 ? -1 : 1)))
    {
        engine().selectSetListByID (target->ID);
        doSetListAction ("SELECT");
    }
}

/*  A new text starts at the first set list; the same text again goes on
    after the last hit. Nothing found: nothing changes. */
void SetListPage::searchEntered (const juce::String& text)
{
    if (text.isEmpty())
    {
        lastSearchText = {};
        searchSetListIndex = searchSongIndex = 0;
        dialog().Open (VrnDialogWindow::selfClosingMessage, "ENTER SOME TEXT", "Please enter a search keyword.",
                       nullptr, false);
        return;
    }

    if (text != lastSearchText)
    {
        lastSearchText = text;
        searchSetListIndex = searchSongIndex = 0;
    }

    auto& setLists = engine().getSetLists();
    // Only the set list of the last hit starts part of the way in; those after it start at song 0.
    // A hit on song 4 of list 1 stores 1 and 5, so the same text then continues at song 5 of list
    // 1. Songs are tested in library order, which can differ from the order of the cards.
    for (int i = juce::jmax (0, searchSetListIndex); i < setLists.size(); ++i)
    {
        auto& setList = setLists[i];
        for (int j = i == searchSetListIndex ? juce::jmax (0, searchSongIndex) : 0; j < setList.songs.size(); ++j)
        {
            auto& song = setList.songs[j];
            if (! song.Name.containsIgnoreCase (text) && ! song.Notes.containsIgnoreCase (text))
                continue;

            searchSetListIndex = i;
            searchSongIndex = j + 1;
            // The set list is selected and its page built before the song is, and building the
            // page also renumbers song.Position, which the scroll position below is taken from.
            engine().selectSetListByID (setList.ID);
            CreateSetListPage();
            pages().song->doSongAction (song.ID, "SELECT");

            selectedRowY = scrollPositionFor (song.Position, cardColumns, cardHeight);
            scrollTo (selectedRowY);
            return;
        }
    }
}

void SetListPage::newSetListNameEntered (const juce::String& text)
{
    if (text.isEmpty())
    {
        dialog().Open (VrnDialogWindow::selfClosingMessage, "MISSING NAME!", "Please insert a name for the new Set List.",
                       nullptr, false);
        return;
    }

    engine().addNewSetList (text);
    CreateSetListPage();
    engine().requestSetListSave (TV2EngineControl::SetListSave::added);
}

/*  The copy shares the media files but is a set list of its own: a new ID
    and UUID, and new UUIDs for every song and track, so that saving one
    never overwrites the other's sections. */
void SetListPage::duplicateSetList()
{
    auto& setLists = engine().getSetLists();
    auto* source = engine().getCurrentSetList();
    if (source == nullptr)
        return;

    SetListStructure copy (*source);
    int highest = 0;
    // Taking one more than the highest ID avoids a clash when there are gaps: IDs 1, 2 and 5 give
    // 6, where counting the lists would not be reliable.
    for (const auto& setList : setLists)
        highest = juce::jmax (highest, setList.ID);

    copy.ID = highest + 1;
    copy.UUID = juce::Uuid().toString();
    copy.Name << " (Copy)";
    for (auto& song : copy.songs)
        NewSongs::giveFreshUUIDs (song, true);

    const auto& added = setLists.add (std::move (copy));
    engine().selectSetListByID (added.ID);
    CreateSetListPage();
    selectFirstSong();

    engine().requestSetListSave (TV2EngineControl::SetListSave::addedWithSongs);
}

void SetListPage::askToDelete()
{
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr)
        return;

    // The answer comes later, so the ID is kept, not the pointer, and removeSongsOf looks the set
    // list up again.
    dialog().Open (VrnDialogWindow::question, "DELETE THIS SET LIST?", "Are you sure you want to delete this Set List?",
                   [this, id = setList->ID] (bool ok)
                   {
                       if (ok)
                           removeSongsOf (id, true);
                   },
                   true);
}

void SetListPage::askToClear()
{
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr || setList->songs.isEmpty())
        return;

    dialog().Open (VrnDialogWindow::question, "CLEAR THIS SET LIST?", "Are you sure you want to delete all Songs?",
                   [this, id = setList->ID] (bool ok)
                   {
                       if (ok)
                           removeSongsOf (id, false);
                   },
                   true);
}

// The transport stops, and the audio thread stays out (stopping lets it in).
void SetListPage::stopForRemoval()
{
    auto& e = engine();
    e.beginStripRebuild();
    // Switching the play button off with a notification stops playback the way the user would and
    // keeps the button in step; the transport is stopped directly if it is still playing after
    // that.
    ui().Update ("btn_MMC_Play", 0.0, juce::sendNotification);
    if (e.isPlaying())
        e.Transport (false);
    e.beginStripRebuild();
}

/*  DELETE (removeSetList) and CLEAR of the set list with this ID, once the
    user confirmed. Before any record goes, the cards are deleted and the
    mixer and engine are left with no song, so no strip, card or engine link
    points into what is removed; audio resumes once the page shows what is
    left. */
void SetListPage::removeSongsOf (int setListID, bool removeSetList)
{
    auto& e = engine();
    auto& setLists = e.getSetLists();
    auto* setList = setLists.findIf ([setListID] (const SetListStructure& s) { return s.ID == setListID; });
    // CLEAR goes ahead only if the confirmed set list is still the current one. DELETE works on
    // any set list that still has this ID.
    if (setList == nullptr || (! removeSetList && setList != e.getCurrentSetList()))
        return;

    stopForRemoval();
    // Has to come before deleteCards, because it resets every card.
    SongModifyOrderStartStop (nullptr, false);
    deleteCards();
    ResetMixerToNoSong (false);

    // Copied now, because with DELETE the record is gone by the time the save is requested.
    const auto uuid = setList->UUID;
    if (removeSetList)
    {
        setLists.removeObject (setList);

        if (! setLists.isEmpty())
        {
            // The first remaining set list takes over, and "SELECT" builds its page and loads its
            // first song.
            e.selectSetListByID (setLists[0].ID);
            doSetListAction ("SELECT");
        }
        else
        {
            CreateSetListPage();
        }
    }
    else
    {
        setList->songs.clear();
        CreateSetListPage();
    }

    e.endStripRebuild();
    e.requestSetListSave (removeSetList ? TV2EngineControl::SetListSave::removed
                                        : TV2EngineControl::SetListSave::songsReplaced,
                          uuid);
}

//==============================================================================
void SetListPage::setListMenuItemChosen (int itemID)
{
    // The item IDs are unique across both tables and the two special cases below, so one choice
    // runs at most one action. Song commands get -1 as the song ID, since the menu belongs to no
    // particular card.
    static const std::pair<int, const char*> setListWords[] = {
        { 1, "NEW" }, { 2, "CLEAR" }, { 3, "DELETE" }, { 4, "DUPLICATE" }, { 5, "RENAME" }, { 6, "IMPORT" }, { 7, "EXPORT" },
    };
    static const std::pair<int, const char*> songWords[] = {
        { 11, "NEW" }, { 12, "DUPLICATE" }, { 13, "COPY" }, { 14, "PASTE" }, { 15, "IMPORT" }, { 16, "EXPORT" }, { 21, "CREATEMULTI" },
    };

    for (const auto& [id, word] : setListWords)
        if (itemID == id)
            doSetListAction (word);

    for (const auto& [id, word] : songWords)
        if (itemID == id)
            pages().song->doSongAction (-1, word);

    // Markers are made for the current song, so the item does nothing without one.
    if (itemID == 22 && engine().getCurrentSetList() != nullptr && engine().getCurrentSong() != nullptr)
        pages().markers->CreateMarkersFromSRT();

    if (itemID == 23)
    {
        // Files are only cleaned up once every change is in the library file.
        for (const auto& setList : engine().getSetLists())
            for (const auto& song : setList.songs)
                if (song.modified)
                {
                    dialog().Open (VrnDialogWindow::message, "Unsaved songs",
                                   "There are songs that have been modified but not yet saved. Save your work or restart "
                                   "this application to continue.",
                                   nullptr, true);
                    return;
                }

        // Created at first use and kept as a member, so it outlives this call; the destructor
        // deletes it before the cards and the viewport.
        if (cleanup == nullptr)
            cleanup = std::make_unique<UnusedMediaCleanup> (engine(), dialog());
        cleanup->StartGarbageCollector();
    }
}

// Takes the same first steps as removeSongsOf, for songs that are removed elsewhere. On return
// there are no cards, no song is loaded and the audio thread is still kept out. The caller then
// removes its songs, builds the page again and ends the strip rebuild, or audio does not resume.
void SetListPage::prepareToRemoveSongs()
{
    stopForRemoval();
    SongModifyOrderStartStop (nullptr, false);
    deleteCards();
    ResetMixerToNoSong (false);
}
