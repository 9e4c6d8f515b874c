#pragma once

#include <juce_core/juce_core.h>

/** The crash log. When the program receives a fatal signal (SIGFPE, SIGILL,
    SIGSEGV, SIGBUS, SIGABRT or SIGSYS), "CrashLog.txt" in the data folder is
    replaced with the local time, the operating system and the call stack of
    the thread that received the signal, and then the process ends at once
    (the framework's crash handler kills it): nothing is saved.

    The writer runs inside the signal handler, while the program's memory may
    be damaged and other threads go on, so install() prepares everything it
    needs in static memory first (the paths, the operating system's line, the
    month names, the local time's offsets for the coming year). The writer
    then only formats numbers into fixed buffers and calls write(2) and the
    like: no allocation, no locks of its own. The text goes to a temporary
    file in the same folder that is renamed over the log, so a crash while
    writing leaves the previous log whole.

    Installed once, by the processor, when the program runs as the standalone
    application. install() is for the message thread at start-up. */
namespace CrashLog
{
static constexpr const char* fileName = "CrashLog.txt";

/** Makes the writer the handler of the fatal signals, writing into
    dataFolder (created when the crash comes, if missing). */
void install (const juce::File& dataFolder);
} // namespace CrashLog
