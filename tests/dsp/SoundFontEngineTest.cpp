// The engine's voices and channels, measured at their output: pitch (keys,
// wheel, registered parameters), velocity and channel gain, pan, envelopes,
// the filter, the pedal, note-offs, controllers, exclusive classes, preset
// selection and voice stealing.
#include "dsp/SoundFontTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sf2test;
using namespace testkit;

namespace
{
constexpr double a440 = 440.0;
// Window positions below are fractions of this rate, so rate / 10 is 0.1 s of samples whatever
// rate the engine renders at.
constexpr int rate = TestEngine::rate;

/** The steady frequency of the left channel after the note has settled. */
double playedFrequency (TestEngine& e, double seconds = 0.3)
{
    // Rendering moves the engine on, so what is measured here is the sound after everything
    // already rendered. The first 50 ms are dropped to keep the note's onset out of the estimate,
    // which leaves 0.25 s of the default 0.3 s.
    const auto out = e.renderSeconds (seconds);
    const auto skip = rate / 20;
    return toneFrequency (out.getReadPointer (0) + skip, out.getNumSamples() - skip, rate);
}

// Start and length count samples, not seconds. Digital silence comes back as -200 dB, and the pan
// and loop tests compare with that value exactly.
double levelDb (const juce::AudioBuffer<float>& out, int channel, int start, int length)
{
    return rmsDb (out.getReadPointer (channel) + start, length);
}

/** A sine font whose one region has these instrument generators (before its sampleID). */
Sf2Builder sineWith (std::vector<Sf2Generator> generators)
{
    Sf2Builder font;
    // 100 points a period at 44000 Hz make 440 Hz, which is key 69, so the root key plays the
    // sample at its own pitch. Forty periods are 4000 points, about 91 ms.
    const auto sine = font.addSine (100.0, 40, 44000, 69);
    // Generator 54 set to 1 loops the sample continuously. Without it the 91 ms sample would be
    // over before the windows that start at 0.1 s.
    generators.push_back (sf2Gen (54, 1));
    font.addPreset (0, 0, font.addInstrument (sine, generators));
    return font;
}

// Sets a registered parameter the way MIDI does it: controllers 101 and 100 select the number,
// then data entry (6, and 38 for the fine part) writes the value. The selection has to come first,
// because data entry carries no parameter number itself. A negative lsb sends no fine part.
void rpn (tsf* f, int channel, int number, int msb, int lsb = -1)
{
    tsf_channel_midi_control (f, channel, 101, 0);
    tsf_channel_midi_control (f, channel, 100, number);
    tsf_channel_midi_control (f, channel, 6, msb);
    if (lsb >= 0)
        tsf_channel_midi_control (f, channel, 38, lsb);
}
} // namespace

TEST (SoundFontEngine, PitchFollowsKeyWheelAndRegisteredParameters)
{
    struct Case
    {
        const char* what;
        int key;
        std::function<void (tsf*)> setUp;
        double expectedHz;
    };
    // Equal temperament: 12 semitones double the frequency, so semis (12.0) would be 880 Hz.
    const auto semis = [] (double s) { return a440 * std::pow (2.0, s / 12.0); };
    // Tuning values are centred. Coarse tuning 67 is 67 - 64 = +3 semitones. Fine tuning 96, 0 is
    // 96 * 128 = 12288, which is 4096 of 8192 steps above the centre, so +50 cents. A bend range
    // of 1, 50 means 1 semitone and 50 cents. In the NRPN case a data entry of 70 would be +6
    // semitones if it were wrongly taken as coarse tuning.
    const Case cases[] = {
        { "root key", 69, [] (tsf*) {}, a440 },
        { "an octave up on the looped sample", 81, [] (tsf*) {}, 880.0 },
        { "an octave down", 57, [] (tsf*) {}, 220.0 },
        { "wheel at the top bends +2", 69, [] (tsf* f) { tsf_channel_set_pitchwheel (f, 0, 16383); }, semis (2.0) },
        { "wheel at the bottom bends -2", 69, [] (tsf* f) { tsf_channel_set_pitchwheel (f, 0, 0); }, semis (-2.0) },
        { "wheel centre leaves it", 69, [] (tsf* f) { tsf_channel_set_pitchwheel (f, 0, 8192); }, a440 },
        { "bend range of 12 from RPN 0", 69, [] (tsf* f) { rpn (f, 0, 0, 12), tsf_channel_set_pitchwheel (f, 0, 16383); }, 880.0 },
        { "bend range of 1.5 from its LSB", 69, [] (tsf* f) { rpn (f, 0, 0, 1, 50), tsf_channel_set_pitchwheel (f, 0, 0); }, semis (-1.5) },
        { "coarse tuning +3 from RPN 2", 69, [] (tsf* f) { rpn (f, 0, 2, 67); }, semis (3.0) },
        { "fine tuning +50 cents from RPN 1", 69, [] (tsf* f) { rpn (f, 0, 1, 96, 0); }, semis (0.5) },
        { "an NRPN leaves the tuning", 69, [] (tsf* f) { tsf_channel_midi_control (f, 0, 99, 0), tsf_channel_midi_control (f, 0, 6, 70); }, a440 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new engine for each case keeps one case's wheel, range and tuning out of the next.
        TestEngine e (sineFont());
        // The settings are made before the note, so this checks the pitch a voice starts with; the
        // next test changes the wheel under a sounding voice.
        c.setUp (e.get());
        tsf_channel_note_on (e.get(), 0, c.key, 1.0f);
        // One cent leaves room for the wheel's centre: 8192 lies half a step above the middle of
        // 0..16383, about 0.01 cent at a range of 2 semitones.
        EXPECT_NEAR (cents (playedFrequency (e), c.expectedHz), 0.0, 1.0);
    }
}

TEST (SoundFontEngine, WheelRetunesSoundingNotes)
{
    TestEngine e (sineFont());
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    // The note sounds unbent for 0.1 s first, so the 200 cents measured afterwards can only come
    // from retuning a running voice.
    e.renderSeconds (0.1);
    tsf_channel_set_pitchwheel (e.get(), 0, 16383);
    EXPECT_NEAR (cents (playedFrequency (e), a440), 200.0, 1.0);
}

TEST (SoundFontEngine, VelocityAndChannelVolumeSetTheLevel)
{
    struct Case
    {
        const char* what;
        float velocity;
        std::function<void (tsf*)> setUp;
        double expectedDb; // against velocity 127 at full volume
    };
    // Velocity is a linear gain: 64 / 127 gives about -5.95 dB. Volume is cubed, hence the 60 in
    // place of 20. Controller 7 sets only the high 7 bits and the low ones stay at 127, so 64
    // becomes 8319 of 16383, about -17.7 dB.
    const Case cases[] = {
        { "velocity 1 of 127", 1.0f / 127.0f, [] (tsf*) {}, 20.0 * std::log10 (1.0 / 127.0) },
        { "velocity 64", 64.0f / 127.0f, [] (tsf*) {}, 20.0 * std::log10 (64.0 / 127.0) },
        { "volume 64: the cube of its 14-bit value", 1.0f, [] (tsf* f) { tsf_channel_midi_control (f, 0, 7, 64); }, 60.0 * std::log10 ((64 * 128 + 127) / 16383.0) },
        { "expression 0 is silence", 1.0f, [] (tsf* f) { tsf_channel_midi_control (f, 0, 11, 0); }, -100.0 },
        { "reset controllers restores the volume", 1.0f, [] (tsf* f) { tsf_channel_midi_control (f, 0, 7, 10), tsf_channel_midi_control (f, 0, 121, 0); }, 0.0 },
    };

    TestEngine reference (sineFont());
    tsf_channel_note_on (reference.get(), 0, 69, 1.0f);
    const auto full = reference.renderSeconds (0.2);
    // The window runs from 0.1 s to 0.2 s, past the onset. It holds 44 whole periods of 440 Hz, so
    // the level does not depend on the phase at which it starts.
    const auto fullDb = levelDb (full, 0, rate / 10, rate / 10);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestEngine e (sineFont());
        c.setUp (e.get());
        tsf_channel_note_on (e.get(), 0, 69, c.velocity);
        const auto out = e.renderSeconds (0.2);
        const auto db = levelDb (out, 0, rate / 10, rate / 10) - fullDb;
        // An expected -100 stands for silence and is checked as an upper bound, because a silent
        // output has no meaningful distance from the reference.
        if (c.expectedDb <= -100.0)
            EXPECT_LT (db, -100.0);
        else
            EXPECT_NEAR (db, c.expectedDb, 0.05);
    }
}

TEST (SoundFontEngine, PanPlacesTheChannelsVoices)
{
    // The most significant byte sets the top 7 of 14 bits: 127 gives
    // 16256 / 16383, not quite hard right; 0 is hard left, 64 the centre.
    const auto sideDb = [] (int controller, int side)
    {
        // The same 14-bit pan the engine is expected to form, moved to -0.5 (left) .. 0.5 (right).
        // Controller 127 gives about 0.492.
        const auto pan = (controller << 7) / 16383.0 - 0.5;
        // Equal-power law: the squares of the two gains add up to 1. At 127 the left gain is sqrt
        // (0.00775), about 18.1 dB below a centred side, and the right is about 2.98 dB above it.
        // The hard-left case is written out to give exact zeros and ones.
        const auto gain = pan <= -0.5 ? (side == 0 ? 1.0 : 0.0) : std::sqrt (side == 0 ? 0.5 - pan : 0.5 + pan);
        return gain <= 0.0 ? -200.0 : 20.0 * std::log10 (gain / std::sqrt (0.5));
    };
    struct Case
    {
        int panController;
        double expectedLeftDb, expectedRightDb; // against one side of a centred voice
    };
    const Case cases[] = { { 0, sideDb (0, 0), sideDb (0, 1) },
                           { 127, sideDb (127, 0), sideDb (127, 1) },
                           { 64, 0.0, 0.0 } };

    TestEngine centre (sineFont());
    tsf_channel_note_on (centre.get(), 0, 69, 1.0f);
    // A centred voice has the same level on both sides, so its left channel serves as the
    // reference for either side.
    const auto reference = levelDb (centre.renderSeconds (0.2), 0, rate / 10, rate / 10);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.panController);
        TestEngine e (sineFont());
        tsf_channel_note_on (e.get(), 0, 69, 1.0f);
        tsf_channel_midi_control (e.get(), 0, 10, c.panController); // applies to the sounding voice
        const auto out = e.renderSeconds (0.2);
        for (int side = 0; side < 2; ++side)
        {
            const auto expected = side == 0 ? c.expectedLeftDb : c.expectedRightDb;
            const auto db = levelDb (out, side, rate / 10, rate / 10);
            // The silent side is compared as an absolute level; taking the reference off would
            // move it away from the -200 dB floor.
            if (expected <= -200.0)
                EXPECT_EQ (db, -200.0);
            else
                EXPECT_NEAR (db - reference, expected, 0.1);
        }
    }
}

/*  Delay 0.1 s, attack 0.1 s, hold 0.1 s, decay 1 s towards a sustain 20 dB
    down, release 0.5 s: each stage at its time, measured in 5 ms windows. */
TEST (SoundFontEngine, AmplitudeEnvelopeFollowsItsStages)
{
    // Envelope times are stored in timecents, 1200 * log2 (seconds): 1 s is 0, 0.5 s is -1200 and
    // 0.1 s is about -3986.
    const auto tc = [] (double s) { return (int) std::lround (1200.0 * std::log2 (s)); };
    // Generators 33 to 38 are the volume envelope's delay, attack, hold, decay, sustain and
    // release. Sustain is in centibels below the peak, so 200 means 20 dB.
    TestEngine e (sineWith ({ sf2Gen (33, tc (0.1)), sf2Gen (34, tc (0.1)), sf2Gen (35, tc (0.1)), sf2Gen (36, tc (1.0)),
                              sf2Gen (37, 200), sf2Gen (38, tc (0.5)) }));
    TestEngine steady (sineFont());
    tsf_channel_note_on (steady.get(), 0, 69, 1.0f);
    // The level of the same sine without these envelope settings; the stages below are measured
    // relative to it.
    const auto peakDb = levelDb (steady.renderSeconds (0.1), 0, rate / 20, rate / 20);

    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    const auto held = e.renderSeconds (1.0);
    tsf_channel_note_off (e.get(), 0, 69);
    const auto released = e.renderSeconds (1.0);

    // Each window is centred on the given time. Its 5 ms hold only 2.2 periods of 440 Hz, so the
    // level shifts by up to about 0.3 dB with the phase, which the 0.5 dB tolerances cover.
    const auto at = [&] (const juce::AudioBuffer<float>& out, double seconds)
    { return levelDb (out, 0, (int) (seconds * rate) - rate / 400, rate / 200) - peakDb; };

    EXPECT_LT (at (held, 0.05), -100.0);                     // delay
    EXPECT_NEAR (at (held, 0.15), 20.0 * std::log10 (0.5), 1.0); // halfway up the attack
    EXPECT_NEAR (at (held, 0.25), 0.0, 0.5);                 // hold
    // The decay time is that of a full 80 dB fall, not of reaching the sustain level: after 0.125
    // s it is 10 dB down, and it meets the -20 dB sustain after 0.25 s, at 0.55 s.
    EXPECT_NEAR (at (held, 0.30 + 0.125), -10.0, 0.5);       // 80 dB per second of decay
    EXPECT_NEAR (at (held, 0.80), -20.0, 0.5);               // sustain
    // Release starts at the -20 dB sustain level, so 0.125 s at 160 dB per second ends at -40 dB.
    // The remaining way to -80 dB takes 0.375 s in all, well within the second rendered.
    EXPECT_NEAR (at (released, 0.125), -40.0, 0.5);          // 80 dB per 0.5 s of release
    EXPECT_EQ (tsf_active_voice_count (e.get()), 0);         // freed once below -80 dB
}

TEST (SoundFontEngine, LowPassCutsAboveItsCutoff)
{
    // Cutoff 440 Hz (6900 cents), resonance 0: two octaves above it the
    // 12 dB/octave slope gives about -24 dB; an octave below it passes.
    struct Case
    {
        int key;
        double expectedDb, tolerance;
    };
    // Key 93 sounds at 1760 Hz and key 57 at 220 Hz, against a cutoff of 440 Hz.
    const Case cases[] = { { 93, -24.0, 1.5 }, { 57, 0.0, 1.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        TestEngine plain (sineFont());
        TestEngine filtered (sineWith ({ sf2Gen (8, 6900) }));
        tsf_channel_note_on (plain.get(), 0, c.key, 1.0f);
        tsf_channel_note_on (filtered.get(), 0, c.key, 1.0f);
        // Both engines play the same key, so the difference leaves only what the filter does.
        const auto db = levelDb (filtered.renderSeconds (0.2), 0, rate / 10, rate / 10)
                        - levelDb (plain.renderSeconds (0.2), 0, rate / 10, rate / 10);
        EXPECT_NEAR (db, c.expectedDb, c.tolerance);
    }
}

TEST (SoundFontEngine, VibratoSweepsThePitch)
{
    // 100 cents of vibrato at 4 Hz (-1238 cents from 8.176 Hz).
    TestEngine e (sineWith ({ sf2Gen (6, 100), sf2Gen (24, -1238) }));
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    const auto out = e.renderSeconds (0.5);
    double lowest = 1e9, highest = 0.0;
    // Windows of 20 ms overlap by half. Each is short against the 250 ms vibrato period yet holds
    // about 9 periods of the tone, enough to measure it. Half a second covers two sweeps, so both
    // extremes occur.
    for (int start = 0; start + rate / 50 <= out.getNumSamples(); start += rate / 100)
    {
        const auto hz = toneFrequency (out.getReadPointer (0) + start, rate / 50, rate);
        lowest = std::min (lowest, hz), highest = std::max (highest, hz);
    }
    // The tolerance is wide because each window averages the pitch around an extreme and so reads
    // somewhat less than the full 100 cents.
    EXPECT_NEAR (cents (highest, a440), 100.0, 15.0);
    EXPECT_NEAR (cents (lowest, a440), -100.0, 15.0);
}

TEST (SoundFontEngine, SustainPedalHoldsReleasedNotesUntilLifted)
{
    TestEngine e (sineWith ({ sf2Gen (38, -1200) })); // release 0.5 s
    tsf_channel_midi_control (e.get(), 0, 64, 127);
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    tsf_channel_note_off (e.get(), 0, 69);
    // Twice the release time: a voice that had been released at the note-off would be gone by now.
    e.renderSeconds (1.0);
    ASSERT_EQ (tsf_active_voice_count (e.get()), 1);
    // The first note of a fresh engine takes slot 0, so the voice can be looked at directly.
    EXPECT_TRUE (e->voiceList[0].heldBySustain);
    EXPECT_EQ (e->voiceList[0].ampEnv.stage, TSF_STAGE_SUSTAIN);

    tsf_channel_midi_control (e.get(), 0, 64, 0);
    // Read before rendering: lifting the pedal moves the voice into release within the call
    // itself.
    EXPECT_EQ (e->voiceList[0].ampEnv.stage, TSF_STAGE_RELEASE);
    e.renderSeconds (0.6);
    EXPECT_EQ (tsf_active_voice_count (e.get()), 0);

    // Resetting the controllers lifts the pedal too: its notes do not hang.
    tsf_channel_midi_control (e.get(), 0, 64, 127);
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    tsf_channel_note_off (e.get(), 0, 69);
    tsf_channel_midi_control (e.get(), 0, 121, 0);
    e.renderSeconds (0.6);
    EXPECT_EQ (tsf_active_voice_count (e.get()), 0);
}

TEST (SoundFontEngine, NoteOffEndsOnlyTheOldestOfTheSameKey)
{
    TestEngine e (sineFont());
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    // One note-off answers one note-on, so of two equal notes the second must keep sounding.
    tsf_channel_note_off (e.get(), 0, 69);

    int releasing = 0, sounding = 0;
    for (const auto& v : e->voiceList)
    {
        // A negative preset marks a free slot, whose other fields mean nothing here.
        if (v.presetInUse < 0)
            continue;
        const bool released = v.ampEnv.stage == TSF_STAGE_RELEASE;
        // Notes are numbered from 0 in the order they start, so the released voice has to be
        // number 0 and the sounding one number 1.
        EXPECT_EQ (v.noteOrder, released ? 0u : 1u);
        ++(released ? releasing : sounding);
    }
    EXPECT_EQ (releasing, 1);
    EXPECT_EQ (sounding, 1);

    tsf_channel_note_off (e.get(), 1, 69); // another channel: nothing
    EXPECT_EQ (e->voiceList[1].ampEnv.stage, TSF_STAGE_SUSTAIN);
}

TEST (SoundFontEngine, ChannelControllersEndNotes)
{
    struct Case
    {
        int controller;
        double maxSecondsToSilence;
    };
    // All sound off ends within 10 ms whatever the release; all notes off
    // releases normally (1 s here).
    const Case cases[] = { { 120, 0.011 }, { 123, 1.1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.controller);
        // A release of 0 timecents is 1 s. That sets the two controllers apart: only a forced end
        // can be finished within 11 ms.
        TestEngine e (sineWith ({ sf2Gen (38, 0) }));
        tsf_channel_note_on (e.get(), 0, 69, 1.0f);
        // A note on another channel has to survive, as these controllers act on their own channel.
        tsf_channel_note_on (e.get(), 1, 72, 1.0f);
        tsf_channel_midi_control (e.get(), 0, c.controller, 0);
        e.renderSeconds (c.maxSecondsToSilence);
        EXPECT_EQ (tsf_active_voice_count (e.get()), 1);
        EXPECT_EQ (e->voiceList[1].channelIndex, 1);
    }

    TestEngine e (sineWith ({ sf2Gen (38, 0) }));
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    tsf_channel_note_on (e.get(), 5, 69, 1.0f);
    // Unlike controller 123, this call reaches the notes of every channel, here 0 and 5.
    tsf_note_off_all (e.get());
    e.renderSeconds (1.1);
    EXPECT_EQ (tsf_active_voice_count (e.get()), 0);
}

TEST (SoundFontEngine, ExclusiveClassEndsTheOtherNotesOfItsClass)
{
    Sf2Builder font;
    const auto sine = font.addSine (100.0, 40, 44000, 69);
    Sf2Instrument kit;
    // Generator 57 is the exclusive class, where 0 means none. The 2 s release (1200 timecents)
    // ensures that a voice gone after 20 ms was cut by its class and did not simply fade.
    const auto zone = [sine] (int key, int exclusiveClass, int pan)
    { return Sf2Zone { { sf2Range (43, key, key), sf2Gen (57, exclusiveClass), sf2Gen (17, pan), sf2Gen (54, 1), sf2Gen (38, 1200), sf2Gen (53, sine) } }; };
    // Keys 42 and 46 share class 1. Key 60 has two regions panned hard left and right, both of
    // class 2, so one note starts two voices that must not end each other.
    kit.zones = { zone (42, 1, 0), zone (46, 1, 0), zone (50, 0, 0), zone (60, 2, -500), zone (60, 2, 500) };
    font.instruments.push_back (kit);
    font.addPreset (128, 0, 0);

    TestEngine e (font);
    // Channel 9, counted from 0, is MIDI's drum channel and plays the kit in bank 128.
    tsf_channel_note_on (e.get(), 9, 46, 1.0f); // open
    tsf_channel_note_on (e.get(), 9, 50, 1.0f); // no class
    tsf_channel_note_on (e.get(), 9, 60, 1.0f); // a pair of regions of one class
    tsf_channel_note_on (e.get(), 9, 42, 1.0f); // closed: ends the open one
    e.renderSeconds (0.02);

    std::multiset<int> keys;
    for (const auto& v : e->voiceList)
        if (v.presetInUse >= 0)
            keys.insert (v.noteKey);
    // A multiset, because key 60 must still be there twice, once for each of its regions. Key 46
    // alone is missing.
    EXPECT_EQ (keys, (std::multiset<int> { 42, 50, 60, 60 }));
}

TEST (SoundFontEngine, ChannelsPlayWithoutAProgramChange)
{
    TestEngine e (sineFont());
    for (int channel = 0; channel < 16; ++channel)
        tsf_channel_note_on (e.get(), channel, 69, 1.0f);
    EXPECT_EQ (tsf_active_voice_count (e.get()), 16);

    // Channels beyond the sixteen of MIDI do not exist.
    tsf_channel_note_on (e.get(), 16, 69, 1.0f);
    tsf_channel_midi_control (e.get(), 40, 7, 0);
    EXPECT_EQ (tsf_channel_init (e.get(), 16), nullptr);
    EXPECT_EQ (tsf_active_voice_count (e.get()), 16);
}

TEST (SoundFontEngine, PresetSelectionFallsBack)
{
    Sf2Builder font;
    const auto inst = font.addInstrument (font.addSine (100.0, 4, 44000, 69));
    // The order matters: (0, 5) is added second, which is the slot 1 the cases start from.
    for (auto [bank, program] : { std::pair { 0, 0 }, { 0, 5 }, { 8, 5 }, { 128, 0 }, { 128, 16 } })
        font.addPreset (bank, program, inst);

    struct Case
    {
        const char* what;
        int bankMsb; // -1: no bank select
        int program;
        bool drums;
        int expectedBank, expectedProgram; // -1, -1: the channel keeps its preset
    };
    // A melodic program falls back from the selected bank to bank 0 and otherwise changes nothing;
    // a drum kit falls back to program 0 of bank 128, even with another bank selected.
    const Case cases[] = {
        { "melodic program", -1, 5, false, 0, 5 },
        { "melodic program missing: kept", -1, 7, false, -1, -1 },
        { "selected bank", 8, 5, false, 8, 5 },
        { "selected bank lacks it: bank 0", 8, 0, false, 0, 0 },
        { "drum kit 0", -1, 0, true, 128, 0 },
        { "drum kit 16", -1, 16, true, 128, 16 },
        { "a kit missing: the standard kit", -1, 3, true, 128, 0 },
        { "a kit missing in a selected bank: the standard kit", 8, 7, true, 128, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestEngine e (font);
        auto* channel = tsf_channel_init (e.get(), 0);
        channel->presetSlot = 1; // (0, 5), to see it kept
        if (c.bankMsb >= 0)
            tsf_channel_midi_control (e.get(), 0, 0, c.bankMsb);
        tsf_channel_set_presetnumber (e.get(), 0, c.program, c.drums);
        const auto& preset = e->presetList[channel->presetSlot];
        if (c.expectedBank < 0)
        {
            EXPECT_EQ (channel->presetSlot, 1);
        }
        else
        {
            EXPECT_EQ (preset.bank, c.expectedBank);
            EXPECT_EQ (preset.program, c.expectedProgram);
        }
    }
}

TEST (SoundFontEngine, FullVoicePoolStealsTheVoiceFurthestIntoRelease)
{
    // The second argument limits the engine to three voices, so the fourth note has to take one
    // over.
    TestEngine e (sineWith ({ sf2Gen (38, 1200) }), 3); // release 2 s
    tsf_channel_note_on (e.get(), 0, 60, 1.0f);
    tsf_channel_note_on (e.get(), 0, 62, 1.0f);
    tsf_channel_note_on (e.get(), 0, 64, 1.0f);
    tsf_channel_note_off (e.get(), 0, 64);
    // This gap makes the order of release visible: key 64 is already 0.1 s into its release when
    // key 62 begins its own.
    e.renderSeconds (0.1);
    tsf_channel_note_off (e.get(), 0, 62);

    // Key 64 is furthest into its release.
    tsf_channel_note_on (e.get(), 0, 65, 1.0f);
    std::multiset<int> keys;
    for (const auto& v : e->voiceList)
        keys.insert (v.noteKey);
    EXPECT_EQ (keys, (std::multiset<int> { 60, 62, 65 }));

    // Then the released key 62, and then, with none releasing, the oldest.
    tsf_channel_note_on (e.get(), 0, 66, 1.0f);
    tsf_channel_note_on (e.get(), 0, 67, 1.0f);
    keys.clear();
    for (const auto& v : e->voiceList)
        keys.insert (v.noteKey);
    EXPECT_EQ (keys, (std::multiset<int> { 65, 66, 67 }));
    // Stealing reuses slots; the pool must not have grown.
    EXPECT_EQ ((int) e->voiceList.size(), 3);
}

TEST (SoundFontEngine, SampleWithoutLoopEndsItsVoice)
{
    Sf2Builder font;
    // No generator 54 is given here, so the sample plays once and its end has to free the voice
    // without a note-off.
    const auto sine = font.addSine (100.0, 40, 44000, 69); // 4000 points: 91 ms at the root key
    font.addPreset (0, 0, font.addInstrument (sine));
    TestEngine e (font);
    tsf_channel_note_on (e.get(), 0, 69, 1.0f);
    const auto out = e.renderSeconds (0.2);
    EXPECT_EQ (tsf_active_voice_count (e.get()), 0);
    EXPECT_GT (levelDb (out, 0, 0, rate / 20), -13.0); // a centred half-scale sine: -12 dB
    EXPECT_EQ (levelDb (out, 0, rate / 10, rate / 10), -200.0);
}

TEST (SoundFontEngine, NoModulationOrResonanceLiftsAVoiceFarAboveItsSample)
{
    // A full-scale sine under the format's extremes that the loader keeps:
    // tremolo of +-960 cB, and a resonance of 960 cB at the note's own
    // frequency (still, or swept by the modulation LFO). One voice's output
    // stays finite and within 4 times full scale.
    struct Case
    {
        const char* what;
        std::vector<Sf2Generator> generators;
    };
    // 960 cB is 96 dB, a factor of about 63000, so an unlimited boost would far exceed the limit
    // of 4. Cutoff 6900 cents is 440 Hz, right on the note. The sweep moves it by up to an octave
    // at about 2 Hz, passing the note several times in the 2 s rendered.
    const Case cases[] = {
        { "tremolo +960 cB", { sf2Gen (13, 960), sf2Gen (22, 0) } },
        { "tremolo -960 cB", { sf2Gen (13, -960), sf2Gen (22, 0) } },
        { "tremolo over an attenuation", { sf2Gen (48, 200), sf2Gen (13, 960), sf2Gen (22, 0) } },
        { "resonance at the note", { sf2Gen (8, 6900), sf2Gen (9, 960) } },
        { "swept resonance", { sf2Gen (8, 6900), sf2Gen (9, 960), sf2Gen (10, 1200), sf2Gen (22, -2400) } },
        { "resonance and tremolo", { sf2Gen (8, 6900), sf2Gen (9, 960), sf2Gen (13, 960), sf2Gen (22, 0) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sf2Builder font;
        const auto sine = font.addSine (100.0, 40, 44000, 69, 1.0f);
        auto generators = c.generators;
        generators.push_back (sf2Gen (54, 1));
        font.addPreset (0, 0, font.addInstrument (sine, generators));

        TestEngine engine (font);
        tsf_channel_note_on (engine.get(), 0, 69, 1.0f);
        const auto out = engine.renderSeconds (2.0);
        float peak = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const auto s = out.getSample (ch, i);
                // Tracked apart from the peak because std::max keeps the old peak when the new
                // value is NaN, so the limit alone would not notice one.
                finite = finite && std::isfinite (s);
                peak = std::max (peak, std::abs (s));
            }
        EXPECT_TRUE (finite);
        EXPECT_LE (peak, 4.0f);
        // The labels take part in the test: those starting with 't' are the tremolo cases, which
        // must also stay audible. Renaming a case can switch this check on or off.
        if (c.what[0] == 't')
            EXPECT_GT (peak, 0.1f) << "the note still sounds";
    }
}
