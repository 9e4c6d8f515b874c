// The notifications end to end: the processor asks a local server, the
// editor's bell shows what is unread, and links open only through the
// launcher, only after the user agreed.
#include "support/HttpTestServer.h"
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/WidgetTestKit.h"

#include "editor/NotificationsFeature.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "online/VrnNotificationSystem.h"
#include "platform/SystemText.h"
#include "platform/UrlLauncher.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"

#include <memory>

namespace
{
// Keeps the messages in arrival order, so a test can compare the whole list at once and also see
// that nothing else came.
struct MessageRecorder final : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Records each question and answers it as told. */
struct Questions
{
    struct Asked
    {
        juce::String title, text;
    };

    // The returned function holds a pointer to this object, so the object must outlive the feature
    // it is given to. It answers before it returns, and reads the answer at that moment, so a test
    // can change its mind between two questions.
    NotificationsFeature::AskOkCancel asker()
    {
        return [this] (const juce::String& title, const juce::String& text, std::function<void (bool)> onAnswer)
        {
            asked.push_back ({ title, text });
            onAnswer (answer);
        };
    }

    // Every question is declined until a test sets this to true.
    bool answer = false;
    std::vector<Asked> asked;
};

class NotificationsFeatureTest : public testkit::HttpServerTest
{
protected:
    void SetUp() override
    {
        testkit::HttpServerTest::SetUp();
        // A fatal failure in the base set-up returns only from the base function. Without this
        // check the code below would use a server that may not be there.
        if (HasFatalFailure())
            return;
        www = server->getRoot();
        // The tests take a request file as proof that the service was asked. One left by an
        // earlier test would end such a wait too soon.
        for (const auto& earlier : www.findChildFiles (juce::File::findFiles, false, "*.request"))
            earlier.deleteFile();

        // Its path stands inside the command substitution of the link below, so the file would
        // appear only if a shell ran that part of the link.
        marker = scratch().getChildFile ("pwned");
        shellLink = "https://example.org/news?a=1;$(touch%20" + marker.getFullPathName() + ")|x";
        // The link must pass the launcher's own check; if it were refused there, the test could
        // not show how it travels to the opener.
        ASSERT_TRUE (UrlLauncher::isAcceptableLink (shellLink));
        // Three of the five entries count here: 7, 10 and 11. Entry 8 names another product and 9
        // another system, while 10 matches although its system is in capitals and 11 names
        // neither. The bell's rows keep this order.
        ASSERT_TRUE (www.getChildFile ("news.xml").replaceWithText (
            "<Notifications>\n"
            "  <Entry Product_Code=\"TV00\" OS_Name=\"Linux\" ID=\"7\" Date_Time_Created=\"2025-03-05\" Link=\""
            + shellLink + "\">Seven</Entry>\n"
            "  <Entry Product_Code=\"XX99\" ID=\"8\">another product</Entry>\n"
            "  <Entry OS_Name=\"Windows\" ID=\"9\">another system</Entry>\n"
            "  <Entry OS_Name=\"LINUX\" ID=\"10\" Link=\"https://example.org/ten\">Ten</Entry>\n"
            "  <Entry ID=\"11\">No link</Entry>\n"
            "  <Update Version=\"99.0.0\" Link=\"https://example.org/download\"/>\n"
            "</Notifications>\n"));

        // The opener the desktop launcher starts: it records its arguments.
        record = scratch().getChildFile ("opened.txt");
        opener = scratch().getChildFile ("opener.sh");
        // The script writes one line for each argument into a ".part" file and then renames it, so
        // the record is complete as soon as it exists. The last arguments ask for plain text
        // without a byte-order mark and with bare newlines, since either extra would spoil the
        // "#!" line.
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                             + record.getFullPathName() + ".part\"\nmv \"" + record.getFullPathName()
                                             + ".part\" \"" + record.getFullPathName() + "\"\n",
                                             false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
    }

    /** Stores the service address in the options, as the user would. */
    void setServiceAddress (const juce::String& address)
    {
        // This processor lives only for this call. The option outlasts it, so the address must be
        // stored before the processor under test is created.
        PluginProjectAudioProcessor p;
        p.SetGlobalOption (VrnNotificationSystem::serviceAddressOption, address);
    }

    juce::File www, marker, record, opener;
    juce::String shellLink;
};

// Opens the bell's list and clicks a row. The row counts only what is still unread, so the same
// text moves up as others are read. A failed wait returns from this helper alone, and the calling
// test goes on.
void choose (VrnNotificationBell& bell, int row)
{
    auto& menu = bell.getMenu();
    widgettest::click (menu);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return menu.isListOpen(); }, 2000));
    widgettest::click (*menu.getItem (row));
}
} // namespace

TEST_F (NotificationsFeatureTest, TheBellShowsWhatTheServiceHasAndOpensLinksOnlyWhenAgreed)
{
    setServiceAddress (server->url ("/news"));
    PluginProjectAudioProcessor p;
    MessageRecorder editorMessages;
    p.addActionListener (&editorMessages);

    ASSERT_TRUE (testkit::pumpUntil ([&] { return editorMessages.messages.size() >= 2; }, 20000));
    // The list is compared in order: first the bell's message, then the update with version and
    // link on two lines.
    EXPECT_EQ (editorMessages.messages,
               juce::StringArray ("ShowNotifications", "NewUpdateAvailable=99.0.0\nhttps://example.org/download"));

    // The request: a GET whose parameters travel in the body.
    const auto request = juce::StringArray::fromLines (www.getChildFile ("news.request").loadFileAsString());
    EXPECT_EQ (request[0], "GET ");
    // The second line holds the bare parameters. Put behind a dummy address, they can be split and
    // decoded by juce::URL.
    const juce::URL sent ("https://x/?" + request[1]);
    EXPECT_EQ (sent.getParameterNames(), juce::StringArray ("PID", "Version", "OS"));
    EXPECT_EQ (sent.getParameterValues(),
               juce::StringArray ("TV00", JUCE_APPLICATION_VERSION_STRING, SystemText::operatingSystem()));

    // The bell on the home page with the three unread notifications for this system.
    Questions questions;
    DesktopUrlLauncher launcher (opener.getFullPathName());
    // The questions and the launcher are declared before the feature, so they are destroyed after
    // it.
    NotificationsFeature feature (p.notificationSystem.get(), questions.asker(), &launcher);
    juce::Component home;
    home.setBounds (0, 0, 1024, 768);
    testkit::ScopedWindow window { home };
    feature.showNotifications (home);

    auto& bell = feature.getBell();
    EXPECT_EQ (bell.getParentComponent(), &home);
    EXPECT_TRUE (bell.isVisible());
    EXPECT_EQ (bell.getBounds(), juce::Rectangle<int> (5, 105, 32, 32));
    ASSERT_EQ (bell.getItems().size(), 3);
    EXPECT_TRUE (bell.isSwinging());

    // Declined: read, but nothing opens.
    choose (bell, 1); // "Ten"
    // With the rows Seven, Ten and No link, row 1 is Ten. Declining still marks it as read, which
    // leaves Seven and No link.
    ASSERT_EQ (questions.asked.size(), 1u);
    EXPECT_EQ (questions.asked[0].title, "Open Link?");
    EXPECT_TRUE (questions.asked[0].text.contains ("https://example.org/ten"));
    EXPECT_EQ (bell.getItems().size(), 2);
    // The file lists the ids in the order they were read, not in the order of the service: 10
    // comes before 7 below.
    EXPECT_EQ (p.notificationSystem->getReadIdsFile().loadFileAsString(), "10");

    // Agreed: the link with shell characters reaches the opener as one literal argument.
    questions.answer = true;
    choose (bell, 0); // "Seven"
    ASSERT_TRUE (testkit::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    // One line means one argument. Had the link been split at a special character, the script
    // would have written several lines or a shorter one.
    EXPECT_EQ (record.loadFileAsString(), shellLink + "\n");
    EXPECT_FALSE (marker.exists());
    EXPECT_EQ (p.notificationSystem->getReadIdsFile().loadFileAsString(), "10,7");

    // Without a link there is nothing to ask.
    ASSERT_TRUE (record.deleteFile());
    choose (bell, 0); // "No link"
    // Still the two questions from before: an entry without a link is marked as read at once.
    EXPECT_EQ (questions.asked.size(), 2u);
    EXPECT_TRUE (bell.getItems().isEmpty());
    EXPECT_EQ (bell.getMenu().getItemText (0), "No new notifications.");
    EXPECT_EQ (p.notificationSystem->getReadIdsFile().loadFileAsString(), "10,7,11");
    // The opener runs as a process of its own, so a wrong start would show only a little later.
    testkit::pumpFor (300);
    EXPECT_FALSE (record.exists());

    // The recorder is destroyed before the processor, so it has to leave the listener list first.
    p.removeActionListener (&editorMessages);
}

TEST_F (NotificationsFeatureTest, TheNewVersionNoticeAsksBeforeOpeningItsLink)
{
    Questions questions;
    DesktopUrlLauncher launcher (opener.getFullPathName());
    // The version notice works without a notification system, hence the null pointer.
    NotificationsFeature feature (nullptr, questions.asker(), &launcher);

    // Anything but two lines is not a notice.
    feature.newUpdateAvailable ("2.6.0");
    feature.newUpdateAvailable ("2.6.0\nhttps://example.org/download\nmore");
    EXPECT_TRUE (questions.asked.empty());

    feature.newUpdateAvailable ("2.6.0\nhttps://example.org/download");
    ASSERT_EQ (questions.asked.size(), 1u);
    EXPECT_EQ (questions.asked[0].title, "New Update!");
    // The question names the version but not the address behind it.
    EXPECT_EQ (questions.asked[0].text, "A new version is available (2.6.0). Click OK to open your browser and start "
                                        "downloading the new installer.");
    testkit::pumpFor (300);
    EXPECT_FALSE (record.exists()) << "declined";

    questions.answer = true;
    feature.newUpdateAvailable ("2.6.0\nhttps://example.org/download");
    ASSERT_TRUE (testkit::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    EXPECT_EQ (record.loadFileAsString(), "https://example.org/download\n");

    // A link that is not plainly a web page is never handed over, even on OK.
    ASSERT_TRUE (record.deleteFile());
    // The answer is still OK from above, so only the check of the link can keep the opener from
    // starting.
    feature.newUpdateAvailable ("2.6.0\nfile:///etc/passwd");
    testkit::pumpFor (300);
    EXPECT_FALSE (record.exists());
}

TEST_F (NotificationsFeatureTest, TheEditorPutsTheBellOnTheMainPageAndAsksInItsDialog)
{
    setServiceAddress (server->url ("/news"));
    DesktopUrlLauncher launcher (opener.getFullPathName());
    // Restores the default launcher even when an ASSERT leaves the test early. It is declared
    // after the launcher and before the editor, so the default is set when the editor is made and
    // is taken back before the launcher goes.
    struct DefaultLauncher
    {
        explicit DefaultLauncher (UrlLauncher& l) { UrlLauncher::setDefault (&l); }
        ~DefaultLauncher() { UrlLauncher::setDefault (nullptr); }
    } useLauncher { launcher };

    PluginProjectAudioProcessor p;
    // Declared after the processor, so the editor is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> created (p.createEditor());
    auto* editor = dynamic_cast<PluginProjectAudioProcessorEditor*> (created.get());
    ASSERT_NE (editor, nullptr);
    testkit::ScopedWindow window { *editor };

    auto& bell = editor->getNotifications().getBell();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return bell.isVisible(); }, 20000));
    EXPECT_EQ (bell.getParentComponent(), editor->getMainUI().getTabs().getTabContentComponent (0));
    EXPECT_EQ (bell.getBounds(), juce::Rectangle<int> (5, 105, 32, 32));
    EXPECT_EQ (bell.getItems().size(), 3);

    // The new version is offered in the editor's own dialog; Cancel opens nothing.
    auto& dialog = editor->getDialog();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return dialog.getKind() == VrnDialogWindow::question; }, 5000));
    EXPECT_EQ (dialog.getTitle(), "New Update!");
    EXPECT_TRUE (dialog.getText().contains ("(99.0.0)"));
    widgettest::click (dialog.getCancelButton());
    // The closing must be seen before the next choice; otherwise the wait for the next question
    // could be satisfied by this one.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return dialog.getKind() == VrnDialogWindow::closed; }, 5000));
    testkit::pumpFor (300);
    EXPECT_FALSE (record.exists());

    // A notification's link opens after OK in the same dialog.
    choose (bell, 1); // "Ten"
    ASSERT_TRUE (testkit::pumpUntil ([&] { return dialog.getKind() == VrnDialogWindow::question; }, 5000));
    EXPECT_EQ (dialog.getTitle(), "Open Link?");
    widgettest::click (dialog.getOkButton());
    ASSERT_TRUE (testkit::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    EXPECT_EQ (record.loadFileAsString(), "https://example.org/ten\n");
    EXPECT_EQ (bell.getItems().size(), 2);
}

TEST_F (NotificationsFeatureTest, NoBellWhenTheServiceFailsOrHasNothingNew)
{
    ASSERT_TRUE (www.getChildFile ("none.xml").replaceWithText ("<Notifications><Entry OS_Name=\"Windows\" ID=\"1\">x</Entry></Notifications>"));
    ASSERT_TRUE (www.getChildFile ("broken.xml").replaceWithText ("<Notifications><Entry ID=\"1\">x</Entr"));

    // Three ways to have nothing to show: a valid answer for another system only, XML cut off in
    // the middle, and a page that does not exist.
    for (const auto& path : { "/none", "/broken", "/missing" })
    {
        SCOPED_TRACE (path);
        setServiceAddress (server->url (path));
        PluginProjectAudioProcessor p;
        MessageRecorder editorMessages;
        p.addActionListener (&editorMessages);
        // "/none" becomes "none.request", the file in which the server notes that request.
        const auto requestFile = www.getChildFile (juce::String (path).substring (1) + ".request");

        ASSERT_TRUE (testkit::pumpUntil ([&] { return requestFile.existsAsFile(); }, 20000));
        // The request file proves only that the question arrived. The extra time lets the answer
        // come back and be handled, so that an unwanted message would be recorded.
        testkit::pumpFor (500);
        EXPECT_TRUE (editorMessages.messages.isEmpty());
        EXPECT_EQ (p.notificationSystem->getNumEntries(), 0);
        p.removeActionListener (&editorMessages);
    }
}
