#include "editor/MetronomeViews.h"

#include "ui/PluginUI.h"

MetronomeViews::~MetronomeViews() = default;

void MetronomeViews::place (EditorWidgets& widgets, PluginUI* bottomMenu)
{
    if (auto* pendulum = getPendulum(); pendulum != nullptr && bottomMenu != nullptr)
    {
        pendulum->setBounds (600, 0, 100, 60);
        bottomMenu->addAndMakeVisible (pendulum);
    }

    auto* mainPage = widgets.findPage ("panel_main");
    auto* holder = widgets.find<juce::Component> ("grp_MetronomeFlashHolder");

    if (auto* flash = getFlashView(); flash != nullptr && mainPage != nullptr)
    {
        flash->setBounds (mainPage->getLocalBounds());
        mainPage->addAndMakeVisible (flash);
        if (holder != nullptr && holder->getParentComponent() == mainPage)
            flash->toBehind (holder);
    }
}

void MetronomeViews::refreshFrame() {}

juce::String MetronomeViews::getBarsAndBeatsAsString() const
{
    return noBarsAndBeats;
}
