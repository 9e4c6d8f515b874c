#include "editor/SetListPage.h"

#include "engine/TV2EngineControl.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnSlideMenu.h"

SetListPage::~SetListPage() = default;

void SetListPage::attach (EditorWidgets& widgets)
{
    setListMenu = widgets.find<VrnSlideMenu> ("menu_SetListMenu");
    setListList = widgets.find<VrnCustomComboBox> ("cmb_SetList_Select");

    if (setListMenu != nullptr)
        setListMenu->onItemSelected = [this] (int itemID) { setListMenuItemChosen (itemID); };
}

void SetListPage::CreateSetListPage() {}

void SetListPage::FillSongListComboBoxes() {}

void SetListPage::setListMenuItemChosen (int) {}

void SetListPage::SongModifyOrderStartStop (juce::Component*, bool start)
{
    songSwapMode = start;
}

void SetListPage::refreshFrame() {}

void SetListPage::pageShown (int, const juce::String& tabName)
{
    if (songSwapMode && tabName != "SETLIST")
        SongModifyOrderStartStop (nullptr, false);

    if (tabName == "SETLIST")
        scrollToCurrentSong();
}

int SetListPage::scrollPositionFor (int songIndex, int columns, int cardHeight)
{
    return (songIndex / juce::jmax (1, columns)) * (cardHeight + 8);
}

void SetListPage::scrollToCurrentSong()
{
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr)
        return;

    const auto currentID = engine().getCurrentSongID();
    int index = -1;
    for (int i = 0; i < setList->songs.size() && index < 0; ++i)
        if (setList->songs[i].ID == currentID)
            index = i;

    setListScrollY = scrollPositionFor (index, setListColumns, setListCardHeight);

    if (setListViewport != nullptr && setListViewport->getViewedComponent() != nullptr)
        setListViewport->setViewPosition (0, setListScrollY);
}
