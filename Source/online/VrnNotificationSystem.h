#pragma once

#include "online/AsyncHttpStringGet.h"
#include "online/VrnNotificationReply.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The notifications from the notification service: what is unread, what
    was read, and the new-version notice. Owned by the processor, which
    creates it at start-up and relays the count of unread notifications and
    the new-version notice to the editor; the editor's bell
    (VrnNotificationBell) shows the entries and reports the ones chosen.

    The service's base address is a setting (the global option named by
    serviceAddressOption, empty by default). With no address, or one that is
    not HTTPS, no request is made and no thread runs. Otherwise the
    constructor asks the service at once, in the background, for the list
    ("<address>/check_notifications/" with PID, Version and OS), and the
    reply is read on the message thread (VrnNotificationReply). Failures are
    silent: no entries, no count.

    The IDs of the entries read are kept in "notifications.bin" in the data
    folder: plain text, the IDs in decimal joined by "," in the order they
    were read. Message thread only. */
class VrnNotificationSystem
{
public:
    /** Global option holding the service's base address, e.g. "https://news.example.org". */
    static constexpr auto serviceAddressOption = "NotificationServiceAddress";
    static constexpr auto requestPath = "/check_notifications/";
    static constexpr auto productCode = "TV00";
    static constexpr auto readIdsFileName = "notifications.bin";
    static constexpr int timeoutSeconds = 10;

    using NotificationStructure = VrnNotificationReply::Entry;

    VrnNotificationSystem (const juce::File& dataFolder, const juce::String& serviceAddress);
    ~VrnNotificationSystem();

    /** Called on the message thread with the number of unread notifications
        after a successful fetch that found at least one. */
    std::function<void (int unreadCount)> onUnreadCount;

    /** Called on the message thread when the reply tells of a newer version:
        the version and the download link joined by a line feed. */
    std::function<void (const juce::String& versionAndLink)> onNewVersion;

    /** The request address with its parameters, or an empty URL when there is no usable service. */
    const juce::URL& getRequestUrl() const noexcept { return requestUrl; }
    bool hasService() const { return ! requestUrl.isEmpty(); }

    /** Asks the service again (replacing a request still running); the
        completion receives "OK", "KO" or a text beginning with "Error". */
    void FetchOnlineDatabase (std::function<void (const juce::String&)> completion);

    /** Reads a reply: a text beginning with "Error" is passed on unchanged;
        XML with the root "Notifications" replaces the entries ("OK");
        anything else gives "KO" and leaves the entries as they were. */
    juce::String parseNotificationReply (const juce::String& reply);

    /** The unread entries, in reply order. */
    const juce::Array<NotificationStructure>& getEntries() const noexcept { return entries; }
    int getNumEntries() const noexcept { return entries.size(); }

    /** The first entry with this ID, or nullptr. */
    const NotificationStructure* findEntry (int id) const;

    /** Records the ID in the read-IDs file and removes the first entry with
        this ID. Returns whether the file was written; when it cannot be,
        the entry is removed for this run only. */
    bool markAsRead (int id);

    juce::File getReadIdsFile() const { return readIdsFile; }

    /** The base address to use for a service address setting: HTTPS only
        (a bare host name gets "https://"), or plain HTTP to 127.0.0.1;
        anything else gives an empty text. */
    static juce::String checkedServiceAddress (const juce::String& setting);

private:
    void onFetchDone (const juce::String& result);
    juce::StringArray loadReadIds() const;

    juce::URL requestUrl;
    juce::File readIdsFile;
    juce::StringArray readIds;
    std::unique_ptr<AsyncHttpStringGet> request;
    juce::Array<NotificationStructure> entries;
    juce::String newVersionNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnNotificationSystem)
};
