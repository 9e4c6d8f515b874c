/*
 * Starts a child process, polls for its end and collects its exit status once. isRunning() and the
 * destructor both wait on the child and hand its status to reaped(), which sets the results and
 * copies the output file to standard error. waitForEnd() polls isRunning(), so the exit code and
 * signal flag mean nothing until one of these has seen the end.
 */
#include "support/SpawnedProcess.h"

#include "support/TestKit.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testkit
{
namespace
{
void writeAll (int fd, const char* data, size_t size)
{
    // write may take only part of the data, so each round goes on from where the last one stopped.
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= (size_t) written;
    }
}
} // namespace

SpawnedProcess::SpawnedProcess (const std::string& path, std::vector<std::string> arguments,
                                std::vector<std::string> environment, const std::string& outputFileToUse,
                                int standardOutput)
    : program (path), outputFile (outputFileToUse)
{
    // These pointers lead into program and the by-value parameters, which must stay unchanged
    // until posix_spawn returns.
    std::vector<char*> argv { program.data() };
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    std::vector<char*> envp;
    for (auto& setting : environment)
        envp.push_back (setting.data());
    for (auto** variable = environ; *variable != nullptr; ++variable)
        envp.push_back (*variable);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (! outputFile.empty())
    {
        // The child carries these actions out in order: standard error must be the file already
        // when standard output is made a copy of it.
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (standardOutput < 0)
            posix_spawn_file_actions_adddup2 (&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    if (standardOutput >= 0)
        posix_spawn_file_actions_adddup2 (&actions, standardOutput, STDOUT_FILENO);
    // A pid of -1 makes started() and isRunning() answer false.
    if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
}

SpawnedProcess::~SpawnedProcess()
{
    if (isRunning())
    {
        kill (pid, SIGKILL);
        int status = 0;
        if (waitpid (pid, &status, 0) == pid)
            reaped (status);
    }
}

bool SpawnedProcess::isRunning()
{
    // Once reaped, the pid may belong to another process, so it is not waited for again.
    if (pid <= 0 || ended)
        return false;

    int status = 0;
    if (waitpid (pid, &status, WNOHANG) != pid)
        return true;

    reaped (status);
    return false;
}

void SpawnedProcess::reaped (int status)
{
    ended = true;
    signalled = WIFSIGNALED (status);
    // An abort, signal 6, gives 134.
    code = signalled ? 128 + WTERMSIG (status) : WEXITSTATUS (status);

    if (outputFile.empty())
        return;

    // Into the test's log, where the sanitizer run searches for reports.
    const auto output = juce::File (outputFile).loadFileAsString().toStdString();
    const auto header = "--- output of " + program + " (ended with " + std::to_string (code) + ") ---\n";
    writeAll (STDERR_FILENO, header.data(), header.size());
    writeAll (STDERR_FILENO, output.data(), output.size());
    if (! output.empty() && output.back() != '\n')
        writeAll (STDERR_FILENO, "\n", 1);
    const std::string footer = "--- end of its output ---\n";
    writeAll (STDERR_FILENO, footer.data(), footer.size());
}

bool SpawnedProcess::waitForEnd (int timeoutMs)
{
    return pumpUntil ([this] { return ! isRunning(); }, timeoutMs);
}

bool SpawnedProcess::signal (int sig) const
{
    return pid > 0 && kill (pid, sig) == 0;
}
} // namespace testkit
