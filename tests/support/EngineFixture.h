#pragma once

// An engine for tests: a processor prepared for 48 kHz (or another rate) and
// 256-sample blocks (or others) on an 8-channel device, with one current song whose subgroups are
// bound to the engine's, and generated stems to play.

#include "support/TestKit.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"

#include <memory>

namespace testkit
{
/** Collects action messages. */
struct MessageLog final : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Gives processor a set list "Gig" with one song (ID 1, a UUID of its own),
    makes the song current, prepares the processor for sampleRate and block,
    and binds the song's subgroups to the engine's. The stored song. */
TV2DataSets::SongStructure& prepareWithOneSong (PluginProjectAudioProcessor& processor, double sampleRate, int block);

struct Engine
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int deviceChannels = 8;

    explicit Engine (int block = blockSize, double deviceRate = rate);
    ~Engine();

    /** A track of the song playing file into subGroups, with its strip. */
    TVChannelStripCore& addTrack (const juce::File& file, juce::Array<int> subGroups);

    void setGroup (int g, int channel1, int channel2, float volume);

    /** Sets the song's length and starts the transport. */
    void start (double lengthSeconds);

    /** One device block; the queued requests are then carried out at once. */
    juce::AudioBuffer<float> render (int numSamples = blockSize);

    /** One device block while the message thread is busy: the requests the
        audio thread queues wait. */
    juce::AudioBuffer<float> renderOnly (int numSamples = blockSize);

    /** The editor's messages so far, without those of audio preparation. */
    juce::StringArray editorMessages (int settleMs = 30);

    double positionSeconds() const { return processor->playPosition.load() / sampleRate; }

    const double sampleRate;
    std::unique_ptr<PluginProjectAudioProcessor> processor;
    TV2DataSets::SongStructure* song = nullptr;
    MessageLog log;
};

/** A stereo 24-bit WAV sine stem in folder. */
juce::File sineStem (const juce::File& folder, const juce::String& name, double frequency, float amplitude,
                     double seconds = 2.0);
} // namespace testkit
