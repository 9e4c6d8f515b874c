/*
 * Keeps one set of shared bars and a back history for a tabbed UI whose pages are switched from
 * code. Each switch goes through the main UI's tabs and comes back in tabChanged, which updates
 * the history first, then re-parents the bars, then notifies onPageShown. Going back relies on
 * that same path, so the history must be shortened before the tab is selected. An animated change
 * is an ordinary switch followed by a slide, whose end reaches the caller through the animator's
 * change messages.
 */
#include "editor/PageNavigation.h"

#include "ui/PluginUI.h"

//==============================================================================
TabAnimationHelper::TabAnimationHelper()
{
    animator.addChangeListener (this);
}

TabAnimationHelper::~TabAnimationHelper()
{
    animator.removeChangeListener (this);
}

// The animator announces the start and the end of every animation; the
// callback belongs to one slide, so it runs once, at the first announcement
// that finds nothing moving, and is then forgotten.
void TabAnimationHelper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (animator.isAnimating() || pendingCallback == nullptr)
        return;

    // Emptied before the call, so a callback that starts another slide can store its own successor
    // without it being wiped here.
    auto callback = std::exchange (pendingCallback, nullptr);
    callback();
}

ViewportWithoutMouseWheel::~ViewportWithoutMouseWheel() = default;

//==============================================================================
PageNavigator::PageNavigator (PluginUI& mainUI) : ui (mainUI)
{
    resetHistory();
}

void PageNavigator::setBars (juce::Component* bottom, juce::Component* files, juce::Component* controls,
                             juce::Component* line)
{
    bottomMenu = bottom;
    fileButtons = files;
    timeLineControls = controls;
    timeline = line;
}

void PageNavigator::resetHistory()
{
    tabHistory.clearQuick();
    tabHistory.add (0);
}

bool PageNavigator::showsFileButtons (const juce::String& tabName)
{
    for (auto* name : { "MAIN", "MIXER", "EDIT MARKER EVENT", "VIDEO", "MIDIFILE" })
        if (tabName.equalsIgnoreCase (name))
            return true;

    return false;
}

bool PageNavigator::showsTimeline (const juce::String& tabName)
{
    for (auto* name : { "MAIN", "SETLIST", "MIXER", "TRACK EDIT", "EFFECT EDIT", "BIG TEMPO DISPLAY",
                        "EDIT MARKER EVENT", "VIDEO", "MIDIFILE" })
        if (tabName.equalsIgnoreCase (name))
            return true;

    return false;
}

juce::Component* PageNavigator::getPage (int tabIndex) const
{
    return ui.getTabs().getTabContentComponent (tabIndex);
}

// Empty when no tab is current, since getPage then returns null.
juce::String PageNavigator::getCurrentPageID() const
{
    if (auto* page = getPage (ui.getTabs().getCurrentTabIndex()))
        return page->getName();

    return {};
}

void PageNavigator::tabChanged (int tabIndex, const juce::String& tabName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (tabHistory.isEmpty() || tabHistory.getLast() != tabIndex)
        tabHistory.add (tabIndex);

    currentTab = tabIndex;

    if (auto* page = getPage (tabIndex))
    {
        // A bar is one component: moving it onto this page takes it off the
        // page it was on, where it is then not seen.
        const auto moveOnto = [page] (juce::Component* bar)
        {
            // The bars are held as safe pointers, so this skips one that was deleted as well as
            // one never set.
            if (bar != nullptr)
                page->addAndMakeVisible (bar);
        };

        moveOnto (bottomMenu);

        if (showsFileButtons (tabName))
            moveOnto (fileButtons);

        // From MIXER to TRACK EDIT, for example, the timeline and its controls move along while
        // the file buttons stay behind on the mixer page.
        if (showsTimeline (tabName))
        {
            moveOnto (timeLineControls);
            moveOnto (timeline);
        }
    }

    if (onPageShown)
        onPageShown (tabIndex, tabName);
}

void PageNavigator::showPage (const juce::String& pageID)
{
    ui.setCurrentTabByID (pageID);
}

void PageNavigator::tabBack()
{
    const auto n = tabHistory.size();

    // The single entry is the page shown, so there is nothing to go back to.
    if (n == 1)
        return;

    if (n == 0)
    {
        ui.getTabs().setCurrentTabIndex (0);
        return;
    }

    // With history 0, 2, 3 this leaves 0, 2 and selects tab 2; tabChanged then finds 2 already
    // last and adds nothing.
    tabHistory.removeLast();
    ui.getTabs().setCurrentTabIndex (tabHistory.getLast());
}

void PageNavigator::ChangeTabWithAnimation (const juce::String& pageID, std::function<void()> onDone)
{
    // Leaves before onDone is stored, so a callback still waiting for a running slide is kept.
    if (getCurrentPageID() == pageID)
        return;

    tabAnimator.pendingCallback = std::move (onDone);
    showPage (pageID);

    auto* page = getPage (ui.getTabs().getCurrentTabIndex());
    if (page == nullptr)
        return;

    const auto bounds = page->getBounds();
    // The target bounds are read before this move: a page 600 high starts at y 600 if it is the
    // main page, otherwise at -600, and travels back to them.
    page->setTopLeftPosition (bounds.getX(), pageID == "panel_main" ? bounds.getHeight() : -bounds.getHeight());
    tabAnimator.animator.animateComponent (page, bounds, 1.0f, TabAnimationHelper::slideMilliseconds, false, 0.0, 0.0);
}
