#pragma once

#include "ComponentWithXMLContent.h"
#include "dsp/TVSubGroupBus.h"
#include "library/TV2DataSets.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the engine's eight subgroup buses: the audio of the bus
    (TVSubGroupBus: input block, fader, mute, meter, output pair) and its
    strip on the main page ("SubGroup.xml": number, name, fader, meter,
    pitch-shift defeat, colour, mute, output selection).

    The processor creates all eight at start-up and owns them; the mixer
    page places the strips and binds each to the current song's record of
    the same index (UpdateGroupData). The strip edits the bound record and
    asks the editor for the rename, colour and output dialogs through its
    action messages.

    Threads: construction, UpdateGroupData(), the control handler, mouse and
    paint, setPitchSemitone() on the message thread. The audio thread (or
    one thread of the group pool, as this job) runs ProcessChunk(); it reads
    the record's values only through the bus's atomics, never the record.
*/
class TVSubGroup : public juce::Component,
                   public juce::ActionBroadcaster,
                   public juce::ThreadPoolJob
{
public:
    /** Builds the strip and the bus for subgroup index (0 to 7), bound to its
        built-in record "Group <index + 1>". */
    explicit TVSubGroup (int index);
    ~TVSubGroup() override;

    /** Binds the strip to data (its built-in record, reset to the defaults,
        when null) and shows the record: name and outputs only with
        refreshLabels, then fader, mute and pitch-shift defeat without
        reports; the bus takes the record's values, fading in again when
        the record is another than the one bound before. */
    void UpdateGroupData (TV2DataSets::SubGroupStructure* data, bool refreshLabels);

    /** Audio preparation: the rate and block size of the device. */
    void prepare (float sampleRate, int blockSize, bool phaseVocoderPitch);

    /** Turns the input block mixed by the engine into the output block that
        the engine adds to the device in its next block. */
    void ProcessChunk() noexcept { bus.processChunk(); }

    /** ProcessChunk() as a job of the group pool. */
    virtual JobStatus runJob() override;

    /** The pitch shift in semitones (0 for none). */
    void setPitchSemitone (float semitones);

    /** The strip's control handler (the strip UI's value callback). */
    void controlChanged (const juce::String& uiCode, const juce::String& componentID, double value);

    /** The value bubble's text for a control: percent for sliders, decibels
        for the fader, nothing for anything else. */
    static juce::String bubbleText (const juce::String& componentID, double value);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    /** The bound record; never null (the built-in record when none is bound). */
    TV2DataSets::SubGroupStructure* groupData = nullptr;
    TV2DataSets::SubGroupStructure ownGroupData;

    std::unique_ptr<ComponentWithXMLContent> stripContent;

    /** The strip's level meter "vu" (not owned), set from currentLevel by the
        display refresh. */
    juce::Component* levelWidget = nullptr;

    /** The number of device outputs the strip compares its pair with. */
    int knownOutputCount = 2;

    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;
    juce::Rectangle<int> bubbleTarget;

    /** The audio of the bus. */
    TVSubGroupBus bus;

    // The bus's parts under the strip's names.
    juce::AudioBuffer<float>& inputBuffer;
    juce::AudioBuffer<float>& outputBuffer;
    int& writeIndex;
    FaderGain& fader;
    const std::atomic<float>& currentLevel;

    const int index;

private:
    void resetOwnGroupData();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVSubGroup)
};
