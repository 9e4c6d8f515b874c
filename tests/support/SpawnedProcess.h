#pragma once

// A program that a test runs as its child: started without a shell, with
// settings added to the test's environment and its output kept in a file or
// discarded; killed and reaped if it still runs when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace testkit
{
class SpawnedProcess
{
public:
    /** Starts path with the arguments; environment holds "NAME=value" settings
        that go ahead of an inherited value of the same name. Standard output
        and error both go to outputFile. See started(). */
    SpawnedProcess (const std::string& path, std::vector<std::string> arguments,
                    std::vector<std::string> environment = {}, const std::string& outputFile = "/dev/null");
    ~SpawnedProcess();

    bool started() const { return pid > 0; }

    /** Whether it still runs (it is reaped once it has ended). */
    bool isRunning();

    /** Runs the message loop until it has ended; false after timeoutMs. */
    bool waitForEnd (int timeoutMs);

    /** Once ended: whether a signal ended it, and its exit code (128 plus the
        signal's number when a signal ended it). */
    bool diedBySignal() const { return signalled; }
    int exitCode() const { return code; }

    bool signal (int sig) const;

private:
    pid_t pid = -1;
    bool ended = false, signalled = false;
    int code = -1;

    SpawnedProcess (const SpawnedProcess&) = delete;
    SpawnedProcess& operator= (const SpawnedProcess&) = delete;
};
} // namespace testkit
