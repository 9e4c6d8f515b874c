#include "editor/SetListPage.h"

#include "editor/AllPages.h"
#include "editor/EditorPages.h"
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

/*  The set-list page's rows of the widget-event chain; their commands come
    with the set-list page. */
void SetListPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    routes.addIds (UiRow::setListSelect, { "cmb_SetList_Select" }, [] (const UiEvent&) { return Chain::stop; });

    routes.addPrefix (UiRow::setListButtons, "btn_SetList",
                      SuffixBranch (Chain::next)
                          .onEach ({ "Prev", "Next", "Search", "AddSetList", "AddSong" })
                          .on ("Lock", [this] (const UiEvent&) { pages().stageLock->ShowLockScreen ("panel_setlist"); })
                          .onEach ({ "SwapSongs", "ViewType" }));

    messages.add (EditorMessage::SaveMixer, [this] (const juce::String&)
    {
        if (auto* song = engine().getCurrentSong())
            updateSongCard (song->ID);
    });
}

void SetListPage::updateSongCard (int) {}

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
