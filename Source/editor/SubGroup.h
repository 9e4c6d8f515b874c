#pragma once

#include "engine/SubGroupCore.h"
#include "ui/ComponentWithXMLContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip of one of the engine's eight subgroups on the main page
    ("SubGroup.xml": number, name, fader, meter, pitch-shift defeat, colour,
    mute, output selection), bound to the subgroup in the engine
    (TVSubGroupCore).

    The mixer page builds the eight strips over the processor's subgroups
    and binds them to the current song's records (UpdateGroupData). The
    strip edits the bound record and the bus, and asks the editor for the
    rename, colour and output dialogs through its action messages.

    Threads: message thread only.
*/
class TVSubGroup : public juce::Component,
                   public juce::ActionBroadcaster
{
public:
    /** Builds the strip of core, showing the record it is bound to; the core
        outlives the strip. */
    explicit TVSubGroup (TVSubGroupCore& core);
    ~TVSubGroup() override;

    /** Binds the subgroup to data (its built-in record, reset to the
        defaults, when null) and shows the record: name and outputs only with
        refreshLabels, then fader, mute and pitch-shift defeat without
        reports; the bus takes the record's values and fades in again. */
    void UpdateGroupData (TV2DataSets::SubGroupStructure* data, bool refreshLabels);

    /** The strip's control handler (the strip UI's value callback). */
    void controlChanged (const juce::String& uiCode, const juce::String& componentID, double value);

    /** The value bubble's text for a control: percent for sliders, decibels
        for the fader, nothing for anything else. */
    static juce::String bubbleText (const juce::String& componentID, double value);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    TVSubGroupCore& core;

    std::unique_ptr<ComponentWithXMLContent> stripContent;

    /** The strip's level meter "vu" (not owned), set from currentLevel by the
        display refresh. */
    juce::Component* levelWidget = nullptr;

    /** The number of device outputs the strip compares its pair with. */
    int knownOutputCount = 2;

    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;
    juce::Rectangle<int> bubbleTarget;

    const int index;

private:
    void showGroupData (bool refreshLabels);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVSubGroup)
};
