#pragma once

#include "widgets/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The touch-friendly drop-down list used in place of the framework's combo
    box: a flat box showing the selected item's text and an optional chevron.
    A click slides a list of rows open below or above the box, inside the
    box's parent; a click on a row selects it, slides the list shut and calls
    onChange. In multi-selection mode rows carry check boxes and the list
    stays open; in menu mode the box paints nothing and only its list shows
    (a pop-up menu over an icon drawn by another widget).

    A multi-selection box shows its checked items (their short texts when the
    full ones do not fit even in the smallest font), or its title while none
    is checked. The box's text
    shrinks to fit the space left of the chevron (TextFit).

    Item IDs are any integers, 0 included. The list lives in the box's parent
    while it is open; destroying the box removes it from there and stops
    listening to the parent's keys.

    Owned by its UI or page; message thread only. */
class VrnCustomComboBox : public juce::Component,
                          public juce::KeyListener,
                          public juce::FocusChangeListener,
                          public juce::ChangeListener,
                          public TextFit::Source
{
public:
    /** One row of the list. A row whose text is "-" is a separator line. */
    class ClickableLabel : public juce::Label
    {
    public:
        ClickableLabel (const juce::String& text, int itemId, bool enabled);
        ~ClickableLabel() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        int itemId = 0;
        bool checked = false;
        bool itemEnabled = true;
        bool separator = false;
        bool multiSelection = false;
        bool menuMode = false;
        juce::String shortText; // shown in the box for a checked row when the full texts do not fit
        juce::Path checkMark;
        std::function<void (int itemId)> onClick;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableLabel)
    };

    /** The sliding list: paints the list background and an outline over the rows. */
    class ViewportWithOverlay : public juce::Viewport
    {
    public:
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
    };

    VrnCustomComboBox (int animationTime, bool drawArrow, bool menuMode, bool noDragConflict);
    ~VrnCustomComboBox() override;

    //==============================================================================
    /** Appends a row. A transparent textColour gives the box's text colour. */
    void addItem (const juce::String& text, int itemId, bool enabled, juce::Colour textColour);

    /** Appends a row whose ID is one more than the largest ID so far (1 for an
        empty list) and whose component ID is itemKey. */
    void addItem (const juce::String& text, const juce::String& itemKey, bool enabled);

    /** Closes the list when it is showing, deletes every row, empties the text
        and clears the selection. */
    void clear();

    /** Single selection: selects the item (its text becomes the box's text
        when a row has the ID). Multi-selection: toggles the rows with that ID.
        Never calls onChange, whatever the notification says. */
    void setSelectedId (int itemId, juce::NotificationType = juce::dontSendNotification);

    /** Multi-selection mode only: exactly these IDs become checked, and the
        box's text names them at once (the box repaints). */
    void setSelectedIDs (const juce::Array<int>& ids);
    juce::Array<int> getSelectedIDs() const { return selectedIDs; }

    /** A short text for the rows with this ID (such as a group's number),
        which a multi-selection box shows when its checked rows' texts do not
        fit. Without one a row's own text is its short text. */
    void setItemShortText (int itemId, const juce::String& shortText);

    /** The text the box shows: the selected item's; in multi-selection mode
        the checked items' texts (or short texts), or the title when none is
        checked. */
    juce::String getShownText() const;

    /** The box's text in its font and area (none in menu mode); with
        everyState also every row of the list as it shows when open, every
        item as the box would show it chosen alone, and the title of a
        multi-selection box. */
    juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

    /** The text of row index; empty when there is no such row. */
    juce::String getItemText (int index) const;
    int getNumItems() const noexcept { return items.size(); }
    ClickableLabel* getItem (int index) const noexcept { return items[index]; }

    void setFont (const juce::Font&);
    const juce::Font& getFont() const noexcept { return font; }
    const juce::String& getCurrentText() const noexcept { return currentText; }

    /** The box's own enable: a disabled box shows a grey veil and takes no
        clicks; the framework component's enable state is not touched. */
    void setEnabled (bool shouldBeEnabled);
    bool isBoxEnabled() const noexcept { return boxEnabled; }

    /** A menu-mode box paints nothing: it is a hot area over another widget. */
    bool isMenuMode() const noexcept { return menuMode; }

    /** True from the end of the opening slide to the end of the closing one. */
    bool isListOpen() const noexcept { return isOpen; }
    bool listOpensAbove() const noexcept { return opensAbove; }
    ViewportWithOverlay& getListViewport() noexcept { return listViewport; }
    juce::Component& getListContent() noexcept { return listContent; }

    //==============================================================================
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void colourChanged() override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    std::function<void()> onChange;

    /** Open below even when there is more room above. */
    bool forceOpenBelow = false;

    /** The selected item ID in single-selection mode (0 at start); -1 in
        multi-selection mode after any selection change. */
    int selectedId = 0;

    bool multiSelection = false;

    /** Row height (0: the box's height) and list width (0: the box's width). */
    int itemHeight = 0;
    int itemWidth = 0;

    static constexpr int dragThreshold = 5;

private:
    TextFit::Slot textSlot (const juce::String& text) const;
    TextFit::Slot rowSlot (const ClickableLabel& row) const;
    juce::String selectionText (const juce::Array<const ClickableLabel*>& checkedRows) const;

    ClickableLabel& appendRow (const juce::String& text, int itemId, bool enabled);
    void openList();
    void closeList();
    void finishOpening();
    void finishClosing();
    void rowClicked (int itemId);
    void stopListeningToKeys();
    void hideScrollBars();

    bool isOpen = false;
    bool opensAbove = false;
    bool boxEnabled = true;
    bool noDragConflict = false;
    juce::Component listContent;
    ViewportWithOverlay listViewport;
    juce::OwnedArray<ClickableLabel> items;
    juce::Font font;
    juce::Array<int> selectedIDs;
    int animationTime = 0;
    bool drawArrow = true;
    bool menuMode = false;
    juce::String currentText;
    juce::ComponentAnimator animator;

    // The parent whose key listener the box is while its list is open.
    juce::Component::SafePointer<juce::Component> keyHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnCustomComboBox)
};
