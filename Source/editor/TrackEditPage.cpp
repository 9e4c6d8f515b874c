#include "editor/TrackEditPage.h"

#include "editor/ChannelStrip.h"
#include "engine/TV2EngineControl.h"
#include "widgets/Analyzer.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnRealisticLED.h"
#include "widgets/VrnVuMeter2.h"

TrackEditPage::TrackEditPage (PluginProjectAudioProcessorEditor& owner)
    : EditorFeature (owner), analyzer (std::make_unique<Analyzer> (engine().getAnalyzerCore()))
{
}

TrackEditPage::~TrackEditPage() = default;

void TrackEditPage::attach (EditorWidgets& widgets)
{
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
    engine().setSelectedTrackId (strip != nullptr ? strip->track->ID : 0);

    // The analyzer leaves the old strip's equaliser before that may go.
    if (auto* parent = analyzer->getParentComponent())
        parent->removeChildComponent (analyzer.get());

    if (strip == nullptr || strip->equalizer == nullptr)
        return;

    auto& equalizer = *strip->equalizer;
    analyzer->setBounds (equalizer.getLocalBounds());
    equalizer.addAndMakeVisible (*analyzer);
}

double TrackEditPage::limiterLampLevel (float limiterGain) noexcept
{
    const auto level = 1.0 - (double) limiterGain;
    return std::isfinite (level) ? juce::jlimit (0.4, 1.0, level) : 0.4;
}

void TrackEditPage::refreshFrame()
{
    if (selectedStrip == nullptr)
        return;

    analyzer->refresh();

    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& dynamics = selectedStrip->core.dynamics;

    if (gateMeter != nullptr)
        gateMeter->setLevelFromAmplitude (1.0 - dynamics.gateGain.load (relaxed));
    if (reductionMeter != nullptr)
        reductionMeter->setLevelFromAmplitude (1.0 - dynamics.compGain.load (relaxed));
    if (outputMeter != nullptr)
        outputMeter->setLevelFromAmplitude (dynamics.outputLevel.load (relaxed));
    if (limiterLamp != nullptr)
        limiterLamp->setLevel (limiterLampLevel (dynamics.limiterGain.load (relaxed)));
}
