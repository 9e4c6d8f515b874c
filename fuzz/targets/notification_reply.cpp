// The notification service's reply, as it arrives over the network, read
// against the IDs already read ("notifications.bin", also from the input),
// then every entry read in turn.
//
// Input: one byte n, then n bytes of the read-IDs file, then the reply's
// bytes as the server sent them.
#include "FuzzTarget.h"

#include "online/HttpFetch.h"
#include "online/VrnNotificationSystem.h"
#include "platform/UrlLauncher.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void expect (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "notification_reply: %s\n", what);
        std::abort();
    }
}

/** An empty folder of this process's own for the read-IDs file; removed at exit. */
juce::File scratchFolder()
{
    struct Folder
    {
        Folder() : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("tovrana-notification-fuzz", "", false))
        {
            file.createDirectory();
        }
        ~Folder() { file.deleteRecursively (false); }
        juce::File file;
    };
    static const Folder folder;
    folder.file.getChildFile (VrnNotificationSystem::readIdsFileName).deleteFile();
    return folder.file;
}
} // namespace

TOVRANA_FUZZ_TARGET (notification_reply)
{
    const auto folder = scratchFolder();
    const size_t readIdsBytes = size > 0 ? juce::jmin ((size_t) data[0], size - 1) : 0;
    if (size > 0)
        folder.getChildFile (VrnNotificationSystem::readIdsFileName).replaceWithData (data + 1, readIdsBytes);
    const size_t replyStart = size > 0 ? 1 + readIdsBytes : 0;
    const auto reply = HttpFetch::bodyText (data + replyStart, size - replyStart);

    VrnNotificationSystem system (folder, {});
    const auto result = system.parseNotificationReply (reply);
    expect (result == "OK" || result == "KO" || result.startsWith ("Error"), "the result is a known word");
    if (result != "OK")
        expect (system.getNumEntries() == 0, "a failed reply keeps no entries");

    // Reading every entry records it and empties the list.
    while (system.getNumEntries() > 0)
    {
        const auto before = system.getNumEntries();
        expect (system.markAsRead (system.getEntries().getFirst().ID), "the read is stored");
        expect (system.getNumEntries() == before - 1, "a read entry leaves the list");
    }

    // What was read stays hidden when the same reply comes again.
    if (result == "OK")
    {
        expect (system.parseNotificationReply (reply) == "OK", "the same reply reads the same");
        expect (system.getNumEntries() == 0, "read entries stay hidden");
    }

    // The update notice, when there is one, names a newer version and a plain https link.
    VrnNotificationReply::Filter filter;
    filter.platformWord = "Linux";
    filter.programVersion = "2.5.3";
    const auto parsed = VrnNotificationReply::parse (reply, filter);
    if (parsed.newVersion.isNotEmpty())
    {
        expect (VrnNotificationReply::isNewerVersion (parsed.newVersion, "2.5.3"), "the version is newer");
        expect (UrlLauncher::isAcceptableLink (parsed.newVersionLink), "the link is plainly https");
        expect (! parsed.newVersion.containsAnyOf ("\r\n"), "the version is one line");
    }
    return 0;
}
