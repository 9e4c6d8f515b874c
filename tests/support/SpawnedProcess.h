#pragma once

// A program that a test runs as its child: started without a shell, with
// settings added to the test's environment; killed and reaped if it still runs
// when the object goes. Whatever the child writes ends up in the test
// program's own output, at once or once the child has ended: a sanitizer's
// report from the child then shows in the test's log, where the sanitizer run
// looks for reports. A child that a sanitizer stops dies by a signal, which
// diedBySignal() tells (the framework's ChildProcess reads that as exit code 0).

#include <string>
#include <sys/types.h>
#include <vector>

namespace testkit
{
class SpawnedProcess
{
public:
    /** Starts path with the arguments; environment holds "NAME=value" settings
        that go ahead of an inherited value of the same name. With no
        outputFile, standard output and error are the test program's own;
        otherwise both go to outputFile, which is copied to the test program's
        standard error once the child has ended. A standardOutput descriptor
        (a pipe's writing end, say) takes standard output instead; standard
        error stays as outputFile says. See started(). */
    SpawnedProcess (const std::string& path, std::vector<std::string> arguments,
                    std::vector<std::string> environment = {}, const std::string& outputFile = {},
                    int standardOutput = -1);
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
    std::string program, outputFile;
    pid_t pid = -1;
    bool ended = false, signalled = false;
    int code = -1;

    void reaped (int status);

    SpawnedProcess (const SpawnedProcess&) = delete;
    SpawnedProcess& operator= (const SpawnedProcess&) = delete;
};
} // namespace testkit
