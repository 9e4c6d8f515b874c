// Test entry point: initialises the framework's GUI system once per process,
// so component tests can run (under Xvfb), and makes processors create the
// main editor, as the application does. Listing the tests needs no display.
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestKit.h"
#include "widgets/VrnCustomWebBrowser.h"

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

namespace
{
// Set in the child of the fork that starts the web view's engine, and only
// there: outside a standalone program that child runs the engine in place of
// this program without starting a new one.
volatile sig_atomic_t inTheWebEnginesChild = 0;

#if defined(__SANITIZE_ADDRESS__)
// The web engine's child keeps only the thread that forked: whatever the
// other threads of this many-threaded program held looks leaked to
// LeakSanitizer when it exits. It leaves without that check, with its exit
// status. Every other process (this program, a child it forks, a program it
// starts) is checked as usual.
void leaveWithoutLeakCheckInTheWebEnginesChild (int status, void*)
{
    if (inTheWebEnginesChild)
        _exit (status);
}
#endif
} // namespace

int main (int argc, char** argv)
{
   #if defined(__SANITIZE_ADDRESS__)
    // Registered after the sanitizer's own check at exit, so it runs first.
    // Registered here rather than in the child: a child that starts a program
    // runs nothing but async-signal-safe code between fork and exec.
    on_exit (leaveWithoutLeakCheckInTheWebEnginesChild, nullptr);
   #endif

    pthread_atfork (nullptr, nullptr, []
    {
        if (! VrnCustomWebBrowser::isTheEnginesFork())
            return;

        inTheWebEnginesChild = 1;
        VrnCustomWebBrowser::letTerminateEndTheEngineProcessNormally();
    });

    // A child program of a test: "--child=<name>" and its arguments.
    if (argc >= 2 && std::strncmp (argv[1], "--child=", 8) == 0)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        juce::StringArray arguments;
        for (int i = 2; i < argc; ++i)
            arguments.add (juce::CharPointer_UTF8 (argv[i]));
        return testkit::runChildProgram (argv[1] + 8, arguments);
    }

    ::testing::InitGoogleTest (&argc, argv);

    bool listingOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--gtest_list_tests") == 0)
            listingOnly = true;

    if (listingOnly)
        return RUN_ALL_TESTS();

    juce::ScopedJuceInitialiser_GUI gui;
    PluginProjectAudioProcessorEditor::makeTheMainEditor();
    return RUN_ALL_TESTS();
}
