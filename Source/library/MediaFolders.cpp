#include "library/MediaFolders.h"

namespace MediaFolders
{
juce::String legalName (const juce::String& name)
{
    return name.removeCharacters ("\"#@,;:<>*^|?/\\").substring (0, 1024);
}

juce::File songMediaFolder (const juce::File& baseFolder, const TV2DataSets::SetListStructure& setList,
                            const TV2DataSets::SongStructure& song)
{
    return baseFolder.getChildFile ("Tovrana2")
        .getChildFile (legalName (setList.Name) + "_" + setList.UUID)
        .getChildFile (legalName (song.Name) + "_" + song.UUID);
}
} // namespace MediaFolders
