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

    const juce::URL url (address);
    const auto scheme = url.getScheme().toLowerCase();
    const auto host = url.getDomain().upToFirstOccurrenceOf (":", false, false).toLowerCase();

    if (host.isEmpty() || address.containsAnyOf (" \t\r\n?#"))
        return {};

    const bool thisMachine = host == "127.0.0.1" || host == "localhost";
    if (scheme == "https" || (scheme == "http" && thisMachine))
        return address;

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
