#pragma once

#include "widgets/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A tap-to-cycle selector for a short list of choices: a box with a small
    icon and the current item's text. Every tap moves to the next item,
    wrapping from the last to the first, and reports the new item's ID. A
    press that moves more than dragThreshold pixels is not a tap and changes
    nothing, so a finger starting on the roller can scroll an enclosing view.
    A text too wide for the box beside the icon gets a smaller font (TextFit).

    Owned by its UI or page; message thread only. */
class VrnRollerBox : public juce::Component, public TextFit::Source
{
public:
    struct Item
    {
        juce::String text; // shown
        int id = 0;        // reported
        juce::var value;   // carried for the owner; the roller does not read it
    };

    VrnRollerBox();
    ~VrnRollerBox() override;

    /** Appends an item (no repaint). */
    void addItem (const juce::String& text, int id, const juce::var& value);

    /** Removes every item; the selection goes back to the first place. */
    void clear();

    /** Selects the item with this ID (the last one with duplicate IDs); no
        such item leaves the selection. Never calls onChange. */
    void setSelectedId (int id, juce::NotificationType = juce::dontSendNotification);

    /** The selected item's ID; 0 when there are no items. */
    int getSelectedID() const;

    int getSelectedIndex() const noexcept { return selectedIndex; }
    const std::vector<Item>& getItems() const noexcept { return items; }

    /** The roller's own enable: a disabled roller shows a grey veil and takes
        no clicks; the framework component's enable state is not touched. */
    void setEnabled (bool shouldBeEnabled);
    bool isRollerEnabled() const noexcept { return rollerEnabled; }

    /** Where the icon and the text are drawn, for a roller of this size. */
    juce::Rectangle<float> getIconArea() const;
    juce::Rectangle<int> getTextArea() const;

    /** The selected item's text in its font and area; with everyState every
        item's. */
    juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr int dragThreshold = 2;

    /** Called after a tap with the newly selected item's ID. */
    std::function<void (int itemId)> onChange;

    juce::Colour backgroundColour { 0xFF000000 };
    juce::Colour textColour { 0xFFFFFFFF };

private:
    TextFit::Slot textSlot (const juce::String& text) const;

    std::vector<Item> items;
    bool isTap = false;
    bool rollerEnabled = true;
    juce::Path icon;
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnRollerBox)
};
