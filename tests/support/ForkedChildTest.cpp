// Children that the test program forks without starting a program: only the
// web engine's child lets SIGTERM end it normally and, in the sanitizer
// build, leaves without the leak check; any other keeps both.
#include "support/TestKit.h"
#include "widgets/VrnCustomWebBrowser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::atomic<int> enginesForks { 0 };

// Registered before main, so before the test program's fork handler: a
// prepare handler registered earlier runs later, when that one has marked
// the engine's fork.
const bool countingForks = pthread_atfork ([] {
    if (testkit::isTheWebEnginesFork())
        ++enginesForks;
}, nullptr, nullptr) == 0;

/** Forks a child that tells the test it runs (after the fork handlers) and
    then does what child says; returns its pid, or -1. */
pid_t forkChild (void (*child)())
{
    int ready[2];
    if (pipe (ready) != 0)
        return -1;

    const auto pid = fork();
    if (pid == 0)
    {
        close (ready[0]);
        const char byte = 1;
        [[maybe_unused]] const auto written = write (ready[1], &byte, 1);
        child();
        _exit (0);
    }

    close (ready[1]);
    pollfd up { ready[0], POLLIN, 0 };
    char byte = 0;
    const bool running = pid > 0 && poll (&up, 1, 10000) == 1 && read (ready[0], &byte, 1) == 1;
    close (ready[0]);
    if (pid > 0 && ! running)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        return -1;
    }
    return pid;
}
} // namespace

// The web views' engines keep their caches and data in the test's HOME.
using ForkedChild = testkit::TempHomeTest;

// The fork that starts the web engine's child is told from the others: only
// that child lets SIGTERM end it normally and, in the sanitizer build, leaves
// without the leak check. Making a view forks more than once (the framework
// runs a program to ask the desktop's colours when it first needs them).
TEST_F (ForkedChild, OnlyTheFrameworksForkOfTheWebEngineIsTheEngines)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";
    ASSERT_TRUE (countingForks);

    auto before = enginesForks.load();
    const auto pid = forkChild ([] {});
    ASSERT_GT (pid, 0);
    waitpid (pid, nullptr, 0);
    EXPECT_EQ (enginesForks.load(), before) << "a fork of the test's own";

    for (int view = 0; view < 2; ++view)
    {
        SCOPED_TRACE (view);
        before = enginesForks.load();
        {
            VrnCustomWebBrowser browser;
            EXPECT_FALSE (testkit::isTheWebEnginesFork()) << "only during the fork";
            EXPECT_EQ (VrnCustomWebBrowser::viewThisThreadIsMaking(), 0u) << "only while it is made";
        }
        EXPECT_EQ (enginesForks.load(), before + 1);
    }
}

TEST_F (ForkedChild, KeepsTheDefaultActionOfSigterm)
{
    const auto pid = forkChild ([] {
        for (;;)
            pause();
    });
    ASSERT_GT (pid, 0);
    ASSERT_EQ (kill (pid, SIGTERM), 0);

    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM)
        << "ended with exit code " << (WIFEXITED (status) ? WEXITSTATUS (status) : -1);
}

TEST_F (ForkedChild, KeepsTheLeakCheckInTheSanitizerBuild)
{
   #if ! defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
   #else
    // Of an option set more than once the last setting holds (the sanitizer
    // run puts the ones it needs after the caller's).
    const auto options = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    if (options.contains ("detect_leaks=")
        && options.fromLastOccurrenceOf ("detect_leaks=", false, false).initialSectionNotContaining (": ,") == "0")
        GTEST_SKIP() << "the leak check is off";

    // The child's report goes to a file of the test's: it belongs to this
    // test, not to the sanitizer run's search of the log.
    const auto report = scratch().getChildFile ("report.txt");
    static int reportFd = -1;
    reportFd = open (report.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (reportFd, 0);

    const auto pid = forkChild ([] {
        dup2 (reportFd, STDERR_FILENO);
        void* (*volatile allocate) (size_t) = std::malloc;
        allocate (64);
        std::exit (0);
    });
    close (reportFd);
    ASSERT_GT (pid, 0);

    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    const auto text = report.loadFileAsString();
    EXPECT_FALSE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the leak passed unseen";
    EXPECT_TRUE (text.contains ("LeakSanitizer")) << text;
   #endif
}
