#include "PluginEditor.h"

#include "editor/NotificationsFeature.h"
#include "engine/PluginProcessor.h"
#include "online/VrnNotificationSystem.h"
#include "widgets/NativeMessageBoxes.h"

PluginProjectAudioProcessorEditor::PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    addActionListener (this);
    if (audioProcessor.fileManager != nullptr)
        addActionListener (audioProcessor.fileManager.get());
    if (audioProcessor.midiMapManager != nullptr)
        audioProcessor.midiMapManager->addActionListener (this);

    notifications = std::make_unique<NotificationsFeature> (
        audioProcessor.notificationSystem.get(),
        [this] (const juce::String& title, const juce::String& text, std::function<void (bool)> onAnswer)
        { NativeMessageBoxes::platform().askOkCancel (title, text, this, std::move (onAnswer)); });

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

void PluginProjectAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The bell goes on the home page (the editor itself until the pages exist).
    if (message == "ShowNotifications")
        notifications->showNotifications (*this);
    else if (message.startsWith ("NewUpdateAvailable="))
        notifications->newUpdateAvailable (message.fromFirstOccurrenceOf ("=", false, false));
}

void PluginProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
