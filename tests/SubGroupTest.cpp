// The subgroup bus: its audio (fader law, mute, meter, output routing) and
// its strip (binding to a record, controls, messages, value bubble, paint).
#include "dsp/ToneProbe.h"
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"

#include "editor/SubGroup.h"
#include "engine/SubGroupCore.h"
#include "dsp/TVSubGroupBus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockSize = 256;

/** The fader law worked out here in double precision. */
double faderGain (double position)
{
    const auto db = 78.0 * std::pow (position, 2.0 / 7.0) - 72.0;
    return db > -72.0 ? std::pow (10.0, db / 20.0) : 0.0;
}

/** Feeds the bus a block of constant left and right samples and processes it. */
void feedBlock (TVSubGroupBus& bus, float left, float right)
{
    std::vector<float> l ((size_t) blockSize, left), r ((size_t) blockSize, right);
    bus.addBlock (l.data(), r.data(), blockSize);
    bus.writeIndex = blockSize;
    bus.processChunk();
}

struct MessageLog final : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
} // namespace

//==============================================================================
// A constant signal comes out at the fader law's gain once the fader has
// faded in; a mute fades it out within about 500 samples, and the meter
// then falls by 40 dB per second.
TEST (SubGroupBus, FaderLawMuteAndMeter)
{
    TVSubGroupBus bus;
    bus.prepare (rate, blockSize, false);

    // Rising positions: the meter follows a rising level at once.
    for (const auto position : { 0.3f, 0.757f, 1.0f })
    {
        SCOPED_TRACE (position);
        bus.setVolume (position);
        for (int b = 0; b < 30; ++b)
            feedBlock (bus, 0.5f, -0.25f);

        const auto gain = faderGain (position);
        EXPECT_NEAR (bus.outputBuffer.getSample (0, blockSize - 1), 0.5 * gain, 1e-5);
        EXPECT_NEAR (bus.outputBuffer.getSample (1, blockSize - 1), -0.25 * gain, 1e-5);
        EXPECT_NEAR (bus.currentLevel.load(), 0.125 * gain, 1e-5);
        EXPECT_TRUE (bus.inputBuffer.hasBeenCleared());
    }
    EXPECT_NEAR (faderGain (0.757), 1.0, 0.01); // the default position is about 0 dB

    bus.setVolume (0.757f);
    for (int b = 0; b < 30; ++b)
        feedBlock (bus, 0.5f, 0.5f);
    const auto before = bus.currentLevel.load();

    bus.setMute (true);
    feedBlock (bus, 0.5f, 0.5f);
    feedBlock (bus, 0.5f, 0.5f);
    EXPECT_LT (std::abs (bus.outputBuffer.getSample (0, 500 - blockSize)), 0.5f * 0.01f);

    // Half a second after the mute the meter reads 20 dB less.
    for (int b = 2; b < (int) rate / 2 / blockSize; ++b)
        feedBlock (bus, 0.5f, 0.5f);
    const auto seconds = (double) ((int) rate / 2 / blockSize * blockSize) / rate;
    EXPECT_NEAR (bus.currentLevel.load() / before, std::pow (0.01, seconds), 0.01);

    bus.setMute (false);
    for (int b = 0; b < 30; ++b)
        feedBlock (bus, 0.5f, 0.5f);
    EXPECT_NEAR (bus.outputBuffer.getSample (0, 0), 0.5 * faderGain (0.757), 1e-5);
}

// Over silence, once its meter has fallen to nothing, a bus rests: its output
// is cleared and adds nothing to the device. Its fader moves on meanwhile, so
// a sound after the rest comes out at the fader's gain at once, as from a bus
// that never rested; the meter rises with it.
TEST (SubGroupBus, RestsOverSilenceAndComesBackAtTheFadersGain)
{
    TVSubGroupBus bus;
    bus.prepare (rate, blockSize, false);
    bus.setVolume (0.757f);
    for (int b = 0; b < 20; ++b)
        feedBlock (bus, 0.5f, 0.5f);
    ASSERT_GT (bus.currentLevel.load(), 0.4f);

    // Five seconds of silence (the meter falls 40 dB a second), the fader
    // moved half-way through.
    const auto blocks = (int) (5.0f * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        if (b == blocks / 2)
            bus.setVolume (1.0f);
        bus.writeIndex = blockSize;
        bus.processChunk();
    }
    EXPECT_TRUE (bus.outputBuffer.hasBeenCleared()) << "resting";
    EXPECT_EQ (bus.currentLevel.load(), 0.0f);
    juce::AudioBuffer<float> device (2, blockSize);
    device.clear();
    bus.addOutputTo (device, 0, blockSize, 2, false);
    EXPECT_TRUE (device.hasBeenCleared());

    feedBlock (bus, 0.5f, 0.5f);
    const auto* left = bus.outputBuffer.getReadPointer (0);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (left[i], 0.5 * faderGain (1.0), 1.0e-5) << "sample " << i;
    EXPECT_GT (bus.currentLevel.load(), 0.4f);
}

// A bus that rests advances its fader as the samples it did not render
// would have: to the bit, so what it plays next does not depend on whether
// it rested (the multithreaded render is compared with the single-threaded
// one sample for sample, and the two may rest in different blocks).
TEST (FaderGain, SkippingABlockLeavesTheGainExactlyWhereItsSamplesWould)
{
    struct Case
    {
        float from, to;
        int settleSamples, skipped;
    };
    const Case cases[] { { 0.757f, 1.0f, 0, 256 }, { 0.757f, 0.757f, 48000, 256 }, { 0.0f, 0.757f, 4000, 64 },
                         { 1.0f, 0.2f, 100000, 1024 }, { 0.5f, 0.9f, 7, 1 } };
    for (const auto& c : cases)
    {
        FaderGain stepped, skipped;
        for (auto* f : { &stepped, &skipped })
        {
            f->volume.store (c.from);
            for (int i = 0; i < c.settleSamples; ++i)
                f->nextGain();
            f->volume.store (c.to);
        }
        for (int i = 0; i < c.skipped; ++i)
            stepped.nextGain();
        skipped.skip (c.skipped);
        EXPECT_EQ (skipped.smoothedGain, stepped.smoothedGain)
            << c.from << " -> " << c.to << " after " << c.settleSamples << ", " << c.skipped << " skipped";
    }
}

// Which device channels receive the left and the right output.
TEST (SubGroupBus, OutputRouting)
{
    struct Case
    {
        int channel1, channel2, deviceOutputs, bufferChannels;
        bool missingTo12;
        int expectLeft, expectRight; // device channel, -1 nowhere
    };
    const Case cases[] {
        { 2, 3, 8, 8, false, 2, 3 },
        { 5, 5, 8, 8, false, 5, 5 },   // one channel takes both sides
        { 4, 5, 2, 8, false, -1, -1 }, // beyond the device: not heard
        { 4, 5, 2, 8, true, 0, 1 },    // ... or on outputs 1 and 2
        { 1, 6, 8, 4, false, 1, -1 },  // the buffer's own channel count is the limit
        { 1, 6, 8, 4, true, 1, 1 },
        { -1, 0, 8, 8, true, 0, 0 },   // a negative channel counts as missing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel1) + ", " + juce::String (c.channel2) + " on " + juce::String (c.deviceOutputs)
                      + "/" + juce::String (c.bufferChannels) + (c.missingTo12 ? " missing to 1-2" : ""));
        TVSubGroupBus bus;
        bus.prepare (rate, blockSize, false);
        bus.setOutputChannels (c.channel1, c.channel2);

        juce::AudioBuffer<float> device (c.bufferChannels, blockSize);
        device.clear();
        bus.addOutputTo (device, 0, blockSize, c.deviceOutputs, c.missingTo12);
        EXPECT_TRUE (device.hasBeenCleared()) << "nothing produced yet";

        bus.setVolume (1.0f);
        for (int b = 0; b < 30; ++b)
            feedBlock (bus, 1.0f, 2.0f);

        device.clear();
        bus.addOutputTo (device, 0, blockSize, c.deviceOutputs, c.missingTo12);

        const auto gain = (float) faderGain (1.0);
        for (int ch = 0; ch < c.bufferChannels; ++ch)
        {
            const auto expected = (ch == c.expectLeft ? gain : 0.0f) + (ch == c.expectRight ? 2.0f * gain : 0.0f);
            EXPECT_NEAR (device.getSample (ch, blockSize / 2), expected, 1e-4) << "device channel " << ch;
        }
    }
}

// The shift in both modes: 0 semitones or the pitch-shift defeat leave the
// faded input untouched to the bit; an octave up turns a sine at f into
// one at 2f (the phase vocoder a frame later). (480 Hz is a multiple of the
// delay-line shifter's 20 Hz sweep, so its output holds a line at 2f.)
TEST (SubGroupBus, PitchShiftInBothModes)
{
    const auto f = 480.0;
    const auto input = toneprobe::sine (f, rate, 160 * blockSize);

    struct Case
    {
        bool phaseVocoder;
        float semitones;
        bool defeat;
    };
    for (const auto& c : { Case { true, 0.0f, false }, Case { true, 12.0f, true }, Case { true, 12.0f, false },
                           Case { false, 0.0f, false }, Case { false, 12.0f, true }, Case { false, 12.0f, false } })
    {
        SCOPED_TRACE (juce::String (c.phaseVocoder ? "phase vocoder, " : "delay line, ") + juce::String (c.semitones)
                      + (c.defeat ? " semitones, defeated" : " semitones"));
        TVSubGroupBus bus, reference;
        for (auto* b : { &bus, &reference })
            b->prepare (rate, blockSize, c.phaseVocoder);
        bus.setPitchSemitones (c.semitones);
        bus.setPitchShiftDefeat (c.defeat);

        std::vector<float> shifted, unshifted;
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            for (auto* b : { &bus, &reference })
            {
                b->addBlock (input.data() + start, input.data() + start, blockSize);
                b->writeIndex = blockSize;
                b->processChunk();
            }
            shifted.insert (shifted.end(), bus.outputBuffer.getReadPointer (0), bus.outputBuffer.getReadPointer (0) + blockSize);
            unshifted.insert (unshifted.end(), reference.outputBuffer.getReadPointer (0), reference.outputBuffer.getReadPointer (0) + blockSize);
            ASSERT_EQ (std::memcmp (bus.outputBuffer.getReadPointer (0), bus.outputBuffer.getReadPointer (1), sizeof (float) * blockSize), 0)
                << "both sides alike";
        }

        if (c.semitones == 0.0f || c.defeat)
        {
            EXPECT_EQ (shifted, unshifted);
            continue;
        }

        const std::vector<float> settled (shifted.end() - 96 * blockSize, shifted.end());
        EXPECT_NEAR (toneprobe::peakFrequency (settled, rate, 100.0, 4000.0), 2.0 * f, 1.0);
        EXPECT_LT (toneprobe::amplitudeAt (settled, rate, f), 0.1 * toneprobe::amplitudeAt (settled, rate, 2.0 * f));
    }
}

// A song change leaves nothing in the shifters: a bus that shifted the last
// song, was reset for the next and shifts it after a while unshifted gives
// what a bus that never heard the last song gives (the delay
// lines and the vocoder's frames would otherwise play the last song again
// for up to 50 ms at the next shift).
TEST (SubGroupBus, AShifterResetForgetsTheLastSong)
{
    const auto lastSong = toneprobe::sine (440.0, rate, 40 * blockSize);
    const auto nextSong = toneprobe::sine (550.0, rate, 80 * blockSize, 0.3f);
    const auto half = nextSong.size() / 2;

    const auto play = [] (TVSubGroupBus& bus, const float* input, size_t count)
    {
        std::vector<float> out;
        for (size_t start = 0; start < count; start += blockSize)
        {
            bus.addBlock (input + start, input + start, blockSize);
            bus.writeIndex = blockSize;
            bus.processChunk();
            out.insert (out.end(), bus.outputBuffer.getReadPointer (0), bus.outputBuffer.getReadPointer (0) + blockSize);
        }
        return out;
    };

    for (const bool phaseVocoder : { false, true })
    {
        SCOPED_TRACE (phaseVocoder ? "phase vocoder" : "delay line");
        TVSubGroupBus changed, fresh;
        for (auto* b : { &changed, &fresh })
            b->prepare (rate, blockSize, phaseVocoder);

        changed.setPitchSemitones (7.0f);
        play (changed, lastSong.data(), lastSong.size());
        changed.setPitchSemitones (0.0f);
        changed.requestShifterReset();

        for (auto* b : { &changed, &fresh })
            play (*b, nextSong.data(), half);
        for (auto* b : { &changed, &fresh })
            b->setPitchSemitones (7.0f);
        const auto heard = play (changed, nextSong.data() + half, half);
        const auto expected = play (fresh, nextSong.data() + half, half);
        ASSERT_GT (toneprobe::rms (expected.data(), expected.size()), 0.01);
        float worst = 0.0f;
        for (size_t i = 0; i < heard.size(); ++i)
            worst = std::max (worst, std::abs (heard[i] - expected[i]));
        EXPECT_LT (worst, 1.0e-5f);
    }
}

//==============================================================================
class SubGroup : public testkit::TempHomeTest
{
};

// Binding shows the record: the built-in one after null, a song's record
// with its name, outputs, fader, mute and defeat; the bus follows.
TEST_F (SubGroup, UpdateGroupDataShowsTheRecord)
{
    TVSubGroupCore core (2);
    TVSubGroup group (core);
    auto& ui = *group.stripContent->xmlUI;
    EXPECT_EQ (core.getJobName(), "TV2Group2");
    EXPECT_EQ (group.getWidth(), 126);
    EXPECT_EQ (group.getHeight(), 380);
    EXPECT_EQ (group.levelWidget, ui.getChildComponentByID ("vu"));
    EXPECT_EQ (ui.getLabel ("lbl_GroupNumber")->getText(), "3");

    EXPECT_EQ (core.groupData, &core.ownGroupData);
    EXPECT_EQ (ui.getLabel ("lbl_Group")->getText(), "Group 3");
    EXPECT_EQ (ui.getLabel ("lbl_Outputs")->getText(), "1 + 2");
    EXPECT_NEAR (ui.GetValue ("sld_Vol"), 0.757, 1e-6);

    TV2DataSets::SubGroupStructure record;
    record.ID = 2;
    record.Name = "Drums";
    record.Channel1 = record.Channel2 = 2;
    record.Volume = 0.5f;
    record.toggleMute = true;
    record.PitchShiftDefeat = true;
    group.UpdateGroupData (&record, true);

    EXPECT_EQ (core.groupData, &record);
    EXPECT_EQ (ui.getLabel ("lbl_Group")->getText(), "Drums");
    EXPECT_EQ (ui.getLabel ("lbl_Outputs")->getText(), "3");
    EXPECT_NEAR (ui.GetValue ("sld_Vol"), 0.5, 1e-6);
    EXPECT_EQ (ui.GetValue ("btn_Mute"), 1.0);
    EXPECT_EQ (ui.GetValue ("btn_PitchShiftDefeat"), 1.0);
    EXPECT_EQ (core.fader.volume.load(), 0.5f);
    EXPECT_EQ (core.fader.muteFactor.load(), 0.0f);
    EXPECT_EQ (core.bus.channel1.load(), 2);
    EXPECT_TRUE (core.bus.pitchShiftDefeat.load());

    // Without refreshLabels the labels keep their text.
    record.Name = "Perc";
    record.Channel2 = 3;
    record.toggleMute = false;
    group.UpdateGroupData (&record, false);
    EXPECT_EQ (ui.getLabel ("lbl_Group")->getText(), "Drums");
    EXPECT_EQ (ui.GetValue ("btn_Mute"), 0.0);
    EXPECT_EQ (core.bus.channel2.load(), 3);

    core.ownGroupData.Name = "changed";
    group.UpdateGroupData (nullptr, true);
    EXPECT_EQ (core.groupData, &core.ownGroupData);
    EXPECT_EQ (core.ownGroupData.Name, "Group 3");
    EXPECT_EQ (core.ownGroupData.ID, 2);
    EXPECT_EQ (ui.getLabel ("lbl_Outputs")->getText(), "1 + 2");
}

// A strip built over a subgroup that the engine has bound already shows that
// record and leaves the binding and the bus as they are; strips come and go
// with the editor while the subgroups stay.
TEST_F (SubGroup, AStripShowsTheRecordItsSubgroupIsBoundTo)
{
    TVSubGroupCore core (5);
    TV2DataSets::SubGroupStructure record;
    record.ID = 5;
    record.Name = "Vocals";
    record.Channel1 = 4;
    record.Channel2 = 5;
    record.Volume = 0.3f;
    record.toggleMute = true;
    core.UpdateGroupData (&record);

    for (int round = 0; round < 2; ++round)
    {
        TVSubGroup group (core);
        auto& ui = *group.stripContent->xmlUI;
        EXPECT_EQ (core.groupData, &record);
        EXPECT_EQ (record.Name, "Vocals");
        EXPECT_EQ (ui.getLabel ("lbl_Group")->getText(), "Vocals");
        EXPECT_EQ (ui.getLabel ("lbl_Outputs")->getText(), "5 + 6");
        EXPECT_NEAR (ui.GetValue ("sld_Vol"), 0.3, 1e-6);
        EXPECT_EQ (ui.GetValue ("btn_Mute"), 1.0);
        EXPECT_EQ (core.fader.volume.load(), 0.3f);
        EXPECT_EQ (core.fader.muteFactor.load(), 0.0f);
    }
}

// Every control event marks the song modified first; the fader and mute
// write the record and the bus; three controls ask the editor for dialogs.
TEST_F (SubGroup, ControlsWriteTheRecordAndSendTheirMessages)
{
    TVSubGroupCore core (4);
    TVSubGroup group (core);
    TV2DataSets::SubGroupStructure record;
    record.ID = 4;
    group.UpdateGroupData (&record, true);

    MessageLog log;
    group.addActionListener (&log);

    struct Case
    {
        const char* id;
        double value;
        const char* message; // after "MarkSongAsModified"; empty for none
    };
    const Case cases[] {
        { "sld_Vol", 0.25, "" },
        { "btn_Mute", 1.0, "" },
        { "btn_PitchShiftDefeat", 1.0, "" },
        { "btn_Outputs", 0.0, "OpenChannelSelectorForGroup=4" },
        { "lbl_Group", 0.0, "OpenRenameGroup=4" },
        { "btn_ColorPicker", 0.0, "OpenColorPickerForGroup=4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        log.messages.clear();
        group.controlChanged ({}, c.id, c.value);

        juce::StringArray expected { "MarkSongAsModified" };
        if (*c.message != 0)
            expected.add (c.message);
        ASSERT_TRUE (testkit::pumpUntil ([&] { return log.messages.size() >= expected.size(); }));
        testkit::pumpFor (20);
        EXPECT_EQ (log.messages, expected);
    }

    EXPECT_EQ (record.Volume, 0.25f);
    EXPECT_EQ (core.fader.volume.load(), 0.25f);
    EXPECT_TRUE (record.toggleMute);
    EXPECT_EQ (core.fader.muteFactor.load(), 0.0f);
    EXPECT_TRUE (record.PitchShiftDefeat);

    group.controlChanged ({}, "btn_Mute", 0.0);
    EXPECT_FALSE (record.toggleMute);
    EXPECT_EQ (core.fader.muteFactor.load(), 1.0f);

    group.removeActionListener (&log);
}

TEST_F (SubGroup, BubbleTexts)
{
    struct Case
    {
        const char* id;
        double value;
        const char* text;
    };
    const Case cases[] {
        { "sld_Vol", 0.757, "0.0 dB" },
        { "sld_Vol", 0.0, "-72.0 dB" },
        { "sld_Vol", 1.0, "6.0 dB" },
        { "SLD_Other", 0.456, "45%" },
        { "btn_Mute", 1.0, "" },
        { "lbl_Group", 0.0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TVSubGroup::bubbleText (c.id, c.value), c.text) << c.id << " " << c.value;
}

// Pressing the fader without moving it re-reports its value: the song is
// marked modified and the bubble shows over the fader.
TEST_F (SubGroup, PressingTheFaderShowsItsBubble)
{
    TVSubGroupCore core (0);
    TVSubGroup group (core);
    TV2DataSets::SubGroupStructure record;
    group.UpdateGroupData (&record, true);
    MessageLog log;
    group.addActionListener (&log);

    testkit::ScopedWindow window (group);
    testkit::SyntheticMouse mouse (group);
    auto* fader = group.stripContent->xmlUI->getChildComponentByID ("sld_Vol");
    ASSERT_NE (fader, nullptr);

    const auto centre = group.getLocalArea (fader->getParentComponent(), fader->getBounds()).getCentre().toFloat();
    mouse.press (centre);
    mouse.release (centre);

    ASSERT_TRUE (testkit::pumpUntil ([&] { return log.messages.contains ("MarkSongAsModified"); }));
    EXPECT_TRUE (group.valueBubble->isVisible());
    EXPECT_FALSE (group.bubbleTarget.isEmpty());
    EXPECT_EQ (record.Volume, (float) group.stripContent->xmlUI->GetValue ("sld_Vol"));

    group.removeActionListener (&log);
}

// The strip wears its group colour, or dark red with a black cross when its
// output pair is not below the known output count.
TEST_F (SubGroup, PaintShowsMissingOutputs)
{
    TVSubGroupCore core (1);
    TVSubGroup group (core);
    TV2DataSets::SubGroupStructure record;
    record.GroupColor = juce::Colour (0xff3060a0);
    group.UpdateGroupData (&record, true);

    const auto pixelsAt = [&group] (juce::Point<int> where)
    {
        juce::Image image (juce::Image::ARGB, group.getWidth(), group.getHeight(), true);
        juce::Graphics g (image);
        group.paint (g);
        return image.getPixelAt (where.x, where.y);
    };

    const juce::Point<int> crossing { group.getWidth() / 2 - 1, group.getHeight() / 2 - 1 }, offCross { 3, group.getHeight() / 2 };
    EXPECT_EQ (pixelsAt (offCross), record.GroupColor);

    record.Channel2 = 2; // the device is known to have two outputs
    EXPECT_EQ (pixelsAt (offCross), juce::Colours::darkred);
    EXPECT_EQ (pixelsAt (crossing), juce::Colours::black);

    group.knownOutputCount = 4;
    EXPECT_EQ (pixelsAt (offCross), record.GroupColor);
}
