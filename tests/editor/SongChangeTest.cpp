// What one song leaves to the next: nothing. Whichever way the song changes
// (a card's SELECT, Page Down, the MIDI map's "next song", continuous
// playback at the song's end, a marker's jump to a song), the next song
// starts at pitch 0 and speed 1 with its controls showing so, no echo or
// reverb of the last song is heard, the marker editor is left, and
// playback goes on in the new song when it is continuous. The stored
// cursor of a song is its own.
#include "editor/MixerTestSupport.h"

#include "dsp/ToneProbe.h"

#include "editor/SongComponent.h"
#include "engine/VrnSimpleMetronome.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace TV2DataSets;

namespace
{
enum class Way
{
    cardSelect,
    pageDown,
    midiMapNextSong,
    continuousAtTheEnd,
    markerSongJump
};

const char* nameOf (Way way)
{
    switch (way)
    {
        case Way::cardSelect: return "CardSelect";
        case Way::pageDown: return "PageDown";
        case Way::midiMapNextSong: return "MidiMapNextSong";
        case Way::continuousAtTheEnd: return "ContinuousAtTheEnd";
        case Way::markerSongJump: return "MarkerSongJump";
    }
    return "";
}

class SongChangeTest : public MixerTest
{
protected:
    static constexpr int effectGroup = 7, effectLeft = 6, effectRight = 7;

    /** The stems' tones: "Opener" plays the lead, "Closer" the bass. */
    static constexpr double leadHz = 440.0, bassHz = 2000.0;

    /** -120 dB: the reverb keeps its tank out of denormals with an offset
        far below that (about -190 dB). */
    static constexpr float silence = 1.0e-6f;

    /** The set list "Gig" with two songs, continuous playback on:
        "Opener" (ID 1, current, on the mixer) has a stem of lengthOfA
        seconds sent in full to the delay and the reverb, both on and long,
        its metronome on and a marker at 0.05 s; "Closer" (ID 2) has a
        3-second stem that sends nothing, and its delay and reverb on too.
        Both return the effects on subgroup 8 (outputs 7 and 8). */
    void openWithTwoSongs (double lengthOfA)
    {
        openWithSong ("Opener");
        processor->SetGlobalOption ("ContinuousPlayback", "1");

        const auto effectsOnGroup8 = [] (SongStructure& s)
        {
            s.subGroups[(size_t) effectGroup].Channel1 = effectLeft;
            s.subGroups[(size_t) effectGroup].Channel2 = effectRight;
            s.EffectSubOutput = { effectGroup };
            s.FX1Data.on = true;
            s.FX1Data.level = 1.0f;
            s.FX1Data.time = 0.02f;
            s.FX1Data.feedback = 0.9f;
            s.FX2Data.on = true;
            s.FX2Data.level = 1.0f;
            s.FX2Data.decay = 1.0f;
        };

        effectsOnGroup8 (*song);
        song->MetronomeSwitch = true;
        auto& lead = addTrack ("Lead", 0, stem ("lead.wav", lengthOfA));
        lead.sendA = lead.sendB = 1.0f;
        MarkerEventStruct first;
        first.Time = 0.05;
        song->markers.add (first);

        auto& closer = addSong (gig(), 2, 1, "Closer");
        effectsOnGroup8 (closer);
        TrackStructure bass;
        bass.ID = 1;
        bass.UUID = juce::Uuid().toString();
        bass.Name = "Bass";
        testkit::SineSpec bassTone;
        bassTone.sampleRate = rate;
        bassTone.seconds = 3.0;
        bassTone.frequency = bassHz;
        bass.fileURL = juce::URL (testkit::writeSineFile (scratch().getChildFile ("bass.wav"), testkit::AudioFileKind::wav, bassTone));
        bass.sendA = bass.sendB = 0.0f;
        closer.tracks.add (std::move (bass));

        pages().setList->CreateSetListPage();
        pages().song->doSongAction (1, "SELECT");
        testkit::pumpFor (50); // the effects' settings, restored through the editor's messages
    }

    SetListStructure& gig() const { return processor->setLists.getLast(); }
    int currentSongID() const { return processor->getCurrentSongID(); }

    /** One block, once every strip's next buffer is read (blocks come
        faster than in real time), with MIDI input. */
    juce::AudioBuffer<float> play (const juce::MidiBuffer& input = {})
    {
        for (auto* core : processor->strips)
            for (int wait = 0; wait < 5000 && core->fileLoaded && core->streamer.isRunning()
                               && ! core->streamer.isBackBufferReady();
                 ++wait)
                juce::Thread::sleep (1);

        juce::AudioBuffer<float> block (deviceChannels, blockSize);
        auto midi = input;
        processor->processBlock (block, midi);
        processor->messageQueue.deliverPending();
        return block;
    }

    float effectReturnPeak (const juce::AudioBuffer<float>& device) const
    {
        auto peak = juce::jmax (device.getMagnitude (effectLeft, 0, blockSize), device.getMagnitude (effectRight, 0, blockSize));
        for (const auto channel : { PluginProjectAudioProcessor::delayLeft, PluginProjectAudioProcessor::delayRight,
                                    PluginProjectAudioProcessor::reverbLeft, PluginProjectAudioProcessor::reverbRight })
            peak = juce::jmax (peak, processor->effectBuffers.getMagnitude (channel, 0, blockSize));
        return peak;
    }

    /** Changes from "Opener" to "Closer" the given way, while "Opener" plays. */
    void changeSong (Way way)
    {
        switch (way)
        {
            case Way::cardSelect:
            {
                auto* card = pages().setList->songCards[1];
                ASSERT_NE (card, nullptr);
                card->onSongCommand (card->song->ID, "SELECT");
                break;
            }
            case Way::pageDown:
                editor->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey), editor.get());
                break;
            case Way::midiMapNextSong:
            {
                // The default map's "Next Song": controller 50.
                juce::MidiBuffer input;
                input.addEvent (juce::MidiMessage::controllerEvent (1, 50, 127), 0);
                play (input);
                break;
            }
            case Way::continuousAtTheEnd:
            case Way::markerSongJump:
                for (int b = 0; b < 400 && currentSongID() == 1; ++b)
                {
                    play();
                    testkit::pumpFor (1);
                }
                break;
        }

        ASSERT_TRUE (testkit::pumpUntil ([this] { return currentSongID() == 2 && processor->isPlaying(); }, 10000))
            << "song " << currentSongID() << (processor->isPlaying() ? " playing" : " stopped");
        testkit::pumpFor (50);
    }
};

class EverySongChange : public SongChangeTest, public ::testing::WithParamInterface<Way>
{
};
} // namespace

TEST_P (EverySongChange, StartsTheNextSongCleanAndPlaysOn)
{
    const auto way = GetParam();
    openWithTwoSongs (way == Way::continuousAtTheEnd ? 0.6 : 3.0);
    if (way == Way::markerSongJump)
    {
        MarkerEventStruct jump;
        jump.Time = 0.3;
        jump.ID = 1;
        jump.jumpEvent = true;
        jump.jumpToWhat = 1;
        jump.jumpToSongUUID = gig().songs[1].UUID;
        song->markers.add (jump);
        mixer().CreateMixer();
    }

    // "Opener" plays a fifth up and faster, its echoes ringing, with its
    // first marker open in the editor (opened from the mixer page).
    editor->getNavigation().showPage ("panel_mixer");
    pages().markers->StartEditMarker (0);
    ASSERT_EQ (shownPage(), "panel_edit_marker");
    ui().Update ("btn_SpeedKeepPitch", 1.0, juce::dontSendNotification);
    operate ("sld_PlaySpeed", 1.25);
    operate ("sld_PitchShift", 7.0);
    ASSERT_EQ (processor->groups[0]->bus.pitchSemitones.load(), 7.0f);
    ASSERT_EQ (processor->getPlaySpeed(), 1.25);
    operate ("btn_MMC_Play", 1.0);
    ASSERT_TRUE (processor->isPlaying());

    float ringing = 0.0f;
    for (int b = 0; b < 30; ++b)
        ringing = juce::jmax (ringing, effectReturnPeak (play()));
    ASSERT_GT (ringing, 0.01f) << "the echoes of the first song are heard";

    changeSong (way);

    // Pitch and speed: in the engine and on the controls.
    for (auto* group : processor->groups)
        EXPECT_EQ (group->bus.pitchSemitones.load(), 0.0f) << "subgroup " << group->index;
    EXPECT_EQ (processor->getPlaySpeed(), 1.0);
    for (auto* core : processor->strips)
        EXPECT_FALSE (core->streamer.isInterpolating()) << "a strip at the device's rate and speed 1";
    EXPECT_EQ (ui().GetValue ("sld_PitchShift"), 0.0);
    EXPECT_EQ (ui().GetValue ("sld_PlaySpeed"), 1.0);
    EXPECT_EQ (ui().GetValue ("btn_SpeedKeepPitch"), 0.0);

    // The marker editor showed the other song's marker: it is left.
    EXPECT_EQ (pages().markers->markerEditIndex, -1);
    EXPECT_EQ (shownPage(), "panel_mixer");

    // The new song's metronome switch (off), and no echo of the last song.
    EXPECT_FALSE (processor->metronome->isEnabled());
    EXPECT_TRUE (processor->isPlaying());
    for (int b = 0; b < 40; ++b)
        ASSERT_LT (effectReturnPeak (play()), silence) << "block " << b << " after the change";

    // Shifted again in the new song, subgroup 1 starts from what it hears
    // now: its first 50 ms (the delay-line shifter's sweep) hold the bass a
    // fifth up, and nothing of the last song's lead.
    operate ("sld_PitchShift", 7.0);
    std::vector<float> shifted;
    for (int b = 0; b < 10; ++b)
    {
        const auto block = play();
        shifted.insert (shifted.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }
    const auto fifth = std::pow (2.0, 7.0 / 12.0);
    const auto bass = toneprobe::amplitudeAt (shifted, rate, bassHz * fifth);
    const auto lead = toneprobe::amplitudeAt (shifted, rate, leadHz * fifth);
    ASSERT_GT (bass, 0.05);
    EXPECT_LT (lead, 0.02 * bass) << "the last song's lead from the shifter's delay lines";
}

INSTANTIATE_TEST_SUITE_P (Ways, EverySongChange,
                          ::testing::Values (Way::cardSelect, Way::pageDown, Way::midiMapNextSong,
                                             Way::continuousAtTheEnd, Way::markerSongJump),
                          [] (const ::testing::TestParamInfo<Way>& info) { return std::string (nameOf (info.param)); });

//==============================================================================
// Choosing a song while one plays stops the show unless playback is
// continuous; either way the new song starts from its own stored cursor
// (with "RestoreCursorPosition"), not from where the last one was.
TEST_F (SongChangeTest, ChoosingASongWhilePlayingGoesOnOnlyWhenContinuous)
{
    openWithTwoSongs (3.0);
    processor->SetGlobalOption ("RestoreCursorPosition", "1");

    for (const auto continuous : { false, true })
        for (const auto way : { Way::cardSelect, Way::pageDown })
        {
            SCOPED_TRACE (juce::String (nameOf (way)) + (continuous ? ", continuous" : ", not continuous"));
            processor->SetGlobalOption ("ContinuousPlayback", continuous ? "1" : "0");
            operate ("btn_MMC_Play", 0.0);
            pages().song->doSongAction (1, "SELECT");
            processor->setPlayPosition (0.0);
            gig().songs.getReference (1).cursorPosition = 1.5;

            operate ("btn_MMC_Play", 1.0);
            for (int b = 0; b < 60; ++b)
                play();
            ASSERT_GT (processor->getPlayPositionSeconds(), 0.3);

            if (way == Way::cardSelect)
                pages().setList->songCards[1]->onSongCommand (2, "SELECT");
            else
                editor->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey), editor.get());

            ASSERT_EQ (currentSongID(), 2);
            EXPECT_EQ (processor->isPlaying(), continuous);
            EXPECT_EQ (ui().GetValue ("btn_MMC_Play"), continuous ? 1.0 : 0.0);
            EXPECT_NEAR (processor->getPlayPositionSeconds(), 1.5, 1.0e-6);
            EXPECT_NEAR (gig().songs[1].cursorPosition, 1.5, 1.0e-6);
        }
}

// A song without length still leaves the last song's click behind: the
// metronome is reset and switched off, and the effects fall silent.
TEST_F (SongChangeTest, ASongWithoutLengthSilencesTheMetronomeAndTheEffects)
{
    openWithTwoSongs (3.0);
    gig().songs.getReference (1).tracks.clear();
    ASSERT_TRUE (processor->metronome->isEnabled());

    operate ("btn_MMC_Play", 1.0);
    for (int b = 0; b < 30; ++b)
        play();

    pages().song->doSongAction (2, "SELECT");
    testkit::pumpFor (50);
    EXPECT_FALSE (processor->metronome->isEnabled());
    EXPECT_FALSE (processor->metronome->isRunning());
    for (int b = 0; b < 20; ++b)
        ASSERT_LT (effectReturnPeak (play()), silence) << "block " << b;
}
