// The one launcher for web links: which links it accepts, and that the link
// reaches the opener as one literal argument, with no shell in between.
#include <gtest/gtest.h>

#include "platform/UrlLauncher.h"
#include "support/TestKit.h"

// Checks a table of links against the acceptance rule, then launches through a shell script that
// stands in for the desktop's opener and writes the arguments it got to a file. The launcher tests
// poll for that file to learn that the opener ran, and compare its text with the link. The last
// test swaps the process-wide default launcher and puts the desktop one back.
TEST (UrlLauncher, AcceptsOnlyPlainHttpsLinks)
{
    struct Case { const char* url; bool accepted; bool acceptedWithLoopback; };
    const Case cases[] = {
        { "https://example.org", true, true },
        { "https://example.org/help/page.html?a=1&b=2#top", true, true },
        { "HTTPS://Example.org/", true, true },
        { "https://user@example.org:8443/x", true, true },
        { "https://[::1]:8443/x", true, true },
        { "http://example.org/", false, false },
        { "http://127.0.0.1:8080/page", false, true },
        { "http://127.0.0.1/", false, true },
        { "http://127.0.0.1@evil.example/", false, false },
        { "http://127.0.0.1:80x/", false, false },
        { "http://localhost/", false, false },
        { "https://", false, false },
        { "https:///path", false, false },
        { "https:example.org", false, false },
        { "file:///etc/passwd", false, false },
        { "javascript:alert(1)", false, false },
        { "mailto:someone@example.org", false, false },
        { "help2.htm", false, false },
        { "--help", false, false },
        { "", false, false },
        { "https://example.org/a b", false, false },
        { "https://example.org/a\nb", false, false },
        { "https://example.org/\"quoted\"", false, false },
        { "https://example.org/`id`", false, false },
        { " https://example.org", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (UrlLauncher::isAcceptableLink (c.url), c.accepted);
        EXPECT_EQ (UrlLauncher::isAcceptableLink (c.url, true), c.acceptedWithLoopback);
    }
}

class DesktopUrlLauncherTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        record = scratch().getChildFile ("arguments.txt");
        // The script fills a .part file and renames it at the end, so the record appears only when
        // whole and a polling test cannot read half of it.
        opener = scratch().getChildFile ("opener.sh");
        // Writes each argument on its own line, as received.
        opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName()
                                + ".part\"\nmv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                false, false, "\n");
        // The script is written with bare line feeds, because the CR of JUCE's default line ending
        // would become part of the interpreter's name in its first line.
        ASSERT_TRUE (opener.setExecutePermission (true));
    }

    juce::File record, opener;
};

TEST_F (DesktopUrlLauncherTest, PassesTheLinkAsOneLiteralArgument)
{
    DesktopUrlLauncher launcher (opener.getFullPathName());
    const auto marker = scratch().getChildFile ("pwned");
    // A shell would act on &, $( ), ; and |. The script gives each argument its own line, so a
    // split link would not match the record.
    const juce::String url = "https://example.org/a?b=1&c=$(touch%20" + marker.getFullPathName() + ");d|e";

    ASSERT_TRUE (launcher.openUrl (url));
    ASSERT_TRUE (testkit::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    EXPECT_EQ (record.loadFileAsString(), url + "\n");
    EXPECT_FALSE (marker.exists());
}

TEST_F (DesktopUrlLauncherTest, RefusedLinksStartNothing)
{
    DesktopUrlLauncher launcher (opener.getFullPathName());

    for (auto* url : { "http://example.org/", "file:///etc/passwd", "--version", "help2.htm" })
    {
        SCOPED_TRACE (url);
        EXPECT_FALSE (launcher.openUrl (url));
    }

    // Nothing reports that no opener was started, so a wrongly started one gets time to write its
    // record.
    testkit::pumpFor (300);
    EXPECT_FALSE (record.exists());

    // A local test server is allowed only when asked for.
    DesktopUrlLauncher testing (opener.getFullPathName(), true);
    ASSERT_TRUE (testing.openUrl ("http://127.0.0.1:8080/page"));
    ASSERT_TRUE (testkit::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    EXPECT_EQ (record.loadFileAsString(), "http://127.0.0.1:8080/page\n");
}

TEST (UrlLauncher, DefaultCanBeReplacedAndRestored)
{
    struct Double : UrlLauncher
    {
        bool openUrl (const juce::String&) override { return true; }
    } fake;

    auto& desktop = UrlLauncher::getDefault();
    UrlLauncher::setDefault (&fake);
    EXPECT_EQ (&UrlLauncher::getDefault(), &fake);
    // Null brings the desktop launcher back, and must be set before fake, whose address the
    // default holds, goes out of scope.
    UrlLauncher::setDefault (nullptr);
    EXPECT_EQ (&UrlLauncher::getDefault(), &desktop);
    EXPECT_NE (dynamic_cast<DesktopUrlLauncher*> (&desktop), nullptr);
}
