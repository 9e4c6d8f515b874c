// The notification service's reply, as it arrives over the network, read
// against the IDs already read ("notifications.bin", also from the input).
//
// Input: one byte n, then n bytes of the read-IDs file, then the reply's
// bytes as the server sent them.
#include "FuzzTarget.h"

#include "online/HttpFetch.h"
#include "online/VrnNotificationSystem.h"
#include "platform/UrlLauncher.h"

TOVRANA_FUZZ_TARGET (notification_reply)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    const size_t readIdsBytes = size > 0 ? juce::jmin ((size_t) data[0], size - 1) : 0;
    if (size > 0)
        folder.getChildFile (VrnNotificationSystem::readIdsFileName).replaceWithData (data + 1, readIdsBytes);
    const size_t replyStart = size > 0 ? 1 + readIdsBytes : 0;
    const auto reply = HttpFetch::bodyText (data + replyStart, size - replyStart);

    VrnNotificationSystem system (folder, {});
    const auto result = system.parseNotificationReply (reply);
    TOVRANA_FUZZ_CHECK (result == "OK" || result == "KO" || result.startsWith ("Error"));
    if (result != "OK")
        TOVRANA_FUZZ_CHECK (system.getNumEntries() == 0);

    // Reading every entry records it and empties the list.
    while (system.getNumEntries() > 0)
    {
        const auto before = system.getNumEntries();
        system.markAsRead (system.getEntries().getFirst().ID);
        TOVRANA_FUZZ_CHECK (system.getNumEntries() == before - 1);
    }

    // What was read stays hidden when the same reply comes again.
    if (result == "OK")
    {
        TOVRANA_FUZZ_CHECK (system.parseNotificationReply (reply) == "OK");
        TOVRANA_FUZZ_CHECK (system.getNumEntries() == 0);
    }

    // The update notice, when there is one, names a newer version and a plain https link.
    VrnNotificationReply::Filter filter;
    filter.platformWord = "Linux";
    filter.programVersion = "2.5.3";
    const auto parsed = VrnNotificationReply::parse (reply, filter);
    if (parsed.newVersion.isNotEmpty())
    {
        TOVRANA_FUZZ_CHECK (VrnNotificationReply::isNewerVersion (parsed.newVersion, "2.5.3"));
        TOVRANA_FUZZ_CHECK (UrlLauncher::isAcceptableLink (parsed.newVersionLink));
        TOVRANA_FUZZ_CHECK (! parsed.newVersion.containsAnyOf ("\r\n"));
    }
    return 0;
}
