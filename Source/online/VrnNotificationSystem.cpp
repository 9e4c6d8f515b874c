/*
 * Fetches the notification list at construction and holds the unread entries and the update notice
 * in memory, with the read IDs in a file. A fetch passes its reply through
 * parseNotificationReply(), which replaces the entries, before calling the completion; for the
 * first fetch that is onFetchDone(), which informs the owner's callbacks. markAsRead() adds an ID
 * to the file and drops the entry, and the next parse loads the file again so that the ID stays
 * hidden.
 */
#include "online/VrnNotificationSystem.h"

#include "library/SafeFiles.h"
#include "platform/SystemText.h"

VrnNotificationSystem::VrnNotificationSystem (const juce::File& dataFolder, const juce::String& serviceAddress)
    : readIdsFile (dataFolder.getChildFile (readIdsFileName))
{
    // A setting that fails the check leaves requestUrl empty: hasService() is then false, and
    // later fetches return without calling their completion.
    const auto base = checkedServiceAddress (serviceAddress);
    if (base.isEmpty())
        return;

    requestUrl = juce::URL (base + requestPath)
                     .withParameter ("PID", productCode)
                     .withParameter ("Version", JUCE_APPLICATION_VERSION_STRING)
                     .withParameter ("OS", SystemText::operatingSystem());

    // The owner's callbacks are still unset here; onFetchDone() looks at them only when the reply
    // has arrived, so they can be assigned after construction.
    FetchOnlineDatabase ([this] (const juce::String& result) { onFetchDone (result); });
}

// The request goes first: it is cancelled and its thread waited for.
VrnNotificationSystem::~VrnNotificationSystem()
{
    request.reset();
    entries.clear();
}

juce::String VrnNotificationSystem::checkedServiceAddress (const juce::String& setting)
{
    auto address = setting.trim();
    if (address.isEmpty())
        return {};

    if (! address.contains ("://"))
        address = "https://" + address;

    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);

    // For "Host:8443/News" after the scheme, authority is "host:8443", host "host", port "8443"
    // and path "/News". The path keeps its leading slash and its case, since paths may be
    // case-sensitive.
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false).toLowerCase();
    const auto path = rest.fromFirstOccurrenceOf ("/", true, false);
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);

    // A plain host name or address, an optional port and a plain path: no
    // user name, query, fragment or anything that would need escaping.
    const bool hostOk = host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-");
    // A colon demands digits after it, so "host:" fails. "name:word@host" fails as well, because
    // its port would read "word@host".
    const bool portOk = ! authority.containsChar (':') || (port.isNotEmpty() && port.containsOnly ("0123456789"));
    const bool pathOk = path.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-._~");
    if (! (hostOk && portOk && pathOk))
        return {};

    if (scheme == "https" || (scheme == "http" && host == "127.0.0.1"))
        return scheme + "://" + authority + path;

    return {};
}

void VrnNotificationSystem::FetchOnlineDatabase (std::function<void (const juce::String&)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! hasService())
        return;

    // The old request is destroyed before the new one is made; assignment alone would construct
    // the new one first, and both would exist for a moment.
    request.reset();
    request = std::make_unique<AsyncHttpStringGet> (requestUrl.toString (true), timeoutSeconds,
                                                    [this, completion = std::move (completion)] (const juce::String& reply)
                                                    {
                                                        const auto result = parseNotificationReply (reply);
                                                        if (completion)
                                                            completion (result);
                                                    });
}

juce::String VrnNotificationSystem::parseNotificationReply (const juce::String& reply)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (reply.startsWith ("Error"))
        return reply;

    // Loaded afresh for each reply, so the filter follows what the file holds now.
    readIds = loadReadIds();

    VrnNotificationReply::Filter filter;
    filter.productCode = productCode;
    filter.platformWord = SystemText::platformWord();
    filter.readIds = readIds;
    filter.programVersion = JUCE_APPLICATION_VERSION_STRING;

    auto parsed = VrnNotificationReply::parse (reply, filter);
    if (! parsed.ok)
        return "KO";

    entries = std::move (parsed.entries);
    // Emptied when the reply tells of no update, so that a notice from an earlier reply does not
    // linger.
    newVersionNotice = parsed.newVersion.isNotEmpty() ? parsed.newVersion + "\n" + parsed.newVersionLink : juce::String();
    return "OK";
}

void VrnNotificationSystem::onFetchDone (const juce::String& result)
{
    // "KO" and the error texts both end here, which is what keeps failures silent.
    if (result != "OK")
        return;

    if (entries.size() > 0 && onUnreadCount)
        onUnreadCount (entries.size());

    if (newVersionNotice.isNotEmpty() && onNewVersion)
        onNewVersion (newVersionNotice);
}

juce::StringArray VrnNotificationSystem::loadReadIds() const
{
    if (! readIdsFile.existsAsFile())
        return {};

    // Plain 8-bit text; decoded byte by byte whatever it holds.
    juce::MemoryBlock bytes;
    if (! readIdsFile.loadFileAsData (bytes) || bytes.isEmpty())
        return {};

    return juce::StringArray::fromTokens (SafeFiles::fromLatin1 (bytes.getData(), bytes.getSize()), ",", {});
}

const VrnNotificationSystem::NotificationStructure* VrnNotificationSystem::findEntry (int id) const
{
    // The pointer returned aims into entries, so it must not be kept across markAsRead() or a new
    // reply, which change that array.
    for (const auto& e : entries)
        if (e.ID == id)
            return &e;
    return nullptr;
}

bool VrnNotificationSystem::markAsRead (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The file's bytes as they are, then "," and the ID; an existing file
    // that is empty gets the ID alone, like a new one.
    juce::MemoryBlock content;
    if (readIdsFile.existsAsFile())
        readIdsFile.loadFileAsData (content);
    if (! content.isEmpty())
        content.append (",", 1);
    // The text needs a name of its own, since the raw pointer below is valid only while it lives.
    // With "3,7" in the file and ID 12, the content becomes "3,7,12".
    const auto idText = juce::String (id);
    content.append (idText.toRawUTF8(), idText.getNumBytesAsUTF8());

    // When the folder cannot be created, no write is tried.
    const auto written = readIdsFile.getParentDirectory().createDirectory().wasOk()
                         && SafeFiles::writeBytesAtomically (readIdsFile, content.getData(), content.getSize());
    // Split from the very bytes written, so the list in memory matches the file; after a failed
    // write it stays as it was.
    if (written)
        readIds = juce::StringArray::fromTokens (SafeFiles::fromLatin1 (content.getData(), content.getSize()), ",", {});

    for (int i = 0; i < entries.size(); ++i)
    {
        if (entries.getReference (i).ID == id)
        {
            // Removing shifts the later elements down, so the loop ends at once. A second entry
            // with the same ID stays listed for now.
            entries.remove (i);
            break;
        }
    }

    return written;
}
