#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The notification bell: tells the user about news from the notification
    service. Owned by the processor, which creates it at start-up and relays
    the count of unread notifications to the editor; the editor places the
    bell on the home page when there is something to show.

    The service's base address is a setting (the global option named by
    serviceAddressOption, empty by default). With no address, or one that is
    not HTTPS, no request is made and no thread runs. Fetching and reading the
    notification list belong to the online services; this frame only knows
    where it would ask. Message thread only.
*/
class VrnNotificationSystem : public juce::Component
{
public:
    /** Global option holding the service's base address, e.g. "https://news.example.org". */
    static constexpr auto serviceAddressOption = "NotificationServiceAddress";
    static constexpr auto requestPath = "/check_notifications/";
    static constexpr auto productCode = "TV00";
    static constexpr auto readIdsFileName = "notifications.bin";

    VrnNotificationSystem (const juce::File& dataFolder, const juce::String& serviceAddress);
    ~VrnNotificationSystem() override;

    /** Called on the message thread with the number of unread notifications
        after a successful fetch that found at least one. */
    std::function<void (int unreadCount)> onUnreadCount;

    /** The request address with its parameters, or an empty URL when there is no usable service. */
    const juce::URL& getRequestUrl() const noexcept { return requestUrl; }
    bool hasService() const { return ! requestUrl.isEmpty(); }

    /** The number of unread notifications held. */
    int getNumEntries() const noexcept { return 0; }

    /** Opens the bell's menu; the caller places the bell first. */
    void Show();

    juce::File getReadIdsFile() const { return readIdsFile; }

    /** The base address to use for a service address setting: HTTPS only
        (a bare host name gets "https://"), or plain HTTP to this machine;
        anything else gives an empty text. */
    static juce::String checkedServiceAddress (const juce::String& setting);

    /** The operating system and its version as sent to the service, e.g. "Linux 6.1.0-18-amd64". */
    static juce::String operatingSystemText();

    void paint (juce::Graphics& g) override;

private:
    juce::File readIdsFile;
    juce::URL requestUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnNotificationSystem)
};
