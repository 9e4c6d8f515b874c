#include "VrnNotificationSystem.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/utsname.h>
#endif

VrnNotificationSystem::VrnNotificationSystem (const juce::File& dataFolder, const juce::String& serviceAddress)
    : readIdsFile (dataFolder.getChildFile (readIdsFileName))
{
    const auto base = checkedServiceAddress (serviceAddress);
    if (base.isNotEmpty())
        requestUrl = juce::URL (base + requestPath)
                         .withParameter ("PID", productCode)
                         .withParameter ("Version", JUCE_APPLICATION_VERSION_STRING)
                         .withParameter ("OS", operatingSystemText());
}

VrnNotificationSystem::~VrnNotificationSystem() = default;

juce::String VrnNotificationSystem::checkedServiceAddress (const juce::String& setting)
{
    auto address = setting.trim();
    if (address.isEmpty())
        return {};

    if (! address.contains ("://"))
        address = "https://" + address;

    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);

    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false).toLowerCase();
    const auto path = rest.fromFirstOccurrenceOf ("/", true, false);
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);

    // A plain host name or address, an optional port and a plain path: no
    // user name, query, fragment or anything that would need escaping.
    const bool hostOk = host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-");
    const bool portOk = ! authority.containsChar (':') || (port.isNotEmpty() && port.containsOnly ("0123456789"));
    const bool pathOk = path.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-._~");
    if (! (hostOk && portOk && pathOk))
        return {};

    const bool thisMachine = host == "127.0.0.1" || host == "localhost";
    if (scheme == "https" || (scheme == "http" && thisMachine))
        return scheme + "://" + authority + path;

    return {};
}

juce::String VrnNotificationSystem::operatingSystemText()
{
    auto text = juce::SystemStats::getOperatingSystemName();

   #if JUCE_LINUX || JUCE_BSD
    // The framework names the system but not its version here.
    struct utsname info {};
    if (uname (&info) == 0)
        text << " " << juce::String::fromUTF8 (info.release);
   #endif

    return text;
}

void VrnNotificationSystem::Show()
{
    JUCE_ASSERT_MESSAGE_THREAD
}

void VrnNotificationSystem::paint (juce::Graphics&) {}
