// Presets of the five kinds: saved from the current settings, recalled (by a
// program started again) into the song, the selected strip and the engine,
// checked like library values, "Reset", and the rules of saving and deleting.
#include "support/EngineFixture.h"
#include "support/TestKit.h"

#include "engine/SubGroupCore.h"
#include "library/BlockText.h"
#include "library/RecordLimits.h"
#include "library/SubPresetKeys.h"

#include <array>
#include <cmath>
#include <functional>

using namespace TV2DataSets;
using testkit::Engine;

namespace
{
/** An engine whose song has one track, selected on the mixer page. */
struct PresetEngine : Engine
{
    explicit PresetEngine (const juce::File& folder)
    {
        strip = &addTrack (testkit::sineStem (folder, "a.wav", 440.0, 0.5f), { 0 });
        track = strip->track;
        processor->selectedTrackId = track->ID;
    }

    TVChannelStripCore* strip = nullptr;
    TrackStructure* track = nullptr;
};

/** Everything a kind of preset stores or sets, as one text. */
juce::String describe (PresetEngine& e, int kind)
{
    juce::String text;
    switch (kind)
    {
        case SubPresetKeys::groups:
            for (const auto& g : e.song->subGroups)
                text << g.ID << "|" << g.Name << "|" << g.Volume << "|" << (int) g.toggleMute << "|" << g.Channel1 << "|"
                     << g.Channel2 << "|" << (int) g.PitchShiftDefeat << "|" << g.GroupColor.toString() << "\n";
            for (auto* group : e.processor->groups)
                text << group->bus.fader.volume.load() << "|" << group->bus.channel1.load() << ";";
            break;
        case SubPresetKeys::channelDynamics:
            text << e.track->DynamicsData.toText() << "|" << e.strip->dynamics.parameters.toText();
            break;
        case SubPresetKeys::channelEqualiser:
        {
            const auto& eq = e.strip->chain.equalizer;
            for (int b = 0; b < eq.getNumBands(); ++b)
                text << eq.getBand (b).frequency << "," << eq.getBand (b).gainDb << ";";
            text << "|" << e.track->EqualizerData;
            break;
        }
        case SubPresetKeys::delay:
            text << e.song->FX1Data.toText() << "|" << e.processor->delayFx->getTimeTarget() << "|"
                 << e.processor->delayFx->getLevelTarget() << "|" << (int) e.processor->delayFx->isEnabled();
            break;
        default:
            text << e.song->FX2Data.toText() << "|" << e.processor->reverbFx->getOutputGain() << "|"
                 << e.processor->reverbFx->getDecay() << "|" << (int) e.processor->reverbOn.load();
            break;
    }
    return text;
}

/** Settings of every kind that differ with the seed, set as the pages set them. */
void vary (PresetEngine& e, int kind, int seed)
{
    const auto f = (float) seed;
    switch (kind)
    {
        case SubPresetKeys::groups:
            for (int i = 0; i < 8; ++i)
            {
                auto& g = e.song->subGroups[(size_t) i];
                g.Name = "Bus " + juce::String (seed * 10 + i);
                g.Volume = 0.125f * (float) ((i + seed) % 8);
                g.toggleMute = (i + seed) % 2 == 0;
                g.Channel1 = 2 * i + seed;
                g.Channel2 = 2 * i + seed + 1;
                g.PitchShiftDefeat = (i + seed) % 3 == 0;
                g.GroupColor = juce::Colour (0xff102030u + (juce::uint32) (seed * 0x10101 + i));
                e.processor->groups[i]->UpdateGroupData (&g);
            }
            break;
        case SubPresetKeys::channelDynamics:
        {
            auto& d = e.track->DynamicsData;
            d.gateThreshold = -60.0f + f;
            d.ratio = 2.0f + f;
            d.makeupGain = f;
            d.compressorOn = seed % 2 == 0;
            e.strip->dynamics.setSnapshot (d);
            break;
        }
        case SubPresetKeys::channelEqualiser:
            for (int b = 0; b < e.strip->chain.equalizer.getNumBands(); ++b)
            {
                e.strip->chain.equalizer.setBandFrequency (b, 100.0f * (float) (b + 1) * f);
                e.strip->chain.equalizer.setBandGain (b, f - (float) b);
            }
            e.track->EqualizerData = e.strip->chain.equalizer.getEqParametersAsCSVString(); // as an edit stores it
            break;
        case SubPresetKeys::delay:
            e.processor->setDelayControl (EffectControls::Delay::Level, 0.1f * f);
            e.processor->setDelayControl (EffectControls::Delay::Time, 0.2f * f);
            e.processor->setDelayControl (EffectControls::Delay::LowPass, 1000.0f * f);
            e.processor->setDelayControl (EffectControls::Delay::Toggle, (float) (seed % 2));
            break;
        default:
            e.processor->setReverbControl (EffectControls::Reverb::Level, 0.1f * f);
            e.processor->setReverbControl (EffectControls::Reverb::Decay, 0.3f * f);
            e.processor->setReverbControl (EffectControls::Reverb::Size, 0.25f * f);
            e.processor->setReverbControl (EffectControls::Reverb::Toggle, (float) (seed % 2));
            break;
    }
}

class PresetRecall : public testkit::TempHomeTest
{
};
} // namespace

//==============================================================================
// Each kind saved under a name, then, in a program started again with other
// settings, recalled: the song, the selected strip and the engine take the
// saved settings again; the pages are told to show them.
TEST_F (PresetRecall, EachKindRoundTripsThroughARestart)
{
    scratch().createDirectory();
    std::array<juce::String, SubPresetKeys::numKinds> saved;
    {
        PresetEngine first (scratch());
        for (int kind = 0; kind < SubPresetKeys::numKinds; ++kind)
        {
            vary (first, kind, 1);
            saved[(size_t) kind] = describe (first, kind);
            EXPECT_EQ (first.processor->SaveSubpreset (kind, "Stage"), PluginProjectAudioProcessor::PresetSaveResult::saved);
        }
    }

    PresetEngine second (scratch());
    const char* messages[] { nullptr, "UpdateTrackEditPanel", "UpdateTrackEditPanel", "RestoreAllDelayParameters",
                             "RestoreAllReverbParameters" };
    for (int kind = 0; kind < SubPresetKeys::numKinds; ++kind)
    {
        SCOPED_TRACE (kind);
        vary (second, kind, 2);
        ASSERT_NE (describe (second, kind), saved[(size_t) kind]);

        second.log.messages.clear();
        second.processor->RecallSubpreset (kind, "Stage");
        EXPECT_EQ (describe (second, kind), saved[(size_t) kind]);
        if (messages[kind] != nullptr)
            EXPECT_TRUE (second.editorMessages().contains (messages[kind]));
    }
}

// Values read from a preset file are checked as the library checks its own:
// non-numbers take the default, numbers are clamped to what the controls
// can set, blocks of the wrong size change nothing, shorter delay and
// reverb blocks only their leading values.
TEST_F (PresetRecall, HostileValuesAreCheckedBeforeTheyReachTheEngine)
{
    scratch().createDirectory();
    PresetEngine e (scratch());
    VrnSubPresets files (e.processor->getDataFolder());

    auto blockText = [] (std::initializer_list<float> floats, size_t numBytes)
    {
        juce::MemoryBlock bytes (numBytes, true);
        size_t offset = 0;
        for (const auto f : floats)
            BlockBytes::putFloat ((juce::uint8*) bytes.getData(), (offset += 4) - 4, f);
        return BlockText::encode (bytes.getData(), bytes.getSize());
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        int kind;
        VrnSubPresets::ParameterMap preset;
        std::function<void()> check;
    };
    const Case cases[] {
        { "subgroup values", 0,
          { { "0_Channel2", "-5" }, { "1_Channel1", "99999999999" }, { "2_Volume", "7" }, { "3_Volume", "nan" },
            { "4_Name", "" }, { "5_toggleMute", "yes" },
            // The framework's number reader overflowed on these (1e4294967297 read as 10).
            { "6_Volume", "1e4294967297" }, { "7_Volume", "1e99999999999" } },
          [&]
          {
              EXPECT_EQ (e.song->subGroups[0].Channel2, 0);
              EXPECT_EQ (e.song->subGroups[1].Channel1, RecordLimits::maxOutputChannel);
              EXPECT_EQ (e.song->subGroups[2].Volume, 1.0f);
              EXPECT_EQ (e.song->subGroups[3].Volume, 0.757f);
              EXPECT_EQ (e.song->subGroups[4].Name, "Group 5") << "an empty text leaves the field";
              EXPECT_FALSE (e.song->subGroups[5].toggleMute);
              EXPECT_EQ (e.song->subGroups[6].Volume, 0.757f);
              EXPECT_EQ (e.song->subGroups[7].Volume, 0.757f);
              EXPECT_EQ (e.processor->groups[2]->bus.fader.volume.load(), 1.0f);
          } },
        { "dynamics out of range", 1,
          { { "DynamicsData", blockText ({ nan, 20.0f, 250.0f, 0.0f, 1000.0f }, 44) } },
          [&]
          {
              EXPECT_EQ (e.track->DynamicsData.gateThreshold, VRD1_DSP::DefaultParameters.gateThreshold);
              EXPECT_EQ (e.track->DynamicsData.ratio, 50.0f);
              EXPECT_EQ (e.strip->dynamics.parameters.ratio, 50.0f);
          } },
        { "dynamics block of 40 bytes", 1, { { "DynamicsData", blockText ({ -10.0f }, 40) } },
          [&] { EXPECT_EQ (e.track->DynamicsData.ratio, 50.0f) << "unchanged"; } },
        { "delay out of range", 3, { { "FX1Data", blockText ({ nan, -3.0f, 2.0f, 0.5f, 1.0e9f }, 40) } },
          [&]
          {
              EXPECT_EQ (e.song->FX1Data.level, DelayBlock().level);
              EXPECT_EQ (e.song->FX1Data.time, 0.0f);
              EXPECT_EQ (e.song->FX1Data.feedback, 1.0f);
              EXPECT_EQ (e.song->FX1Data.lowPass, 10000.0f);
              EXPECT_EQ (e.processor->delayFx->getTimeTarget(), 0.0f);
          } },
        { "delay block of 8 bytes", 3, { { "FX1Data", blockText ({ 0.6f, 0.7f }, 8) } },
          [&]
          {
              EXPECT_EQ (e.song->FX1Data.level, 0.6f);
              EXPECT_EQ (e.song->FX1Data.time, 0.7f);
              EXPECT_EQ (e.song->FX1Data.feedback, 1.0f) << "the rest of the block stays";
          } },
        { "delay block of 44 bytes", 3, { { "FX1Data", blockText ({ 0.9f }, 44) } },
          [&] { EXPECT_EQ (e.song->FX1Data.level, 0.6f) << "unchanged"; } },
        { "reverb out of range", 4, { { "FX2Data", blockText ({ 0.5f, 5.0f, -1.0f }, 36) } },
          [&]
          {
              EXPECT_EQ (e.song->FX2Data.decay, 1.0f);
              EXPECT_EQ (e.song->FX2Data.damp, 0.0f);
              EXPECT_FLOAT_EQ (e.processor->reverbFx->getDecay(), 0.92f);
          } },
    };
    e.song->subGroups[5].toggleMute = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (files.SavePreset (SubPresetKeys::fileForKind (c.kind), c.what, c.preset));
        e.processor->RecallSubpreset (c.kind, c.what);
        c.check();
    }
}

// "Reset" gives every subgroup its defaults and silences the block each
// was about to play; the dynamics go back to their defaults with the switch
// kept, the equaliser flat, the delay and reverb to their defaults.
TEST_F (PresetRecall, ResetRestoresTheDefaultsOfEachKind)
{
    scratch().createDirectory();
    PresetEngine e (scratch());
    for (int kind = 0; kind < SubPresetKeys::numKinds; ++kind)
        vary (e, kind, 1);
    e.track->toggleDyn = true;
    e.setGroup (0, 0, 1, 1.0f);
    e.start (2.0);
    for (int b = 0; b < 30; ++b)
        e.render();
    ASSERT_GT (e.render().getMagnitude (0, 0, Engine::blockSize), 0.1f);

    for (int kind = 0; kind < SubPresetKeys::numKinds; ++kind)
        e.processor->RecallSubpreset (kind, "Reset");

    const auto afterReset = e.render();
    for (int ch = 0; ch < Engine::deviceChannels; ++ch)
        EXPECT_EQ (afterReset.getMagnitude (ch, 0, Engine::blockSize), 0.0f) << "the pending block is silenced";

    for (int i = 0; i < 8; ++i)
    {
        const auto& g = e.song->subGroups[(size_t) i];
        EXPECT_EQ (g.ID, i);
        EXPECT_EQ (g.Name, "Group " + juce::String (i + 1));
        EXPECT_EQ (g.Channel1, 0);
        EXPECT_EQ (g.Channel2, 1);
        EXPECT_EQ (g.Volume, 0.757f);
        EXPECT_FALSE (g.toggleMute);
        EXPECT_FALSE (g.PitchShiftDefeat);
        EXPECT_EQ (g.GroupColor, GroupDefaultColor);
        EXPECT_EQ (e.processor->groups[i]->groupData, &g) << "the subgroups stay bound to the song";
    }

    auto defaults = VRD1_DSP::DefaultParameters;
    defaults.dynamicsOn = true;
    EXPECT_EQ (e.track->DynamicsData, defaults);
    EXPECT_TRUE (e.strip->dynamics.parameters.dynamicsOn);

    const auto& eq = e.strip->chain.equalizer;
    const float flat[] { 80.0f, 300.0f, 600.0f, 1000.0f, 3200.0f, 5400.0f };
    ASSERT_EQ (eq.getNumBands(), 6);
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_EQ (eq.getBand (b).frequency, flat[b]);
        EXPECT_EQ (eq.getBand (b).gainDb, 0.0f);
    }
    EXPECT_EQ (e.track->EqualizerData, eq.getEqParametersAsCSVString());

    EXPECT_EQ (e.song->FX1Data, DelayBlock());
    EXPECT_EQ (e.song->FX2Data, ReverbBlock());
    EXPECT_FALSE (e.processor->delayFx->isEnabled());
    EXPECT_FALSE (e.processor->reverbOn.load());
}

// Saving refuses an empty name and "Reset" and writes nothing without the
// kind's source; deleting never touches "Reset" or an empty name. The lists
// begin with "Reset" and offer every other stored name in file order.
TEST_F (PresetRecall, SavingAndDeletingRules)
{
    scratch().createDirectory();
    using Result = PluginProjectAudioProcessor::PresetSaveResult;
    PresetEngine e (scratch());
    auto& p = *e.processor;
    const auto folder = p.getDataFolder();

    EXPECT_EQ (p.SaveSubpreset (3, ""), Result::emptyName);
    EXPECT_EQ (p.SaveSubpreset (3, "Reset"), Result::reservedName);
    EXPECT_FALSE (folder.getChildFile ("DLY_Presets.xml").exists());

    p.selectedTrackId = 99;
    EXPECT_EQ (p.SaveSubpreset (1, "Lead"), Result::noSource);
    EXPECT_EQ (p.SaveSubpreset (2, "Lead"), Result::noSource);
    EXPECT_FALSE (folder.getChildFile ("DYN_Presets.xml").exists());
    p.RecallSubpreset (1, "Reset"); // without a selected strip: nothing
    p.selectedTrackId = e.track->ID;

    for (const auto* name : { "Verse", "Chorus", "Bridge" })
        EXPECT_EQ (p.SaveSubpreset (3, name), Result::saved);

    // A hand-made file may hold an empty name and "Reset": neither is offered.
    VrnSubPresets files (folder);
    files.SavePreset ("DLY_Presets.xml", "", { { "FX1Data", "" } });
    files.SavePreset ("DLY_Presets.xml", "Reset", { { "FX1Data", "" } });
    EXPECT_EQ (SubPresetKeys::listNames (files, 3), juce::StringArray ({ "Reset", "Verse", "Chorus", "Bridge" }));

    EXPECT_FALSE (p.DeleteSubpreset (3, "Reset"));
    EXPECT_FALSE (p.DeleteSubpreset (3, ""));
    EXPECT_FALSE (p.DeleteSubpreset (3, "Outro"));
    EXPECT_TRUE (p.DeleteSubpreset (3, "Chorus"));
    EXPECT_EQ (SubPresetKeys::listNames (files, 3), juce::StringArray ({ "Reset", "Verse", "Bridge" }));
    EXPECT_EQ (files.GetPresetList ("DLY_Presets.xml").size(), 4) << "the file's own empty and Reset entries stay";

    // Without a current song nothing is captured or recalled.
    p.selectSongByID (42);
    EXPECT_EQ (p.SaveSubpreset (0, "Band"), Result::noSource);
    EXPECT_FALSE (p.setDelayControl (EffectControls::Delay::Level, 1.0f));
}

// The kind of a preset control comes from the end of its ID.
TEST (SubPresetKeys, KindFromComponentId)
{
    const std::pair<const char*, int> cases[] {
        { "cmb_SubPreset_Group", 0 },       { "btn_SubPreset_Add_ChannelDyn", 1 }, { "btn_SubPreset_Del_ChannelEq", 2 },
        { "cmb_SubPreset_Delay", 3 },       { "btn_SubPreset_Add_Reverb", 4 },     { "btn_SubPreset_GroupMenu", 0 },
        { "anything", 0 },
    };
    for (const auto& [id, kind] : cases)
        EXPECT_EQ (SubPresetKeys::kindForComponentId (id), kind) << id;
}
