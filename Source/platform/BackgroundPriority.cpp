#include "platform/BackgroundPriority.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <cerrno>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace BackgroundPriority
{
// On Linux the nice level belongs to each thread (a process-wide call with a
// thread's own ID changes only that thread).
bool lowerCallingThread() noexcept
{
   #if JUCE_LINUX
    const auto thread = (id_t) syscall (SYS_gettid);
    return setpriority (PRIO_PROCESS, thread, juce::jmin (19, ofCallingThread() + niceSteps)) == 0;
   #else
    return false;
   #endif
}

int ofCallingThread() noexcept
{
   #if JUCE_LINUX
    errno = 0;
    const auto level = getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid));
    return errno == 0 ? level : 0;
   #else
    return 0;
   #endif
}
} // namespace BackgroundPriority
