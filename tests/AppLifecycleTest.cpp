// Starts the real application and asks it to quit the way the system does;
// starts it twice over one data folder.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "support/SpawnedProcess.h"
#include "support/TestKit.h"

namespace
{
/** The application as a child process with the current environment (the
    test's HOME), writing to the test's own output. */
class RunningApp : public testkit::SpawnedProcess
{
public:
    explicit RunningApp (std::vector<std::string> arguments = {})
        : SpawnedProcess (TOVRANA_APP_PATH, std::move (arguments))
    {
    }

    /** Waits for the process to end; returns its exit code, or -1 on a time-out. */
    int waitForExit (int timeoutMs) { return waitForEnd (timeoutMs) ? exitCode() : -1; }
};

bool displayAvailable()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace

class AppLifecycle : public testkit::TempHomeTest
{
protected:
    juce::File dataFolder() const { return home.getChildFile (".config/Varnook Sonics/Tovrana2"); }
    juce::File settingsFile() const { return dataFolder().getChildFile ("Tovrana2.settings"); }
    juce::File optionsFile() const { return dataFolder().getChildFile ("Tovrana2.globals"); }

    /** Waits until the processor has written its options and the window has had time to show. */
    bool waitUntilUp (RunningApp& app)
    {
        if (! testkit::pumpUntil ([&] { return optionsFile().existsAsFile() || ! app.isRunning(); }, 15000))
            return false;
        juce::Thread::sleep (1500);
        return app.isRunning();
    }
};

class AppLifecycleSignals : public AppLifecycle,
                            public ::testing::WithParamInterface<int> {};

TEST_P (AppLifecycleSignals, QuitsOnTheSignalWithTheSameSavingAsTheCloseButton)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    RunningApp app;
    ASSERT_TRUE (app.started());
    ASSERT_TRUE (waitUntilUp (app)) << "the application ended by itself";
    EXPECT_FALSE (settingsFile().exists()) << "the shell's settings are written when it quits";

    ASSERT_TRUE (app.signal (GetParam()));
    EXPECT_EQ (app.waitForExit (15000), 0);

    // The window's and the holder's keys, saved by the shut-down.
    ASSERT_TRUE (settingsFile().existsAsFile());
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (settingsFile(), options);
    const auto bounds = juce::StringArray::fromTokens (settings.getValue ("WindowBounds"), " ", {});
    ASSERT_GE (bounds.size(), 4) << settings.getValue ("WindowBounds");
    EXPECT_EQ (bounds[2].getIntValue(), 1024 + 2) << "the editor's width inside the window's frame";
    EXPECT_EQ (settings.getValue ("filterState"), "0.");
    EXPECT_EQ (settings.getValue ("shouldMuteInput"), "1");
    EXPECT_TRUE (settings.containsKey ("audioSetup"));
}

INSTANTIATE_TEST_SUITE_P (Signals, AppLifecycleSignals, ::testing::Values (SIGTERM, SIGINT),
                          [] (const auto& info) { return info.param == SIGTERM ? std::string ("SIGTERM") : std::string ("SIGINT"); });

TEST_F (AppLifecycle, ASecondStartOverTheSameDataFolderLeavesAndMakesNoProcessor)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    RunningApp first;
    ASSERT_TRUE (first.started());
    ASSERT_TRUE (waitUntilUp (first));
    const auto optionsWritten = optionsFile().getLastModificationTime();

    {
        RunningApp second;
        ASSERT_TRUE (second.started());
        EXPECT_EQ (second.waitForExit (15000), 0) << "the second start leaves by itself";
    }

    EXPECT_TRUE (first.isRunning()) << "the request to come forward does not end the first";
    EXPECT_EQ (optionsFile().getLastModificationTime(), optionsWritten) << "no second processor wrote the options";
    EXPECT_FALSE (settingsFile().exists()) << "no second window stored its bounds";

    // Another data folder is another library: a start there runs.
    const auto firstHome = home.getFullPathName();
    const auto otherHome = scratch().getChildFile ("other-home");
    ASSERT_TRUE (otherHome.createDirectory());
    setenv ("HOME", otherHome.getFullPathName().toRawUTF8(), 1);
    RunningApp elsewhere;
    setenv ("HOME", firstHome.toRawUTF8(), 1);
    ASSERT_TRUE (elsewhere.started());
    EXPECT_TRUE (testkit::pumpUntil ([&] { return otherHome.getChildFile (".config/Varnook Sonics/Tovrana2/Tovrana2.globals").existsAsFile(); }, 15000));
    juce::Thread::sleep (500);
    EXPECT_TRUE (elsewhere.isRunning());

    ASSERT_TRUE (elsewhere.signal (SIGTERM));
    ASSERT_TRUE (first.signal (SIGTERM));
    EXPECT_EQ (elsewhere.waitForExit (15000), 0);
    EXPECT_EQ (first.waitForExit (15000), 0);
    EXPECT_TRUE (settingsFile().existsAsFile());
}

// The web view's engine runs as this program started again with the view's
// pipes. Closing a view sends that process SIGTERM when it is slow to quit
// and then waits for it to exit: ended by the signal, it would be waited for
// forever.
TEST_F (AppLifecycle, TheWebViewsEngineProcessExitsNormallyOnSigterm)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    int toEngine[2], fromEngine[2];
    ASSERT_EQ (pipe (toEngine), 0);
    ASSERT_EQ (pipe (fromEngine), 0);

    {
        RunningApp engine ({ "--juce-gtkwebkitfork-child", std::to_string (toEngine[0]), std::to_string (fromEngine[1]) });
        ASSERT_TRUE (engine.started());

        // Once up, it names its window and reports its first page.
        pollfd up { fromEngine[0], POLLIN, 0 };
        ASSERT_EQ (poll (&up, 1, 30000), 1) << "the engine process said nothing";
        ASSERT_TRUE (engine.isRunning());

        ASSERT_TRUE (engine.signal (SIGTERM));
        EXPECT_EQ (engine.waitForExit (15000), 0);
    }

    for (auto fd : { toEngine[0], toEngine[1], fromEngine[0], fromEngine[1] })
        close (fd);
}
