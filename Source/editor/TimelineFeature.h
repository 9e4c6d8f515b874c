#pragma once

#include "editor/EditorFeature.h"

#include <memory>

/** The song timeline and what it drives: the timeline across the top of
    the nine timeline pages, its zoom and cursor buttons, and marker
    navigation.

    Until the timeline itself is built, an empty component holds its place,
    so that the page navigation moves it like the real one.
    Owned by the editor; message thread only. */
class TimelineFeature : public EditorFeature
{
public:
    explicit TimelineFeature (PluginProjectAudioProcessorEditor& editor);
    ~TimelineFeature() override;

    /** Places the timeline at (50, 0, main UI width - 100, 100) on the main page. */
    void place (EditorWidgets& widgets);

    /** The component the page navigation moves with the timeline controls. */
    juce::Component* getTimelineComponent() const noexcept { return timeline.get(); }

    /** The frame refresh's step: the timeline's cursor follows the position. */
    void setCursorPositionInSeconds (float seconds);

    /** Seconds moved by the cursor buttons in timecode display. */
    double cursorStep = 0.1;

private:
    std::unique_ptr<juce::Component> timeline;

    JUCE_DECLARE_NON_COPYABLE (TimelineFeature)
};
