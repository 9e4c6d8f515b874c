#pragma once

#include "dsp/TVSubGroupBus.h"
#include "library/TV2DataSets.h"

#include <juce_core/juce_core.h>

/** One of the engine's eight subgroups: its bus (TVSubGroupBus: input
    block, fader, mute, meter, output pair) and the record it is bound to.

    The processor creates all eight at start-up and owns them. The mixer
    page binds each to the current song's record of the same index
    (UpdateGroupData) and shows it through a TVSubGroup strip, which edits
    the bound record and the bus together.

    Threads: construction, UpdateGroupData() and setPitchSemitone() on the
    message thread. The audio thread (or one thread of the group pool, as
    this job) runs ProcessChunk(); it reads the record's values only through
    the bus's atomics, never the record.
*/
class TVSubGroupCore : public juce::ThreadPoolJob
{
public:
    /** The bus of subgroup index (0 to 7), bound to its built-in record
        "Group <index + 1>". */
    explicit TVSubGroupCore (int index);

    /** Binds the subgroup to data (its built-in record, reset to the
        defaults, when null); the bus takes the record's fader, mute,
        outputs and pitch-shift defeat, fading in again when the record is
        another than the one bound before. */
    void UpdateGroupData (TV2DataSets::SubGroupStructure* data);

    /** Audio preparation: the rate and block size of the device. */
    void prepare (float sampleRate, int blockSize, bool phaseVocoderPitch);

    /** Turns the input block mixed by the engine into the output block that
        the engine adds to the device in its next block. */
    void ProcessChunk() noexcept { bus.processChunk(); }

    /** ProcessChunk() as a job of the group pool. */
    JobStatus runJob() override;

    /** The pitch shift in semitones (0 for none). */
    void setPitchSemitone (float semitones);

    //==============================================================================
    /** The bound record; never null (the built-in record when none is bound). */
    TV2DataSets::SubGroupStructure* groupData = nullptr;
    TV2DataSets::SubGroupStructure ownGroupData;

    /** The audio of the bus. */
    TVSubGroupBus bus;

    // The bus's parts under the subgroup's names.
    juce::AudioBuffer<float>& inputBuffer;
    juce::AudioBuffer<float>& outputBuffer;
    int& writeIndex;
    FaderGain& fader;
    const std::atomic<float>& currentLevel;

    const int index;

private:
    void resetOwnGroupData();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVSubGroupCore)
};
