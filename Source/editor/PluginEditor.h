#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProjectAudioProcessor;

/** The content of the main window and the controller of the user interface.

    Created only by the processor's createEditor (through the factory that
    makeTheMainEditor hands the engine), which makes it the only listener of
    the processor's action messages; owned and deleted by the
    window before the processor goes. It listens to its own broadcaster, next
    to the library file manager (so the saves it asks for reach the file), and
    to the MIDI-map manager's. Message thread only.
*/
class PluginProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::ActionListener,
                                          public juce::ActionBroadcaster
{
public:
    static constexpr int baseWidth = 1024;
    static constexpr int baseHeight = 768;

    explicit PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& processor);
    ~PluginProjectAudioProcessorEditor() override;

    /** Makes this class the editor that every processor creates: the
        application calls it once at start-up, before any window opens. */
    static void makeTheMainEditor();

    void actionListenerCallback (const juce::String& message) override;

    void paint (juce::Graphics& g) override;

    PluginProjectAudioProcessor& audioProcessor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
