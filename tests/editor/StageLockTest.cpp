// The stage lock on the running editor, with real mouse events through the
// window: the lock buttons cover their page, the overlay stays above
// everything on the page whatever page navigation moves onto it later, a
// click on a covered button does nothing, and unlocking gives the page back.
#include "EditorTestSupport.h"

#include "support/SyntheticMouse.h"
#include "ui/PluginUIResources.h"
#include "widgets/LockUnlockScreen.h"

using editortest::EditorTest;

namespace
{
class StageLockTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        open();
        window = std::make_unique<testkit::ScopedWindow> (*editor);
        mouse = std::make_unique<testkit::SyntheticMouse> (*editor);

        auto dispatcher = ui().onValueChanged;
        ui().onValueChanged = [this, dispatcher] (const juce::String& code, const juce::String& id, double value)
        {
            reports.add (id);
            dispatcher (code, id, value);
        };
    }

    void TearDown() override
    {
        mouse.reset();
        window.reset();
        EditorTest::TearDown();
    }

    LockUnlockScreen* lock() const { return pages().stageLock->getLockScreen(); }

    /** Every lock overlay on any page. */
    int overlaysOnPages() const
    {
        int count = 0;
        for (int tab = 0; tab < ui().getTabs().getNumTabs(); ++tab)
            if (auto* content = ui().getTabs().getTabContentComponent (tab))
                for (auto* child : content->getChildren())
                    count += dynamic_cast<LockUnlockScreen*> (child) != nullptr ? 1 : 0;
        return count;
    }

    /** The centre of a widget of the main UI (or of a bar on the page shown) in window coordinates. */
    juce::Point<float> centreOf (const juce::String& id) const
    {
        auto* widget = editor->getWidgets().findAnywhere<juce::Component> (id);
        EXPECT_NE (widget, nullptr) << id;
        return widget == nullptr ? juce::Point<float>()
                                 : editor->getLocalArea (widget, widget->getLocalBounds()).getCentre().toFloat();
    }

    /** What the component under a point of the window is. */
    juce::Component* componentAt (juce::Point<float> p) const { return editor->getComponentAt (p.roundToInt()); }

    void expectLockOnTopOf (const juce::String& pageID)
    {
        ASSERT_NE (lock(), nullptr);
        auto* content = page (pageID);
        ASSERT_EQ (lock()->getParentComponent(), content);
        EXPECT_TRUE (lock()->isVisible());
        EXPECT_TRUE (lock()->locked);
        EXPECT_EQ (lock()->getBounds(), content->getLocalBounds());
        EXPECT_EQ (content->getChildren().getLast(), lock()) << "above every child of " << pageID;
    }

    std::unique_ptr<testkit::ScopedWindow> window;
    std::unique_ptr<testkit::SyntheticMouse> mouse;
    juce::StringArray reports;
};
} // namespace

// Each lock button covers its own page; a new lock replaces the previous
// one, so there is never more than one overlay.
TEST_F (StageLockTest, EachLockButtonCoversItsPageAndReplacesThePreviousLock)
{
    const std::pair<const char*, const char*> buttons[] {
        { "btn_SetList_Lock", "panel_setlist" },
        { "btn_Mixer_Lock", "panel_mixer" },
        { "btn_Main_Lock", "panel_main" },
    };

    for (const auto& [button, pageID] : buttons)
    {
        SCOPED_TRACE (button);
        editor->getNavigation().showPage (pageID);
        editor->dispatchUiEvent ({}, button, 1.0);
        expectLockOnTopOf (pageID);
        EXPECT_EQ (overlaysOnPages(), 1);
    }
}

// The bars move onto a page when it is shown, after it was locked; they
// must stay under the overlay. A click on a covered button does nothing;
// after a triple tap the same click works.
TEST_F (StageLockTest, TheLockStaysOnTopOfBarsMovedOntoThePageAndSwallowsClicks)
{
    mouse->click (centreOf ("btn_Main_Lock"));
    expectLockOnTopOf ("panel_main");

    for (const auto* pageID : { "panel_mixer", "panel_setlist", "panel_main" })
    {
        SCOPED_TRACE (pageID);
        editor->getNavigation().showPage (pageID);
        EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == pageID; }));
    }
    ASSERT_EQ (editor->bottomMenu->getParentComponent(), page ("panel_main"));
    expectLockOnTopOf ("panel_main");

    // The play key and the page keys of the bottom menu, the page's own buttons.
    reports.clear();
    for (const auto* id : { "btn_MMC_Play", "btn_Tab_Mixer", "btn_Help", "sld_PitchShift" })
    {
        SCOPED_TRACE (id);
        const auto where = centreOf (id);
        EXPECT_EQ (componentAt (where), lock());
        mouse->click (where);
        mouse->advance (1000); // no double clicks between the keys
    }
    EXPECT_TRUE (reports.isEmpty()) << reports.joinIntoString (", ");
    EXPECT_EQ (shownPage(), "panel_main");
    EXPECT_EQ (ui().GetValue ("btn_MMC_Play"), 0.0);

    // Two taps leave it locked, the third unlocks at once.
    const auto tabMixer = centreOf ("btn_Tab_Mixer");
    mouse->click (tabMixer);
    mouse->click (tabMixer);
    EXPECT_TRUE (lock()->isVisible());
    mouse->click (tabMixer);
    EXPECT_FALSE (lock()->isVisible());
    EXPECT_FALSE (lock()->locked);
    EXPECT_TRUE (reports.isEmpty()) << "the unlocking taps reach nothing beneath";

    mouse->advance (1000);
    mouse->click (tabMixer);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_mixer"; }));
}

// The overlay covers only its page: other pages and the page changes of
// the program (shortcuts, messages) still work, and the page is covered
// again when it comes back.
TEST_F (StageLockTest, TheLockCoversOnlyItsPage)
{
    editor->getNavigation().showPage ("panel_mixer");
    editor->dispatchUiEvent ({}, "btn_Mixer_Lock", 1.0);

    editor->actionListenerCallback ("SwitchPanel=panel_main");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_main"; }));
    reports.clear();
    mouse->click (centreOf ("btn_Tab_SetList"));
    EXPECT_TRUE (reports.contains ("btn_Tab_SetList"));
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_setlist"; }));

    editor->getNavigation().showPage ("panel_mixer");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_mixer"; }));
    expectLockOnTopOf ("panel_mixer");
    EXPECT_EQ (componentAt (centreOf ("btn_Tab_Home")), lock());
}

// A page that does not exist, or a missing lock picture, changes nothing:
// the lock already shown stays.
TEST_F (StageLockTest, AnUnknownPageOrAMissingPictureChangesNothing)
{
    editor->dispatchUiEvent ({}, "btn_Main_Lock", 1.0);
    auto* shown = lock();
    ASSERT_NE (shown, nullptr);

    pages().stageLock->ShowLockScreen ("panel_nowhere");
    EXPECT_EQ (lock(), shown);

    const auto resource = PluginUIResources::resourceNameForFile (StageLock::lockPicture);
    PluginUIResources::addResource (resource, {});
    pages().stageLock->ShowLockScreen ("panel_mixer");
    PluginUIResources::removeResource (resource);

    EXPECT_EQ (lock(), shown);
    expectLockOnTopOf ("panel_main");
    EXPECT_EQ (overlaysOnPages(), 1);
}
