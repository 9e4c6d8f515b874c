#pragma once

#include "editor/EditorFeature.h"

#include <memory>
#include <vector>

namespace TV2DataSets
{
struct SongStructure;
}
class TVSongComponent;
class VrnCustomComboBox;
class VrnSlideMenu;
class UnusedMediaCleanup;

/** The set-list page: the current set list's songs as cards (a grid of four
    columns) or as rows in a scrolling area ("vpSetList"), the set-list
    selector and toolbar, the set-list menu, song reordering by dragging
    (the cards wobble while the mode is on), stepping between songs, the
    three song lists of other pages, and the set-list commands (select,
    search, new, duplicate, delete, clear, rename).

    The page is rebuilt from the library records by CreateSetListPage after
    every change of set list, song list, song order or view; the cards of
    one rebuild are deleted by the next. A set list without songs leaves the
    editor and the engine with no song (ResetMixerToNoSong).

    Commands that remove songs first tear the mixer down to no song, with
    the audio thread kept out, so no strip or engine link outlives its track;
    they resume audio once the records are gone and the page is rebuilt.
    Saves go through the engine's save requests. Owned by the editor;
    message thread only. */
class SetListPage : public EditorFeature
{
public:
    explicit SetListPage (PluginProjectAudioProcessorEditor& editor);
    ~SetListPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;
    void pageShown (int tabIndex, const juce::String& tabName) override;

    //==============================================================================
    // The page

    /** Rebuilds the page from the current set list and refills the set-list
        and song selectors; without songs, the no-song state. */
    void CreateSetListPage();

    /** The no-song state of editor and engine: empty song and routing lists,
        the subgroups on their own records, no strips, no song, the timeline
        empty, the MIDI file unloaded, the click and effects at rest, the
        position at 0. With resumeAudio false the audio thread stays out
        (for a command that goes on to remove records). */
    void ResetMixerToNoSong (bool resumeAudio = true);

    /** Refills the three song selectors from the cards. */
    void FillSongListComboBoxes();

    /** Enters (start) or leaves song reordering; leaving with a dropped card
        applies the new order and enters again. */
    void SongModifyOrderStartStop (TVSongComponent* card, bool start);

    /** A drag step of a card in reorder mode: the other cards make room
        where it would land; the page scrolls near its edges. */
    void cardDragHandler (TVSongComponent* card);

    /** Selects the song at the nearest position before (-1) or after (+1) the
        current one's; false, selecting nothing, when there is none. */
    bool selectPrevOrNextSong (int direction);

    /** Selects the first song as the page orders the cards (after a
        rebuild); nothing without songs. */
    void selectFirstSong();

    /** Marks the current song's card, and only that, as selected. */
    void showSelectedSong();

    /** Shows the song's card as its record is now. */
    void updateSongCard (int songID);

    /** The frame refresh's step: cards being reordered wobble. */
    void refreshFrame();

    //==============================================================================
    // The set-list commands

    /** "SELECT", "SEARCH", "NEW", "DUPLICATE", "DELETE", "CLEAR", "RENAME",
        "IMPORT", "EXPORT"; any other word does nothing. */
    void doSetListAction (const juce::String& action);

    /** The set list before (-1) or after (+1) the current one becomes current
        and is shown; nothing at either end. */
    void stepSetList (int direction);

    /** The set-list menu chose an item. */
    void setListMenuItemChosen (int itemID);

    /** Before songs of the current set list are removed: the transport
        stops, reordering ends, the cards go and the mixer and the engine are
        left with no song, with the audio thread kept out until the caller
        has rebuilt the pages and lets it in (endStripRebuild). */
    void prepareToRemoveSongs();

    /** Menu item 23, once no song has unsaved changes. */
    std::unique_ptr<UnusedMediaCleanup> cleanup;

    //==============================================================================
    // Geometry

    static constexpr int gap = 8, viewportTop = 170, viewportHeight = 510, scrollBarThickness = 20;
    static constexpr int autoScrollStep = 20, moveMs = 350;

    /** Where the page shows the song at index of its set list: the top of its
        row of cards (rows of columns cards, each rowHeight + 8 high). */
    static int scrollPositionFor (int songIndex, int columns, int rowHeight);

    /** The rectangle of card slot n in the page's content. */
    juce::Rectangle<int> slotBounds (int n) const;

    /** The first of count slots that holds the point (left and top edges
        inside), or -1. */
    int slotAt (juce::Point<int> point, int count) const;

    /** The order of count cards after the card at index from was dropped on
        the card at index onto, as the old indexes in their new order: the
        dropped card takes the target's place, the cards in between move one
        place towards where it came from. */
    static std::vector<int> orderAfterDrop (int count, int from, int onto);

    //==============================================================================
    juce::OwnedArray<TVSongComponent> songCards;
    std::unique_ptr<juce::Component> setListContent;
    std::unique_ptr<juce::Viewport> setListViewport;

    int cardWidth = 1, cardHeight = 1, cardColumns = 1;
    int selectedRowY = 0;
    int setListViewType = 0;
    bool songReorderMode = false;

    /** The last search text and where the next search resumes. */
    juce::String lastSearchText;
    int searchSetListIndex = 0, searchSongIndex = 0;

    VrnSlideMenu* setListMenu = nullptr;      // menu_SetListMenu
    VrnCustomComboBox* setListList = nullptr; // cmb_SetList_Select

private:
    void deleteCards();
    void scrollToCurrentSong();
    void scrollTo (int y);
    TVSongComponent* addCard (TV2DataSets::SongStructure& song);
    void placeCards();
    void applyDrop (TVSongComponent& card);
    void moveCardTo (TVSongComponent& card, int slot);

    void searchEntered (const juce::String& text);
    void newSetListNameEntered (const juce::String& text);
    void duplicateSetList();
    void askToDelete();
    void askToClear();
    void removeSongsOf (int setListID, bool removeSetList);
    void stopForRemoval();

    JUCE_DECLARE_NON_COPYABLE (SetListPage)
};
