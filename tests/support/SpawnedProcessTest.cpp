// A program started by a test, where the sanitizer run must see what goes
// wrong in it: its end by a signal and its output reach the test.
#include "support/SpawnedProcess.h"
#include "support/TestKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>

namespace
{
const std::string shell = "/bin/sh";

/** What the test program wrote to its standard output and error while
    function ran. */
std::pair<std::string, std::string> capturedOutput (const std::function<void()>& function)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    function();
    auto err = ::testing::internal::GetCapturedStderr();
    auto out = ::testing::internal::GetCapturedStdout();
    return { out, err };
}
} // namespace

TEST (SpawnedProcess, TellsAnEndByASignalFromAnExit)
{
    const struct
    {
        const char* script;
        bool bySignal;
        int code;
    } cases[] = {
        { "exit 0", false, 0 },
        { "exit 3", false, 3 },
        { "kill -TERM $$", true, 128 + SIGTERM },
        { "kill -ABRT $$", true, 128 + SIGABRT }, // how a sanitizer stops a program with abort_on_error=1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        testkit::SpawnedProcess child (shell, { "-c", c.script });
        ASSERT_TRUE (child.started());
        ASSERT_TRUE (child.waitForEnd (10000));
        EXPECT_EQ (child.diedBySignal(), c.bySignal);
        EXPECT_EQ (child.exitCode(), c.code);
    }
}

TEST (SpawnedProcess, TheChildsOutputReachesTheTestProgramsOwn)
{
    const auto script = "echo 'to standard output'; echo 'to standard error' >&2; kill -ABRT $$";

    // By default the child writes to the test program's own output.
    {
        const auto [out, err] = capturedOutput ([&] {
            testkit::SpawnedProcess child (shell, { "-c", script });
            ASSERT_TRUE (child.started());
            ASSERT_TRUE (child.waitForEnd (10000));
        });
        EXPECT_NE (out.find ("to standard output"), std::string::npos) << out;
        EXPECT_NE (err.find ("to standard error"), std::string::npos) << err;
    }

    // Kept in a file for the test to read, and copied to the test's standard
    // error once the child has ended (also when a signal ended it).
    const auto file = juce::File::createTempFile (".txt");
    {
        const auto [out, err] = capturedOutput ([&] {
            testkit::SpawnedProcess child (shell, { "-c", script }, {}, file.getFullPathName().toStdString());
            ASSERT_TRUE (child.started());
            ASSERT_TRUE (child.waitForEnd (10000));
            EXPECT_TRUE (file.loadFileAsString().contains ("to standard output"));
            EXPECT_TRUE (file.loadFileAsString().contains ("to standard error"));
        });
        EXPECT_EQ (out, "");
        EXPECT_NE (err.find ("to standard output"), std::string::npos) << err;
        EXPECT_NE (err.find ("to standard error"), std::string::npos) << err;
    }

    // A child killed with the object still running has its output copied too.
    {
        const auto [out, err] = capturedOutput ([&] {
            testkit::SpawnedProcess child (shell, { "-c", "echo 'before the kill' >&2; exec sleep 30" }, {},
                                           file.getFullPathName().toStdString());
            ASSERT_TRUE (child.started());
            ASSERT_TRUE (testkit::pumpUntil ([&] { return file.loadFileAsString().contains ("before the kill"); }, 10000));
        });
        EXPECT_NE (err.find ("before the kill"), std::string::npos) << err;
    }
    file.deleteFile();

    // Standard output on a pipe of the test's, standard error the test's own.
    int fds[2];
    ASSERT_EQ (pipe2 (fds, O_CLOEXEC), 0);
    {
        const auto [out, err] = capturedOutput ([&] {
            testkit::SpawnedProcess child (shell, { "-c", script }, {}, {}, fds[1]);
            ASSERT_TRUE (child.started());
            ASSERT_TRUE (child.waitForEnd (10000));
        });
        EXPECT_EQ (out, "");
        EXPECT_NE (err.find ("to standard error"), std::string::npos) << err;
    }
    close (fds[1]);
    char buffer[64] {};
    EXPECT_EQ (std::string (buffer, (size_t) juce::jmax ((ssize_t) 0, read (fds[0], buffer, sizeof (buffer) - 1))),
               "to standard output\n");
    close (fds[0]);
}

