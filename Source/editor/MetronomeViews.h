#pragma once

#include "editor/EditorFeature.h"

class PluginUI;

/** The metronome's views: the pendulum in the bottom menu, which switches the
    song's metronome when clicked, and the full-page beat flash on the main
    page. The frame refresh repaints them while the metronome runs and writes
    its bars and beats into the position labels.
    Owned by the editor; message thread only. */
class MetronomeViews : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~MetronomeViews() override;

    /** Places the views: the pendulum at (600, 0, 100, 60) in the bottom
        menu, the flash over the main page directly behind
        grp_MetronomeFlashHolder. */
    void place (EditorWidgets& widgets, PluginUI* bottomMenu);

    /** The frame refresh's step: repaints the views while the metronome runs. */
    void refreshFrame();

    /** The bar and beat text of the position labels ("%3d.%2d"), or "---.--"
        while the song's metronome is off. */
    juce::String getBarsAndBeatsAsString() const;

    /** The metronome's views once the metronome exists; null until then. */
    juce::Component* getPendulum() const { return nullptr; }
    juce::Component* getFlashView() const { return nullptr; }

    static constexpr auto noBarsAndBeats = "---.--";

private:
    JUCE_DECLARE_NON_COPYABLE (MetronomeViews)
};
