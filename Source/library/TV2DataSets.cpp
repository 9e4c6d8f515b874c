/*
 * Defines the shared colour constants and gives a new song its eight numbered subgroups.
 */
#include "TV2DataSets.h"

namespace TV2DataSets
{
const juce::Colour GroupDefaultColor { 0xc0404450 };

const std::array<juce::Colour, 15> backgroundColorPalette {
    juce::Colour (0xff606060), juce::Colour (0xff3c19a6), juce::Colour (0xff054fb9), juce::Colour (0xff4d869c),
    juce::Colour (0xff795757), juce::Colour (0xff582f0e), juce::Colour (0xff915d17), juce::Colour (0xff19634e),
    juce::Colour (0xff47682c), juce::Colour (0xff403d39), juce::Colour (0xff671e7d), juce::Colour (0xff0d3b66),
    juce::Colour (0xff707594), juce::Colour (0xffa94d73), juce::Colour (0xff943232)
};

const std::array<juce::Colour, 11> foregroundColorPalette {
    juce::Colour (0xffffdf6c), juce::Colour (0xffff9e7d), juce::Colour (0xffffa1d0), juce::Colour (0xffe6b3ff),
    juce::Colour (0xffb6b3ff), juce::Colour (0xff7edcff), juce::Colour (0xffc9ff9e), juce::Colour (0xffc1ffff),
    juce::Colour (0xfff64c6b), juce::Colour (0xff5f9b09), juce::Colour (0xffffffff)
};

// Both defaults pick from the palette by position, so they must be defined after it and follow any
// reordering. The record defaults in the header repeat the same two colours as numbers and must be
// changed along with them.
const juce::Colour TextDefaultColor { foregroundColorPalette[0] };
const juce::Colour MarkerDefaultColor { foregroundColorPalette[8] };

//==============================================================================
SongStructure::SongStructure()
{
    // Replaces the default name "Stereo": IDs run from 0 to 7, names from "Group 1" to "Group 8".
    for (int i = 0; i < (int) subGroups.size(); ++i)
    {
        subGroups[(size_t) i].ID = i;
        subGroups[(size_t) i].Name = "Group " + juce::String (i + 1);
    }
}
} // namespace TV2DataSets
