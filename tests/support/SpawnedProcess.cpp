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
SpawnedProcess::SpawnedProcess (const std::string& path, std::vector<std::string> arguments,
                                std::vector<std::string> environment, const std::string& outputFile)
{
    std::string program = path;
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
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
}

SpawnedProcess::~SpawnedProcess()
{
    if (isRunning())
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

bool SpawnedProcess::isRunning()
{
    if (pid <= 0 || ended)
        return false;

    int status = 0;
    if (waitpid (pid, &status, WNOHANG) != pid)
        return true;

    ended = true;
    signalled = WIFSIGNALED (status);
    code = signalled ? 128 + WTERMSIG (status) : WEXITSTATUS (status);
    return false;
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
