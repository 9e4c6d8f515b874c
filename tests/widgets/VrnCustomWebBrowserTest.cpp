// The resource web view: which image references a page scan finds, how they
// are inlined, where pages come from, the private folder and the navigation
// rule, and one real page shown by the platform's web engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnCustomWebBrowser.h"

namespace
{
// Turns a scan result into one comparable string, position and name joined by a colon, such as
// "10:a.png". No references give an empty string.
juce::String describe (const std::vector<VrnCustomWebBrowser::ImageReference>& references)
{
    juce::StringArray parts;
    for (const auto& r : references)
        parts.add (juce::String (r.position) + ":" + r.name);

    return parts.joinIntoString (" ");
}

// Leaves out the terminating zero, which would otherwise end up in the Base64 text the tests
// compare.
juce::MemoryBlock bytes (const char* text)
{
    return { text, std::strlen (text) };
}

/** True while a thread of this process named "Webview" (the framework's reader
    of the web engine's messages, which otherwise never sleeps) is asleep:
    it then waits for the message thread to handle a message it has posted. */
bool anEngineReaderWaitsForTheMessageThread()
{
    // Linux lists each thread of the process as a folder here. Where there is no such listing the
    // loop finds nothing and the answer is false.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != "Webview")
            continue;

        // The state follows the name in parentheses.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        // A thread name may itself hold spaces or brackets, so the text is cut after the last
        // closing bracket. From "12 (Webview) S 1" this leaves "S 1", and S is the state of a
        // sleeping thread.
        if (stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("S"))
            return true;
    }
    // Also the answer when the reader thread has ended, which the closing test relies on after the
    // view is gone.
    return false;
}

/** The web engine's process would outlive this one, spinning on its closed
    pipe and holding the test's output open. */
void endChildProcesses()
{
    // Children are listed under the thread that started them, so every thread's list is read. Only
    // positive numbers may reach kill: text that is no number turns into 0, and kill with 0 would
    // signal this process's whole group.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        for (const auto& pid : juce::StringArray::fromTokens (task.getChildFile ("children").loadFileAsString(), false))
            if (pid.getIntValue() > 0)
                kill (pid.getIntValue(), SIGKILL);
}

/** Ends the test program with a message when a step freezes the message
    thread, which no assertion could report. */
class FreezeWatch
{
public:
    // The thread starts here and waits beside the watched step. It keeps only the pointer to the
    // text, so that text must outlive the watch; a string literal does.
    FreezeWatch (const char* what, std::chrono::seconds limit)
        : watcher ([this, what, limit]
                   {
                       std::unique_lock lock (mutex);
                       // The condition is tested before sleeping and after each wake-up, so an end
                       // signalled before the thread gets here is not missed. The result is false
                       // only if the limit passes with done still unset.
                       if (! ended.wait_for (lock, limit, [this] { return done; }))
                       {
                           std::fprintf (stderr, "FROZEN: %s did not end within %d s\n", what, (int) limit.count());
                           // The immediate exit below does not flush streams, so the message could
                           // be lost without this.
                           std::fflush (stderr);
                           endChildProcesses();
                           // Skips destructors and exit handlers, which could themselves wait for
                           // the frozen message thread.
                           std::_Exit (1);
                       }
                   })
    {
    }

    // Sets the flag under the lock, wakes the watcher and joins it, so the thread is over before
    // the mutex and the condition it uses are destroyed.
    ~FreezeWatch()
    {
        {
            std::lock_guard lock (mutex);
            done = true;
        }
        ended.notify_all();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Must stay the last member: it starts running during construction and uses the three above at
    // once.
    std::thread watcher;
};
} // namespace

TEST (VrnCustomWebBrowser, ImageReferencesOfPages)
{
    struct Case { const char* page; const char* found; };
    // The number is the name's offset in the page: the text up to and including the opening quote
    // is 10 characters long, so a quoted name starts at 10 and an unquoted one at 9. A line break
    // between the tag's start and src stops the match, while one after the equals sign is allowed
    // and moves the name to 11. Upper-case tags are not matched.
    const Case cases[] = {
        { "<img src=\"a.png\">", "10:a.png" },
        { "<img src=a.png>", "9:a.png" },
        { "<img alt=\"x\"  src = \"b.gif\" />", "21:b.gif" },
        { "<img\nsrc=\"a.png\">", "" },
        { "<img src=\n\"a.png\">", "11:a.png" },
        // The greedy part after "<img" reaches the last tag of a line.
        { "<img src=\"a.png\"><img src=\"b.png\">", "27:b.png" },
        // The same name on two lines counts once, at its first place.
        { "<img src=\"a.png\">\n<img src=\"a.png\">", "10:a.png" },
        // A name that occurs earlier in the text is replaced there.
        { "see a.png: <img src=\"a.png\">", "4:a.png" },
        { "<p>no images</p>", "" },
        { "<IMG SRC=\"a.png\">", "" },
    };

    for (const auto& c : cases)
    {
        // Shows line breaks as a visible \n, so that the trace stays on one line.
        SCOPED_TRACE (juce::String (c.page).replace ("\n", "\\n"));
        EXPECT_EQ (describe (VrnCustomWebBrowser::findImageReferences (c.page)), c.found);
    }
}

TEST (VrnCustomWebBrowser, KnownImageTypesWithDataBecomeDataUris)
{
    // Has data for the SVG too, so that page staying unchanged shows that the type is refused and
    // not that the image is missing. For missing.png it is the other way round: a known type
    // without data.
    const auto lookup = [] (const juce::String& name) -> juce::MemoryBlock
    {
        if (name == "photo.JPG" || name == "diagram.svg" || name == "a.png")
            return bytes ("xyz");
        return {};
    };

    struct Case { const char* page; const char* result; };
    // The three bytes "xyz" become "eHl6" in Base64, and the type keeps the spelling of the
    // extension, JPG included. Only the first place where a name occurs is replaced, even if that
    // is plain text ahead of the tag.
    const Case cases[] = {
        { "<img src=\"photo.JPG\">", "<img src=\"data:image/JPG;base64,eHl6\">" },
        { "<img src=\"diagram.svg\">", "<img src=\"diagram.svg\">" },
        { "<img src=\"missing.png\">", "<img src=\"missing.png\">" },
        { "a.png <img src=\"a.png\">", "data:image/png;base64,eHl6 <img src=\"a.png\">" },
        { "<img src=\"a.png\">\r\n<img src=\"a.png\">", "<img src=\"data:image/png;base64,eHl6\">\r\n<img src=\"a.png\">" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        EXPECT_EQ (VrnCustomWebBrowser::inlineImages (c.page, lookup), c.result);
    }
}

TEST (VrnCustomWebBrowser, VeryLongLinesAreScannedInLinearTime)
{
    // Each page is one line of about 200,000 characters. The first holds a match at 5 + 200,000 +
    // 6 = 200,011; the others never complete one, which is the costly case for a scan that backs
    // up and tries again.
    const auto filler = juce::String::repeatedString ("a", 200000);
    const auto srcs = juce::String::repeatedString ("src ", 50000);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (describe (VrnCustomWebBrowser::findImageReferences ("<img " + filler + " src=\"x.png\">")), "200011:x.png");
    EXPECT_EQ (describe (VrnCustomWebBrowser::findImageReferences ("<img " + filler + ">")), "");
    // If each of the 40,000 tag starts were followed to the end of the line, this page alone would
    // take about four billion steps.
    EXPECT_EQ (describe (VrnCustomWebBrowser::findImageReferences (juce::String::repeatedString ("<img ", 40000))), "");
    EXPECT_EQ (describe (VrnCustomWebBrowser::findImageReferences ("<img " + srcs)), "");
    // One limit for all four scans together.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

//==============================================================================
class VrnCustomWebBrowserFiles : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        // Saved before the first assertion that can stop the set-up, because the tear-down
        // restores it even then.
        previousFolder = juce::File::getCurrentWorkingDirectory();

        // The development tree: <tree>/Source/Resources, run from <tree>/build/bin.
        const auto tree = scratch().getChildFile ("tree");
        resources = tree.getChildFile ("Source/Resources");
        ASSERT_TRUE (resources.getChildFile ("Manual").createDirectory().wasOk());
        ASSERT_TRUE (tree.getChildFile ("build/bin").createDirectory().wasOk());
        // The tree is found from the working directory, so the tests in this class depend on this
        // process-wide setting.
        ASSERT_TRUE (tree.getChildFile ("build/bin").setAsCurrentWorkingDirectory());

        // A page the program does not embed, so that the tree is read.
        resources.getChildFile ("Manual/devpage.htm")
            .replaceWithText ("<html><body><h1>Help</h1>\n<img src=\"Manual/pic.png\"></body></html>\n", false, false, "\n");
        // The line ending is given explicitly, as JUCE would otherwise write CR LF; for the page
        // that would change the size the tests expect.
        resources.getChildFile ("Manual/pic.png").replaceWithText ("PNG!", false, false, "\n");
        tree.getChildFile ("secret.txt").replaceWithText ("secret", false, false, "\n");
    }

    // Leaves the scratch tree before the base class tears down, so the process does not stay in a
    // folder that belongs to the test.
    void TearDown() override
    {
        previousFolder.setAsCurrentWorkingDirectory();
        testkit::TempHomeTest::TearDown();
    }

    juce::File previousFolder, resources;
};

TEST_F (VrnCustomWebBrowserFiles, PagesComeFromTheResourcesOrTheDevelopmentTreeOnly)
{
    // The first line has 26 bytes and the second 41, each with a single line feed, so the raw file
    // comes back without the CR LF that page texts get.
    EXPECT_EQ (VrnCustomWebBrowser::fileToData ("Manual/devpage.htm").getSize(), 67u);
    EXPECT_EQ (VrnCustomWebBrowser::fileToData ("Manual/pic.png").toString(), "PNG!");
    // The fixture writes no such file into the tree, so these bytes can only come from the program
    // itself.
    EXPECT_EQ (VrnCustomWebBrowser::fileToData ("AppIcon.svg").getSize(), 456u) << "embedded resources come first";

    for (auto* name : { "../secret.txt", "Manual/../../secret.txt", "/etc/passwd", "missing.htm" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (VrnCustomWebBrowser::fileToData (name).isEmpty());
    }
}

TEST_F (VrnCustomWebBrowserFiles, PageTextHasCrLfLinesAndInlinedImages)
{
    VrnCustomWebBrowser::PageFolder pages;
    const auto page = pages.writePage (VrnCustomWebBrowser::pageTextFor ("Manual/devpage.htm"));
    ASSERT_TRUE (page.existsAsFile());
    // Both line feeds have become CR LF. The four bytes "PNG!" fill one Base64 group of three and
    // leave one over, hence the two equals signs at the end.
    EXPECT_EQ (page.loadFileAsString(),
               "<html><body><h1>Help</h1>\r\n<img src=\"data:image/png;base64,UE5HIQ==\"></body></html>\r\n");

    // A page found nowhere still shows, empty.
    EXPECT_TRUE (VrnCustomWebBrowser::pageTextFor ("Manual/nothing.htm").isEmpty());
}

TEST_F (VrnCustomWebBrowserFiles, EachViewHasItsOwnPrivateFolderAndNavigatesOnlyToItsPages)
{
    // Declared outside the block, so that the paths can still be checked once the page folders are
    // destroyed.
    juce::File folder, otherFolder;
    {
        VrnCustomWebBrowser::PageFolder pages, otherPages;
        // No folder exists until the first page is written.
        EXPECT_EQ (pages.getFolder(), juce::File());

        const auto first = pages.writePage ("a");
        const auto second = pages.writePage ("b");
        // Written through the other object, to show that a page of one view is refused by another
        // even though both lie in the temporary directory.
        const auto foreign = otherPages.writePage ("c");

        folder = pages.getFolder();
        otherFolder = otherPages.getFolder();
        ASSERT_TRUE (folder.isDirectory());
        EXPECT_NE (folder, otherFolder);
        EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

        struct stat info {};
        ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
        // The mask drops the file type bits; 0700 leaves access to the owner alone.
        EXPECT_EQ (info.st_mode & 0777, 0700u);

        // Writing again adds a new file and keeps the earlier page, so both remain valid targets.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
        EXPECT_NE (first, second);
        EXPECT_EQ (first.getParentDirectory(), folder);
        EXPECT_TRUE (first.hasFileExtension ("html"));

        const auto urlOf = [] (const juce::File& f) { return juce::URL (f).toString (false); };
        EXPECT_TRUE (urlOf (first).startsWith ("file:///"));
        EXPECT_TRUE (pages.isOwnPage (urlOf (first)));
        // A fragment still belongs to the page, so links within it keep working.
        EXPECT_TRUE (pages.isOwnPage (urlOf (second) + "#section"));
        EXPECT_FALSE (pages.isOwnPage (urlOf (foreign)));
        EXPECT_FALSE (pages.isOwnPage ("https://example.org/"));
        EXPECT_FALSE (pages.isOwnPage ("file:///etc/passwd"));
        // Being in the right folder is not enough: the file has to exist.
        EXPECT_FALSE (pages.isOwnPage (urlOf (folder.getChildFile ("missing.html"))));
        EXPECT_FALSE (pages.isOwnPage (urlOf (folder.getChildFile ("../" + folder.getFileName() + "/x.html"))));
        EXPECT_FALSE (pages.isOwnPage ("data:text/html,<b>x</b>"));
    }

    EXPECT_FALSE (folder.exists()) << "the folder goes with its view";
    EXPECT_FALSE (otherFolder.exists());
}

//==============================================================================
namespace
{
class RecordingBrowser : public VrnCustomWebBrowser
{
public:
    // Replaces the base class's handler without calling it, so the test reads this list of
    // finished addresses.
    void pageFinishedLoading (const juce::String& url) override { finished.add (url); }

    juce::StringArray finished;
};
} // namespace

TEST_F (VrnCustomWebBrowserFiles, SmokeShowsAPageInThePlatformWebEngine)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    juce::File folder;
    {
        juce::Component window;
        window.setBounds (0, 0, 640, 480);
        // Declared after the window and before its on-screen holder, so the view is destroyed
        // while its parent component still exists.
        RecordingBrowser view;
        view.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (view);
        testkit::ScopedWindow onScreen (window);

        view.loadFromResources ("Manual/devpage.htm");
        // The second load follows before the message loop runs, so the first page may never
        // finish. Both files are written, but only the last page is waited for.
        view.loadFromResources ("Manual/devpage.htm");
        folder = juce::File (view.getTempPath());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);

        const auto expected = juce::URL (view.getLastPageFile()).toString (false);
        // The limit is generous because the web engine has to start up first.
        const auto loaded = testkit::pumpUntil ([&] { return view.finished.contains (expected); }, 30000);
        EXPECT_TRUE (loaded) << "loaded: " << view.finished.joinIntoString (", ");

        EXPECT_TRUE (view.pageAboutToLoad (expected));
        EXPECT_FALSE (view.pageAboutToLoad ("https://example.org/"));
        // Returning false keeps JUCE from showing its own error page.
        EXPECT_FALSE (view.pageLoadHadNetworkError ("offline"));
    }

    EXPECT_FALSE (folder.exists());
}

TEST_F (VrnCustomWebBrowserFiles, ClosingWhileTheEngineWaitsForTheMessageThreadDoesNotFreeze)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    juce::File folder;
    {
        juce::Component window;
        window.setBounds (0, 0, 640, 480);
        // Held by pointer, so that the view can be destroyed at a chosen moment while the window
        // stays on screen.
        auto view = std::make_unique<VrnCustomWebBrowser>();
        view->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*view);
        testkit::ScopedWindow onScreen (window);

        view->loadFromResources ("Manual/devpage.htm");
        const auto first = juce::URL (view->getLastPageFile()).toString (false);
        // Waits for a complete first load, so that the engine is known to be running before it is
        // made to wait.
        ASSERT_TRUE (testkit::pumpUntil ([&] { return view->getFinishedPages().contains (first); }, 30000));
        folder = juce::File (view->getTempPath());

        // A new page makes the engine ask whether it may load it; with the
        // message thread busy, the question waits in the queue.
        view->loadFromResources ("Manual/devpage.htm");
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        // Sleeps instead of running the message loop, since handling messages would answer the
        // engine's question and end the state the test needs. The loop also ends after 30 seconds,
        // so the assertion below checks which of the two happened.
        while (! anEngineReaderWaitsForTheMessageThread() && juce::Time::getMillisecondCounterHiRes() - asked < 30000)
            juce::Thread::sleep (5);
        ASSERT_TRUE (anEngineReaderWaitsForTheMessageThread());

        // Started only now, so the waiting above does not use up its 60 seconds. As the last
        // object in the block it is also the first to end, before the window is taken down.
        FreezeWatch watch ("closing a web view whose engine waits for the message thread", std::chrono::seconds (60));
        // The destructor runs on the message thread, for which the reader is waiting. If it simply
        // waited for the reader in turn, neither could go on.
        view = nullptr;
        EXPECT_FALSE (anEngineReaderWaitsForTheMessageThread());
    }

    EXPECT_FALSE (folder.exists());
}
