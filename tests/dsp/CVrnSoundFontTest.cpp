// The General MIDI synthesiser over the packaged font: its channels at
// creation, program changes, the send controllers, rendering into the three
// mixes without allocating, a font that fails to load, and the chorus.
#include "support/AllocationCounter.h"
#include "support/Sf2Builder.h"
#include "support/TestKit.h"

#include "dsp/CVrnSimpleChorus.h"
#include "dsp/CVrnSoundFont.h"
#include "dsp/SoundFontTestKit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr int rate = 48000;
constexpr int block = 256;

// The three outputs of a render of n frames. Each vector holds 2n floats, zero at first: n samples
// of the left side, then n of the right, not interleaved, to match the TSF_STEREO_BLOCKS layout of
// the synthesiser.
struct Mixes
{
    explicit Mixes (int n) : dry ((size_t) n * 2), chorus ((size_t) n * 2), reverb ((size_t) n * 2) {}
    std::vector<float> dry, chorus, reverb;
};

// Renders in steps of the size given to prepareToRender and joins the pieces so that the whole run
// has the layout of a single block, all of the left before all of the right. With 4 blocks the
// right side starts at 1024, so block 1 puts its left part at 256 and its right part at (4 + 1) *
// 256 = 1280.
Mixes renderBlocks (CVrnSoundFont& synth, int blocks)
{
    Mixes all (blocks * block);
    Mixes one (block);
    for (int b = 0; b < blocks; ++b)
    {
        // Zeroed before each block, so that what is copied out belongs to this block alone even if
        // rendering adds to its buffers.
        for (auto* m : { &one.dry, &one.chorus, &one.reverb })
            std::fill (m->begin(), m->end(), 0.0f);
        synth.renderBlock (one.dry.data(), one.chorus.data(), one.reverb.data(), block);
        for (auto [from, to] : { std::pair { &one.dry, &all.dry }, { &one.chorus, &all.chorus }, { &one.reverb, &all.reverb } })
        {
            std::copy (from->begin(), from->begin() + block, to->begin() + b * block);
            std::copy (from->begin() + block, from->end(), to->begin() + (blocks + b) * block);
        }
    }
    return all;
}

double peak (const std::vector<float>& x)
{
    float p = 0.0f;
    for (auto v : x)
        p = std::max (p, std::abs (v));
    return p;
}

// Each test gets its own synthesiser with the font loaded. A failed ASSERT in SetUp makes
// GoogleTest skip the test body, so no test goes on to read presets that are not there.
struct LoadedSynth : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (sf2test::writePackagedFont (font.getFile()));
        std::string error;
        ASSERT_TRUE (synth.loadFile (font.getFile(), &error)) << error;
        synth.prepareToRender (block);
    }

    // Takes the MIDI channel, 1 to 16; the library's array counts from 0. The channel holds only
    // an index into presetList, so the reference points into the loaded font and lasts no longer
    // than that list.
    const tsf_preset& presetOf (int channel) const
    {
        return synth.synth->presetList[synth.synth->channelList.channels[channel - 1].presetSlot];
    }

    const juce::TemporaryFile font { ".sf2" }; // the packaged font, for the synthesiser to load
    // Declared after the font file, so it is destroyed first, while the file still exists.
    CVrnSoundFont synth { (float) rate };
};
} // namespace

TEST_F (LoadedSynth, ChannelsStartAsGeneralMidiAndProgramChangesSelectByChannel)
{
    EXPECT_EQ (synth.synth->outputLayout, TSF_STEREO_BLOCKS);
    EXPECT_EQ (synth.synth->outputRate, (float) rate);
    EXPECT_EQ (synth.synth->masterGainDb, -6.0f);
    EXPECT_EQ (synth.synth->voiceLimit, 256);
    EXPECT_EQ (tsf_active_voice_count (synth.synth.get()), 0);

    struct Case
    {
        int channel, program; // program -1: as created
        int expectedBank, expectedProgram;
    };
    // The cases share one synthesiser, so the rows that expect the state at creation must come
    // before any change. On channel 10, program 16 selects its own kit and the following 5 must
    // end on kit 0 instead of staying on 16. Program 16 on channel 11 gives bank 0: the drum bank
    // goes with the channel, not with the program number.
    const Case cases[] = {
        { 1, -1, 0, 0 },   { 10, -1, 128, 0 }, { 16, -1, 0, 0 },  { 10, 0, 128, 0 },  { 1, 0, 0, 0 },
        { 10, 16, 128, 16 }, { 10, 5, 128, 0 }, { 3, 40, 0, 40 }, { 11, 16, 0, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + " " + juce::String (c.program));
        if (c.program >= 0)
            synth.ProgramChange (c.channel, c.program);
        EXPECT_EQ (presetOf (c.channel).bank, c.expectedBank);
        EXPECT_EQ (presetOf (c.channel).program, c.expectedProgram);
    }

    // A note on a channel that had no program change sounds, the drums too.
    synth.NoteOn (2, 60, 100);
    synth.NoteOn (10, 36, 100);
    EXPECT_GT (tsf_active_voice_count (synth.synth.get()), 1);
    EXPECT_GT (peak (renderBlocks (synth, 8).dry), 0.01);
}

TEST_F (LoadedSynth, SendControllersSetOnlyTheirChannelsLevels)
{
    // A byte copy of the library's channels. The memcmp below then shows that controllers 91 and
    // 93 change only the wrapper's own send levels and leave volume, pan and the rest alone.
    tsf_channel before[16];
    std::memcpy (before, synth.synth->channelList.channels, sizeof (before));

    synth.ControlChange (5, 91, 127);
    synth.ControlChange (5, 93, 64);
    EXPECT_EQ (synth.reverbSend[4], 1.0f);
    EXPECT_FLOAT_EQ (synth.chorusSend[4], 64.0f / 127.0f);
    for (int c = 0; c < 16; ++c)
        if (c != 4)
            EXPECT_EQ (synth.reverbSend[c] + synth.chorusSend[c], 0.0f);
    EXPECT_EQ (std::memcmp (before, synth.synth->channelList.channels, sizeof (before)), 0);

    // A voice of channel 5 reaches the send mixes by its levels; one of
    // channel 1 only the dry mix.
    synth.NoteOn (5, 60, 100);
    const auto five = renderBlocks (synth, 4);
    EXPECT_GT (peak (five.dry), 0.01);
    // Only channel 5 sounds, so each send mix must be the dry mix scaled by its level: 127 / 127 =
    // 1 for the reverb, 64 / 127, about 0.504, for the chorus.
    for (size_t i = 0; i < five.dry.size(); ++i)
    {
        ASSERT_FLOAT_EQ (five.reverb[i], five.dry[i]);
        ASSERT_NEAR (five.chorus[i], five.dry[i] * 64.0f / 127.0f, 1e-6f);
    }

    // Channel 5 must be quite silent before channel 1 plays, as any rest of its voice would reach
    // the sends and break the comparisons with exactly 0 below. Controller 120 is MIDI's All Sound
    // Off, and the 8 blocks (2048 frames, about 43 ms) let the voice fade out unheard.
    synth.AllNotesOff();
    synth.ControlChange (5, 120, 0);
    renderBlocks (synth, 8);
    synth.NoteOn (1, 60, 100);
    const auto one = renderBlocks (synth, 4);
    EXPECT_GT (peak (one.dry), 0.01);
    EXPECT_EQ (peak (one.reverb), 0.0);
    EXPECT_EQ (peak (one.chorus), 0.0);
}

TEST_F (LoadedSynth, MidiMessagesReachTheEntryPoints)
{
    synth.HandleMidiMessage (juce::MidiMessage::programChange (1, 40));
    EXPECT_EQ (presetOf (1).program, 40);
    synth.HandleMidiMessage (juce::MidiMessage::pitchWheel (1, 16383));
    EXPECT_EQ (synth.synth->channelList.channels[0].wheel, 16383);
    synth.HandleMidiMessage (juce::MidiMessage::controllerEvent (1, 91, 127));
    EXPECT_EQ (synth.reverbSend[0], 1.0f);

    synth.HandleMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // Kept for the last check. Nothing is rendered in this test, so released voices cannot end and
    // the count could only change through a new note.
    const auto voices = tsf_active_voice_count (synth.synth.get());
    EXPECT_GT (voices, 0);
    synth.HandleMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0)); // a note-off
    // Entries with a negative presetInUse are free slots whose envelope says nothing, so they are
    // passed over.
    for (const auto& v : synth.synth->voiceList)
        if (v.presetInUse >= 0)
            EXPECT_EQ (v.ampEnv.stage, TSF_STAGE_RELEASE);

    // Channels outside 1..16 and without a font: nothing happens.
    synth.NoteOn (0, 60, 100);
    synth.NoteOn (17, 60, 100);
    synth.ControlChange (0, 91, 127);
    EXPECT_EQ (tsf_active_voice_count (synth.synth.get()), voices);
}

TEST_F (LoadedSynth, PlayingAndRenderingAllocateNothing)
{
    // Starts counting after SetUp, so loading the font and preparing to render are not included.
    testkit::AllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        const auto channel = 1 + b % 16;
        synth.NoteOn (channel, 30 + (b * 7) % 70, 40 + b % 80);
        if (b % 3 == 0)
            synth.NoteOff (1 + (b + 5) % 16, 30 + ((b - 9) * 7) % 70);
        synth.ControlChange (channel, 7, b % 128);
        synth.ControlChange (channel, 10, (b * 3) % 128);
        // The channel number and b change parity together, so odd channels get the pedal pressed
        // each time and even ones get it released.
        synth.ControlChange (channel, 64, b % 2 == 0 ? 127 : 0);
        synth.ControlChange (channel, 93, 40);
        synth.PitchBend (channel, (b * 97) % 16384);
        synth.ProgramChange (channel, b % 128);
        if (b % 50 == 49)
            synth.AllNotesOff();

        // Static arrays, because renderBlocks builds vectors, which would be counted. They are not
        // cleared between blocks, as their content is not checked.
        static float dry[2 * block], chorus[2 * block], reverb[2 * block];
        synth.renderBlock (dry, chorus, reverb, block);
    }
    EXPECT_EQ (counter.count(), 0);
    // Shows that the loop really kept many voices busy. The last AllNotesOff comes at b = 199 with
    // a single block after it, so voices in their release still count here.
    EXPECT_GT (tsf_active_voice_count (synth.synth.get()), 16);
}

TEST (CVrnSoundFont, WithoutAFontEverythingIsSilentAndHarmless)
{
    testkit::Sf2Builder font = testkit::sineFont();
    auto bytes = font.build();
    // Half of a valid font: the file exists and begins correctly but ends too early, unlike the
    // missing file tried below.
    bytes.resize (bytes.size() / 2);
    const juce::TemporaryFile temporary (".sf2");
    const auto file = temporary.getFile();
    file.replaceWithData (bytes.data(), bytes.size());

    CVrnSoundFont synth ((float) rate);
    std::string error;
    EXPECT_FALSE (synth.loadFile (file, &error));
    EXPECT_FALSE (error.empty());
    EXPECT_FALSE (synth.loadFile (file.getSiblingFile ("missing.sf2")));

    EXPECT_FALSE (synth.isLoaded());
    synth.prepareToRender (block);
    synth.NoteOn (1, 60, 100);
    synth.ControlChange (1, 91, 100);
    synth.ProgramChange (10, 0);
    synth.PitchBend (1, 0);
    synth.AllNotesOff();
    // Without a font the controller is ignored, not stored for later; otherwise this would be 100
    // / 127.
    EXPECT_EQ (synth.reverbSend[0], 0.0f);
    EXPECT_EQ (peak (renderBlocks (synth, 2).dry), 0.0);

    CVrnSoundFont sharing ((float) rate);
    EXPECT_FALSE (sharing.shareFontOf (synth));
}

TEST (CVrnSimpleChorus, LinesTakeTheMonoSumAndTapsSweepWithinThem)
{
    constexpr float chorusRate = 48000.0f;
    CVrnSimpleChorus chorus (chorusRate);
    EXPECT_EQ (chorus.lines[0].length, 288); // 6 ms
    EXPECT_EQ (chorus.lines[1].length, 192); // 4 ms
    EXPECT_EQ (chorus.lines[2].length, 240); // 5 ms

    // A mono sample x enters every line as 0.7 x.
    float left = 0.5f, right = 0.5f;
    chorus.process (left, right);
    for (const auto& line : chorus.lines)
        EXPECT_FLOAT_EQ (line.buffer[0], 0.35f);
    EXPECT_EQ (left, 0.5f); // the taps read older, still silent points

    // The impulse comes back on each side between 15 % and 85 % of the
    // lines' lengths later, and nowhere else.
    int firstEcho = -1, lastEcho = -1;
    // Starts at 1 because the impulse was sample 0. 2000 samples are nearly seven times the
    // longest line, so an echo that went round again would be caught.
    for (int i = 1; i < 2000; ++i)
    {
        left = right = 0.0f;
        chorus.process (left, right);
        if (left != 0.0f || right != 0.0f)
        {
            if (firstEcho < 0)
                firstEcho = i;
            lastEcho = i;
        }
    }
    // The earliest echo comes from the shortest line, 0.15 * 192 = 28.8, and the latest from the
    // longest, 0.85 * 288 = 244.8; 2 samples of slack give 26 and 246. With no echo at all
    // firstEcho stays -1 and fails here.
    EXPECT_GE (firstEcho, (int) (0.15 * 192) - 2);
    EXPECT_LE (lastEcho, (int) (0.85 * 288) + 2);

    // At a level this low the frame must come back exactly as it went in, not merely close to it.
    chorus.level = 0.0005f;
    left = right = 0.25f;
    chorus.process (left, right);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, 0.25f);
}
