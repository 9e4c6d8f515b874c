// Test entry point: initialises the framework's GUI system once per process,
// so component tests can run (under Xvfb), and makes processors create the
// main editor, as the application does. Listing the tests needs no display.
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestKit.h"

#include <cstring>

int main (int argc, char** argv)
{
    testkit::watchForTheWebEnginesFork();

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

    testkit::runInFoldersOfItsOwn();

    juce::ScopedJuceInitialiser_GUI gui;
    PluginProjectAudioProcessorEditor::makeTheMainEditor();
    return RUN_ALL_TESTS();
}
