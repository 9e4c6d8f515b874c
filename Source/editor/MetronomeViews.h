#pragma once

#include "editor/EditorFeature.h"

#include <memory>

class PluginUI;
class VrnAnimatedMetronome;
class VrnMetronomeFlash;

/** The metronome's views: the pendulum in the bottom menu (whose click is
    the song's metronome switch) and the full-page beat flash on the main
    page. The frame refresh lets them follow the metronome and writes its
    bars and beats into the position labels.
    Owned by the editor; message thread only. */
class MetronomeViews : public EditorFeature
{
public:
    explicit MetronomeViews (PluginProjectAudioProcessorEditor& editor);
    ~MetronomeViews() override;

    /** Places the views: the pendulum at (600, 0, 100, 60) in the bottom
        menu, the flash over the main page directly behind
        grp_MetronomeFlashHolder (under every widget of the page). */
    void place (EditorWidgets& widgets, PluginUI* bottomMenu);

    /** The click on the pendulum (and its keyboard shortcut): the current
        song's metronome switch toggles; switching it off during a count-in
        stops the transport as the play button would. */
    void switchMetronome();

    /** The frame refresh's step: the views follow the metronome. */
    void refreshFrame();

    /** The bar and beat text of the position labels ("%3d.%2d"), or "---.--"
        while the song's metronome is off. */
    juce::String getBarsAndBeatsAsString() const;

    VrnAnimatedMetronome* getPendulum() const noexcept { return pendulum.get(); }
    VrnMetronomeFlash* getFlashView() const noexcept { return flash.get(); }

private:
    std::unique_ptr<VrnAnimatedMetronome> pendulum;
    std::unique_ptr<VrnMetronomeFlash> flash;

    JUCE_DECLARE_NON_COPYABLE (MetronomeViews)
};
