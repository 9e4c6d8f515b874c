// A preset file: the list of its presets and each preset's values.
#include "FuzzTarget.h"

#include "library/VrnSubPresets.h"

TOVRANA_FUZZ_TARGET (presets)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    const juce::String fileName ("EQ_Presets.xml");
    folder.getChildFile (fileName).replaceWithData (data, size);

    VrnSubPresets presets (folder);
    for (const auto& name : presets.GetPresetList (fileName))
        presets.LoadPreset (fileName, name);
    return 0;
}
