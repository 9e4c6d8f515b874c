// The library file read at start-up: bytes of Tovrana2SetLists.xml.
#include "FuzzTarget.h"

#include "library/TV2FileManager.h"

TOVRANA_FUZZ_TARGET (library_file)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    folder.getChildFile ("Tovrana2SetLists.xml").replaceWithData (data, size);

    TV2FileManager::SetListArray setLists;
    TV2FileManager manager (&setLists, folder, [] (const juce::String&) -> void* { return nullptr; });
    manager.LoadLibrary();
    return 0;
}
