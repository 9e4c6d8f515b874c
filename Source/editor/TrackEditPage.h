#pragma once

#include "editor/EditorFeature.h"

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

private:
    JUCE_DECLARE_NON_COPYABLE (TrackEditPage)
};
