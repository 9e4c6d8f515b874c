#pragma once

#include "engine/ChannelStripCore.h"
#include "ui/ComponentWithXMLContent.h"
#include "ui/PointerState.h"
#include "widgets/VrnTouchVisualEqualizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The control strip of one audio track of the current song on the mixer
    page, bound to the track's audio in the engine (TVChannelStripCore): the
    strip's controls, the missing-file strip, the touch editor of the chain's
    equaliser bands and the mouse handling of the page.

    The mixer page builds one for each strip the processor holds and deletes
    it before the processor deletes the strip's core (deleteChannelStrips).

    Threads: message thread only.
*/
class TVChannelStrip : public juce::Component,
                       public juce::Timer
{
public:
    /** Builds the controls of core's track; the core outlives the strip. */
    explicit TVChannelStrip (TVChannelStripCore& core);

    ~TVChannelStrip() override;

    /** Pushes the track record into the strip's controls (without
        notifications) and the signal chain; index >= 0 also sets the
        strip's index. */
    void Update (int index);

    /** The strip's control handler (the controls' value callback): writes
        the value into the track and the chain, marks the song modified,
        sends the strip's commands and shows the value bubble. */
    void controlChanged (const juce::String& componentID, double value);

    /** The value bubble's text for a control: percent for sliders, decibels
        for the fader, percent and side for the pan, nothing otherwise. */
    static juce::String bubbleText (const juce::String& componentID, double value);

    /** How long a press must be held to start reordering. */
    static constexpr int longPressMs = 1000;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    //==============================================================================
    TVChannelStripCore& core;
    TV2DataSets::TrackStructure* const track;
    bool isSelected = false;
    juce::ComponentAnimator animator;
    bool reorderMode = false;

    /** Whether a mouse button is down now (isMouseButtonDownNow); a test
        stands in for it. */
    std::function<bool()> isButtonDownNow = isMouseButtonDownNow;

    std::function<void (int trackId, const juce::String& command)> onStripCommand;
    std::function<void (TVChannelStrip*)> onDragMove, onDragEnd;

    /** The strip's controls ("ChannelStrip.xml"), and, only when the track's
        file cannot be opened, the missing-file strip laid over them
        ("ChannelStripNoFile.xml"). */
    std::unique_ptr<ComponentWithXMLContent> content;
    std::unique_ptr<ComponentWithXMLContent> noFileContent;

    /** The touch editor of the chain's equaliser bands, shown by the mixer
        page in the track-edit panel. */
    std::unique_ptr<VrnTouchVisualEqualizer> equalizer;

    juce::ComponentDragger dragger;
    float wobblePhase = 0.0f, wobbleStep = 0.1f;

    /** The level meter "vu" of content (not owned), set from the core's
        currentLevel by the display refresh. */
    juce::Component* levelWidget = nullptr;

    /** Value read-out shown over a touched control. */
    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;
    juce::Rectangle<int> bubbleTarget;

private:
    std::unique_ptr<ComponentWithXMLContent> addInterface (const juce::String& documentFile);
    void buildContent();
    void buildNoFileContent();
    void missingFileCommand (const juce::String& id);
    void sendCommand (const juce::String& command);
    void showBubble (const juce::String& text);

    juce::Point<int> pressPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVChannelStrip)
};
