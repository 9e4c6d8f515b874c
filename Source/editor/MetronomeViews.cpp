/*
 * Creates the pendulum and the beat flash over the engine's metronome, parents them in the bottom
 * menu and the main page, and passes each frame refresh on to both. A pendulum click toggles the
 * current song's switch through the engine, so no on/off state is kept here.
 */
#include "editor/MetronomeViews.h"

#include "engine/TV2EngineControl.h"
#include "engine/VrnSimpleMetronome.h"
#include "ui/PluginUI.h"
#include "widgets/VrnAnimatedMetronome.h"
#include "widgets/VrnMetronomeFlash.h"

MetronomeViews::MetronomeViews (PluginProjectAudioProcessorEditor& owner)
    : EditorFeature (owner),
      pendulum (std::make_unique<VrnAnimatedMetronome> (engine().getMetronome())),
      flash (std::make_unique<VrnMetronomeFlash> (engine().getMetronome()))
{
    pendulum->onClick = [this] { switchMetronome(); };
}

void MetronomeViews::switchMetronome()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    const auto on = ! song->MetronomeSwitch;
    // Asked before the switch changes: the play button gets 0 with a notification, so its own
    // handler runs, and only then is the metronome turned off.
    if (! on && engine().getMetronome().isCountingIn())
        ui().Update ("btn_MMC_Play", 0.0, juce::sendNotification);

    engine().setMetronomeSwitch (on);
    pendulum->refresh();
}

MetronomeViews::~MetronomeViews() = default;

void MetronomeViews::place (EditorWidgets& widgets, PluginUI* bottomMenu)
{
    if (bottomMenu != nullptr)
    {
        pendulum->setBounds (600, 0, 100, 60);
        bottomMenu->addAndMakeVisible (*pendulum);
    }

    auto* mainPage = widgets.findPage ("panel_main");
    auto* holder = widgets.find<juce::Component> ("grp_MetronomeFlashHolder");

    if (mainPage != nullptr)
    {
        flash->setBounds (mainPage->getLocalBounds());
        mainPage->addAndMakeVisible (*flash);
        // toBehind works between children of one parent, hence the parent check.
        if (holder != nullptr && holder->getParentComponent() == mainPage)
            flash->toBehind (holder);
    }
}

void MetronomeViews::refreshFrame()
{
    pendulum->refresh();
    flash->refresh();
}

juce::String MetronomeViews::getBarsAndBeatsAsString() const
{
    return engine().getMetronome().getBarsAndBeatsAsString();
}
