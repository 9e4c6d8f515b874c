// A program that crashes on purpose, for the crash-log tests:
//
//   tovrana_crash_child processor      the application's processor installs the
//                                      crash log, then a null pointer is written
//   tovrana_crash_child thread FOLDER  the log goes to FOLDER; a worker thread
//                                      raises SIGFPE
//   tovrana_crash_child abort FOLDER   the log goes to FOLDER; abort()
//
// It never returns normally: exit code 3 means the crash did not happen.
#include "engine/PluginProcessor.h"
#include "platform/CrashLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdlib>
#include <thread>

// The null pointer's write must reach the signal handler in every build: the
// undefined-behaviour checker would otherwise stop the program first.
extern "C" __attribute__ ((noinline, visibility ("default"), no_sanitize ("null"))) void crashOnPurpose (int how)
{
    // Work after each call keeps this frame on the stack (no tail call).
    volatile int after = 0;

    if (how == 0)
    {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    else if (how == 1)
    {
        std::raise (SIGFPE);
    }
    else
    {
        std::abort();
    }
    after = after + 1;
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::String mode = argc > 1 ? argv[1] : "";

    if (mode == "processor")
    {
        // As the application: the processor installs the crash log itself.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        PluginProjectAudioProcessor processor;
        crashOnPurpose (0);
    }
    else if (argc > 2)
    {
        CrashLog::install (juce::File (juce::CharPointer_UTF8 (argv[2])));
        if (mode == "thread")
            std::thread ([] { crashOnPurpose (1); }).join();
        else if (mode == "abort")
            crashOnPurpose (2);
    }

    return 3;
}
