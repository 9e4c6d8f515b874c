#pragma once

#include "widgets/VrnNotificationBell.h"

#include <functional>

class VrnNotificationSystem;
class UrlLauncher;

/** The editor's side of the notifications: the bell on the home page with
    its menu of unread notifications, and the new-version notice.

    - "ShowNotifications": when there is something unread, the bell goes on
      the home page at (5, 105, 32, 32), shows the count and swings.
    - A notification chosen in the menu is recorded as read (it leaves the
      menu and the count for good). When it has a link, the user is asked
      first, and only on OK does the link open, through the UrlLauncher
      (https only, never through a shell).
    - "NewUpdateAvailable=": the version and download link are shown in an
      OK/Cancel question; OK opens the link the same way.

    Questions go through the function given at construction (the editor's
    dialog), so nothing opens without the user's answer. Owned by the
    editor; message thread only. */
class NotificationsFeature
{
public:
    /** Shows an OK/Cancel question; onAnswer receives true for OK. */
    using AskOkCancel = std::function<void (const juce::String& title, const juce::String& text,
                                            std::function<void (bool ok)> onAnswer)>;

    /** notifications may be null (no notification system); launcher null
        means UrlLauncher::getDefault(). */
    NotificationsFeature (VrnNotificationSystem* notifications, AskOkCancel askOkCancel, UrlLauncher* launcher = nullptr);
    ~NotificationsFeature();

    /** "ShowNotifications": places the bell on the home page when there is
        at least one unread notification; otherwise nothing. */
    void showNotifications (juce::Component& homePage);

    /** "NewUpdateAvailable=" + text: text is the version and the download
        link on two lines; anything else is ignored. */
    void newUpdateAvailable (const juce::String& text);

    VrnNotificationBell& getBell() noexcept { return bell; }

    static constexpr auto openLinkTitle = "Open Link?";
    static constexpr auto updateTitle = "New Update!";

private:
    void notificationChosen (int id);
    void refreshBell();
    UrlLauncher& launcher() const;

    VrnNotificationSystem* system;
    AskOkCancel ask;
    UrlLauncher* urlLauncher;
    VrnNotificationBell bell;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationsFeature)
};
