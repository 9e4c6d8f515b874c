#pragma once

#include "library/TV2DataSets.h"
#include "library/VrnSubPresets.h"

#include <array>
#include <vector>

/** The five kinds of preset and how each is written into and read from the
    flat list of named texts that VrnSubPresets stores:

    0 subgroups ("GRP_Presets.xml"): for each subgroup i (0 to 7) the keys
      i_Name, i_Volume, i_toggleMute, i_Channel1, i_Channel2,
      i_PitchShiftDefeat and i_GroupColor;
    1 channel dynamics ("DYN_Presets.xml"): "DynamicsData", the 44-byte block text;
    2 channel equaliser ("EQ_Presets.xml"): "Gain"b and "Freq"b for each band b;
    3 delay ("DLY_Presets.xml"): "FX1Data", the 40-byte block text;
    4 reverb ("REV_Presets.xml"): "FX2Data", the 36-byte block text.

    Numbers are written in the framework's default form (six significant
    digits). Reading a preset checks every value as the library checks the
    same values read from its file (RecordLimits), so nothing out of range
    reaches the records or the engine.

    The name "Reset" is reserved: it heads every list, stands for the
    defaults of its kind and is never stored or deleted; an empty name is
    never stored or offered either. Pure functions over records; message
    thread, like the records.
*/
namespace SubPresetKeys
{
using ParameterMap = VrnSubPresets::ParameterMap;

enum Kind : int
{
    groups = 0,
    channelDynamics = 1,
    channelEqualiser = 2,
    delay = 3,
    reverb = 4
};

inline constexpr int numKinds = 5;

/** The endings of the kinds' control IDs: the list "cmb_SubPreset_" + ending,
    the buttons "btn_SubPreset_Add_" + ending and "btn_SubPreset_Del_" + ending. */
inline constexpr std::array<const char*, numKinds> kindEndings { "Group", "ChannelDyn", "ChannelEq", "Delay", "Reverb" };

inline constexpr auto resetName = "Reset";

bool isKind (int kind) noexcept;

/** The preset file of a kind (nullptr for any other number). */
const char* fileForKind (int kind) noexcept;

/** The kind a control belongs to, from the end of its ID: "ChannelEq" 2,
    "Delay" 3, "Reverb" 4, "ChannelDyn" 1, anything else 0. */
int kindForComponentId (const juce::String& componentId);

/** The ID of a kind's preset list, "cmb_SubPreset_" + its ending. */
juce::String listIdForKind (int kind);

/** A name that may be stored or deleted: not empty and not "Reset". */
bool isStorableName (const juce::String& name);

/** The names a kind's list offers, in order: "Reset", then every stored
    preset in file order, leaving out empty names and "Reset". */
juce::StringArray listNames (const VrnSubPresets& presets, int kind);

//==============================================================================
ParameterMap fromGroups (const std::array<TV2DataSets::SubGroupStructure, 8>& groups);

/** Sets each subgroup field whose key has a non-empty text; the others keep
    their values. Subgroup IDs are not stored and stay. */
void applyToGroups (const ParameterMap& map, std::array<TV2DataSets::SubGroupStructure, 8>& groups);

ParameterMap fromDynamics (const TV2DataSets::DynamicsBlock& dynamics);

/** Replaces the block when "DynamicsData" decodes to exactly 44 bytes; false
    (nothing changed) otherwise. */
bool applyToDynamics (const ParameterMap& map, TV2DataSets::DynamicsBlock& dynamics);

struct EqBandSetting
{
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
};

ParameterMap fromEqualiserBands (const std::vector<EqBandSetting>& bands);

/** Six flat bands at 80, 300, 600, 1000, 3200 and 5400 Hz. */
ParameterMap flatEqualiser();

ParameterMap fromDelay (const TV2DataSets::DelayBlock& delay);

/** Copies the decoded "FX1Data" over the start of the block (a shorter block
    only its leading bytes); a longer or malformed text changes nothing and
    gives false. */
bool applyToDelay (const ParameterMap& map, TV2DataSets::DelayBlock& delay);

ParameterMap fromReverb (const TV2DataSets::ReverbBlock& reverb);

/** As applyToDelay, for "FX2Data" and the 36-byte block. */
bool applyToReverb (const ParameterMap& map, TV2DataSets::ReverbBlock& reverb);
} // namespace SubPresetKeys
