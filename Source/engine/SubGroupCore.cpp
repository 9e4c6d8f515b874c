/*
 * Binds a subgroup's bus to a settings record and lets a thread pool run it. UpdateGroupData()
 * pushes the record's values into the bus, so later edits of the record need another call to be
 * heard.
 */
#include "SubGroupCore.h"

TVSubGroupCore::TVSubGroupCore (int groupIndex)
    : juce::ThreadPoolJob ("TV2Group" + juce::String (groupIndex)),
      inputBuffer (bus.inputBuffer),
      outputBuffer (bus.outputBuffer),
      writeIndex (bus.writeIndex),
      fader (bus.fader),
      currentLevel (bus.currentLevel),
      index (groupIndex)
{
    // Set before the bind, because resetOwnGroupData() keeps this ID and derives the name from it:
    // 0 gives "Group 1".
    ownGroupData.ID = groupIndex;
    UpdateGroupData (nullptr);
}

void TVSubGroupCore::resetOwnGroupData()
{
    const auto id = ownGroupData.ID;
    ownGroupData = {};
    ownGroupData.ID = id;
    ownGroupData.Name = "Group " + juce::String (id + 1);
}

void TVSubGroupCore::UpdateGroupData (TV2DataSets::SubGroupStructure* data)
{
    // Another record (another song) fades in; a refresh of the same record,
    // such as a fader moved from the MIDI map, is heard without a break.
    const auto rebinding = data == nullptr || data != groupData;

    if (data != nullptr)
    {
        // The comparison for rebinding must come before this assignment, which would make both
        // pointers equal.
        groupData = data;
    }
    else
    {
        resetOwnGroupData();
        groupData = &ownGroupData;
    }

    const auto& group = *groupData;
    bus.setVolume (group.Volume);
    bus.setMute (group.toggleMute);
    bus.setOutputChannels (group.Channel1, group.Channel2);
    bus.setPitchShiftDefeat (group.PitchShiftDefeat);
    if (rebinding)
        bus.requestFadeIn();
}

void TVSubGroupCore::prepare (float sampleRate, int blockSize, bool phaseVocoderPitch)
{
    bus.prepare (sampleRate, blockSize, phaseVocoderPitch);
}

juce::ThreadPoolJob::JobStatus TVSubGroupCore::runJob()
{
    // Denormal handling is set per thread, so a pool thread needs its own.
    const juce::ScopedNoDenormals noDenormals;
    ProcessChunk();
    // One run handles one block; the pool then drops the job.
    return jobHasFinished;
}

void TVSubGroupCore::setPitchSemitone (float semitones)
{
    bus.setPitchSemitones (semitones);
}
