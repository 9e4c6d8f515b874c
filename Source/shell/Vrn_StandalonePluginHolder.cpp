/*
 * Runs the processor outside a host: it creates it, opens the audio and MIDI devices and carries
 * settings between the two and the settings file. The order at start matters: the processor comes
 * first because the devices are opened with its channel counts, and the player receives it last,
 * after its stored state is loaded. Audio blocks pass through the holder's callback, which
 * replaces the input with silence while muted, and on to the player. The mute value lives on the
 * message thread and is copied to inputMuted for the audio callback. The settings panel works on
 * the same device manager and mute value.
 */
#include "Vrn_StandalonePluginHolder.h"

#include "engine/PluginProcessor.h"
#include "Vrn_StandaloneFilterWindow.h"
#include "library/BlockText.h"
#include "library/SafeFiles.h"
#include "platform/JackAudioDevice.h"

namespace VrnStandalone
{
namespace
{
// These names are the keys in the settings file; a renamed key no longer finds the value stored by
// an earlier run.
constexpr auto audioSetupKey = "audioSetup";
constexpr auto shouldMuteInputKey = "shouldMuteInput";
constexpr auto filterStateKey = "filterState";

/** The MIDI devices of the system and the choices of a device manager. */
class DeviceManagerMidiAccess final : public MidiDeviceAccess
{
public:
    explicit DeviceManagerMidiAccess (juce::AudioDeviceManager& dm) : deviceManager (dm) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }

    bool isInputEnabled (const juce::String& identifier) override
    {
        return deviceManager.isMidiInputDeviceEnabled (identifier);
    }

    void setInputEnabled (const juce::String& identifier, bool enabled) override
    {
        deviceManager.setMidiInputDeviceEnabled (identifier, enabled);
    }

    juce::String getDefaultOutputIdentifier() override { return deviceManager.getDefaultMidiOutputIdentifier(); }
    void setDefaultOutput (const juce::String& identifier) override { deviceManager.setDefaultMidiOutputDevice (identifier); }

private:
    // Borrowed, not owned: the device manager has to outlive this object.
    juce::AudioDeviceManager& deviceManager;
};

/** The stored device set-up, when the text is XML whose root is DEVICESETUP
    (in any case; the device manager is given the name in capitals). */
std::unique_ptr<juce::XmlElement> parseDeviceSetup (const juce::String& text)
{
    auto xml = SafeFiles::parseXmlText (text);

    // Unusable text gives null, which init() hands on as no saved set-up, so the device manager
    // falls back to its defaults.
    if (xml == nullptr || ! SafeFiles::tagIs (*xml, "DEVICESETUP"))
        return {};

    xml->setTagName ("DEVICESETUP");
    return xml;
}
} // namespace

//==============================================================================
void StandaloneDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    // A JACK type supplied by the framework is replaced at its own index, which keeps the order of
    // the list. The array owns its entries: set() deletes the old object and takes over the
    // released pointer.
    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() == "JACK")
        {
            types.set (i, makeJackAudioDeviceType (jackClientName).release(), true);
            return;
        }
    }

    // Reached when the framework offered no JACK type; the program's own is then added at the end.
    types.add (makeJackAudioDeviceType (jackClientName).release());
}

//==============================================================================
StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settings,
                                                bool ownsSettings,
                                                const juce::String& preferredDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup*,
                                                const juce::Array<PluginInOuts>& layouts,
                                                bool,
                                                ProcessorFactory makeProcessor)
    : settingsFile (settings, ownsSettings),
      channelLayouts (layouts),
      processorFactory (std::move (makeProcessor)),
      midiDevices (std::make_unique<DeviceManagerMidiAccess> (deviceManager))
{
    JUCE_ASSERT_MESSAGE_THREAD

    muteInputValue.addListener (this);
    // Muted until init() has read the stored choice, and for good when there is no settings file.
    muteInputValue = true;

    // Must come before init(), which needs the processor's channel counts and loads the stored
    // state into it.
    createPlugin();

    // With no input channels, openInput is false and the devices are opened for output alone.
    init (getNumInputChannels() > 0, preferredDeviceName);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();
    // The processor's state is not stored here: savePluginState() finds no processor after this
    // line, so the owner calls it beforehand, as the window's destructor does. Until the callback
    // is removed below, the player runs without a processor and puts out silence.
    deletePlugin();

    if (settingsFile != nullptr)
    {
        // Null (stored as an empty text) while the user never chose a set-up.
        const auto setup = deviceManager.createStateXml();
        settingsFile->setValue (audioSetupKey, setup.get());
        settingsFile->setValue (shouldMuteInputKey, (bool) muteInputValue.getValue());
    }

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    // With a device open this also calls audioDeviceStopped() on the holder, so the player and the
    // silent buffer must still exist.
    deviceManager.removeAudioCallback (this);
    muteInputValue.removeListener (this);
}

//==============================================================================
void StandalonePluginHolder::createPlugin()
{
    // The previous processor saves the library as it goes: it must be gone
    // before the next one reads it.
    player.setProcessor (nullptr);
    processor = nullptr;

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // AudioProcessor's constructor picks this type up, so it has to be set before the creation. It
    // goes back to undefined afterwards so that a processor created elsewhere is not taken for the
    // standalone one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = processorFactory != nullptr ? processorFactory() : std::make_unique<PluginProjectAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // The extra buses are switched off because the device is opened with the main buses' channels.
    // The rate of 44100 and the block of 512 hold until a device start prepares the processor with
    // real values.
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100.0, 512);

    // The engine routes its subgroups to the device's channels: its audio
    // preparation asks for their number, also the first one, which runs
    // before the main window holds this holder.
    if (auto* engine = dynamic_cast<PluginProjectAudioProcessor*> (processor.get()))
    {
        // The device is looked up at each call, so a change of device needs no new function;
        // without a device the answer is 0. The captured holder stays valid because its destructor
        // deletes the processor. The count covers the channels the device offers, not just the
        // active ones.
        engine->getDeviceOutputCount = [this]
        {
            auto* device = deviceManager.getCurrentAudioDevice();
            return device != nullptr ? device->getOutputChannelNames().size() : 0;
        };
    }

    // Sound can circle only with both directions present: 2 inputs and 2 outputs set the flag, 0
    // inputs and 2 outputs do not. The flag decides whether the mute toggle and the window's bar
    // can appear.
    feedbackRisk = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    player.setProcessor (nullptr);
    processor = nullptr;
}

int StandalonePluginHolder::getNumInputChannels() const
{
    // A layout given to the constructor overrides the processor's main bus, and its first entry
    // alone counts. Without either the count is 0.
    if (! channelLayouts.isEmpty())
        return channelLayouts.getReference (0).numInputs;

    return processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (! channelLayouts.isEmpty())
        return channelLayouts.getReference (0).numOutputs;

    return processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
}

//==============================================================================
void StandalonePluginHolder::init (bool openInput, const juce::String& preferredDeviceName)
{
    // Registered before the devices open, so that their start already reaches
    // audioDeviceAboutToStart(). The empty identifier below subscribes the player to the MIDI
    // inputs that are enabled, whichever they are.
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    std::unique_ptr<juce::XmlElement> savedSetup;

    if (settingsFile != nullptr)
    {
        savedSetup = parseDeviceSetup (settingsFile->getValue (audioSetupKey));
        muteInputValue = settingsFile->getBoolValue (shouldMuteInputKey, true);
    }

    // Errors are the device manager's: without a device the program runs silent.
    deviceManager.initialise (openInput ? getNumInputChannels() : 0, getNumOutputChannels(),
                              savedSetup.get(), true, preferredDeviceName, nullptr);

    if (settingsFile != nullptr)
    {
        // The strict decoder: the framework's would allocate whatever size the
        // text claims. It allocates only what the text holds; an unusable
        // value is dropped.
        juce::MemoryBlock state;
        // The limit is the largest int because setStateInformation() takes its size as an int. The
        // state is loaded while the player has no processor yet, so no audio block runs in the
        // middle of it.
        if (TV2DataSets::BlockText::decode (settingsFile->getValue (filterStateKey), state,
                                            (size_t) std::numeric_limits<int>::max())
            && state.getSize() > 0)
            processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    // If a device is already running, the player prepares the processor here with that device's
    // rate and block size.
    player.setProcessor (processor.get());
    startTimer (midiWatchIntervalMs);
}

void StandalonePluginHolder::savePluginState()
{
    // Does nothing without a settings file, or once deletePlugin() has run.
    if (settingsFile == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // This text form puts the byte count in front of the data; init() reads it back.
    settingsFile->setValue (filterStateKey, state.toBase64Encoding());
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                               float* const* outputChannelData, int numOutputChannels,
                                                               int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Runs on the audio thread, which must not touch the juce::Value, so it reads the copy that
    // valueChanged() keeps. The silent buffer was allocated at device start; nothing is allocated
    // here.
    if (inputMuted.load())
    {
        // Sized when the device started; a device that sends a longer block
        // than it announced gets no input rather than a read past the end.
        if (silentInput.getNumChannels() >= numInputChannels && silentInput.getNumSamples() >= numSamples)
        {
            silentInput.clear(); // does nothing while it is still clear
            inputChannelData = silentInput.getArrayOfReadPointers();
        }
        else
        {
            // With 2 channels of 512 samples prepared, a block of 480 takes the silent buffer
            // above, while one of 1024 ends up here and is passed on with 0 inputs.
            inputChannelData = nullptr;
            numInputChannels = 0;
        }
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                             numOutputChannels, numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The callback delivers the active channels alone, so those are counted: 2 active inputs on a
    // device with 8 need a buffer of 2 channels.
    silentInput.setSize (device->getActiveInputChannels().countNumberOfSetBits(), device->getCurrentBufferSizeSamples());
    silentInput.clear();

    // The video shows what is heard: the sound of a block leaves the device that much later.
    if (auto* engine = dynamic_cast<PluginProjectAudioProcessor*> (processor.get()))
        engine->setDeviceOutputLatency (device->getOutputLatencyInSamples());

    // Prepares the processor for the device, so the latency is handed over before this call.
    player.audioDeviceAboutToStart (device);
    // Fetched at each start. The device manager stops and restarts its callbacks when the default
    // output changes, so a newly chosen output arrives here too.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceStopped()
{
    // The device manager owns the output and may delete it after this call, so the player must not
    // keep the pointer.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    // With an empty buffer the size check in the audio callback fails, so no pointer into old
    // memory can be handed out.
    silentInput.setSize (0, 0);
}

void StandalonePluginHolder::valueChanged (juce::Value&)
{
    // Copies the choice for the audio thread, whether it came from the settings file or from the
    // panel's toggle.
    inputMuted.store ((bool) muteInputValue.getValue());
}

//==============================================================================
void StandalonePluginHolder::setMidiDeviceAccess (std::unique_ptr<MidiDeviceAccess> access)
{
    // Null is not allowed, because timerCallback() uses the object without a check.
    jassert (access != nullptr);
    midiDevices = std::move (access);
}

/*  An input that goes away is disabled, and the inputs that were enabled at
    that moment are remembered; whenever the list grows back (or changes at
    the same length) the remembered inputs are enabled again. New inputs are
    never enabled by themselves. The default output is chosen again when it
    reappears with the same identifier. */
void StandalonePluginHolder::timerCallback()
{
    const auto inputs = midiDevices->getAvailableInputs();

    if (inputs != knownMidiInputs)
    {
        if (inputs.size() < knownMidiInputs.size())
        {
            // The enabled inputs are collected before the missing ones are disabled; the other way
            // round, the input that has just gone would never be remembered. With A and B enabled
            // and B unplugged, A and B are remembered and B is disabled; when B returns, the list
            // grows from 1 to 2 and both are enabled.
            rememberedMidiInputIds.clear();

            for (const auto& known : knownMidiInputs)
                if (midiDevices->isInputEnabled (known.identifier))
                    rememberedMidiInputIds.add (known.identifier);

            for (const auto& known : knownMidiInputs)
                if (! inputs.contains (known))
                    midiDevices->setInputEnabled (known.identifier, false);
        }
        else
        {
            for (const auto& identifier : rememberedMidiInputIds)
                midiDevices->setInputEnabled (identifier, true);
        }

        // Stored after the comparison, since both the size test and the search for missing inputs
        // need the previous list.
        knownMidiInputs = inputs;
    }

    const auto outputs = midiDevices->getAvailableOutputs();

    if (outputs == knownMidiOutputs)
        return;

    // An empty default leaves the remembered identifier alone, so the choice survives a time
    // without any default output.
    if (const auto current = midiDevices->getDefaultOutputIdentifier(); current.isNotEmpty())
        rememberedMidiOutputId = current;

    for (const auto& output : outputs)
        if (output.identifier == rememberedMidiOutputId)
            midiDevices->setDefaultOutput (output.identifier);

    knownMidiOutputs = outputs;
}

//==============================================================================
StandalonePluginHolder::ChannelMaxima StandalonePluginHolder::getChannelMaxima() const
{
    ChannelMaxima maxima;

    if (! channelLayouts.isEmpty())
    {
        maxima.inputs = juce::jmax (0, (int) channelLayouts.getReference (0).numInputs);
        maxima.outputs = juce::jmax (0, (int) channelLayouts.getReference (0).numOutputs);
    }

    // Here the processor's main bus wins over the given layout, the reverse of
    // getNumInputChannels(). The bus's default layout is used, not its current one: a stereo bus
    // running in mono still allows 2 channels.
    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            maxima.inputs = juce::jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            maxima.outputs = juce::jmax (0, bus->getDefaultLayout().size());
    }

    return maxima;
}

std::unique_ptr<StandalonePluginHolder::SettingsComponent> StandalonePluginHolder::createSettingsComponent()
{
    const auto maxima = getChannelMaxima();
    return std::make_unique<SettingsComponent> (*this, deviceManager, maxima.inputs, maxima.outputs);
}

void StandalonePluginHolder::showAudioSettingsDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto panel = createSettingsComponent();
    // The dialog takes its size from its content, so the panel needs one before it is handed over.
    panel->setSize (500, 550);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.dialogBackgroundColour = panel->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Ownership passes on here and panel is null afterwards, which is why its background colour is
    // read above. launchAsync() returns at once, and the dialog deletes the panel when it closes.
    options.content.setOwned (panel.release());
    options.launchAsync();
}

StandalonePluginHolder* StandalonePluginHolder::getInstance()
{
    // Null without a main window, and also while the window is still building its holder.
    if (auto* window = StandaloneFilterWindow::findOnDesktop())
        return window->getPluginHolder();

    return nullptr;
}

//==============================================================================
StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& holder,
                                                              juce::AudioDeviceManager& deviceManager,
                                                              int maxInputs, int maxOutputs)
    : owner (holder),
      devices (deviceManager),
      selector (deviceManager,
                0, maxInputs,
                maxOutputs, maxOutputs,
                holder.processor != nullptr && holder.processor->acceptsMidi(),
                holder.processor != nullptr && holder.processor->producesMidi(),
                false, false)
{
    // An opaque component has to fill its whole area, which paint() does.
    setOpaque (true);

    panelLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::black);
    panelLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    panelLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    panelLookAndFeel.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    panelLookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    panelLookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colours::grey);
    setLookAndFeel (&panelLookAndFeel);

    muteToggle.setClickingTogglesState (true);
    // Button and holder share one value, so a click reaches valueChanged() and the window's bar
    // without a button listener, and a change made elsewhere shows on the toggle.
    muteToggle.getToggleStateValue().referTo (owner.muteInputValue);

    // The selector was built with a range of 0 to maxInputs inputs but exactly maxOutputs outputs:
    // inputs may be switched off one by one, while the number of outputs is fixed.
    addAndMakeVisible (selector);
    devices.addChangeListener (this);

    // Fills the counts for the device already open; the change listener reports later changes
    // only.
    readChannelCounts();

    if (owner.feedbackRisk)
    {
        addAndMakeVisible (muteToggle);
        addAndMakeVisible (muteLabel);
        // The label places itself to the left of the toggle and follows it, so resized() does not
        // position it.
        muteLabel.attachToComponent (&muteToggle, true);
    }
}

StandalonePluginHolder::SettingsComponent::~SettingsComponent()
{
    // The look and feel is a member of this component, so it must be detached before the members
    // are destroyed.
    setLookAndFeel (nullptr);
    devices.removeChangeListener (this);
}

void StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    if (! owner.feedbackRisk)
    {
        selector.setBounds (getLocalBounds());
        return;
    }

    const auto h = selector.getItemHeight();
    // At a width of 500 and an item height of 24 the toggle lies at 175, 12 and is 300 by 24,
    // leaving the left part for its label. The selector starts at 24 + 12 = 36; jmin limits that
    // trim to the height of a very low panel.
    muteToggle.setBounds ((int) (0.35 * getWidth()), h / 2, (int) (0.6 * getWidth()), h);
    selector.setBounds (getLocalBounds().withTrimmedTop (juce::jmin (getHeight(), h + h / 2)));
}

void StandalonePluginHolder::SettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The callback runs after any change the device manager reports while a device is open, even
    // when the counts are the same as before.
    if (readChannelCounts() && onChannelCountsChanged != nullptr)
        onChannelCountsChanged (numInputChannels, numOutputChannels);
}

bool StandalonePluginHolder::SettingsComponent::readChannelCounts()
{
    auto* device = devices.getCurrentAudioDevice();
    // Without a device the previous counts stay in place and the caller reports nothing.
    if (device == nullptr)
        return false;

    numInputChannels = device->getInputChannelNames().size();
    numOutputChannels = device->getOutputChannelNames().size();
    return true;
}
} // namespace VrnStandalone
