#include "support/TestKit.h"

#include "engine/PluginProcessor.h"
#include "online/VrnNotificationSystem.h"

#if JUCE_LINUX
 #include <sys/utsname.h>
#endif

TEST (VrnNotificationSystem, ServiceAddressMustBeHttpsOrThisMachine)
{
    struct Case
    {
        const char* setting;
        const char* expected;
    };
    const Case cases[] {
        { "", "" },
        { "   ", "" },
        { "news.example.org", "https://news.example.org" },
        { "https://News.Example.org/", "https://news.example.org" },
        { "https://news.example.org/api/v1", "https://news.example.org/api/v1" },
        { "https://news.example.org:8443", "https://news.example.org:8443" },
        { "http://news.example.org", "" },
        { "ftp://news.example.org", "" },
        { "file:///etc/passwd", "" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://localhost", "http://localhost" },
        { "https://user@news.example.org", "" },
        { "https://news.example.org/x?y=1", "" },
        { "https://news.example.org:port", "" },
        { "javascript:alert(1)", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VrnNotificationSystem::checkedServiceAddress (c.setting), juce::String (c.expected)) << c.setting;
}

TEST (VrnNotificationSystem, OperatingSystemTextNamesTheRealSystem)
{
    const auto text = VrnNotificationSystem::operatingSystemText();
    EXPECT_TRUE (text.startsWith (juce::SystemStats::getOperatingSystemName())) << text;
    EXPECT_FALSE (text.containsIgnoreCase ("Mac OSX") && juce::SystemStats::getOperatingSystemType() == juce::SystemStats::Linux);

   #if JUCE_LINUX
    struct utsname info {};
    ASSERT_EQ (uname (&info), 0);
    EXPECT_EQ (text, "Linux " + juce::String (info.release));
   #endif
}

class NotificationServiceSetting : public testkit::TempHomeTest {};

TEST_F (NotificationServiceSetting, NoAddressMeansNoRequestAndAnAddressGivesTheRequestUrl)
{
    {
        PluginProjectAudioProcessor p;
        EXPECT_FALSE (p.notificationSystem->hasService());
        EXPECT_EQ (p.notificationSystem->getReadIdsFile(), p.getDataFolder().getChildFile ("notifications.bin"));
        p.SetGlobalOption (VrnNotificationSystem::serviceAddressOption, "news.example.org");
    }

    PluginProjectAudioProcessor p;
    ASSERT_TRUE (p.notificationSystem->hasService());
    const auto& url = p.notificationSystem->getRequestUrl();
    EXPECT_EQ (url.toString (false), "https://news.example.org/check_notifications/");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ("PID", "Version", "OS"));
    EXPECT_EQ (url.getParameterValues(),
               juce::StringArray ("TV00", JUCE_APPLICATION_VERSION_STRING, VrnNotificationSystem::operatingSystemText()));
}
