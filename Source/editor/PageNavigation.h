#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginUI;

/** The page slide's animator: calls the pending callback once, when the
    slide it was given for has ended. Owned by the page navigation. */
class TabAnimationHelper : public juce::ChangeListener
{
public:
    TabAnimationHelper();
    ~TabAnimationHelper() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ComponentAnimator animator;

    /** Called once when no slide runs any more; then cleared. */
    std::function<void()> pendingCallback;

    static constexpr int slideMilliseconds = 350;

private:
    JUCE_DECLARE_NON_COPYABLE (TabAnimationHelper)
};

/** A viewport that the mouse wheel neither scrolls nor passes through (the
    mixer's strips: a wheel over them must not move anything). */
class ViewportWithoutMouseWheel : public juce::Viewport
{
public:
    using juce::Viewport::Viewport;
    ~ViewportWithoutMouseWheel() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
};

/** The pages of the main UI: which page is shown, the history of pages
    visited, and the shared bars (bottom menu, file buttons, timeline
    controls and the song timeline) that move onto the page shown.

    The main UI's tab bar is hidden: pages change only when the program
    selects one (showPage, tabBack, ChangeTabWithAnimation, or the
    "SwitchPanel=" message). Every change runs tabChanged, the main UI's
    onTabChanged, which records the history, moves the bars and tells the
    pages (onPageShown).

    Owned by the editor; message thread only. */
class PageNavigator
{
public:
    explicit PageNavigator (PluginUI& mainUI);

    /** The shared bars; any may be null (it is then not moved). They start on
        the main page. */
    void setBars (juce::Component* bottomMenu, juce::Component* fileButtons, juce::Component* timeLineControls,
                  juce::Component* timeline);

    /** Forgets the history: it holds the main page only. */
    void resetHistory();

    /** The tab-change handler (the main UI's onTabChanged). */
    void tabChanged (int tabIndex, const juce::String& tabName);

    /** Shows the page with that Panel ID, without animation; nothing when no
        page has it. */
    void showPage (const juce::String& pageID);

    /** Returns to the page visited before the one shown. */
    void tabBack();

    /** Shows the page with that Panel ID and slides it in (the main page up
        from below, any other page down from above); onDone runs once the
        slide has ended. Nothing, and no onDone, when that page is shown
        already. */
    void ChangeTabWithAnimation (const juce::String& pageID, std::function<void()> onDone);

    /** The Panel ID of the page shown. */
    juce::String getCurrentPageID() const;

    /** The content component of a tab, or null. */
    juce::Component* getPage (int tabIndex) const;

    /** The pages on which the file buttons, and the timeline controls with
        the timeline, are shown (tab names, compared ignoring case). */
    static bool showsFileButtons (const juce::String& tabName);
    static bool showsTimeline (const juce::String& tabName);

    /** Called after each change of page, once the bars have moved. */
    std::function<void (int tabIndex, const juce::String& tabName)> onPageShown;

    int currentTab = 0;
    juce::Array<int> tabHistory;

    TabAnimationHelper tabAnimator;

private:
    PluginUI& ui;
    juce::Component::SafePointer<juce::Component> bottomMenu, fileButtons, timeLineControls, timeline;

    JUCE_DECLARE_NON_COPYABLE (PageNavigator)
};
