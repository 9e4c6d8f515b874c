#pragma once

#include "ui/PluginUI.h"

#include <memory>

/** What the channel strips and the subgroup strips do alike with the
    controls of their strip documents. Message thread. */
namespace StripControls
{
/** Fine control for the touch style: a slider's full range takes its own
    width in pixels of dragging, but at least 400. */
inline void setTouchDragSensitivity (PluginUI& ui)
{
    for (int p = 0; p < ui.getNumWidgets (PluginUIWidgetList::panels); ++p)
        if (auto* page = ui.getWidget (PluginUIWidgetList::panels, p))
            for (auto* child : page->getChildren())
                if (auto* slider = dynamic_cast<juce::Slider*> (child))
                    slider->setMouseDragSensitivity (juce::jmax (400, slider->getWidth()));
}

/** The value read-out shown over a touched control: black with a white
    outline, above its target; a hidden child of the strip's UI. */
inline std::unique_ptr<juce::BubbleMessageComponent> addValueBubble (PluginUI& ui)
{
    auto bubble = std::make_unique<juce::BubbleMessageComponent>();
    bubble->setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::black);
    bubble->setColour (juce::BubbleComponent::outlineColourId, juce::Colours::white);
    bubble->setAllowedPlacement (juce::BubbleComponent::above);
    ui.addChildComponent (*bubble);
    return bubble;
}
/** A press on a control of the strip's UI: where its bubble points (the
    control's bounds in the UI, where the bubble lives), and a slider
    reports its value at once, changed or not, so that its bubble shows. */
inline void controlPressed (PluginUI& ui, juce::Component& pressed, juce::Rectangle<int>& bubbleTarget)
{
    bubbleTarget = pressed.getParentComponent() != nullptr
                       ? ui.getLocalArea (pressed.getParentComponent(), pressed.getBounds())
                       : pressed.getBounds();

    if (auto* slider = dynamic_cast<juce::Slider*> (&pressed))
        if (ui.onValueChanged)
            ui.onValueChanged ({}, slider->getComponentID(), slider->getValue());
}
} // namespace StripControls
