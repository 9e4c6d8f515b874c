#include "SingleInstanceLock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<bool> comeForwardRequested { false };
struct sigaction previousUsr1 {};

extern "C" void onComeForwardSignal (int)
{
    comeForwardRequested.store (true); // lock-free: safe inside a signal handler
}

static_assert (std::atomic<bool>::is_always_lock_free);

struct flock wholeFileWriteLock()
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}
} // namespace

SingleInstanceLock::SingleInstanceLock (const juce::File& dataFolder, std::function<void()> onComeForward)
    : comeForward (std::move (onComeForward))
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The handler goes in before the lock is taken: a later instance signals
    // the lock's owner at once, and an unhandled SIGUSR1 would end it.
    struct sigaction action {};
    action.sa_handler = onComeForwardSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    handlerInstalled = sigaction (SIGUSR1, &action, &previousUsr1) == 0;

    dataFolder.createDirectory();
    const auto path = dataFolder.getChildFile (lockFileName).getFullPathName();

    // Record locks belong to the process: a child started with fork and exec
    // (the web view's helper) neither holds nor releases them.
    fd = open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);

    if (fd >= 0)
    {
        auto lock = wholeFileWriteLock();
        heldElsewhere = fcntl (fd, F_SETLK, &lock) != 0 && (errno == EACCES || errno == EAGAIN);
    }

    if (! heldElsewhere)
        startTimer (200);
}

SingleInstanceLock::~SingleInstanceLock()
{
    stopTimer();

    if (handlerInstalled)
        sigaction (SIGUSR1, &previousUsr1, nullptr);

    if (fd >= 0)
        close (fd); // releases the lock
}

bool SingleInstanceLock::askHolderToComeForward() const
{
    if (fd < 0 || ! heldElsewhere)
        return false;

    auto query = wholeFileWriteLock();
    if (fcntl (fd, F_GETLK, &query) != 0 || query.l_type == F_UNLCK)
        return false;

    // The system names the owner (0 when it lives in another PID namespace).
    if (query.l_pid <= 0 || query.l_pid == getpid())
        return false;

    return kill (query.l_pid, SIGUSR1) == 0;
}

void SingleInstanceLock::timerCallback()
{
    if (comeForwardRequested.exchange (false) && comeForward != nullptr)
        comeForward();
}
