#pragma once

#include "editor/EditorFeature.h"
#include "library/TV2DataSets.h"

#include <memory>

class Analyzer;
class TVChannelStrip;
class VrnCustomComboBox;
class VrnRealisticLED;
class VrnVuMeter2;

/** The track-edit page: the selected track's fader, pan, sends, switches and
    routing, its dynamics with their meters, its equaliser and the spectrum
    analyzer. Owned by the editor; message thread only. */
class TrackEditPage : public EditorFeature
{
public:
    explicit TrackEditPage (PluginProjectAudioProcessorEditor& editor);
    ~TrackEditPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Shows the selected strip's dynamics, switches, levels, routing, name
        and track number in the panel, notifying no one. */
    void UpdateTrackEditPanel();

    /** A slider of the panel moved (or was clicked) to value: the bubble
        shows it; a dynamics slider sets its parameter in the track and the
        strip's dynamics, the level, pan and send sliders theirs in the
        track and the strip. The song is marked modified only when the
        value changed. Nothing without a selected strip. */
    void channelSliderChanged (const juce::String& componentID, double value);

    /** The dynamics parameter a slider ID names, by its ending (GateAttack
        and GateRelease before Attack and Release), or null. */
    static float* dynamicsParameter (TV2DataSets::DynamicsBlock& block, const juce::String& componentID);

    /** The panel's track list: the track at position item - 1 is edited
        (EDIT with track ID 0, which does nothing, when there is none). */
    void selectTrackAtListItem (int item);

    /** The mute, solo, dynamics and equaliser switches of the panel. */
    void channelSwitchChanged (const juce::String& componentID, double value);

    /** The selected track's details in a notice: format, file, sample rate,
        bits, channels and duration. */
    void showTrackInfo();

    /** Shows the folder of the selected track's file in the desktop's file
        browser (without a shell). */
    void revealTrackFolder();

    /** The panel's menu: 1 reset, 2 copy, 3 paste the selected track's
        levels, switches, dynamics and equaliser. */
    void channelMenu (int item);

    /** The output groups chosen in the panel's list (group 0 when none). */
    void channelSubGroupsChanged();

    /** Asks for the selected track's new name; the answer (for that track,
        if it is still there) renames it and rebuilds the mixer page. */
    void askForTrackName();
    void channelNameEntered (int trackID, const juce::String& name);

    /** The frame refresh's step while this page is shown: the analyzer and
        the dynamics meters of the selected strip. */
    void refreshFrame();

    /** The limiter lamp's brightness for a limiter gain: the reduction, kept
        within 0.4 (idle) and 1. */
    static double limiterLampLevel (float limiterGain) noexcept;

    /** Shows a strip's track on the page (null: none): the engine's
        selected track follows, and the spectrum analyzer lies over the
        strip's equaliser. */
    void showStrip (TVChannelStrip* strip);

    /** The strip shown on the page, or null. */
    TVChannelStrip* selectedStrip = nullptr;

    /** The selected track's spectrum, drawn over its equaliser. */
    std::unique_ptr<Analyzer> analyzer;

    VrnCustomComboBox* trackList = nullptr;     // cmb_Channel_Select
    VrnCustomComboBox* trackSubGroups = nullptr; // cmb_Channel_SubGroup
    VrnVuMeter2* gateMeter = nullptr;           // vuChannelDyn_Gate
    VrnVuMeter2* reductionMeter = nullptr;      // vuChannelDynGR
    VrnVuMeter2* outputMeter = nullptr;         // vuChannelDynOut
    VrnRealisticLED* limiterLamp = nullptr;     // led_ChannelDyn_LimiterLED

    /** The track settings of the last "Copy Channel" (ID 0: nothing copied). */
    TV2DataSets::TrackStructure trackClipboard;

private:
    JUCE_DECLARE_NON_COPYABLE (TrackEditPage)
};
