/*
 * Turns settings records into flat maps of named texts and back, and links control IDs, kind
 * numbers and preset files. The from functions write a map. The applyTo functions look up the same
 * keys, decode the texts and pass the result through RecordLimits. Subgroups are applied field by
 * field, the dynamics, delay and reverb blocks as one text each. No state is kept between calls.
 */
#include "SubPresetKeys.h"

#include "library/RecordLimits.h"
#include "library/SafeFiles.h"

#include <limits>

namespace SubPresetKeys
{
using namespace TV2DataSets;

namespace
{
juce::String numberText (float value)
{
    return juce::String (value);
}

juce::String switchText (bool on)
{
    // Must stay "1" for on, as applyToGroups compares with exactly that text.
    return on ? "1" : "0";
}

/** Copies the decoded text of key over the start of a delay or reverb
    block, then checks the block. */
template <typename Block>
bool applyBlockText (const ParameterMap& map, const char* key, Block& block, void (*check) (Block&))
{
    const auto found = map.find (key);
    if (found == map.end() || ! block.applyText (found->second))
        return false;
    // A text shorter than the block leaves its later bytes as they were, so the check has to see
    // the whole block, old and new bytes together.
    check (block);
    return true;
}

/** The text of a key, or nullptr when the key is missing or its text empty. */
const juce::String* textOf (const ParameterMap& map, const juce::String& key)
{
    // The pointer leads into the map's own entry, so use it only while the map lives and is
    // unchanged.
    const auto found = map.find (key);
    return found != map.end() && found->second.isNotEmpty() ? &found->second : nullptr;
}
} // namespace

bool isKind (int kind) noexcept
{
    return kind >= 0 && kind < numKinds;
}

const char* fileForKind (int kind) noexcept
{
    // The range test has to come before the cast: -1 would become a huge index.
    return isKind (kind) ? VrnSubPresets::kindFiles[(size_t) kind] : nullptr;
}

int kindForComponentId (const juce::String& id)
{
    // "btn_SubPreset_Add_Delay" gives 3. An unknown ID falls through to groups, so callers cannot
    // tell it from a real subgroup control.
    if (id.endsWith ("ChannelEq"))
        return channelEqualiser;
    if (id.endsWith ("Delay"))
        return delay;
    if (id.endsWith ("Reverb"))
        return reverb;
    if (id.endsWith ("ChannelDyn"))
        return channelDynamics;
    return groups;
}

juce::String listIdForKind (int kind)
{
    return isKind (kind) ? juce::String ("cmb_SubPreset_") + kindEndings[(size_t) kind] : juce::String();
}

bool isStorableName (const juce::String& name)
{
    // The comparison is case-sensitive: "reset" may be stored, "Reset" may not.
    return name.isNotEmpty() && name != resetName;
}

juce::StringArray listNames (const VrnSubPresets& presets, int kind)
{
    // For a number that is no kind, the list holds "Reset" alone.
    juce::StringArray names { resetName };
    if (const auto* file = fileForKind (kind))
        for (const auto& name : presets.GetPresetList (file))
            if (isStorableName (name))
                names.add (name);
    return names;
}

//==============================================================================
ParameterMap fromGroups (const std::array<SubGroupStructure, 8>& groups)
{
    ParameterMap map;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        const auto& g = groups[i];
        // Keys count from 0 but the default names from 1, so in a new song "0_Name" holds "Group
        // 1".
        const auto prefix = juce::String ((int) i) + "_";
        map[prefix + "Name"] = g.Name;
        map[prefix + "Volume"] = numberText (g.Volume);
        map[prefix + "toggleMute"] = switchText (g.toggleMute);
        map[prefix + "Channel1"] = juce::String (g.Channel1);
        map[prefix + "Channel2"] = juce::String (g.Channel2);
        map[prefix + "PitchShiftDefeat"] = switchText (g.PitchShiftDefeat);
        map[prefix + "GroupColor"] = g.GroupColor.toString();
    }
    return map;
}

void applyToGroups (const ParameterMap& map, std::array<SubGroupStructure, 8>& groups)
{
    for (size_t i = 0; i < groups.size(); ++i)
    {
        auto& g = groups[i];
        const auto prefix = juce::String ((int) i) + "_";

        if (const auto* text = textOf (map, prefix + "Name"))
            g.Name = *text;
        // The fallback is NaN, not a usable volume, so checkSubGroup below can tell that the text
        // was no number.
        if (const auto* text = textOf (map, prefix + "Volume"))
            g.Volume = (float) SafeFiles::parseDoubleOr (*text, std::numeric_limits<double>::quiet_NaN());
        // Any non-empty text other than "1", such as "true", switches the mute off.
        if (const auto* text = textOf (map, prefix + "toggleMute"))
            g.toggleMute = *text == "1";
        if (const auto* text = textOf (map, prefix + "Channel1"))
            g.Channel1 = SafeFiles::leadingInt (*text);
        if (const auto* text = textOf (map, prefix + "Channel2"))
            g.Channel2 = SafeFiles::leadingInt (*text);
        if (const auto* text = textOf (map, prefix + "PitchShiftDefeat"))
            g.PitchShiftDefeat = *text == "1";
        if (const auto* text = textOf (map, prefix + "GroupColor"))
            g.GroupColor = juce::Colour::fromString (*text);

        // Runs for every subgroup, even one without a key in the map, so kept values are checked
        // too.
        RecordLimits::checkSubGroup (g);
    }
}

//==============================================================================
ParameterMap fromDynamics (const DynamicsBlock& dynamics)
{
    return { { "DynamicsData", dynamics.toText() } };
}

bool applyToDynamics (const ParameterMap& map, DynamicsBlock& dynamics)
{
    const auto found = map.find ("DynamicsData");
    // Decoding goes into a copy, so a failure halfway cannot touch the caller's block.
    auto decoded = dynamics;
    if (found == map.end() || ! decoded.fromText (found->second))
        return false;

    // Checked before the assignment, so the caller's block never holds unchecked values.
    RecordLimits::checkDynamics (decoded);
    dynamics = decoded;
    return true;
}

ParameterMap fromEqualiserBands (const std::vector<EqBandSetting>& bands)
{
    ParameterMap map;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        // Band 0 becomes "Gain0" and "Freq0"; the position in the vector is the only link between
        // the two.
        map["Gain" + juce::String ((int) b)] = numberText (bands[b].gainDb);
        map["Freq" + juce::String ((int) b)] = numberText (bands[b].frequencyHz);
    }
    return map;
}

ParameterMap flatEqualiser()
{
    std::vector<EqBandSetting> bands;
    // The frequency comes first in EqBandSetting; swapped, 80 would become a gain.
    for (const auto hz : { 80.0f, 300.0f, 600.0f, 1000.0f, 3200.0f, 5400.0f })
        bands.push_back ({ hz, 0.0f });
    return fromEqualiserBands (bands);
}

ParameterMap fromDelay (const DelayBlock& delay)
{
    return { { "FX1Data", delay.toText() } };
}

bool applyToDelay (const ParameterMap& map, DelayBlock& delay)
{
    return applyBlockText (map, "FX1Data", delay, RecordLimits::checkDelay);
}

ParameterMap fromReverb (const ReverbBlock& reverb)
{
    return { { "FX2Data", reverb.toText() } };
}

bool applyToReverb (const ParameterMap& map, ReverbBlock& reverb)
{
    return applyBlockText (map, "FX2Data", reverb, RecordLimits::checkReverb);
}
} // namespace SubPresetKeys
