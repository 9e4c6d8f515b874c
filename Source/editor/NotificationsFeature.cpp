/*
 * Links the notification system to the bell and turns chosen notifications and new-version notices
 * into questions. The bell is given its own list of items, so it is refilled before it is shown
 * and again after an entry is marked as read. A link opens from the answer to a question, not
 * directly from the choice in the menu.
 */
#include "editor/NotificationsFeature.h"

#include "online/VrnNotificationSystem.h"
#include "platform/UrlLauncher.h"

NotificationsFeature::NotificationsFeature (VrnNotificationSystem* notifications, AskOkCancel askOkCancel,
                                            UrlLauncher* launcherToUse)
    : system (notifications), ask (std::move (askOkCancel)), urlLauncher (launcherToUse)
{
    bell.onItemChosen = [this] (int id) { notificationChosen (id); };
}

NotificationsFeature::~NotificationsFeature()
{
    bell.onItemChosen = nullptr;
}

UrlLauncher& NotificationsFeature::launcher() const
{
    return urlLauncher != nullptr ? *urlLauncher : UrlLauncher::getDefault();
}

void NotificationsFeature::refreshBell()
{
    // Without a notification system the bell is given an empty list.
    juce::Array<VrnNotificationBell::Item> items;
    if (system != nullptr)
        for (const auto& entry : system->getEntries())
            items.add ({ entry.ID, entry.text });
    bell.setItems (items);
}

void NotificationsFeature::showNotifications (juce::Component& homePage)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (system == nullptr || system->getNumEntries() == 0)
        return;

    refreshBell();
    homePage.addAndMakeVisible (bell);
    bell.setBounds (5, 105, 32, 32);
    bell.Show();
}

void NotificationsFeature::notificationChosen (int id)
{
    if (system == nullptr)
        return;

    const auto* entry = system->findEntry (id);
    if (entry == nullptr)
        return;

    // Copied before markAsRead, so that the question does not depend on the entry pointer staying
    // valid after it.
    const auto text = entry->text.trim();
    const auto link = entry->link.trim();

    system->markAsRead (id);
    refreshBell();

    // The entry is already marked as read here, so it stays read whatever the answer, and also
    // when no question is asked.
    if (link.isEmpty() || ! UrlLauncher::isAcceptableLink (link) || ! ask)
        return;

    // The answer may come after this feature is gone: it takes what it needs.
    ask (openLinkTitle, text + "\n\nOpen this page in your web browser?\n" + link,
         [opener = &launcher(), link] (bool ok)
         {
             if (ok)
                 opener->openUrl (link);
         });
}

void NotificationsFeature::newUpdateAvailable (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto lines = juce::StringArray::fromLines (text);
    if (lines.size() != 2 || ! ask)
        return;

    const auto link = lines[1];
    ask (updateTitle,
         "A new version is available (" + lines[0]
             + "). Click OK to open your browser and start downloading the new installer.",
         [opener = &launcher(), link] (bool ok)
         {
             if (ok)
                 opener->openUrl (link);
         });
}
