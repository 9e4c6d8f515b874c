// Every slide menu of the main UI in a window of 1024 x 768: each item can be
// reached (a list taller than its panel scrolls by the wheel and by a drag),
// a drag that scrolled the list picks nothing, and a tap picks the item
// under it.
#include "editor/EditorTestSupport.h"

#include "support/SyntheticMouse.h"
#include "widgets/VrnSlideMenu.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
struct MenuOnPage
{
    juce::String pageID;
    VrnSlideMenu* menu;
};

void collectMenus (juce::Component& c, const juce::String& pageID, std::vector<MenuOnPage>& found)
{
    if (auto* menu = dynamic_cast<VrnSlideMenu*> (&c))
        found.push_back ({ pageID, menu });

    for (auto* child : c.getChildren())
        collectMenus (*child, pageID, found);
}

class SlideMenusTest : public EditorTest
{
protected:
    void openInWindow()
    {
        open();
        editor->setSize (PluginProjectAudioProcessorEditor::baseWidth, PluginProjectAudioProcessorEditor::baseHeight);
        editor->addToDesktop (0);
        editor->setVisible (true);
        mouse = std::make_unique<testkit::SyntheticMouse> (*editor);
    }

    void TearDown() override
    {
        mouse.reset();
        EditorTest::TearDown();
    }

    /** Every slide menu of every page of the main UI. */
    std::vector<MenuOnPage> allMenus() const
    {
        std::vector<MenuOnPage> found;
        auto& tabs = ui().getTabs();
        for (int i = 0; i < tabs.getNumTabs(); ++i)
            if (auto* page = tabs.getTabContentComponent (i))
                collectMenus (*page, page->getName(), found);
        return found;
    }

    /** Opens the menu on its page and waits for the slide to end; what it
        reports is recorded instead of acted on. */
    void showMenu (const MenuOnPage& m)
    {
        editor->getNavigation().showPage (m.pageID);
        reports.clear();
        m.menu->onItemSelected = [this] (int id) { reports.push_back (id); };
        m.menu->Show();
        ASSERT_TRUE (testkit::pumpUntil ([&] { return ! m.menu->isAnimating() && m.menu->getPanel().isVisible(); }, 3000));
    }

    juce::Rectangle<float> inEditor (juce::Component& c, juce::Rectangle<int> area) const
    {
        return editor->getLocalArea (&c, area).toFloat();
    }

    /** The item lies whole in the window and in its panel below the title
        band, and nothing covers its centre: a finger can tap it. */
    bool reachable (VrnSlideMenu& menu, juce::Component& item) const
    {
        auto& panel = menu.getPanel();
        const auto band = menu.getItemHeight() + 5;
        const auto itemArea = inEditor (item, item.getLocalBounds());
        const auto listArea = inEditor (panel, panel.getLocalBounds().withTrimmedTop (band));

        return editor->getLocalBounds().toFloat().contains (itemArea) && listArea.contains (itemArea)
               && editor->getComponentAt (itemArea.getCentre().toInt()) == &item;
    }

    /** The last item that can be picked (separators cannot). */
    static juce::Label* lastItem (VrnSlideMenu& menu)
    {
        for (int i = menu.getNumItems(); --i >= 0;)
            if (menu.getItem (i)->getComponentID() != "-2")
                return menu.getItem (i);
        return nullptr;
    }

    static juce::Label* firstItem (VrnSlideMenu& menu)
    {
        for (int i = 0; i < menu.getNumItems(); ++i)
            if (menu.getItem (i)->getComponentID() != "-2")
                return menu.getItem (i);
        return nullptr;
    }

    /** Taps the item and returns what the menu reported once it closed. */
    std::vector<int> tap (VrnSlideMenu& menu, juce::Component& item)
    {
        mouse->click (inEditor (item, item.getLocalBounds()).getCentre());
        testkit::pumpUntil ([&] { return ! menu.isVisible(); }, 3000);
        return reports;
    }

    std::unique_ptr<testkit::SyntheticMouse> mouse;
    std::vector<int> reports;
};
} // namespace

TEST_F (SlideMenusTest, TheWheelReachesEveryItem)
{
    openInWindow();
    const auto menus = allMenus();
    ASSERT_FALSE (menus.empty());

    for (const auto& m : menus)
    {
        SCOPED_TRACE (m.menu->getComponentID());
        showMenu (m);
        auto* last = lastItem (*m.menu);
        auto* first = firstItem (*m.menu);
        ASSERT_NE (last, nullptr);

        const auto overList = inEditor (m.menu->getPanel(), m.menu->getPanel().getLocalBounds()).getCentre();
        for (int turn = 0; turn < 40 && ! reachable (*m.menu, *last); ++turn)
            mouse->wheel (overList, -0.25f);
        EXPECT_TRUE (reachable (*m.menu, *last)) << last->getText() << " stays out of reach";

        for (int turn = 0; turn < 40 && ! reachable (*m.menu, *first); ++turn)
            mouse->wheel (overList, 0.25f);
        EXPECT_TRUE (reachable (*m.menu, *first)) << first->getText() << " cannot be brought back";

        for (int turn = 0; turn < 40 && ! reachable (*m.menu, *last); ++turn)
            mouse->wheel (overList, -0.25f);
        ASSERT_TRUE (reachable (*m.menu, *last));
        EXPECT_EQ (tap (*m.menu, *last), std::vector<int> { last->getComponentID().getIntValue() });
    }
}

TEST_F (SlideMenusTest, ADragScrollsTheListAndPicksNothing)
{
    openInWindow();
    const auto menus = allMenus();
    ASSERT_FALSE (menus.empty());

    for (const auto& m : menus)
    {
        SCOPED_TRACE (m.menu->getComponentID());
        showMenu (m);
        auto* last = lastItem (*m.menu);
        ASSERT_NE (last, nullptr);

        // From an item low in the panel, the finger moves up by 280 pixels
        // and lets go over another item.
        auto& panel = m.menu->getPanel();
        const auto panelArea = inEditor (panel, panel.getLocalBounds());
        const juce::Point<float> start (panelArea.getCentreX(), panelArea.getBottom() - 60.0f);
        ASSERT_NE (dynamic_cast<juce::Label*> (editor->getComponentAt (start.toInt())), nullptr);

        mouse->press (start);
        for (int step = 1; step <= 28; ++step)
            mouse->drag (start.translated (0.0f, -10.0f * (float) step));
        const auto end = start.translated (0.0f, -280.0f);
        ASSERT_NE (dynamic_cast<juce::Label*> (editor->getComponentAt (end.toInt())), nullptr);
        mouse->release (end);
        testkit::pumpFor (m.menu->getAnimationTime() + 200);

        EXPECT_TRUE (reports.empty()) << "the drag picked item " << reports.front();
        EXPECT_TRUE (m.menu->isVisible()) << "the drag closed the menu";
        EXPECT_TRUE (reachable (*m.menu, *last)) << last->getText() << " stays out of reach";

        // A press and release without scrolling picks the item under it.
        EXPECT_EQ (tap (*m.menu, *last), std::vector<int> { last->getComponentID().getIntValue() });
    }
}
