#pragma once

#include "library/TV2DataSets.h"

// Stand-in until the shared media-folder helpers land on main.
namespace MediaFolders
{
juce::String legalName (const juce::String& name);
juce::File songMediaFolder (const juce::File& baseFolder, const TV2DataSets::SetListStructure& setList,
                            const TV2DataSets::SongStructure& song);
} // namespace MediaFolders
