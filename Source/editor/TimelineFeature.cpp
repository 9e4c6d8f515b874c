#include "editor/TimelineFeature.h"

#include "ui/PluginUI.h"

TimelineFeature::TimelineFeature (PluginProjectAudioProcessorEditor& owner)
    : EditorFeature (owner), timeline (std::make_unique<juce::Component> ("timeline"))
{
    timeline->setInterceptsMouseClicks (false, false);
}

TimelineFeature::~TimelineFeature() = default;

void TimelineFeature::place (EditorWidgets& widgets)
{
    timeline->setBounds (50, 0, widgets.getUI().getWidth() - 100, 100);

    if (auto* mainPage = widgets.findPage ("panel_main"))
        mainPage->addAndMakeVisible (*timeline);
}

void TimelineFeature::setCursorPositionInSeconds (float) {}
