// Starts the real application and asks it to quit the way the system does.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <unistd.h>

#include "support/TestKit.h"

class AppLifecycle : public testkit::TempHomeTest,
                     public ::testing::WithParamInterface<int> {};

TEST_P (AppLifecycle, QuitsCleanlyOnSignal)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { TOVRANA_APP_PATH }, 0));

    // Give it time to open its window and enter the event loop.
    juce::Thread::sleep (1500);
    ASSERT_TRUE (app.isRunning()) << "the application ended by itself";

    // ChildProcess has no pid accessor: the application is this process's child.
    juce::ChildProcess pgrep;
    ASSERT_TRUE (pgrep.start (juce::StringArray { "pgrep", "-P", juce::String ((int) getpid()), "-x", "Tovrana2" }));
    const auto pid = pgrep.readAllProcessOutput().trim().getIntValue();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (kill (pid, GetParam()), 0);

    ASSERT_TRUE (app.waitForProcessToFinish (10000)) << "did not quit";
    EXPECT_EQ (app.getExitCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Signals, AppLifecycle, ::testing::Values (SIGTERM, SIGINT),
                          [] (const auto& info) { return info.param == SIGTERM ? std::string ("SIGTERM") : std::string ("SIGINT"); });
