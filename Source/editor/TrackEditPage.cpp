/*
 * Connects the track-edit panel to the selected strip in both directions. Widget events arrive
 * through the registered routes and go to handlers that write to the track and its strip, while
 * UpdateTrackEditPanel carries the stored values back to the widgets. Both directions depend on
 * selectedStrip, which showStrip sets together with the engine's selected track and the analyzer's
 * place. The widget pointers are looked up in attach, and refreshFrame then feeds the meters from
 * values published by the strip's dynamics.
 */
#include "editor/TrackEditPage.h"

#include "editor/ChannelStrip.h"
#include "editor/KeyboardAndDrop.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/Analyzer.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnRealisticLED.h"
#include "widgets/VrnVuMeter2.h"

TrackEditPage::TrackEditPage (PluginProjectAudioProcessorEditor& owner)
    : EditorFeature (owner), analyzer (std::make_unique<Analyzer> (engine().getAnalyzerCore()))
{
    analyzer->setName ("Spectrum Analyzer");
}

// Defined here because the header only forward-declares Analyzer, and the unique_ptr needs the
// complete type to delete it.
TrackEditPage::~TrackEditPage() = default;

void TrackEditPage::attach (EditorWidgets& widgets)
{
    // These pointers are borrowed, not owned. The code that uses them checks each for null first,
    // so a layout without one of these widgets still works.
    trackList = widgets.find<VrnCustomComboBox> ("cmb_Channel_Select");
    trackSubGroups = widgets.find<VrnCustomComboBox> ("cmb_Channel_SubGroup");
    gateMeter = widgets.find<VrnVuMeter2> ("vuChannelDyn_Gate");
    reductionMeter = widgets.find<VrnVuMeter2> ("vuChannelDynGR");
    outputMeter = widgets.find<VrnVuMeter2> ("vuChannelDynOut");
    limiterLamp = widgets.find<VrnRealisticLED> ("led_ChannelDyn_LimiterLED");
}

void TrackEditPage::showStrip (TVChannelStrip* strip)
{
    selectedStrip = strip;
    // ID 0 tells the engine that no track is selected.
    engine().setSelectedTrackId (strip != nullptr ? strip->track->ID : 0);

    // The analyzer leaves the old strip's equaliser before that may go.
    if (auto* parent = analyzer->getParentComponent())
        parent->removeChildComponent (analyzer.get());

    // Without an equaliser the analyzer stays detached, so it is not drawn anywhere.
    if (strip == nullptr || strip->equalizer == nullptr)
        return;

    auto& equalizer = *strip->equalizer;
    // Local bounds, because the analyzer becomes the equaliser's child: over a 600 by 200
    // equaliser it gets (0, 0, 600, 200), wherever that lies on the page.
    analyzer->setBounds (equalizer.getLocalBounds());
    equalizer.addAndMakeVisible (*analyzer);
}

/*  The track-edit panel's rows of the widget-event chain: every ID of the
    three rows ends the dispatch. */
void TrackEditPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    // The prefix also covers the "sld_ChannelDyn" IDs; the handler tells dynamics and level
    // sliders apart.
    routes.addPrefix (UiRow::channelSliders, "sld_Channel", [this] (const UiEvent& e)
    {
        channelSliderChanged (e.componentID, e.value);
        return Chain::stop;
    });

    const auto switchChanged = [this] (const UiEvent& e) { channelSwitchChanged (e.componentID, e.value); };
    routes.addPrefix (UiRow::channelButtons, "btn_Channel",
                      SuffixBranch (Chain::stop)
                          .on ("Next", [this] (const UiEvent&) { pages().keyboard->selectPrevOrNextTrack (1); })
                          .on ("Prev", [this] (const UiEvent&) { pages().keyboard->selectPrevOrNextTrack (-1); })
                          .on ("Info", [this] (const UiEvent&) { showTrackInfo(); })
                          .on ("Folder", [this] (const UiEvent&) { revealTrackFolder(); })
                          .onEach ({ "Mute", "Solo", "Dynamics", "Equalizer" }, switchChanged));

    routes.addIds (UiRow::trackEditControls,
                   { "cmb_Channel_Select", "cmb_ChEdit_menu", "lbl_Channel_Name", "cmb_Channel_SubGroup" },
                   [this] (const UiEvent& e)
                   {
                       if (e.componentID == "cmb_Channel_Select")
                           selectTrackAtListItem ((int) e.value);
                       else if (e.componentID == "cmb_ChEdit_menu")
                           channelMenu ((int) e.value);
                       else if (e.componentID == "lbl_Channel_Name")
                           askForTrackName();
                       else
                           channelSubGroupsChanged();
                       return Chain::stop;
                   });

    // The reset and paste commands of the channel menu send this message after changing the track.
    messages.add (EditorMessage::UpdateTrackEditPanel, [this] (const juce::String&) { UpdateTrackEditPanel(); });
}

void TrackEditPage::UpdateTrackEditPanel()
{
    if (selectedStrip == nullptr || selectedStrip->track == nullptr)
        return;

    // The dynamics sliders show the strip's parameters, whereas switches, levels, groups and name
    // come from the track. Code that changes the dynamics has to update both copies, or panel and
    // song will differ.
    const auto& dynamics = selectedStrip->core.dynamics.parameters;
    const auto& track = *selectedStrip->track;
    show ("sld_ChannelDyn_Gate", dynamics.gateThreshold);
    show ("sld_ChannelDyn_GateAttack", dynamics.gateAttack);
    show ("sld_ChannelDyn_GateRelease", dynamics.gateRelease);
    show ("sld_ChannelDyn_Threshold", dynamics.threshold);
    show ("sld_ChannelDyn_Ratio", dynamics.ratio);
    show ("sld_ChannelDyn_Attack", dynamics.attack);
    show ("sld_ChannelDyn_Release", dynamics.release);
    show ("sld_ChannelDyn_Gain", dynamics.makeupGain);
    show ("sld_ChannelDyn_Limiter", dynamics.limiterThreshold);

    show ("btn_Channel_Mute", track.toggleMute ? 1.0 : 0.0);
    show ("btn_Channel_Solo", track.toggleSolo ? 1.0 : 0.0);
    show ("btn_Channel_Equalizer", track.toggleEq ? 1.0 : 0.0);
    show ("btn_Channel_Dynamics", track.toggleDyn ? 1.0 : 0.0);

    show ("sld_Channel_Volume", track.volume);
    show ("sld_Channel_Pan", track.pan);
    show ("sld_Channel_SendA", track.sendA);
    show ("sld_Channel_SendB", track.sendB);

    if (trackSubGroups != nullptr)
        trackSubGroups->setSelectedIDs (track.OutputSubGroup);

    ui().setLabelText ("lbl_Channel_Name", track.Name);

    // The reverse of selectTrackAtListItem: Position 0 is list item 1.
    if (trackList != nullptr)
        trackList->setSelectedId (track.Position + 1);
}

double TrackEditPage::limiterLampLevel (float limiterGain) noexcept
{
    // A gain of 1 means no limiting and gives 0, raised to the idle 0.4. A gain of 0.3 gives 0.7,
    // and a gain of 0 gives full brightness. NaN would pass through jlimit unchanged, so values
    // that are not finite are turned into the idle level first.
    const auto level = 1.0 - (double) limiterGain;
    return std::isfinite (level) ? juce::jlimit (0.4, 1.0, level) : 0.4;
}

void TrackEditPage::refreshFrame()
{
    if (selectedStrip == nullptr)
        return;

    analyzer->refresh();

    // Each meter needs just one current number, so no ordering between the loads is required. One
    // frame may combine values from different moments.
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& dynamics = selectedStrip->core.dynamics;

    // The meter shows reduction, the complement of the gain: a fully open gate with gain 1 reads
    // 0, and a gain of 0.25 reads 0.75. The compressor's meter works the same way.
    if (gateMeter != nullptr)
        gateMeter->setLevelFromAmplitude (1.0 - dynamics.gateGain.load (relaxed));
    if (reductionMeter != nullptr)
        reductionMeter->setLevelFromAmplitude (1.0 - dynamics.compGain.load (relaxed));
    // Already a level, so it is passed on without being inverted.
    if (outputMeter != nullptr)
        outputMeter->setLevelFromAmplitude (dynamics.outputLevel.load (relaxed));
    if (limiterLamp != nullptr)
        limiterLamp->setLevel (limiterLampLevel (dynamics.limiterGain.load (relaxed)));
}
