#pragma once

// The processor keeps its data folder under HOME: benchmarks that start one
// give it a scratch HOME of its own, away from the user's library, deleted
// afterwards.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace bench
{
struct ScratchHome
{
    explicit ScratchHome (const char* name = "tovrana-bench-home")
    {
        if (const char* value = std::getenv ("HOME"))
            previous = value;
        if (const char* value = std::getenv ("XDG_CONFIG_HOME"))
            previousConfig = value;
        folder = juce::File::createTempFile (name);
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScratchHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        if (previousConfig.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    juce::String previous, previousConfig;
};
} // namespace bench
