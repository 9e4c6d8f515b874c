// Presets: capturing the settings of a kind into a preset, applying a preset
// (or the defaults, "Reset") to the current song, the selected strip and the
// engine, and the two strip resets.
#include "PluginProcessor.h"

#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "library/SubPresetKeys.h"

using namespace TV2DataSets;

namespace
{
// Copies each band in index order, keeping its frequency and gain; CaptureSubpreset passes the
// result to Keys::fromEqualiserBands.
std::vector<SubPresetKeys::EqBandSetting> bandsOf (const VrnEqualizerCore& equalizer)
{
    std::vector<SubPresetKeys::EqBandSetting> bands;
    for (int b = 0; b < equalizer.getNumBands(); ++b)
        bands.push_back ({ equalizer.getBand (b).frequency, equalizer.getBand (b).gainDb });
    return bands;
}
} // namespace

// Null stands for three cases: no current song, a selected ID that no track of the song has, or a
// track without a strip. A caller that has tested the result once may therefore use track->strip
// directly.
TrackStructure* PluginProjectAudioProcessor::getSelectedTrackWithStrip() const
{
    auto* song = getCurrentSong();
    if (song == nullptr)
        return nullptr;

    // Loaded once, so the whole search compares against one ID even if the selection changes
    // meanwhile.
    const auto id = selectedTrackId.load();
    auto* track = song->tracks.findIf ([id] (const TrackStructure& t) { return t.ID == id; });
    return track != nullptr && track->strip != nullptr ? track : nullptr;
}

//==============================================================================
void PluginProjectAudioProcessor::RecallSubpreset (int kind, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    namespace Keys = SubPresetKeys;
    if (! Keys::isKind (kind))
        return;

    // The reset name is a command, not a stored preset; SaveSubpreset refuses it for that reason.
    const bool reset = name == Keys::resetName;
    // The preset is read only where a branch calls this, so a reset never reads one.
    auto load = [&] { return reset ? Keys::ParameterMap() : presets->LoadPreset (Keys::fileForKind (kind), name); };

    auto* song = getCurrentSong();

    if (kind == Keys::groups)
    {
        if (song == nullptr)
            return;

        if (reset)
        {
            for (int m = 0; m < numSubGroups; ++m)
            {
                // Groups and song records are paired by index. The record is filled from
                // ownGroupData between the two UpdateGroupData calls, so the second call hands the
                // group a record that already holds the reset values.
                auto& group = *groups[m];
                auto& record = song->subGroups[(size_t) m];
                group.UpdateGroupData (nullptr);
                record = group.ownGroupData;
                group.UpdateGroupData (&record);
                group.bus.requestOutputClear();
            }
        }
        else
        {
            Keys::applyToGroups (load(), song->subGroups);
        }

        // Runs after a reset and after a preset alike. Keys::applyToGroups is given only the
        // song's records, so this pass is what tells the groups to take up their data again.
        for (auto* group : groups)
            group->UpdateGroupData (group->groupData);
        return;
    }

    if (kind == Keys::channelDynamics || kind == Keys::channelEqualiser)
    {
        auto* track = getSelectedTrackWithStrip();
        if (track == nullptr)
            return;
        auto* strip = track->strip;

        if (reset)
        {
            if (kind == Keys::channelDynamics)
                setDynToDefault (strip);
            else
                setEqToFlat (strip);
            return;
        }

        const auto map = load();
        if (kind == Keys::channelDynamics)
        {
            // An empty map leaves the track and the strip as they were, and the editor gets no
            // message.
            if (map.empty())
                return;
            Keys::applyToDynamics (map, track->DynamicsData);
            // The on state comes from the track's own switch, so a preset changes the settings
            // without turning the dynamics on or off. It must be set before the snapshot is handed
            // to the strip.
            track->DynamicsData.dynamicsOn = track->toggleDyn;
            strip->dynamics.setSnapshot (track->DynamicsData);
        }
        else if (! map.empty())
        {
            // The equaliser takes the map first and the track's string is then read back from it,
            // so the song stores what the equaliser really holds.
            strip->chain.equalizer.setSnapshot (map);
            track->EqualizerData = strip->chain.equalizer.getEqParametersAsCSVString();
        }

        sendMessageToEditor ("UpdateTrackEditPanel");
        return;
    }

    if (song == nullptr)
        return;

    // The delay and reverb blocks: the effect takes the song's block at once,
    // and the effect page shows it on the message.
    auto recallBlock = [&] (auto& block, auto apply, bool (PluginProjectAudioProcessor::*restore)(), const char* message)
    {
        // block is a reference, so decay_t strips it to the plain type, whose default value is the
        // reset state. An empty map returns before the restore and the message.
        if (reset)
            block = std::decay_t<decltype (block)>();
        else if (const auto map = load(); ! map.empty())
            apply (map, block);
        else
            return;

        (this->*restore)();
        sendMessageToEditor (message);
    };

    // Any kind not handled by now counts as reverb, as in CaptureSubpreset's default case; a new
    // kind needs a branch in both.
    if (kind == Keys::delay)
        recallBlock (song->FX1Data, Keys::applyToDelay, &PluginProjectAudioProcessor::restoreDelayFromSong,
                     "RestoreAllDelayParameters");
    else
        recallBlock (song->FX2Data, Keys::applyToReverb, &PluginProjectAudioProcessor::restoreReverbFromSong,
                     "RestoreAllReverbParameters");
}

// Works through strip->track, which must be set; the strip need not be the selected one.
void PluginProjectAudioProcessor::setDynToDefault (TVChannelStripCore* strip)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (strip == nullptr)
        return;

    auto& track = *strip->track;
    track.DynamicsData = VRD1_DSP::DefaultParameters;
    // The defaults have just overwritten the on flag, so it is taken from toggleDyn again: with
    // toggleDyn true the dynamics stay on, whatever the defaults say.
    track.DynamicsData.dynamicsOn = track.toggleDyn;
    strip->dynamics.setSnapshot (track.DynamicsData);
    sendMessageToEditor ("UpdateTrackEditPanel");
}

void PluginProjectAudioProcessor::setEqToFlat (TVChannelStripCore* strip)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (strip == nullptr)
        return;

    strip->chain.equalizer.setSnapshot (SubPresetKeys::flatEqualiser());
    strip->track->EqualizerData = strip->chain.equalizer.getEqParametersAsCSVString();
}

//==============================================================================
std::optional<VrnSubPresets::ParameterMap> PluginProjectAudioProcessor::CaptureSubpreset (int kind)
{
    JUCE_ASSERT_MESSAGE_THREAD
    namespace Keys = SubPresetKeys;

    if (kind == Keys::channelDynamics || kind == Keys::channelEqualiser)
    {
        const auto* track = getSelectedTrackWithStrip();
        if (track == nullptr)
            return std::nullopt;
        return kind == Keys::channelDynamics ? Keys::fromDynamics (track->DynamicsData)
                                             : Keys::fromEqualiserBands (bandsOf (track->strip->chain.equalizer));
    }

    // The isKind test matters because the switch below would capture an unknown kind as reverb.
    const auto* song = getCurrentSong();
    if (song == nullptr || ! Keys::isKind (kind))
        return std::nullopt;

    switch (kind)
    {
        case Keys::groups: return Keys::fromGroups (song->subGroups);
        case Keys::delay: return Keys::fromDelay (song->FX1Data);
        default: return Keys::fromReverb (song->FX2Data);
    }
}

PluginProjectAudioProcessor::PresetSaveResult PluginProjectAudioProcessor::SaveSubpreset (int kind,
                                                                                          const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (name.isEmpty())
        return PresetSaveResult::emptyName;
    if (name == SubPresetKeys::resetName)
        return PresetSaveResult::reservedName;

    // Capturing first also rejects an unknown kind, so fileForKind is reached only with a valid
    // one.
    const auto parameters = CaptureSubpreset (kind);
    if (! parameters)
        return PresetSaveResult::noSource;

    return presets->SavePreset (SubPresetKeys::fileForKind (kind), name, *parameters) ? PresetSaveResult::saved
                                                                                      : PresetSaveResult::writeFailed;
}

// False means an unknown kind, a name that cannot be stored, or a deletion that DeletePreset
// reports as failed; the caller cannot tell which.
bool PluginProjectAudioProcessor::DeleteSubpreset (int kind, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! SubPresetKeys::isKind (kind) || ! SubPresetKeys::isStorableName (name))
        return false;
    return presets->DeletePreset (SubPresetKeys::fileForKind (kind), name);
}
