#include "PluginEditor.h"

#include "engine/PluginProcessor.h"

PluginProjectAudioProcessorEditor::PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    addActionListener (this);
    if (audioProcessor.fileManager != nullptr)
        addActionListener (audioProcessor.fileManager.get());
    if (audioProcessor.midiMapManager != nullptr)
        audioProcessor.midiMapManager->addActionListener (this);

    setSize (baseWidth, baseHeight);
    setWantsKeyboardFocus (true);
}

void PluginProjectAudioProcessorEditor::makeTheMainEditor()
{
    PluginProjectAudioProcessor::setEditorFactory ([] (PluginProjectAudioProcessor& processor) -> juce::AudioProcessorEditor*
                                                   { return new PluginProjectAudioProcessorEditor (processor); });
}

PluginProjectAudioProcessorEditor::~PluginProjectAudioProcessorEditor()
{
    audioProcessor.removeActionListener (this);
    if (audioProcessor.midiMapManager != nullptr)
        audioProcessor.midiMapManager->removeActionListener (this);
    removeAllActionListeners();
}

void PluginProjectAudioProcessorEditor::actionListenerCallback (const juce::String&)
{
    JUCE_ASSERT_MESSAGE_THREAD
}

void PluginProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
