#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A touch-friendly menu that covers its parent page: a dimmed (or blurred
    and darkened) copy of the page fades in while a panel with a title band
    and a column of items slides in from the left. A tap on an item slides
    the panel out and reports the item's ID through onItemSelected once the
    animations have ended; a tap anywhere else, or Escape, closes it without a
    report. Items whose text begins with "-" are separators, with the rest of
    the text as a section title.

    A list taller than its panel scrolls below the title band, by the mouse
    wheel and by a drag (a thin bar at the panel's right edge shows where
    the list stands): every item can be reached whatever the window's
    height. A drag that scrolled the list picks nothing; a press and release
    without scrolling picks the item under the release point.

    The blurred background is computed once per Show, so painting during the
    slide is a plain image copy. Owned by its UI or page; message thread only. */
class VrnSlideMenu : public juce::Component,
                     public juce::KeyListener,
                     public juce::ChangeListener
{
public:
    /** The sliding panel; its children are the item labels. The title band
        is painted over them, so items scrolled up pass under it. */
    class MenuPanel : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;

        /** Height of the title band at the top. */
        int bandHeight() const noexcept { return itemHeight + 5; }

        int itemHeight = 30;
        juce::Colour panelColour;
        juce::String title;

        /** The scroll bar's thumb as fractions of the list's height (start and
            length); no bar while the whole list fits. */
        float thumbStart = 0.0f, thumbLength = 1.0f;
    };

    /** The full-size layer behind the panel. */
    class BackgroundCover : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        juce::Image image;
        bool useImage = false;
    };

    /** An item: its text, with its shortcut text shown at the right. */
    class MenuLabel : public juce::Label
    {
    public:
        using juce::Label::Label;
        void paintOverChildren (juce::Graphics&) override;

        juce::String shortcut;
    };

    /** A separator line, with an optional section title. */
    class MenuSeparator : public juce::Label
    {
    public:
        using juce::Label::Label;
        void paintOverChildren (juce::Graphics&) override;

        /** The colour of the line and the title: lineColour, or on a
            highlight (not transparent) the colour that stands out on it. */
        void setHighlight (juce::Colour highlight);

        juce::Colour lineColour;

    private:
        juce::Colour ink() const;
    };

    VrnSlideMenu (int width, int height, const juce::String& title, bool useBlur);
    ~VrnSlideMenu() override;

    /** Item height, and the space between items in percent of it (0 to 50). */
    void setItemHeight (int itemHeight, int spacingPercent);

    /** The panel's size; hides the menu with the panel at its hidden place. */
    void setMenuSize (int width, int height);

    /** The colour of the panel (set it before adding items: separators take
        their colour from it). */
    void setMenuColour (juce::Colour);

    void setAnimationTime (int milliseconds);

    /** Appends an item; text beginning with "-" makes a separator. An item
        with ID -1 reports its position among the items. */
    void addMenuItem (const juce::String& text, int id, const juce::String& shortcut);

    /** Opens the menu. */
    void Show();

    /** Receives the chosen item's value after the closing animation. */
    std::function<void (int)> onItemSelected;

    /** How far the list is scrolled up, in pixels (0 after Show), and how far
        it can go: the last item then stands half an item above the panel's
        bottom edge (0 when the whole list fits). */
    int getScrollOffset() const noexcept { return scrollOffset; }
    int getMaximumScrollOffset() const noexcept;

    /** Scrolls the list (limited to 0 .. getMaximumScrollOffset()). */
    void setScrollOffset (int pixels);

    /** How far a press must move before it scrolls the list instead of
        picking an item (the touch conventions' tap tolerance). */
    static constexpr int dragThreshold = 5;

    int getItemHeight() const noexcept { return itemHeight; }
    int getItemSpacing() const noexcept { return itemSpacing; }
    int getAnimationTime() const noexcept { return animationTime; }
    int getNumItems() const noexcept { return items.size(); }
    juce::Label* getItem (int index) const noexcept { return items[index]; }
    MenuPanel& getPanel() noexcept { return panel; }
    BackgroundCover& getCover() noexcept { return cover; }
    juce::Rectangle<int> getShownBounds() const noexcept { return shownBounds; }
    juce::Rectangle<int> getHiddenBounds() const noexcept { return hiddenBounds; }
    bool isAnimating() const noexcept { return animator.isAnimating(); }

    /** How many times the blurred background has been computed. */
    int getBlurCount() const noexcept { return blurCount; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void layoutItems();
    juce::Colour highlightColour() const { return menuColour.brighter (0.4f); }
    void highlightItemAt (juce::Point<int> screenPosition);
    void closeWithoutChoice();
    void startClosing();
    void renderBlurredBackground();

    MenuPanel panel;
    BackgroundCover cover;
    juce::OwnedArray<juce::Label> items;
    juce::Colour menuColour { 0x00000000 };
    juce::Rectangle<int> hiddenBounds;
    juce::Rectangle<int> shownBounds;
    int itemHeight = 30;
    int menuWidth = 200;
    int menuHeight = 0;
    int itemSpacing = 0;
    int animationTime = 250;
    bool useBlur = false;
    int selection = -2; // -1 open or opening; -2 closing without a choice; otherwise the chosen value
    int blurCount = 0;

    int scrollOffset = 0;
    // The press of the gesture under way: where (menu coordinates), the
    // offset then, whether it began on the list, whether it has scrolled.
    juce::Point<float> pressPosition;
    int offsetAtPress = 0;
    bool pressOnList = false;
    bool dragScrolls = false;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnSlideMenu)
};
