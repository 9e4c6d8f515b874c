// The plug-in holder: the processor it makes, the device set-up and the
// switches it keeps in the shell settings, the muted input and the MIDI
// device watch.
#include "shell/ShellTestSupport.h"

#include "engine/PluginProcessor.h"

#include <set>

using VrnStandalone::StandalonePluginHolder;

namespace
{
/** MIDI devices that a test plugs in and out. Like the real device manager,
    it opens (enables) only inputs that are present. */
struct FakeMidiDevices final : public VrnStandalone::MidiDeviceAccess
{
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    // Identifiers stay in this set when a test takes the device out of the inputs, so an input can
    // be enabled and absent at once until someone disables it. The set is ordered, which makes its
    // text form predictable.
    std::set<juce::String> enabled;
    juce::String defaultOutput;
    // Only the two setters are logged, in the order of their calls, so a test can also prove that
    // a tick changed nothing.
    juce::StringArray calls;

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return outputs; }
    bool isInputEnabled (const juce::String& id) override { return enabled.count (id) > 0; }

    void setInputEnabled (const juce::String& id, bool on) override
    {
        // Logged before the presence check, so an attempt to enable an absent device is visible
        // even though it has no effect.
        calls.add ((on ? "enable " : "disable ") + id);
        const auto present = std::any_of (inputs.begin(), inputs.end(), [&] (auto& d) { return d.identifier == id; });
        if (! on)
            enabled.erase (id);
        else if (present)
            enabled.insert (id);
    }

    juce::String getDefaultOutputIdentifier() override { return defaultOutput; }

    void setDefaultOutput (const juce::String& id) override
    {
        calls.add ("default " + id);
        defaultOutput = id;
    }
};

// The identifier is the bare text and the name differs from it: "A" becomes the device "Port A"
// with identifier "A". Code that confuses the two would not find its device.
juce::Array<juce::MidiDeviceInfo> devices (const std::vector<const char*>& ids)
{
    juce::Array<juce::MidiDeviceInfo> list;
    for (auto* id : ids)
        list.add ({ juce::String ("Port ") + id, id });
    return list;
}

// Gives the identifiers in sorted order whatever the order of enabling: B and then A reads "A,B",
// and no enabled input reads as an empty text.
juce::String enabledText (const FakeMidiDevices& fake)
{
    juce::StringArray ids;
    for (auto& id : fake.enabled)
        ids.add (id);
    return ids.joinIntoString (",");
}

int activeOutputs (juce::AudioDeviceManager& dm)
{
    auto* device = dm.getCurrentAudioDevice();
    // -1 keeps a missing device apart from an open device with no active channel, which gives 0.
    return device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : -1;
}

/** The active output channels of a JACK device once it shows every
    connection it made when it opened. The device counts the outputs that are
    connected, and the server shows a new connection only from its next
    cycle: a device read at once (on a loaded machine) can miss the last
    ones; it reads them again on the message thread when the server reports
    them. Waits until the count is the expected one, then a while longer, so
    that a device opening more channels than expected still shows them all. */
int settledActiveOutputs (juce::AudioDeviceManager& dm, int expected)
{
    // The outcome of the wait is ignored on purpose: after a timeout the real count is still
    // returned, and the caller's comparison then reports it.
    testkit::pumpUntil ([&] { return activeOutputs (dm) == expected; }, 10000);
    testkit::pumpFor (300);
    return activeOutputs (dm);
}

/** An audio device that exists only for the holder's start and stop calls. */
struct FakeDevice final : public juce::AudioIODevice
{
    FakeDevice() : juce::AudioIODevice ("Fake", "Fake") {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64 }; }
    int getDefaultBufferSize() override { return 64; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // Starting does nothing, so no audio thread exists and the test itself decides when each block
    // is rendered.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 64; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // The number is a bit mask: 3 is binary 11, so both channels are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};
} // namespace

class StandalonePluginHolderTest : public testkit::TempHomeTest {};

//==============================================================================
TEST_F (StandalonePluginHolderTest, FirstStartMakesTheStandaloneProcessorAndStoresDefaults)
{
    auto settings = shelltest::openShellSettings();
    // The file must be absent, or the values below could come from an earlier run and not from the
    // defaults.
    ASSERT_FALSE (settings->getFile().exists());

    {
        // The settings outlive the holder, which writes to them; they are inspected after it has
        // been destroyed.
        StandalonePluginHolder holder (settings.get(), false);

        auto* engine = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get());
        ASSERT_NE (engine, nullptr);
        // The wrapper type is checked in two places: on the processor, which takes it when it is
        // constructed, and in JUCE's global record, which other code can ask.
        EXPECT_EQ (engine->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_FALSE (holder.feedbackRisk) << "no input bus, so no feedback loop";
        EXPECT_EQ (holder.getChannelMaxima().inputs, 0);
        EXPECT_EQ (holder.getChannelMaxima().outputs, 128);
        EXPECT_TRUE ((bool) holder.muteInputValue.getValue());
        // The timer drives the MIDI device watch, so a lost or returned device is noticed within
        // about a second.
        EXPECT_TRUE (holder.isTimerRunning());
        EXPECT_EQ (holder.getTimerInterval(), 1000);

        holder.savePluginState();
    }

    // JUCE writes a memory block as its size in bytes, a dot and the encoded data, so "0." is an
    // empty block.
    EXPECT_EQ (settings->getValue ("filterState"), "0.") << "the program's processor keeps no state block";
    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "1");
    EXPECT_TRUE (settings->containsKey ("audioSetup"));
    EXPECT_EQ (settings->getValue ("audioSetup"), "") << "no set-up was chosen explicitly";
}

TEST_F (StandalonePluginHolderTest, StoredStateReachesTheProcessorOnlyWhenItHoldsBytes)
{
    juce::MemoryBlock threeBytes ("abc", 3);
    // A null text stands for the encoding of the three bytes above. An expected size of -1 means
    // that the processor is not called at all, which is different from receiving an empty state.
    const struct { const char* text; int expectedSize; } cases[] = {
        { "0.", -1 }, // what every run stores
        { "", -1 },
        { "not base-64!", -1 },
        { nullptr, 3 },
        // Texts claiming more than they hold: the framework's decoder
        // allocated what they claim (std::bad_alloc at every start).
        { "-1.AAAA", -1 },
        { "4294967295.AAAA", -1 },
        { "03.YmFj", -1 },
    };

    for (const auto& c : cases)
    {
        const auto text = c.text != nullptr ? juce::String (c.text) : threeBytes.toBase64Encoding();
        SCOPED_TRACE (text.toStdString());

        juce::PropertySet settings;
        settings.setValue ("filterState", text);
        // Muting is on by default, so finding it off afterwards proves that loading went on past
        // an unusable state text.
        settings.setValue ("shouldMuteInput", false);
        StandalonePluginHolder holder (&settings, false, {}, nullptr, {}, false, shelltest::passThrough());

        auto& processor = dynamic_cast<shelltest::PassThroughProcessor&> (*holder.processor);
        // The processor lists the size of each state it receives, so comparing the whole array
        // also catches a state delivered twice.
        EXPECT_EQ (processor.stateSizes, c.expectedSize < 0 ? juce::Array<int>() : juce::Array<int> { c.expectedSize });
        EXPECT_FALSE ((bool) holder.muteInputValue.getValue()) << "the other settings still load";
    }
}

TEST_F (StandalonePluginHolderTest, MutedInputGivesTheProcessorSilence)
{
    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", "0");
    StandalonePluginHolder holder (&settings, false, {}, nullptr, {}, false, shelltest::passThrough());
    ASSERT_TRUE (holder.feedbackRisk);

    FakeDevice device;
    // This has to come before the first render: it tells the holder the device's rate and block
    // size, here 48000 and 64.
    holder.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> in (2, 64), out (2, 64);
    // Both buffers are set up afresh for each block, so a level left over from an earlier one
    // cannot be taken for the new output. The result is the highest level over both channels.
    const auto render = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), 0.25f, 64);
        out.clear();
        holder.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 64, {});
        return out.getMagnitude (0, 64);
    };

    // The switch reaches the atomic flag only through the message loop. A timeout is not checked
    // here because the render below would then give 0 and fail.
    testkit::pumpUntil ([&] { return ! holder.inputMuted.load(); }, 2000);
    EXPECT_FLOAT_EQ (render(), 0.25f) << "unmuted: the input passes";

    holder.muteInputValue = true;
    // Changing the value alone is not enough: the flag must have followed before the next block is
    // rendered, or the input would still pass.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return holder.inputMuted.load(); }, 2000));
    EXPECT_EQ (render(), 0.0f) << "muted: the processor hears silence";
    EXPECT_EQ (render(), 0.0f) << "and again on the next block";

    holder.audioDeviceStopped();
    holder.savePluginState();
}

//==============================================================================
TEST_F (StandalonePluginHolderTest, MidiWatchDisablesLostInputsAndReenablesTheRememberedOnes)
{
    // One tick of the watch: the device list is replaced, the user's switches are applied, the
    // tick runs, and the enabled inputs are compared as a sorted, comma-separated text.
    struct Step
    {
        std::vector<const char*> available;
        const char* userEnables;  // an input the user switches on before the tick
        const char* userDisables; // an input the user switches off before the tick
        const char* enabledAfter;
    };

    // In the first scenario A is enabled, is disabled when the list shrinks to B, and comes back
    // with the device. In the third, A is switched off twice, and each time the list grows in the
    // same step, so the watch enables it again. In the last, C replaces A in a list that still has
    // one entry, and A stays enabled although it is absent.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } scenarios[] = {
        { "an enabled input unplugged and plugged in again",
          { { { "A", "B" }, "A", nullptr, "A" },
            { { "B" }, nullptr, nullptr, "" },
            { { "B", "A" }, nullptr, nullptr, "A" } } },
        { "a new input is never enabled by itself",
          { { { "A" }, nullptr, nullptr, "" },
            { { "A", "C" }, nullptr, nullptr, "" } } },
        { "the remembered inputs stay remembered, also one the user switched off",
          { { { "A", "B", "C" }, "A", nullptr, "A" },
            { { "A", "B" }, nullptr, nullptr, "A" },
            { { "A", "B", "C" }, nullptr, "A", "A" },
            { { "A", "B", "C", "D" }, nullptr, "A", "A" } } },
        { "a replaced device (same count) re-enables the remembered, disables nothing",
          { { { "A", "B" }, "A", nullptr, "A" },
            { { "A" }, nullptr, nullptr, "A" },
            { { "C" }, nullptr, nullptr, "A" }, // A is gone, yet nothing is disabled
            { { "A" }, nullptr, nullptr, "A" } } },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        // A new holder for each scenario keeps remembered inputs from leaking into the next one.
        // The null settings show that it also works without a place to store anything.
        StandalonePluginHolder holder (nullptr, false);
        auto fakeOwner = std::make_unique<FakeMidiDevices>();
        // The holder takes ownership below, so this reference is valid only as long as the holder
        // lives.
        auto& fake = *fakeOwner;
        holder.setMidiDeviceAccess (std::move (fakeOwner));

        int stepIndex = 0;
        for (const auto& step : scenario.steps)
        {
            SCOPED_TRACE ("step " + std::to_string (++stepIndex));
            fake.inputs = devices (step.available);
            // The set is changed directly, past the setter, so the user's action neither appears
            // in the log nor depends on the device being present.
            if (step.userEnables != nullptr)
                fake.enabled.insert (step.userEnables);
            if (step.userDisables != nullptr)
                fake.enabled.erase (step.userDisables);

            // The tick is called by hand, which avoids waiting a second for each step. No messages
            // are pumped in the loop, so the real timer cannot add a tick in between.
            holder.timerCallback();
            EXPECT_EQ (enabledText (fake), step.enabledAfter);
        }
    }
}

TEST_F (StandalonePluginHolderTest, MidiWatchChoosesTheDefaultOutputAgainWhenItReturns)
{
    StandalonePluginHolder holder (nullptr, false);
    auto fakeOwner = std::make_unique<FakeMidiDevices>();
    auto& fake = *fakeOwner;
    holder.setMidiDeviceAccess (std::move (fakeOwner));

    fake.outputs = devices ({ "X", "Y" });
    fake.defaultOutput = "X";
    // X is present and already the default, so this tick is where the watch learns which output to
    // bring back later.
    holder.timerCallback();
    EXPECT_TRUE (fake.calls.contains ("default X")) << "the first tick remembers and keeps it";

    fake.outputs = devices ({ "Y" });
    fake.defaultOutput = {}; // the device manager lost it
    // The log is emptied so that the next checks see only what follows the loss of X.
    fake.calls.clear();
    holder.timerCallback();
    // Y is available, but the watch does not choose it as a substitute for X.
    EXPECT_TRUE (fake.calls.isEmpty());

    holder.timerCallback();
    EXPECT_TRUE (fake.calls.isEmpty()) << "an unchanged list does nothing";

    fake.outputs = devices ({ "Y", "X" });
    holder.timerCallback();
    // Comparing the whole log proves that there was exactly one call and that Y, first in the
    // list, was not tried before X.
    EXPECT_EQ (fake.calls, juce::StringArray { "default X" });
    EXPECT_EQ (fake.defaultOutput, "X");
}

//==============================================================================
class StandalonePluginHolderJackTest : public shelltest::ShellJackTest {};

TEST_F (StandalonePluginHolderJackTest, ChosenDeviceSetUpAndMuteSwitchRoundTripThroughTheSettingsFile)
{
    {
        auto settings = shelltest::openShellSettings();
        {
            StandalonePluginHolder holder (settings.get(), false);
            // The mask 0b1111 selects four outputs, a number that cannot be confused with the
            // default of 128. An empty text means that the device opened without an error.
            ASSERT_EQ (chooseJack (holder.deviceManager, 0b1111), "");
            EXPECT_EQ (settledActiveOutputs (holder.deviceManager, 4), 4);
            holder.muteInputValue = false;
            holder.savePluginState();
        }
        // savePluginState() only puts the values into the settings object; this writes them to the
        // file that is read below.
        ASSERT_TRUE (settings->save()); // as the application's shut-down does
    }

    // The raw text is checked as well as the reloaded values, because a change of format that
    // still reads its own output would break files already stored by users.
    const auto saved = shelltest::openShellSettings()->getFile().loadFileAsString();
    EXPECT_TRUE (saved.contains ("<VALUE name=\"audioSetup\">")) << "the set-up is stored as an element:\n" << saved;
    EXPECT_TRUE (saved.contains ("<DEVICESETUP deviceType=\"JACK\""));
    EXPECT_TRUE (saved.contains ("<VALUE name=\"shouldMuteInput\" val=\"0\"/>"));
    EXPECT_TRUE (saved.contains ("<VALUE name=\"filterState\" val=\"0.\"/>"));

    auto reread = shelltest::openShellSettings();
    StandalonePluginHolder holder (reread.get(), false);
    // Nothing is chosen on this second holder, so a device that is open here can only come from
    // the stored set-up.
    auto* device = holder.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (settledActiveOutputs (holder.deviceManager, 4), 4) << "the stored channels, not the default 128";
    EXPECT_FALSE ((bool) holder.muteInputValue.getValue());

    auto* engine = dynamic_cast<PluginProjectAudioProcessor*> (holder.processor.get());
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getSampleRate(), 48000.0) << "the player prepared the processor for the device";
    EXPECT_EQ (engine->getBlockSize(), 256);
    // This counts the channels the device offers, not the four that are active, so it stays at 128
    // with the smaller selection.
    EXPECT_EQ (engine->numDeviceOutputs.load(), 128) << "the device's output channels";
}

TEST_F (StandalonePluginHolderJackTest, StoredTextsThatAreNoDeviceSetUpOpenTheDefaultDevice)
{
    // The channel text is a binary mask, so "1111" means four outputs. The same attributes go into
    // three of the cases, which leaves the root element's name as the only difference between
    // them.
    const auto jackFourOutputs = juce::String ("deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioDeviceOutChans=\"1111\"");
    // The FOO row is well-formed and names a usable device, yet it must open 128 outputs: the
    // root's name decides, not the attributes.
    const struct { juce::String stored; int expectedOutputs; bool keptAsChosen; } cases[] = {
        { "", 128, false },
        { "<<< not XML", 128, false },
        { "<FOO " + jackFourOutputs + "/>", 128, false },
        { "<devicesetup " + jackFourOutputs + "/>", 4, true }, // the root's case does not matter
        { "<DEVICESETUP " + jackFourOutputs + "/>", 4, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toStdString());
        juce::PropertySet settings;
        settings.setValue ("audioSetup", c.stored);
        {
            // The scope ends before the stored text is read, because the holder rewrites it during
            // its life without a save call from the test.
            StandalonePluginHolder holder (&settings, false);
            EXPECT_EQ (settledActiveOutputs (holder.deviceManager, c.expectedOutputs), c.expectedOutputs);
        }

        const auto stored = settings.getValue ("audioSetup");
        // A kept set-up comes back in the device manager's own form, so the lower-case root
        // returns in capitals. A text that was refused is replaced by an empty one and is not
        // tried again at the next start.
        if (c.keptAsChosen)
            EXPECT_TRUE (stored.startsWith ("<DEVICESETUP deviceType=\"JACK\"")) << stored;
        else
            EXPECT_EQ (stored, "");
    }
}
