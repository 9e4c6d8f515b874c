#pragma once

#include "editor/EditorFeature.h"

#include <memory>

class VrnCustomComboBox;
class VrnSlideMenu;

/** The set-list page: the current set list's songs as cards or lines in a
    scrolling area, the set-list selector and toolbar, the set-list menu and
    song reordering. When the page opens it scrolls to the current song.
    Owned by the editor; message thread only. */
class SetListPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~SetListPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;
    void pageShown (int tabIndex, const juce::String& tabName) override;

    /** Rebuilds the page from the current set list and refills the set-list
        and song selectors. */
    void CreateSetListPage();

    /** Refills the three song selectors from the current set list. */
    void FillSongListComboBoxes();

    /** Starts or ends song reordering; (nullptr, false) ends it. */
    void SongModifyOrderStartStop (juce::Component* card, bool start);

    /** Shows the song's card as its record is now. */
    void updateSongCard (int songID);

    /** The set-list menu chose an item. */
    void setListMenuItemChosen (int itemID);

    /** The frame refresh's step: cards being reordered wobble. */
    void refreshFrame();

    /** Where the page shows the song at index of its set list: the top of its
        row of cards (rows of columns cards, each cardHeight + 8 high). */
    static int scrollPositionFor (int songIndex, int columns, int cardHeight);

    // Card geometry, written by CreateSetListPage.
    int setListCardWidth = 1, setListCardHeight = 1, setListColumns = 1;
    int setListScrollY = 0;
    bool songViewType = false;
    bool songSwapMode = false;

    /** The scrolling area of the cards ("vpSetList"); made by CreateSetListPage. */
    std::unique_ptr<juce::Viewport> setListViewport;

    VrnSlideMenu* setListMenu = nullptr;      // menu_SetListMenu
    VrnCustomComboBox* setListList = nullptr; // cmb_SetList_Select

private:
    void scrollToCurrentSong();

    JUCE_DECLARE_NON_COPYABLE (SetListPage)
};
