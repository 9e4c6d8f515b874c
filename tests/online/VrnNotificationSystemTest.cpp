/*
 * Follows the notifications from the address setting to the record of what was read. A setting is
 * normalised or refused, and an accepted one becomes the request URL. A reply is parsed through a
 * filter of product, system, read IDs and program version into entries and perhaps a newer
 * version. Marking an entry as read writes its ID to a file and takes it off the list, and the
 * next object filters by that file. The parsing and read-ID tests pass literal replies straight
 * in, so they need no server.
 */
#include "support/TestKit.h"

#include "engine/PluginProcessor.h"
#include "online/VrnNotificationSystem.h"
#include "platform/SystemText.h"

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
        { "http://localhost", "" },
        { "https://user@news.example.org", "" },
        { "https://news.example.org/x?y=1", "" },
        { "https://news.example.org:port", "" },
        { "javascript:alert(1)", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VrnNotificationSystem::checkedServiceAddress (c.setting), juce::String (c.expected)) << c.setting;
}

TEST (SystemText, OperatingSystemNamesTheRealSystem)
{
    const auto text = SystemText::operatingSystem();
    EXPECT_TRUE (text.startsWith (juce::SystemStats::getOperatingSystemName())) << text;
    // Fails only when both parts hold, so the text stays allowed on a real Mac.
    EXPECT_FALSE (text.containsIgnoreCase ("Mac OSX") && juce::SystemStats::getOperatingSystemType() == juce::SystemStats::Linux);

   #if JUCE_LINUX
    // The kernel's own answer is the reference: a release of "6.1.0" must give "Linux 6.1.0".
    struct utsname info {};
    ASSERT_EQ (uname (&info), 0);
    EXPECT_EQ (text, "Linux " + juce::String (info.release));
   #endif
}

class NotificationServiceSetting : public testkit::TempHomeTest {};

TEST_F (NotificationServiceSetting, NoAddressMeansNoRequestAndAnAddressGivesTheRequestUrl)
{
    {
        // The option is set in an inner block so that this processor is gone before the next is
        // built. The second one can know the address only from what was stored.
        PluginProjectAudioProcessor p;
        EXPECT_FALSE (p.notificationSystem->hasService());
        EXPECT_EQ (p.notificationSystem->getReadIdsFile(), p.getDataFolder().getChildFile ("notifications.bin"));
        p.SetGlobalOption (VrnNotificationSystem::serviceAddressOption, "news.example.org");
    }

    PluginProjectAudioProcessor p;
    ASSERT_TRUE (p.notificationSystem->hasService());
    const auto& url = p.notificationSystem->getRequestUrl();
    // Passing false leaves out the parameters, so this checks only the address and the path added
    // to it; names and values follow separately.
    EXPECT_EQ (url.toString (false), "https://news.example.org/check_notifications/");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ("PID", "Version", "OS"));
    // Names and values are parallel arrays, so the order here must match the names above: "TV00"
    // belongs to PID.
    EXPECT_EQ (url.getParameterValues(),
               juce::StringArray ("TV00", JUCE_APPLICATION_VERSION_STRING, SystemText::operatingSystem()));
}

//==============================================================================
// Reading the service's reply

namespace
{
// Without an argument nothing counts as read. The program version set here is the one the update
// cases further down are compared with.
VrnNotificationReply::Filter linuxFilter (juce::StringArray readIds = {})
{
    VrnNotificationReply::Filter filter;
    filter.productCode = "TV00";
    filter.platformWord = "Linux";
    filter.readIds = std::move (readIds);
    filter.programVersion = "2.5.3";
    return filter;
}

// IDs are joined in entry order, so one comparison checks both which entries were kept and that
// they stand as in the reply.
juce::String idsOf (const VrnNotificationReply::Result& result)
{
    juce::StringArray ids;
    for (const auto& e : result.entries)
        ids.add (juce::String (e.ID));
    return ids.joinIntoString (",");
}
} // namespace

TEST (VrnNotificationReply, KeepsTheUnreadEntriesMeantForThisProgramAndSystem)
{
    // An attribute that is missing or empty does not filter. The system name has to contain the
    // platform word, ignoring case: "ALL LINUX FLAVOURS" contains "Linux", "Windows 11" does not.
    // The product code must match exactly, so "tv00" drops 15. Element names ignore case too,
    // which lets ENTRY through.
    const juce::String reply = R"(<?xml version="1.0"?>
<notifications>
  <ENTRY Product_Code="TV00" OS_Name="Linux" ID="12" Date_Time_Created="2025-03-05 09:07" Link="https://example.org/12">Twelve</ENTRY>
  <Entry Product_Code="XX99" OS_Name="Linux" ID="13">another product</Entry>
  <Entry Product_Code="TV00" OS_Name="Windows 11" ID="14">another system</Entry>
  <Entry Product_Code="tv00" ID="15">product codes are exact</Entry>
  <Entry OS_Name="ALL LINUX FLAVOURS" ID="16">system names ignore case</Entry>
  <Entry Product_Code="" OS_Name="" ID="17abc">empty filters pass; leading digits</Entry>
  <Entry>no ID is 0</Entry>
  <Other ID="18">ignored</Other>
</notifications>)";

    const auto all = VrnNotificationReply::parse (reply, linuxFilter());
    // Asserted, not just expected: the first entry is indexed below, and a refused reply has none.
    ASSERT_TRUE (all.ok);
    EXPECT_EQ (idsOf (all), "12,16,17,0");
    EXPECT_EQ (all.entries[0].text, "Twelve");
    EXPECT_EQ (all.entries[0].link, "https://example.org/12");
    EXPECT_EQ (all.entries[0].dateTimeCreated, "2025-03-05 09:07");

    struct Case
    {
        juce::StringArray readIds;
        const char* expected;
    };
    // IDs are compared as numbers: "17abc" in the reply and "17" in the list both read as 17. An
    // entry without an ID is 0, so a "0" hides it. An ID that matches no entry, such as 99,
    // changes nothing.
    const Case cases[] {
        { { "12" }, "16,17,0" },
        { { "16", "17" }, "12,0" },
        { { "0" }, "12,16,17" },
        { { "12", "", "16" }, "17" },   // an empty item reads as 0
        { { " 17x" }, "12,16,0" },      // items are read by their leading digits too
        { { "99" }, "12,16,17,0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.readIds.joinIntoString (","));
        EXPECT_EQ (idsOf (VrnNotificationReply::parse (reply, linuxFilter (c.readIds))), c.expected);
    }
}

TEST (VrnNotificationReply, RefusesWhatIsNotAWholeNotificationList)
{
    // The base of the cut-off case: dropping 10 characters leaves the closing tag as "</Noti". The
    // entry before it is complete, yet the reply must be refused as a whole.
    const juce::String good = "<Notifications><Entry ID=\"1\">one</Entry></Notifications>";
    // In the last text the filling alone is as long as the limit, so the two tags push it over.
    for (const auto& text : { juce::String(), juce::String ("Error 404"), juce::String ("<html><body>hi</body></html>"),
                              good.dropLastCharacters (10), juce::String ("not xml at all"),
                              // text after an instruction inside an element (the framework's parser never returns)
                              juce::String ("<Notifications><Entry ID=\"3\"><?x?>a</Entry></Notifications>"),
                              "<Notifications>" + juce::String::repeatedString ("x", VrnNotificationReply::maxReplyCharacters)
                                  + "</Notifications>" })
    {
        // Shortened because the oversized text would otherwise fill the trace.
        SCOPED_TRACE (text.substring (0, 60));
        const auto result = VrnNotificationReply::parse (text, linuxFilter());
        EXPECT_FALSE (result.ok);
        EXPECT_TRUE (result.entries.isEmpty());
    }
    // The counterparts that must pass: the uncut list, a list without entries, which is a valid
    // answer, and a declaration preceded by a line break.
    EXPECT_TRUE (VrnNotificationReply::parse (good, linuxFilter()).ok);
    EXPECT_TRUE (VrnNotificationReply::parse ("<Notifications/>", linuxFilter()).ok);
    EXPECT_TRUE (VrnNotificationReply::parse ("\n<?xml version=\"1.0\"?>\n" + good, linuxFilter()).ok);
}

TEST (VrnNotificationReply, TellsOfANewerVersionWithAnHttpsLink)
{
    struct Case
    {
        const char* update;
        const char* version;
    };
    // Versions are compared part by part as numbers: 2.10 is newer than 2.5.3 because 10 is
    // greater than 5, though as text it would sort before it. One to three parts are accepted and
    // four are not. 99999999999 does not fit a 32-bit integer. The "&#10;" becomes a line break
    // once parsed, so the version would carry a second line.
    const Case cases[] {
        { R"(<Update Version="2.6.0" Link="https://example.org/dl"/>)", "2.6.0" },
        { R"(<update Version="2.10" Link="https://example.org/dl" OS_Name="linux" Product_Code="TV00"/>)", "2.10" },
        { R"(<Update Version="3" Link="https://example.org/dl"/>)", "3" },
        { R"(<Update Version="2.5.3" Link="https://example.org/dl"/>)", "" },  // the same version
        { R"(<Update Version="2.4.9" Link="https://example.org/dl"/>)", "" },
        { R"(<Update Version="2.6.0" Link="http://example.org/dl"/>)", "" },   // not https
        { R"(<Update Version="2.6.0" Link="https://example.org/$(x) y"/>)", "" },
        { R"(<Update Version="2.6.0&#10;https://evil.example" Link="https://example.org/dl"/>)", "" },
        { R"(<Update Version="2.6.0.1" Link="https://example.org/dl"/>)", "" },
        { R"(<Update Version="99999999999.0" Link="https://example.org/dl"/>)", "" },
        { R"(<Update Version="2.6.0" Link="https://example.org/dl" OS_Name="Windows"/>)", "" },
        { R"(<Update Version="2.6.0" Link="https://example.org/dl" Product_Code="XX99"/>)", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.update);
        const auto result = VrnNotificationReply::parse ("<Notifications>" + juce::String (c.update) + "</Notifications>", linuxFilter());
        // A refused update does not spoil the reply: parsing still succeeds, and only version and
        // link stay empty.
        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.newVersion, c.version);
        // Version and link are given together or not at all, so a link never comes without a
        // version.
        EXPECT_EQ (result.newVersionLink, juce::String (c.version).isEmpty() ? "" : "https://example.org/dl");
    }
}

//==============================================================================
// What was read

class NotificationReadIds : public testkit::TempHomeTest
{
protected:
    // Two levels, neither of which these tests expect to find at the start, so the first write has
    // to create both. A test can also block the path by putting a file at "data".
    juce::File dataFolder() const { return home.getChildFile ("data/deeper"); }

    // The entries name neither product nor system, so they pass whatever the object under test
    // filters by, and only the read IDs decide.
    const juce::String reply = R"(<Notifications>
        <Entry ID="12" Link="https://example.org/12">Twelve</Entry>
        <Entry ID="15">Fifteen</Entry>
        <Entry ID="40">Forty</Entry>
    </Notifications>)";
};

TEST_F (NotificationReadIds, ReadsAreRecordedInOrderAndHiddenNextTime)
{
    VrnNotificationSystem system (dataFolder(), {});
    ASSERT_EQ (system.parseNotificationReply (reply), "OK");
    ASSERT_EQ (system.getNumEntries(), 3);

    // The first read creates the file (and its folders) with the ID alone.
    EXPECT_TRUE (system.markAsRead (15));
    EXPECT_EQ (system.getReadIdsFile().loadFileAsString(), "15");
    EXPECT_TRUE (system.markAsRead (12));
    // The new ID is appended after a comma, in the order of reading and not of size.
    EXPECT_EQ (system.getReadIdsFile().loadFileAsString(), "15,12");
    ASSERT_EQ (system.getNumEntries(), 1);
    EXPECT_EQ (system.getEntries()[0].ID, 40);

    // A second object over the same folder stands for the next program start. It shares nothing
    // with the first but the file, so 12 and 15 can only be hidden through what was written.
    VrnNotificationSystem nextStart (dataFolder(), {});
    ASSERT_EQ (nextStart.parseNotificationReply (reply), "OK");
    ASSERT_EQ (nextStart.getNumEntries(), 1);
    EXPECT_EQ (nextStart.getEntries()[0].ID, 40);
}

TEST_F (NotificationReadIds, AnEmptyFileStillRecordsTheRead)
{
    ASSERT_TRUE (dataFolder().createDirectory());
    ASSERT_TRUE (dataFolder().getChildFile ("notifications.bin").replaceWithText (""));

    // The file exists but holds no IDs, which differs from the missing file above: here the first
    // ID must not be preceded by a comma.
    VrnNotificationSystem system (dataFolder(), {});
    ASSERT_EQ (system.parseNotificationReply (reply), "OK");
    EXPECT_EQ (system.getNumEntries(), 3) << "an empty file hides nothing";
    EXPECT_TRUE (system.markAsRead (40));
    EXPECT_EQ (system.getReadIdsFile().loadFileAsString(), "40");
}

TEST_F (NotificationReadIds, AReadThatCannotBeStoredStillLeavesTheListForThisRun)
{
    // The data folder's place is taken by a file: nothing can be written there.
    ASSERT_TRUE (home.getChildFile ("data").replaceWithText ("in the way"));

    VrnNotificationSystem system (dataFolder(), {});
    ASSERT_EQ (system.parseNotificationReply (reply), "OK");
    // The result tells only whether the ID was stored. The entry leaves the list either way, so
    // three become two, but nothing on disk would hide it at the next start.
    EXPECT_FALSE (system.markAsRead (12));
    EXPECT_EQ (system.getNumEntries(), 2);
    // An ID no longer on the list gives a null pointer, so callers have to check before using the
    // entry.
    EXPECT_EQ (system.findEntry (12), nullptr);
}

TEST_F (NotificationReadIds, FailuresLeaveTheEntriesAsTheyWere)
{
    VrnNotificationSystem system (dataFolder(), {});
    ASSERT_EQ (system.parseNotificationReply (reply), "OK");

    // An error text from the request comes back unchanged, so the cause stays visible, while a
    // reply that is no notification list gives "KO". Neither touches the three entries already
    // held.
    EXPECT_EQ (system.parseNotificationReply ("Error 404"), "Error 404");
    EXPECT_EQ (system.parseNotificationReply ("Error TIMEOUT"), "Error TIMEOUT");
    EXPECT_EQ (system.parseNotificationReply ("<html/>"), "KO");
    EXPECT_EQ (system.parseNotificationReply ("<Notifications><Entry"), "KO");
    EXPECT_EQ (system.getNumEntries(), 3);

    // A valid list without entries is a success and replaces what was there, unlike the failures
    // above: three entries become none.
    EXPECT_EQ (system.parseNotificationReply ("<Notifications/>"), "OK");
    EXPECT_EQ (system.getNumEntries(), 0);
}
