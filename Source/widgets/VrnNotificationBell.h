#pragma once

#include "widgets/VrnCustomComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The notification bell: a grey bell with a red badge carrying the number
    of unread notifications, which swings for a moment when shown. A tap
    opens a menu of the notifications' texts (one row each, or "No new
    notifications."); choosing a row reports its ID through onItemChosen.

    The bell knows only the rows it is given (setItems): whoever owns it
    decides what a choice does and gives it the new rows afterwards. The
    menu is a VrnCustomComboBox in menu mode laid over the bell in the bell's
    parent (Show()), so the parent must be set first. Owned by the editor;
    message thread only. */
class VrnNotificationBell : public juce::Component
{
public:
    struct Item
    {
        int id = 0;
        juce::String text;
    };

    static constexpr auto noNotificationsText = "No new notifications.";
    static constexpr float menuFontHeight = 24.0f;
    static constexpr int menuRowHeight = 32;

    VrnNotificationBell();
    ~VrnNotificationBell() override;

    /** Replaces the rows, rebuilds the menu and repaints; the badge shows their number. */
    void setItems (const juce::Array<Item>& newItems);
    const juce::Array<Item>& getItems() const noexcept { return items; }

    /** Rebuilds the menu from the rows. */
    void FillMenu();

    /** Lays the menu over the bell in the bell's parent (rows 32 pixels high,
        as wide as the widest text allows within the parent) and starts the
        swing. The caller places the bell first. */
    void Show();

    /** The ID of the row chosen in the menu (never called while there are no rows). */
    std::function<void (int id)> onItemChosen;

    /** A bell shape in a 100 x 100 box. */
    static juce::Path makeBell();

    VrnCustomComboBox& getMenu() noexcept { return menu; }
    int getWidestTextWidth() const noexcept { return widestWidth; }
    bool isSwinging() const noexcept { return swingAmount > 0.01f; }

    void paint (juce::Graphics& g) override;

private:
    void notificationChosen();

    juce::Path bell;
    VrnCustomComboBox menu { 100, false, true, false };
    juce::Array<Item> items;
    float swingPhase = 0.0f;
    float swingAmount = 0.0f;
    int widestWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnNotificationBell)
};
