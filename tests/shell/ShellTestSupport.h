#pragma once

// Shared pieces of the shell's tests: a small processor with the features the
// program's own lacks (an input, a resizable editor, no editor at all), the
// shell settings file in the test's data folder, and a JACK server fixture.

#include "support/JackServer.h"
#include "support/TestKit.h"

#include "shell/Vrn_StandaloneFilterApp.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace shelltest
{
/** The overrides that a test processor leaves trivial: no programs, no
    state of its own (state blocks given to it are counted), no MIDI. */
class TestProcessorBase : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int size) override { stateSizes.add (size); }

    juce::Array<int> stateSizes;
};

/** A processor that passes its stereo input through to its stereo output
    (or has only the output), with a 300 x 200 editor that may be resizable,
    or none. */
class PassThroughProcessor final : public TestProcessorBase
{
public:
    struct Features
    {
        bool input = true;
        bool editor = true;
        bool resizableEditor = false;
    };

    explicit PassThroughProcessor (Features f)
        : TestProcessorBase (f.input ? BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                           .withOutput ("Out", juce::AudioChannelSet::stereo())
                                        : BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())),
          features (f)
    {
    }

    const juce::String getName() const override { return "PassThrough"; }
    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {} // the input stays in place

    bool hasEditor() const override { return features.editor; }

    juce::AudioProcessorEditor* createEditor() override
    {
        if (! features.editor)
            return nullptr;

        struct Editor final : juce::AudioProcessorEditor
        {
            Editor (juce::AudioProcessor& p, bool resizable) : juce::AudioProcessorEditor (p)
            {
                setResizable (resizable, false);
                setSize (300, 200);
            }
        };
        return new Editor (*this, features.resizableEditor);
    }

private:
    Features features;
};

inline VrnStandalone::StandalonePluginHolder::ProcessorFactory passThrough (PassThroughProcessor::Features f = {})
{
    return [f] { return std::make_unique<PassThroughProcessor> (f); };
}

/** The shell settings file where the application keeps it, read afresh. */
inline std::unique_ptr<juce::PropertiesFile> openShellSettings()
{
    return std::make_unique<juce::PropertiesFile> (VrnStandalone::StandaloneFilterApp::settingsOptions());
}

/** A fresh HOME and a JACK dummy server (48 kHz, 256 frames, 128 playback
    ports) that this process's JACK clients reach. */
class ShellJackTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        server = std::make_unique<testkit::JackDummyServer> (serverOptions());
        ASSERT_TRUE (server->isRunning()) << server->getProblem().toStdString();
    }

    void TearDown() override
    {
        server = nullptr;
        testkit::TempHomeTest::TearDown();
    }

    virtual testkit::JackDummyServer::Options serverOptions() const { return {}; }

    /** Chooses the JACK device "system" explicitly, with the given outputs
        (all when empty). Returns the device manager's error text. */
    static juce::String chooseJack (juce::AudioDeviceManager& dm, const juce::BigInteger& outputs = {})
    {
        dm.setCurrentAudioDeviceType ("JACK", true);
        auto setup = dm.getAudioDeviceSetup();
        setup.outputDeviceName = "system";
        setup.inputDeviceName = {};
        setup.useDefaultOutputChannels = outputs.isZero();
        if (! outputs.isZero())
            setup.outputChannels = outputs;
        return dm.setAudioDeviceSetup (setup, true);
    }

    std::unique_ptr<testkit::JackDummyServer> server;
};
} // namespace shelltest
