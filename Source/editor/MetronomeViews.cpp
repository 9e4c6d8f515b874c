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
