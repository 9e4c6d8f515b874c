#include "editor/ValueBubbles.h"

#include "editor/PluginEditor.h"
#include "ui/PluginUI.h"
#include "widgets/VrnLongPressSlider.h"

ValueBubbles::~ValueBubbles()
{
    if (valueBubble != nullptr)
        valueBubble->setLookAndFeel (nullptr);
}

void ValueBubbles::createBubble()
{
    if (valueBubble != nullptr)
        valueBubble->setLookAndFeel (nullptr);

    valueBubble = std::make_unique<juce::BubbleMessageComponent>();
    valueBubble->setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::black);
    valueBubble->setColour (juce::BubbleComponent::outlineColourId, juce::Colours::white);
    valueBubble->setAllowedPlacement (juce::BubbleComponent::above);
    valueBubble->setInterceptsMouseClicks (true, true);
    // The editor hears presses on it as on every child of the main UI.
    valueBubble->setLookAndFeel (&bubbleLook);
    bubbleLook.setComponentEffectForBubbleComponent (*valueBubble);
    ui().addChildComponent (*valueBubble);
}

void ValueBubbles::ShowBubbleForParameter (const juce::String&, double) {}

void ValueBubbles::SliderValueEnterForm (VrnLongPressSlider&) {}
