// The test program's allocation counter, and, in the sanitizer build, the
// sanitizer's own check of how each block is freed, which the counter must
// leave in place.
#include "support/AllocationCounter.h"
#include "support/TestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Keeps the compiler from leaving out a block that is freed at once.
void* volatile block = nullptr;
} // namespace

TEST (AllocationCounter, CountsTheBlocksItsThreadMakes)
{
    const testkit::AllocationCounter counter;
    block = ::operator new (16);
    ::operator delete (block);
    block = new char[64];
    delete[] static_cast<char*> (block);
    const std::string text (100, 'x');
    EXPECT_EQ (counter.count(), 3);
}

using AllocationFunctions = testkit::TempHomeTest;

// A block made by new[] and freed by delete is reported in the sanitizer
// build, as in any program built with its flags: the test program's
// allocation functions are the sanitizer's there.
TEST_F (AllocationFunctions, AreTheSanitizersInTheSanitizerBuild)
{
   #if ! defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks how blocks are freed";
   #else
    // The child's report goes to a file of the test's: it belongs to this
    // test, not to the sanitizer run's search of the log.
    const auto report = scratch().getChildFile ("report.txt");
    const int reportFd = open (report.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (reportFd, 0);

    const auto pid = fork();
    if (pid == 0)
    {
        dup2 (reportFd, STDERR_FILENO);
        block = new char[16];
        delete static_cast<char*> (block);
        _exit (0);
    }
    close (reportFd);
    ASSERT_GT (pid, 0);

    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    const auto text = report.loadFileAsString();
    EXPECT_FALSE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the mismatch passed unseen";
    EXPECT_TRUE (text.contains ("alloc-dealloc-mismatch")) << text;
   #endif
}
