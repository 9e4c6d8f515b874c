// Page navigation: the history of pages, the shared bars that follow the
// page shown, the page buttons, the slide animation, and the reordering
// modes that end when their page is left.
#include "EditorTestSupport.h"

#include "editor/PageNavigation.h"

using editortest::EditorTest;

namespace
{
/** Whether c and every parent up to the main UI are visible (the editor is
    not on the desktop, so isShowing() cannot tell). */
bool visibleInUI (juce::Component& c, PluginUI& ui)
{
    for (auto* p = &c; p != nullptr && p != &ui; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

int tabIndexOf (PluginUI& ui, const juce::String& panelID)
{
    for (int i = 0; i < ui.getTabs().getNumTabs(); ++i)
        if (ui.getTabs().getTabContentComponent (i)->getName() == panelID)
            return i;
    return -1;
}
} // namespace

TEST_F (EditorTest, TheHistoryRecordsEachNewPageAndBackReturnsToThePreviousOne)
{
    open();
    auto& navigation = editor->getNavigation();
    const auto mixer = tabIndexOf (ui(), "panel_mixer");
    const auto setList = tabIndexOf (ui(), "panel_setlist");

    navigation.showPage ("panel_mixer");
    navigation.showPage ("panel_mixer");
    navigation.showPage ("panel_setlist");
    EXPECT_EQ (navigation.tabHistory, juce::Array<int> ({ 0, mixer, setList }));
    EXPECT_EQ (navigation.currentTab, setList);

    editor->tabBack();
    EXPECT_EQ (shownPage(), "panel_mixer");
    EXPECT_EQ (navigation.tabHistory, juce::Array<int> ({ 0, mixer }));

    editor->tabBack();
    EXPECT_EQ (shownPage(), "panel_main");
    editor->tabBack();
    EXPECT_EQ (shownPage(), "panel_main") << "with only the main page recorded, back stays";
    EXPECT_EQ (navigation.tabHistory, juce::Array<int> ({ 0 }));

    navigation.showPage ("panel_help");
    navigation.tabHistory.clear();
    editor->tabBack();
    EXPECT_EQ (shownPage(), "panel_main") << "with no history, back shows the main page";
}

// For every page, switching to it from the main page: the bottom menu is
// always there; the file buttons and the timeline band come along only to
// the pages that show them, and otherwise stay (unseen) on the main page.
TEST_F (EditorTest, TheSharedBarsFollowThePageShownAsThePagesTableSays)
{
    open();
    auto* timeline = pages().timeline->getTimelineComponent();

    const struct
    {
        const char* page;
        bool fileButtons, timelineBand;
    } table[] = {
        { "panel_main", true, true },
        { "panel_setlist", false, true },
        { "panel_mixer", true, true },
        { "panel_track", false, true },
        { "panel_effects", false, true },
        { "panel_big_tempo", false, true },
        { "panel_edit_marker", true, true },
        { "panel_video", true, true },
        { "panel_midifile", true, true },
        { "panel_edit_marker_text", false, false },
        { "panel_marker_text", false, false },
        { "panel_karaoke", false, false },
        { "panel_midimap", false, false },
        { "panel_settings", false, false },
        { "panel_help", false, false },
        { "panel_device_settings", false, false },
        { "panel_quick_guide", false, false },
    };

    ASSERT_EQ (ui().getTabs().getNumTabs(), (int) std::size (table));

    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.page);
        EXPECT_EQ (tabIndexOf (ui(), row.page), (int) i) << "tab order";

        ui().setCurrentTabByID ("panel_main");
        ui().setCurrentTabByID (row.page);
        ASSERT_EQ (shownPage(), row.page);

        auto* shown = page (row.page);
        auto* main = page ("panel_main");
        EXPECT_EQ (editor->bottomMenu->getParentComponent(), shown);
        EXPECT_EQ (editor->fileButtons->getParentComponent(), row.fileButtons ? shown : main);
        EXPECT_EQ (editor->timeLineControls->getParentComponent(), row.timelineBand ? shown : main);
        EXPECT_EQ (timeline->getParentComponent(), row.timelineBand ? shown : main);
        EXPECT_TRUE (visibleInUI (*editor->bottomMenu, ui()));
        EXPECT_EQ (visibleInUI (*editor->fileButtons, ui()), row.fileButtons);
        EXPECT_EQ (visibleInUI (*timeline, ui()), row.timelineBand);
    }

    // From the mixer to the settings: only the bottom menu moves on.
    ui().setCurrentTabByID ("panel_mixer");
    ui().setCurrentTabByID ("panel_settings");
    EXPECT_EQ (editor->bottomMenu->getParentComponent(), page ("panel_settings"));
    EXPECT_EQ (editor->fileButtons->getParentComponent(), page ("panel_mixer"));
    EXPECT_EQ (editor->timeLineControls->getParentComponent(), page ("panel_mixer"));
    EXPECT_EQ (timeline->getParentComponent(), page ("panel_mixer"));
}

// The bottom menu's page keys and the two close buttons of the editing pages.
TEST_F (EditorTest, PageButtonsShowTheirPages)
{
    open();
    const struct
    {
        const char* button;
        const char* page;
    } table[] = {
        { "btn_Tab_SetList", "panel_setlist" },     { "btn_Tab_Mixer", "panel_mixer" },
        { "btn_Tab_MidiMap", "panel_midimap" },     { "btn_Tab_Globals", "panel_settings" },
        { "btn_Tab_Devices", "panel_device_settings" }, { "btn_Tab_Home", "panel_main" },
        { "btn_ChEdit_close", "panel_mixer" },      { "btn_FxEdit_close", "panel_mixer" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.button);
        ui().setCurrentTabByID ("panel_quick_guide");

        if (auto* nested = editor->bottomMenu->getChildComponentByID (row.button))
            editortest::click (*nested);
        else
            editor->dispatchUiEvent ("Main", row.button, 0.0); // the editing pages' buttons

        EXPECT_EQ (shownPage(), row.page);
    }
}

TEST_F (EditorTest, SwitchPanelShowsAPageByItsIdAndIgnoresUnknownIds)
{
    open();
    editor->actionListenerCallback ("SwitchPanel=panel_help");
    EXPECT_EQ (shownPage(), "panel_help");
    editor->actionListenerCallback ("SwitchPanel=panel_song");
    EXPECT_EQ (shownPage(), "panel_help");
}

// The slide ends with one call of its completion, however many times the
// animator reports changes afterwards; a slide to the page shown does nothing.
TEST_F (EditorTest, ASlideToAPageCallsItsCompletionOnceWhenItEnds)
{
    open();
    int done = 0;

    editor->ChangeTabWithAnimation ("panel_main", [&] { ++done; });
    testkit::pumpFor (100);
    EXPECT_EQ (done, 0) << "the page is shown already";

    editor->ChangeTabWithAnimation ("panel_settings", [&] { ++done; });
    EXPECT_EQ (shownPage(), "panel_settings");
    EXPECT_EQ (page ("panel_settings")->getY(), -page ("panel_settings")->getHeight()) << "comes down from above";
    ASSERT_TRUE (testkit::pumpUntil ([&] { return done > 0; }));
    EXPECT_EQ (page ("panel_settings")->getY(), 0);

    // Another slide, without a completion, ends later: the first is not called again.
    editor->ChangeTabWithAnimation ("panel_main", {});
    EXPECT_EQ (page ("panel_main")->getY(), page ("panel_main")->getHeight()) << "the main page comes up from below";
    ASSERT_TRUE (testkit::pumpUntil ([&] { return page ("panel_main")->getY() == 0; }));
    testkit::pumpFor (100);
    EXPECT_EQ (done, 1);
}

TEST_F (EditorTest, LeavingAPageEndsItsReorderingMode)
{
    open();
    auto& mixer = *pages().mixer;
    auto& setList = *pages().setList;

    ui().setCurrentTabByID ("panel_mixer");
    mixer.trackReorderMode = true;
    ui().setCurrentTabByID ("panel_track");
    EXPECT_FALSE (mixer.trackReorderMode);

    ui().setCurrentTabByID ("panel_setlist");
    setList.songReorderMode = true;
    mixer.trackReorderMode = true;
    ui().setCurrentTabByID ("panel_mixer");
    EXPECT_FALSE (setList.songReorderMode);
    EXPECT_TRUE (mixer.trackReorderMode) << "the mixer's mode stays while the mixer shows";
}

TEST (SetListScroll, TheSetListOpensAtTheRowOfTheCurrentSong)
{
    EXPECT_EQ (SetListPage::scrollPositionFor (9, 4, 160), 2 * 168);
    EXPECT_EQ (SetListPage::scrollPositionFor (3, 4, 160), 0);
    EXPECT_EQ (SetListPage::scrollPositionFor (-1, 4, 160), 0) << "no current song: the top";
    EXPECT_EQ (SetListPage::scrollPositionFor (5, 1, 77), 5 * 85);
}

TEST (ViewportWithoutMouseWheel, TheWheelNeitherScrollsItNorReachesItsParent)
{
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;

    ViewportWithoutMouseWheel viewport;
    juce::Component content;
    content.setSize (2000, 300);
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 500, 300);
    parent.addAndMakeVisible (viewport);

    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = -1.0f;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    content.mouseWheelMove (editortest::mouseEventAt (content, { 10.0f, 10.0f }), wheel);

    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int>());
    EXPECT_EQ (parent.wheels, 0);
}
