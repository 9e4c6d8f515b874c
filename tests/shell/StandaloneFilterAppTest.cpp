// The application object's pieces that work without running the application:
// where the settings file lives, the dismissal of modal components before a
// quit, and the data folder's single-instance lock.
#include "shell/ShellTestSupport.h"

#include "engine/PluginProcessor.h"
#include "platform/SingleInstanceLock.h"

#include <csignal>
#include <unistd.h>

using VrnStandalone::StandaloneFilterApp;

// Paths are derived from the fixture's home, so the tests must build them through these helpers
// and not from the real user's folders.
class StandaloneFilterAppTest : public testkit::TempHomeTest
{
protected:
    // On Linux, JUCE resolves its user application data directory to .config in the home unless
    // XDG_CONFIG_HOME names another place.
    juce::File appData() const { return home.getChildFile (".config"); }
};

TEST_F (StandaloneFilterAppTest, SettingsFileLivesBesideTheLibraryUnlessATovrana2FolderExists)
{
    const auto dataFolder = appData().getChildFile ("Varnook Sonics/Tovrana2");
    const auto ownFolder = appData().getChildFile ("Tovrana2");

    // The cases run in order and build on each other: the second leaves a folder behind, and the
    // third has to delete it before a plain file can take the same name. Moving the first case
    // down would make it fail, because the name would already exist.
    const struct { const char* name; std::function<void()> prepare; juce::File expected; } cases[] = {
        { "first run", [] {}, dataFolder },
        { "a Tovrana2 folder in the application data", [&] { ownFolder.createDirectory(); }, ownFolder },
        { "even a file of that name", [&] { ownFolder.deleteRecursively(); ownFolder.create(); }, ownFolder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The state is changed before each question, so a folder choice remembered from an earlier
        // call would fail from the second case on.
        c.prepare();
        EXPECT_EQ (StandaloneFilterApp::settingsFolder(), c.expected);
        EXPECT_EQ (StandaloneFilterApp::settingsOptions().getDefaultFile(), c.expected.getChildFile ("Tovrana2.settings"));
    }

    // The third case left a file here. Once it is gone the choice falls back to the data folder,
    // and the assertion below shows that asking for the paths created nothing.
    ownFolder.deleteFile();
    ASSERT_FALSE (dataFolder.exists());
    auto settings = shelltest::openShellSettings();
    settings->setValue ("WindowBounds", "1 2 3 4");
    // saveIfNeeded() also returns true when there is nothing to write, so the check for the file
    // itself is what proves the save.
    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_TRUE (dataFolder.getChildFile ("Tovrana2.settings").existsAsFile()) << "the folder is made on the first save";
    EXPECT_EQ (dataFolder, PluginProjectAudioProcessor::defaultDataFolder());
}

TEST_F (StandaloneFilterAppTest, AQuitRequestEndsEveryModalComponentWithResultZero)
{
    juce::Array<int> results;
    juce::Component first, second;

    for (auto* c : { &first, &second })
    {
        c->setSize (10, 10);
        c->addToDesktop (0);
        c->enterModalState (false, juce::ModalCallbackFunction::create ([&results, c, &first] (int result)
        {
            // The hundreds tell which component ended and the rest is its modal result: 100 and
            // 200 mean both ended with 0, while 101 would be the first one ending with 1.
            results.add (c == &first ? 100 + result : 200 + result);
        }));
    }

    EXPECT_TRUE (StandaloneFilterApp::dismissModalComponents());
    // JUCE delivers modal callbacks later from the message loop, so without pumping the results
    // would still be empty here.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return results.size() == 2; }, 2000));
    // The order in which the two components end is not part of the check.
    results.sort();
    EXPECT_EQ (results, (juce::Array<int> { 100, 200 })) << "each ended with 0";
    EXPECT_FALSE (StandaloneFilterApp::dismissModalComponents()) << "nothing left: the quit can go ahead";
}

//==============================================================================
class SingleInstanceLockTest : public testkit::TempHomeTest
{
protected:
    /** A python3 process that holds the folder's lock and prints a line when
        asked to come forward. */
    bool startOtherHolder (juce::ChildProcess& other)
    {
        // A POSIX record lock belongs to a process and never conflicts with its own, so the rival
        // holder has to be a separate process. The script installs its signal handler before it
        // prints "holding"; a signal sent after that line therefore cannot kill it by default. If
        // none comes, it ends by itself after 20 seconds.
        const auto script = juce::String (R"(
import fcntl, os, signal, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
def forward(signum, frame):
    print("asked to come forward", flush=True)
    sys.exit(0)
signal.signal(signal.SIGUSR1, forward)
print("holding", flush=True)
time.sleep(20)
)");
        // The script's open creates the file but not its folder.
        lockFile().getParentDirectory().createDirectory();
        if (! other.start (juce::StringArray { "python3", "-c", script, lockFile().getFullPathName() }))
            return false;

        // Wait for the lock to be taken.
        char buffer[16] {};
        // Seven bytes are exactly the length of "holding", and the read blocks until they arrive.
        // If python3 fails, its error text or an early end gives something else and the result is
        // false.
        return other.readProcessOutput (buffer, 7) == 7 && juce::String (buffer, 7) == "holding";
    }

    juce::File dataFolder() const { return home.getChildFile ("data"); }
    juce::File lockFile() const { return dataFolder().getChildFile (SingleInstanceLock::lockFileName); }
};

TEST_F (SingleInstanceLockTest, AnotherProcessHoldingTheFolderIsAskedToComeForward)
{
    juce::ChildProcess other;
    ASSERT_TRUE (startOtherHolder (other));

    {
        SingleInstanceLock lock (dataFolder(), [] {});
        EXPECT_TRUE (lock.isHeldElsewhere());
        EXPECT_TRUE (lock.askHolderToComeForward());
    }

    // The system drops a record lock when its process ends, so the end must be awaited before the
    // folder is tried again below.
    ASSERT_TRUE (other.waitForProcessToFinish (5000));
    EXPECT_TRUE (other.readAllProcessOutput().contains ("asked to come forward"));

    // Its lock went with it.
    SingleInstanceLock lock (dataFolder(), [] {});
    EXPECT_FALSE (lock.isHeldElsewhere());
    EXPECT_FALSE (lock.askHolderToComeForward());
}

TEST_F (SingleInstanceLockTest, TheHolderComesForwardOnTheMessageThreadAndKeepsRunning)
{
    int calls = 0;
    SingleInstanceLock lock (dataFolder(), [&calls]
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        ++calls;
    });
    // Holding the lock comes first: the default action of SIGUSR1 ends a process, so a signal sent
    // without a handler in place would stop the whole test run.
    ASSERT_FALSE (lock.isHeldElsewhere());
    EXPECT_TRUE (lockFile().existsAsFile());

    ASSERT_EQ (kill (getpid(), SIGUSR1), 0); // what a later instance sends
    EXPECT_TRUE (testkit::pumpUntil ([&] { return calls == 1; }, 2000));
    // Waiting on after the first call gives a wrongly repeated one time to show up.
    testkit::pumpFor (300);
    EXPECT_EQ (calls, 1) << "once per request";

    // Another process finds the folder taken.
    juce::ChildProcess probe;
    // The probe runs outside this process for two reasons: a lock attempt from inside would
    // succeed, and closing a second descriptor of the file here would release the lock under test.
    // It opens without creating, so the lock file must already exist.
    ASSERT_TRUE (probe.start (juce::StringArray { "python3", "-c",
        "import fcntl, os, sys\n"
        "fd = os.open(sys.argv[1], os.O_RDWR)\n"
        "try:\n    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB); print('free')\n"
        "except OSError:\n    print('taken')\n",
        lockFile().getFullPathName() }));
    EXPECT_EQ (probe.readAllProcessOutput().trim(), "taken");
}
