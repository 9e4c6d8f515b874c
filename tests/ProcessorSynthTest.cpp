// The SoundFont synthesiser in the processor: "TV2.sf2" written at every
// start, the synthesiser prepared with the audio (reading the file only when
// it changed), rendered into the subgroup the options choose, and the
// engine's block allocating nothing while it plays.
#include "support/AllocationCounter.h"
#include "support/TestKit.h"

#include "library/EmbeddedSoundFont.h"
#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"

#include <cstring>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

class ProcessorSynth : public testkit::TempHomeTest
{
protected:
    // The base fixture is set up before the processor is built, because construction already
    // writes the font file into the data folder; TearDown undoes the two in reverse order.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        processor = std::make_unique<PluginProjectAudioProcessor>();
        processor->prepareToPlay (rate, blockSize);
    }

    void TearDown() override
    {
        processor.reset();
        TempHomeTest::TearDown();
    }

    // Asks the live processor for its folder, so a test that destroys the processor must take the
    // path first.
    juce::File soundFontFile() const { return processor->getDataFolder().getChildFile ("TV2.sf2"); }

    void renderBlocks (int count)
    {
        juce::AudioBuffer<float> device (8, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
            processor->processBlock (device, midi);
    }

    // Peak over both time and channels of the last block only. It reads blockSize samples, so it
    // fits a processor prepared with that block size.
    float groupPeak (int group) const { return processor->groups[group]->bus.outputBuffer.getMagnitude (0, blockSize); }

    std::unique_ptr<PluginProjectAudioProcessor> processor;
};

// The size is compared before the bytes, so memcmp never runs past the shorter of the two; a file
// that cannot be read counts as different.
bool holdsTheEmbeddedFont (const juce::File& file)
{
    size_t size = 0;
    const auto* data = EmbeddedSoundFont::getData (size);
    juce::MemoryBlock contents;
    return file.loadFileAsData (contents) && contents.getSize() == size && std::memcmp (contents.getData(), data, size) == 0;
}
} // namespace

TEST_F (ProcessorSynth, SoundFontFileIsWrittenAtEveryStart)
{
    const auto file = soundFontFile();
    ASSERT_TRUE (holdsTheEmbeddedFont (file));
    ASSERT_NE (processor->gmSynth, nullptr);
    EXPECT_TRUE (processor->gmSynth->isLoaded());

    processor.reset();
    ASSERT_TRUE (file.replaceWithText ("not a SoundFont"));
    // No prepareToPlay follows, so the checks below show that construction alone restores the file
    // and loads it.
    processor = std::make_unique<PluginProjectAudioProcessor>();
    EXPECT_TRUE (holdsTheEmbeddedFont (file));
    EXPECT_TRUE (processor->gmSynth->isLoaded());
}

TEST_F (ProcessorSynth, SynthesiserSoundsOnTheSubgroupOfItsOption)
{
    struct Case
    {
        const char* option;
        int group;
    };
    // The option counts groups from one and the array from zero: "8" is heard on groups[7]. Each
    // later case also shows that the group used before it has fallen to exact silence.
    for (const auto& c : { Case { "8", 7 }, Case { "3", 2 }, Case { "1", 0 } })
    {
        SCOPED_TRACE (c.option);
        processor->SetGlobalOption ("MidifileGMSynthGroup", c.option);
        processor->prepareToPlay (rate, blockSize);
        processor->gmSynth->NoteOn (1, 60, 127);
        renderBlocks (20);
        for (int g = 0; g < PluginProjectAudioProcessor::numSubGroups; ++g)
        {
            if (g == c.group)
                EXPECT_GT (groupPeak (g), 0.01f);
            else
                EXPECT_EQ (groupPeak (g), 0.0f) << g;
        }
    }
}

TEST_F (ProcessorSynth, PreparationReadsTheFileOnlyWhenItChanged)
{
    // Synthesisers made from the same loaded font share this counter, so its address tells whether
    // the font was read again.
    const auto* font = processor->gmSynth->synth->shareCount.get();
    const auto* synthBefore = processor->gmSynth.get();

    // Another rate: a new synthesiser (fresh channels) on the same font.
    processor->gmSynth->ControlChange (1, 7, 0);
    processor->prepareToPlay (44100.0, 512);
    EXPECT_NE (processor->gmSynth.get(), synthBefore);
    EXPECT_EQ (processor->gmSynth->synth->shareCount.get(), font);
    EXPECT_EQ (processor->gmSynth->synth->outputRate, 44100.0f);
    // 16383 is the top of the 14-bit range (127 * 128 + 127). The volume of 0 set on channel 1,
    // index 0 here, has not been carried over.
    EXPECT_EQ (processor->gmSynth->synth->channelList.channels[0].volumeValue, 16383);
    // Two floats per sample of the block: 2 * 512.
    EXPECT_EQ (processor->synthDryBuffer.size(), 1024u);

    // A changed file is read again.
    const auto file = soundFontFile();
    // Only the time stamp moves, the contents stay the same, so a newer modification time is
    // enough to cause a reload.
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (10)));
    processor->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (processor->gmSynth->isLoaded());
    EXPECT_NE (processor->gmSynth->synth->shareCount.get(), font);

    // A file that is not a SoundFont leaves a silent synthesiser.
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    processor->prepareToPlay (rate, blockSize);
    ASSERT_NE (processor->gmSynth, nullptr);
    EXPECT_FALSE (processor->gmSynth->isLoaded());
    processor->gmSynth->NoteOn (1, 60, 127);
    renderBlocks (4);
    EXPECT_EQ (groupPeak (7), 0.0f);

    // Without the file (or without a block size) the synthesiser stays, its
    // buffers following the block size.
    size_t size = 0;
    const auto* data = EmbeddedSoundFont::getData (size);
    ASSERT_TRUE (file.replaceWithData (data, size));
    processor->prepareToPlay (rate, blockSize);
    ASSERT_TRUE (processor->gmSynth->isLoaded());
    const auto* kept = processor->gmSynth.get();
    ASSERT_TRUE (file.deleteFile());
    processor->prepareToPlay (rate, 1024);
    // A block size of 0 leaves the buffer at the 2 * 1024 floats of the call before.
    processor->prepareToPlay (rate, 0);
    EXPECT_EQ (processor->gmSynth.get(), kept);
    EXPECT_EQ (processor->synthDryBuffer.size(), 2048u);
    // Struck before the next preparation: the note is still heard afterwards because that call,
    // with the file still gone, keeps this synthesiser.
    processor->gmSynth->NoteOn (1, 60, 127);
    juce::AudioBuffer<float> device (8, 1024);
    juce::MidiBuffer midi;
    processor->prepareToPlay (rate, 1024);
    for (int b = 0; b < 10; ++b)
        processor->processBlock (device, midi);
    EXPECT_GT (processor->groups[7]->bus.outputBuffer.getMagnitude (0, 1024), 0.01f);
}

TEST_F (ProcessorSynth, EngineBlockAllocatesNothingWhileTheSynthesiserPlays)
{
    auto& synth = *processor->gmSynth;
    for (int channel = 1; channel <= 16; ++channel)
        for (int key = 40; key < 44; ++key)
            synth.NoteOn (channel, key, 100);
    // The 64 notes go through one block before counting starts, so work done only on the first
    // block is left out.
    renderBlocks (1);

    juce::AudioBuffer<float> device (8, blockSize);
    juce::MidiBuffer midi;
    // Created after the buffers, whose own allocations would otherwise be counted.
    testkit::AllocationCounter counter;
    for (int b = 0; b < 50; ++b)
    {
        synth.NoteOn (1 + b % 16, 60 + b % 12, 90);
        // Controller 64 is the sustain pedal. The parity of b matches that of b % 16, so odd
        // channels always get 0 and even ones 127: b = 17 sends 127 to channel 2.
        synth.ControlChange (1 + b % 16, 64, (b % 2) * 127);
        processor->processBlock (device, midi);
    }
    EXPECT_EQ (counter.count(), 0);
    // Guards the count above: a silent engine would also allocate nothing.
    EXPECT_GT (groupPeak (7), 0.01f);
}

TEST_F (ProcessorSynth, SynthesiserReverbFollowsItsLevelOptionAndRingsOn)
{
    ASSERT_NE (processor->gmReverb, nullptr);
    EXPECT_FLOAT_EQ (processor->gmReverb->getOutputGain(), 0.4f * 0.4f); // option "2"
    processor->SetGlobalOption ("MidifileGMSynthReverb", "3");
    // The gain is the square of a fifth of the option, 0.36 for "3", and changes without a new
    // preparation.
    EXPECT_FLOAT_EQ (processor->gmReverb->getOutputGain(), 0.6f * 0.6f);
    processor->prepareToPlay (rate, blockSize);
    EXPECT_FLOAT_EQ (processor->gmReverb->getOutputGain(), 0.6f * 0.6f);

    // Once every voice has stopped and the chorus's few milliseconds have
    // passed, the reverb's tail still reaches the subgroup.
    processor->gmSynth->NoteOn (1, 60, 127);
    renderBlocks (40);
    // Controller 120 is All Sound Off; the ten blocks after it, about 53 ms, let the voices end.
    processor->gmSynth->ControlChange (1, 120, 0);
    renderBlocks (10);
    ASSERT_EQ (tsf_active_voice_count (processor->gmSynth->synth.get()), 0);
    EXPECT_GT (groupPeak (7), 0.001f);
}
