#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

namespace VrnStandalone
{
/** The MIDI devices as the holder's device watch sees them: the lists the
    system offers and the device manager's choices. The real one works on the
    holder's device manager; tests give the holder a double, because this
    machine has no MIDI devices to plug in and out. Message thread only. */
class MidiDeviceAccess
{
public:
    virtual ~MidiDeviceAccess() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;
    virtual bool isInputEnabled (const juce::String& identifier) = 0;
    virtual void setInputEnabled (const juce::String& identifier, bool enabled) = 0;
    virtual juce::String getDefaultOutputIdentifier() = 0;
    virtual void setDefaultOutput (const juce::String& identifier) = 0;
};

//==============================================================================
/** The framework's device manager with the program's JACK device type in
    place of the framework's one (see platform/JackAudioDevice.h: closing
    the framework's JACK device can end the program). Same name, same place
    in the list of types. */
class StandaloneDeviceManager final : public juce::AudioDeviceManager
{
public:
    /** The program's name in JACK's patchbays and port names ("Tovrana2:out_1"). */
    static constexpr auto jackClientName = "Tovrana2";

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

//==============================================================================
/** The audio side of the desktop application: it creates and deletes the one
    audio processor, owns the device manager and the processor player that
    drives the processor from the device, opens the devices from the saved
    set-up, keeps the processor's input silent while input muting is on,
    re-enables MIDI inputs and re-selects the MIDI output when devices come
    back (a 1000 ms watch), and stores its keys in the shell settings file
    ("audioSetup", "shouldMuteInput", "filterState").

    Owned by the main window, which creates it first and deletes it last.
    Everything here runs on the message thread except the device callback,
    which the audio thread enters: it reads an atomic and a buffer sized when
    the device starts, and hands the block to the player. Nothing on that path
    allocates, locks the message thread or waits for it.
*/
class StandalonePluginHolder : public juce::AudioIODeviceCallback,
                               public juce::Timer,
                               public juce::Value::Listener
{
public:
    /** One preferred channel layout; when the holder is given a list, its
        first entry overrides the processor's bus channel counts. */
    struct PluginInOuts
    {
        short numInputs, numOutputs;
    };

    /** Builds the processor. Empty means the program's own processor; tests
        pass a processor of their own. */
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    /** The holder takes ownership of settings when ownsSettings is set;
        settings may be null, and then nothing is read or stored. The
        preferred set-up and the auto-open flag are accepted for the callers'
        sake but play no part: the device manager opens the saved set-up or
        the default device, and the MIDI watch always runs. */
    StandalonePluginHolder (juce::PropertySet* settings,
                            bool ownsSettings,
                            const juce::String& preferredDeviceName = {},
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup = nullptr,
                            const juce::Array<PluginInOuts>& channelLayouts = {},
                            bool autoOpenMidiInputs = false,
                            ProcessorFactory makeProcessor = {});

    ~StandalonePluginHolder() override;

    //==============================================================================
    virtual void createPlugin();
    virtual void deletePlugin();

    /** Opens the devices, restores the processor's state, hands the processor
        to the player and starts the MIDI device watch. */
    void init (bool openInput, const juce::String& preferredDeviceName);

    /** Stores the processor's state block under "filterState". */
    void savePluginState();

    /** Opens the settings panel in an asynchronous modal dialog window. */
    void showAudioSettingsDialog();

    struct ChannelMaxima
    {
        int inputs = 0, outputs = 0;
    };

    /** The channel counts the settings panel offers: the first preferred
        layout, replaced by the default layouts of the processor's main
        buses. 0 and 128 for the program's processor. */
    ChannelMaxima getChannelMaxima() const;

    /** The processor's main input and output channel counts, or the first
        preferred layout's. */
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    /** Replaces the MIDI devices that the watch consults (tests). */
    void setMidiDeviceAccess (std::unique_ptr<MidiDeviceAccess> access);

    /** The holder of the standalone main window on the desktop, or null. */
    static StandalonePluginHolder* getInstance();

    //==============================================================================
    // Device callback: the audio thread enters only the first; the other two
    // come from the device manager while no block is being processed.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** From muteInputValue: the audio thread's copy follows it. */
    void valueChanged (juce::Value& value) override;

    /** The MIDI device watch, every 1000 ms. */
    void timerCallback() override;

    //==============================================================================
    class SettingsComponent;

    /** A new settings panel on this holder's device manager, sized to
        nothing; the caller owns it. */
    std::unique_ptr<SettingsComponent> createSettingsComponent();

    //==============================================================================
    juce::OptionalScopedPointer<juce::PropertySet> settingsFile;
    std::unique_ptr<juce::AudioProcessor> processor;
    StandaloneDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelLayouts;

    /** The processor has input and output channels, so its input could hear
        its own output: only then do the muting switch and the main window's
        notification bar show. False for the program's processor. */
    bool feedbackRisk = true;

    std::atomic<bool> inputMuted { true };
    juce::Value muteInputValue;

    static constexpr int midiWatchIntervalMs = 1000;

private:
    ProcessorFactory processorFactory;
    std::unique_ptr<MidiDeviceAccess> midiDevices;

    juce::AudioBuffer<float> silentInput;
    juce::Array<juce::MidiDeviceInfo> knownMidiInputs;
    juce::Array<juce::MidiDeviceInfo> knownMidiOutputs;
    juce::String rememberedMidiOutputId;
    juce::StringArray rememberedMidiInputIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};

//==============================================================================
/** The panel on which the user chooses the audio interface and the MIDI
    inputs: the framework's device selector on the holder's device manager,
    in dark colours of its own, an input-muting switch that shows only when
    the holder's processor has a feedback risk, and a callback with the
    current device's channel counts after every change of the device manager.

    Owned by the settings page of the user interface or by the settings
    dialog; must not outlive the holder. Message thread only.
*/
class StandalonePluginHolder::SettingsComponent : public juce::Component,
                                                  public juce::ChangeListener
{
public:
    SettingsComponent (StandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager,
                       int maxInputs, int maxOutputs);
    ~SettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Channel names of the current device, as last seen. */
    int numInputChannels = 0;
    int numOutputChannels = 0;

    /** Called with (inputs, outputs) after every change message of the
        device manager while a device is open. */
    std::function<void (int, int)> onChannelCountsChanged;

    juce::AudioDeviceSelectorComponent& getSelector() noexcept { return selector; }
    juce::ToggleButton& getMuteToggle() noexcept { return muteToggle; }

private:
    /** Reads the counts from the open device; false when none is open. */
    bool readChannelCounts();

    // Declared before the children, so that it outlives them.
    juce::LookAndFeel_V4 panelLookAndFeel;

    StandalonePluginHolder& owner;
    juce::AudioDeviceManager& devices;
    juce::AudioDeviceSelectorComponent selector;
    juce::Label muteLabel { "Feedback Loop:", "Feedback Loop:" };
    juce::ToggleButton muteToggle { "Mute audio input" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
} // namespace VrnStandalone
