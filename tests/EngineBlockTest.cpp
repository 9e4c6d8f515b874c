// The engine's blocks: strips into subgroups into device channels, markers,
// the song's end, audio preparation, and the same song rendered single- and
// multithreaded.
#include "support/EngineFixture.h"
#include "support/TestKit.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"
#include "editor/SubGroup.h"
#include "engine/TVMarkerSchedule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace TV2DataSets;

namespace
{
using testkit::Engine;
using testkit::sineStem;
constexpr double rate = testkit::Engine::rate;
constexpr int blockSize = testkit::Engine::blockSize;
constexpr int deviceChannels = testkit::Engine::deviceChannels;

double faderGain (double position)
{
    const auto db = 78.0 * std::pow (position, 2.0 / 7.0) - 72.0;
    return db > -72.0 ? std::pow (10.0, db / 20.0) : 0.0;
}

MarkerEventStruct& addMarker (SongStructure& song, double seconds)
{
    MarkerEventStruct marker;
    marker.ID = song.markers.size();
    marker.Time = seconds;
    return song.markers.add (std::move (marker));
}

/** A marker at 0.5 s that jumps back to 0.25 s. */
void addJumpBackMarker (SongStructure& song)
{
    auto& marker = addMarker (song, 0.5);
    marker.jumpEvent = true;
    marker.jumpToWhat = 0;
    marker.jumpToSeconds = 0.25;
}

class EngineBlock : public testkit::TempHomeTest
{
};
} // namespace

//==============================================================================
// Two stems routed to different subgroups come out on those subgroups'
// output pairs, scaled by the subgroup faders, one block after the strips
// rendered them; every other device channel stays silent.
TEST_F (EngineBlock, StripsReachTheirSubgroupsOutputPairsOneBlockLate)
{
    Engine e;
    auto& a = e.addTrack (sineStem (scratch(), "a.wav", 1000.0, 0.5f), { 1 });
    auto& b = e.addTrack (sineStem (scratch(), "b.wav", 300.0, 0.25f), { 3 });
    e.setGroup (1, 2, 3, 1.0f);
    e.setGroup (3, 6, 7, 0.5f);
    e.start (2.0);

    auto first = e.render();
    EXPECT_GT (a.blockBuffer.getMagnitude (0, 0, blockSize), 0.0f) << "the strip rendered its first block";
    for (int ch = 0; ch < deviceChannels; ++ch)
        EXPECT_EQ (first.getMagnitude (ch, 0, blockSize), 0.0f) << "nothing reaches the device in the first block";

    const auto gainA = faderGain (1.0), gainB = faderGain (0.5);
    for (int blockIndex = 1; blockIndex < 40; ++blockIndex)
    {
        juce::AudioBuffer<float> previousA (a.blockBuffer), previousB (b.blockBuffer);
        const auto device = e.render();
        if (blockIndex < 20)
            continue; // the subgroup faders fade in from silence

        for (int i = 0; i < blockSize; i += 17)
        {
            EXPECT_NEAR (device.getSample (2, i), previousA.getSample (0, i) * gainA, 1e-5);
            EXPECT_NEAR (device.getSample (3, i), previousA.getSample (1, i) * gainA, 1e-5);
            EXPECT_NEAR (device.getSample (6, i), previousB.getSample (0, i) * gainB, 1e-5);
            EXPECT_NEAR (device.getSample (7, i), previousB.getSample (1, i) * gainB, 1e-5);
        }
        for (const auto ch : { 0, 1, 4, 5 })
            EXPECT_EQ (device.getMagnitude (ch, 0, blockSize), 0.0f) << "channel " << ch;
    }

    // The strip output is the stem at the strip's own fader (about 0 dB).
    EXPECT_NEAR (a.blockBuffer.getMagnitude (0, 0, blockSize), 0.5 * faderGain (0.757), 0.02);
}

// A subgroup's mute fades its output to silence within about 500 samples and
// brings it back when released; the other subgroups play on.
TEST_F (EngineBlock, SubgroupMute)
{
    Engine e;
    e.addTrack (sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0, 1 });
    e.setGroup (0, 0, 1, 0.757f);
    e.setGroup (1, 2, 3, 0.757f);
    e.start (2.0);

    for (int b = 0; b < 20; ++b)
        e.render();
    const auto playing = e.render();
    EXPECT_GT (playing.getMagnitude (0, 0, blockSize), 0.4f);

    TVSubGroup strip (*e.processor->groups[0]);
    strip.controlChanged ({}, "btn_Mute", 1.0);
    EXPECT_TRUE (e.song->subGroups[0].toggleMute);

    // The device hears each muted block one block later.
    e.render();
    e.render();
    const auto afterMute256 = e.render(); // samples 256 to 511 after the mute
    EXPECT_LT (afterMute256.getMagnitude (0, 500 - blockSize, 2 * blockSize - 500), 0.5f * 0.01f);
    for (int b = 0; b < 2; ++b)
        e.render();
    const auto silent = e.render(); // from sample 1280
    EXPECT_LT (silent.getMagnitude (0, 0, blockSize), 1.0e-4f);
    EXPECT_LT (silent.getMagnitude (1, 0, blockSize), 1.0e-4f);
    EXPECT_GT (silent.getMagnitude (2, 0, blockSize), 0.4f) << "the other subgroup plays on";

    strip.controlChanged ({}, "btn_Mute", 0.0);
    juce::AudioBuffer<float> back;
    for (int b = 0; b < 20; ++b)
        back = e.render();
    EXPECT_GT (back.getMagnitude (0, 0, blockSize), 0.4f);
}

//==============================================================================
// A marker's time jump lands exactly at its target (position, cursor and the
// strips, inside the block that reached the marker), and a marker that jumps
// back makes a loop that repeats each pass.
TEST_F (EngineBlock, MarkerJumpLandsAtItsTarget)
{
    Engine e;
    auto& strip = e.addTrack (sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0 });
    addJumpBackMarker (*e.song);
    e.start (2.0);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return strip.streamer.arePreReadsReady(); }));

    int jumps = 0;
    double last = 0.0;
    for (int b = 0; b < 400 && jumps < 2; ++b)
    {
        e.render();
        const auto now = e.positionSeconds();
        if (now < last)
        {
            ++jumps;
            const auto position = e.processor->playPosition.load();
            EXPECT_GE (position, 0.25 * rate) << "lands exactly at the target, within the block";
            EXPECT_LT (position, 0.25 * rate + blockSize);
            EXPECT_EQ (e.song->cursorPosition, 0.25);
            EXPECT_EQ ((double) strip.streamer.getPlayFrame(), position) << "the strip with it";
            // It fired in the block that reached the marker.
            EXPECT_GT (last, 0.5 - blockSize / rate);
            EXPECT_LE (last, 0.5);
        }
        last = now;
    }
    EXPECT_EQ (jumps, 2) << "a jump back loops";
    EXPECT_TRUE (e.processor->playing.load());
}

// Blocks rendered while the message thread carries out nothing: a marker's
// jump lands once, on the audio thread, with the strips; what the message
// thread carries out later moves nothing. After the song's end the blocks stay
// silent at the end until the stop is carried out, and the editor hears of the
// end once.
TEST_F (EngineBlock, RequestsCarriedOutLateLandOnceAndInStep)
{
    {
        Engine e;
        auto& strip = e.addTrack (sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0 });
        addJumpBackMarker (*e.song);
        e.start (2.0);
        // Until the disk has pre-read the target, a jump goes by the message
        // thread; the audio thread's own jump is the point here.
        ASSERT_TRUE (testkit::pumpUntil ([&] { return strip.streamer.arePreReadsReady(); }));

        const auto markerBlocks = (int) std::ceil (0.5 * rate / blockSize);
        for (int b = 0; b < markerBlocks + 20; ++b)
            e.renderOnly();
        const auto rendered = (double) ((markerBlocks + 20) * blockSize);
        const auto expected = 0.25 * rate + rendered - 0.5 * rate;
        EXPECT_NEAR ((double) e.processor->playPosition.load(), expected, 2.0) << "one jump, then on from the target";
        EXPECT_EQ ((double) strip.streamer.getPlayFrame(), e.processor->playPosition.load()) << "the strip with it";

        const auto before = e.processor->playPosition.load();
        e.processor->messageQueue.deliverPending();
        e.renderOnly();
        e.processor->messageQueue.deliverPending();
        EXPECT_EQ (e.processor->playPosition.load(), before + blockSize) << "nothing carried out late moves it";
    }
    {
        Engine e;
        auto& strip = e.addTrack (sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0 });
        e.start (0.1);

        int blocks = 0;
        while (e.processor->playing.load() && blocks < 100)
        {
            e.renderOnly();
            ++blocks;
        }
        EXPECT_EQ (blocks, (int) std::ceil (0.1 * rate / blockSize));

        // The subgroups send their last block on; then silence, at the end.
        e.renderOnly();
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ (e.renderOnly().getMagnitude (0, blockSize), 0.0f) << "block " << b << " after the end";
        EXPECT_EQ (e.processor->playPosition.load(), 0.1 * rate);

        e.processor->messageQueue.deliverPending();
        EXPECT_FALSE (strip.isRunning()) << "the transport was stopped";
        EXPECT_EQ (e.editorMessages().joinIntoString (","), "StopTransport");
    }
}

// A marker whose jump target lies within a few samples of its own time fires
// once per pass: playback goes on past it instead of landing on it forever.
TEST_F (EngineBlock, MarkerJumpingOntoItselfFiresOncePerPass)
{
    for (const auto offsetSamples : { 0.0, -2.0, 1.0, -20.0 })
    {
        SCOPED_TRACE (offsetSamples);
        Engine e;
        auto& marker = addMarker (*e.song, 0.5);
        marker.jumpEvent = true;
        marker.jumpToWhat = 0;
        marker.jumpToSeconds = 0.5 + offsetSamples / rate;
        marker.textEvent = true;
        e.start (2.0);

        for (int b = 0; b < 150; ++b)
            e.render();

        EXPECT_GT (e.positionSeconds(), 0.7);
        EXPECT_EQ (e.editorMessages().joinIntoString (","), "markerShowTextForIndex=0");
    }
}

// What each marker event tells the editor, and when.
TEST_F (EngineBlock, MarkerEventsSendTheirMessages)
{
    struct Case
    {
        const char* name;
        std::function<void (MarkerEventStruct&)> setUp;
        const char* messages;
    };
    const Case cases[] {
        { "song jump", [] (MarkerEventStruct& m) { m.jumpEvent = true; m.jumpToWhat = 1; m.jumpToSongUUID = "abc"; },
          "markerJumpToSongUUID=abc" },
        { "stop", [] (MarkerEventStruct& m) { m.jumpEvent = true; m.jumpToWhat = 2; }, "StopTransport" },
        { "negative time jump", [] (MarkerEventStruct& m) { m.jumpEvent = true; m.jumpToSeconds = -1.0; }, "" },
        { "text shown for 0.1 s", [] (MarkerEventStruct& m) { m.textEvent = true; m.textEventDuration = 0.1; },
          "markerShowTextForIndex=1,markerHideText" },
        { "text hidden", [] (MarkerEventStruct& m) { m.textEvent = true; m.textShow = false; }, "markerHideText" },
        { "no event", [] (MarkerEventStruct&) {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e;
        addMarker (*e.song, 0.05); // before it, without events
        c.setUp (addMarker (*e.song, 0.1));
        e.start (1.0);

        double hideAt = -1.0;
        for (int b = 0; b < 60; ++b)
        {
            const auto pending = e.processor->textHideSample > 0.0;
            e.render();
            if (pending && e.processor->textHideSample == 0.0)
                hideAt = e.positionSeconds();
        }

        EXPECT_EQ (e.editorMessages().joinIntoString (","), c.messages);
        if (juce::String (c.name).startsWith ("text shown"))
            EXPECT_NEAR (hideAt, 0.2, 2.0 * blockSize / rate);
    }
}

// A stop marker stops the transport where the editor carries its stop out:
// at the end of the block it fired in, or later. When that leaves the
// position within the marker's reach (the marker lay at the block's end),
// Play must still play on from there, past the marker, also through a
// count-in; the marker stops the transport again on its next pass.
TEST_F (EngineBlock, PlayAfterAStopMarkerPlaysOnPastIt)
{
    constexpr juce::int64 blockEnd = 40 * blockSize;
    const struct
    {
        juce::int64 markerSample;
        double speed;
        bool countIn = false;
    } cases[] {
        { blockEnd, 1.0 },      // stopped on the marker's own sample
        { blockEnd + 1, 1.0 },  // one before it
        { blockEnd - 2, 1.0 },  // two after it, the last sample of its reach
        { blockEnd - 3, 1.0 },  // just out of its reach
        { blockEnd + 2, 1.0 },  // it fires in the next block
        { blockEnd, 2.0 },
        { blockEnd, 0.5 },
        { blockEnd, 1.0, true },
    };

    // The editor's messages, once all the engine has sent so far has arrived.
    const auto messagesArrived = [] (Engine& e)
    {
        EXPECT_TRUE (testkit::pumpPosted());
        return e.editorMessages (0).joinIntoString (",");
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.markerSample - blockEnd) + " from the block's end at speed " + juce::String (c.speed)
                      + (c.countIn ? " with a count-in" : ""));
        Engine e;
        e.processor->setPlaySpeed (c.speed);
        // The time whose trigger sample is the marker's sample, exactly.
        auto& stop = addMarker (*e.song, std::nextafter ((double) c.markerSample / rate, 1.0));
        stop.jumpEvent = true;
        stop.jumpToWhat = 2;
        e.start (2.0);
        ASSERT_EQ ((juce::int64) stop.triggerSample, c.markerSample);

        // The play button, and what the blocks then play: the count-in's bar
        // at 120 BPM, and twenty blocks of the song.
        if (c.countIn)
        {
            e.song->MetronomeSwitch = true;
            e.song->MetronomeCountIn = 1;
            e.processor->metronome->configureForSong (*e.song);
        }
        const auto playTwentyBlocks = [&]
        {
            if (c.countIn)
                e.processor->startMetronome (true, e.positionSeconds());
            else
                e.processor->Transport (true);
            for (int b = 0; b < 400 && ! e.processor->playing.load(); ++b)
                e.render();
            for (int b = 0; b < 20; ++b)
                e.render();
        };

        int blocks = 0;
        while (! e.processor->markerSchedule->hasFired (0) && blocks++ < 100)
            e.render();
        e.processor->Transport (false); // the editor, on "StopTransport"
        const auto stoppedAt = e.processor->playPosition.load();
        EXPECT_GE (stoppedAt, (double) c.markerSample - 1.0);

        playTwentyBlocks();
        EXPECT_TRUE (e.processor->playing.load()) << "it plays on";
        const auto twenty = 20 * blockSize * c.speed;
        if (c.countIn) // it starts within a block
            EXPECT_GT (e.processor->playPosition.load(), stoppedAt + twenty) << "past the marker";
        else
            EXPECT_EQ (e.processor->playPosition.load(), stoppedAt + twenty) << "past the marker";
        EXPECT_EQ (messagesArrived (e), "StopTransport") << "no second stop";

        // Back before it: the next pass stops there again.
        e.processor->setPlayPosition (0.1);
        e.render();
        for (int b = 0; b < 100 && ! e.processor->markerSchedule->hasFired (0); ++b)
            e.render();
        EXPECT_EQ (messagesArrived (e), "StopTransport,StopTransport");

        // Put onto it (the next-marker key) while stopped, Play passes it too.
        e.processor->Transport (false);
        e.processor->setPlayPosition (stop.Time);
        playTwentyBlocks();
        EXPECT_GT (e.processor->playPosition.load(), (double) c.markerSample + twenty - c.speed);
        EXPECT_EQ (messagesArrived (e), "StopTransport,StopTransport");
    }
}

// The end of the song stops the transport (and the strips) and tells the
// editor once: "StopTransport", or "StartNextSong" with continuous playback.
TEST_F (EngineBlock, SongEndStopsTheTransportAndTellsTheEditor)
{
    for (const auto continuous : { false, true })
    {
        SCOPED_TRACE (continuous ? "continuous" : "single");
        Engine e;
        e.processor->continuousPlayback() = continuous;
        auto& strip = e.addTrack (sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0 });
        e.start (0.1);
        EXPECT_TRUE (strip.isRunning());

        int blocks = 0;
        while (e.processor->playing.load() && blocks < 100)
        {
            e.render();
            ++blocks;
        }

        EXPECT_EQ (blocks, (int) std::ceil (0.1 * rate / blockSize));
        EXPECT_FALSE (e.processor->playing.load());
        EXPECT_FALSE (strip.isRunning()) << "the transport was stopped";
        EXPECT_EQ (e.processor->playPosition.load(), 0.1 * rate);

        for (int b = 0; b < 10; ++b)
            e.render();
        EXPECT_EQ (e.editorMessages().joinIntoString (","), continuous ? "StartNextSong" : "StopTransport");
        EXPECT_EQ (e.processor->playPosition.load(), 0.1 * rate) << "the position stays after the end";
    }
}

//==============================================================================
// The same song gives the same samples single-threaded, multithreaded and in
// device blocks four times the prepared size.
TEST_F (EngineBlock, SingleAndMultithreadedRendersAreTheSame)
{
    struct Variant
    {
        const char* name;
        bool multithreaded;
        int deviceBlock;
    };
    const Variant variants[] { { "single", false, blockSize }, { "multi", true, blockSize }, { "large blocks", false, 4 * blockSize } };

    const juce::File stems[] { sineStem (scratch(), "1.wav", 110.0, 0.9f), sineStem (scratch(), "2.wav", 220.0, 0.3f),
                               sineStem (scratch(), "3.wav", 1500.0, 0.6f), sineStem (scratch(), "4.wav", 70.0, 0.8f),
                               sineStem (scratch(), "5.wav", 5000.0, 0.2f), sineStem (scratch(), "6.wav", 3000.0, 0.7f) };
    const juce::Array<int> routes[] { { 0 }, { 1, 1 }, { 2, 5 }, { 7 }, { 3, 0 }, { 6 } };

    constexpr int total = 100 * blockSize;
    std::vector<juce::AudioBuffer<float>> results;
    for (const auto& v : variants)
    {
        Engine e;
        e.processor->useAudioMultithreading() = v.multithreaded;
        for (int g = 0; g < 8; ++g)
            e.setGroup (g, g % 4 * 2, g % 4 * 2 + 1, 0.6f + 0.05f * (float) g);

        for (int t = 0; t < 6; ++t)
        {
            auto& strip = e.addTrack (stems[t], routes[t]);
            auto settings = VRD1_DSP::DefaultParameters;
            settings.threshold = -20.0f;
            settings.ratio = 4.0f;
            settings.dynamicsOn = true;
            strip.dynamics.setSnapshot (settings);
            for (int band = 0; band < strip.chain.equalizer.getNumBands(); ++band)
                strip.chain.equalizer.setBandGain (band, band % 2 == 0 ? 6.0f : -4.0f);
            strip.track->toggleDyn = strip.track->toggleEq = true;
            strip.track->pan = 0.2f + 0.1f * (float) t;
            strip.track->sendA = 0.5f;
            strip.Update (-1);
        }
        e.processor->selectedTrackId = 3;
        e.start (2.0);

        juce::AudioBuffer<float> out (deviceChannels, total);
        for (int start = 0; start < total; start += v.deviceBlock)
        {
            const auto block = e.render (v.deviceBlock);
            for (int ch = 0; ch < deviceChannels; ++ch)
                out.copyFrom (ch, start, block, ch, 0, v.deviceBlock);
        }
        EXPECT_GT (out.getMagnitude (0, total / 2, total / 2), 0.1f) << v.name;
        EXPECT_GT (e.processor->selectedTrackLevels[0].load(), 0.1f) << v.name;
        results.push_back (std::move (out));
    }

    for (size_t v = 1; v < results.size(); ++v)
        for (int ch = 0; ch < deviceChannels; ++ch)
            EXPECT_EQ (std::memcmp (results[0].getReadPointer (ch), results[v].getReadPointer (ch), sizeof (float) * total), 0)
                << variants[v].name << ", channel " << ch;
}

//==============================================================================
// Subgroups that shift their pitch go to the group pool with multithreading
// (the others stay on the audio thread): the samples are the same as
// single-threaded, with either kind of shifter.
TEST_F (EngineBlock, ShiftingSubgroupsRenderTheSameOnThePool)
{
    const juce::File stems[] { sineStem (scratch(), "1.wav", 220.0, 0.6f), sineStem (scratch(), "2.wav", 440.0, 0.5f),
                               sineStem (scratch(), "3.wav", 880.0, 0.4f) };
    constexpr int total = 60 * blockSize;

    for (const auto phaseVocoder : { false, true })
    {
        SCOPED_TRACE (phaseVocoder ? "phase vocoder" : "delay line");
        std::vector<juce::AudioBuffer<float>> results;
        for (const auto multithreaded : { false, true })
        {
            Engine e;
            e.processor->useAudioMultithreading() = multithreaded;
            for (int g = 0; g < 3; ++g)
            {
                e.setGroup (g, 2 * g, 2 * g + 1, 0.8f);
                e.addTrack (stems[g], { g });
                e.processor->groups[g]->bus.setPhaseVocoderPitch (phaseVocoder);
            }
            e.processor->groups[1]->setPitchSemitone (3.0f);
            e.processor->groups[2]->setPitchSemitone (-5.0f);
            e.start (2.0);

            juce::AudioBuffer<float> out (deviceChannels, total);
            for (int start = 0; start < total; start += blockSize)
            {
                const auto block = e.render();
                for (int ch = 0; ch < deviceChannels; ++ch)
                    out.copyFrom (ch, start, block, ch, 0, blockSize);
            }
            EXPECT_GT (out.getMagnitude (2, total / 2, total / 2), 0.05f) << "the shifted subgroup sounds";
            results.push_back (std::move (out));
        }

        for (int ch = 0; ch < deviceChannels; ++ch)
            EXPECT_EQ (std::memcmp (results[0].getReadPointer (ch), results[1].getReadPointer (ch), sizeof (float) * total), 0)
                << "channel " << ch;
    }
}

//==============================================================================
// With multithreading the synthesiser renders as a job of the strips' batch,
// on whichever thread is free: its notes, chorus and reverb tail (down to the
// smallest values, after all sound off) are the same samples as single-threaded.
TEST_F (EngineBlock, TheSynthesiserRendersTheSameBesideTheStrips)
{
    const juce::File stems[] { sineStem (scratch(), "1.wav", 220.0, 0.6f), sineStem (scratch(), "2.wav", 330.0, 0.4f) };
    constexpr int total = 120 * blockSize;

    std::vector<juce::AudioBuffer<float>> results;
    for (const auto multithreaded : { false, true })
    {
        Engine e;
        e.processor->useAudioMultithreading() = multithreaded;
        e.setGroup (0, 0, 1, 0.8f);
        e.setGroup (7, 2, 3, 0.8f); // the synthesiser's subgroup by default
        // Packs enough that the pool's worker joins before the batch ends.
        for (int t = 0; t < 40; ++t)
            e.addTrack (stems[t % 2], { 0 });
        ASSERT_NE (e.processor->gmSynth, nullptr);
        e.start (3.0);

        auto& synth = *e.processor->gmSynth;
        juce::AudioBuffer<float> out (deviceChannels, total);
        for (int b = 0; b * blockSize < total; ++b)
        {
            if (b == 2)
                for (const auto key : { 48, 55, 60, 64 })
                    synth.NoteOn (1, key, 110);
            if (b == 40)
                synth.ControlChange (1, 120, 0);

            const auto block = e.render();
            for (int ch = 0; ch < deviceChannels; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        EXPECT_GT (out.getMagnitude (2, 10 * blockSize, 30 * blockSize), 0.01f) << "the synthesiser sounds";
        EXPECT_GT (out.getMagnitude (2, 60 * blockSize, 20 * blockSize), 0.0f) << "its reverb rings on";
        results.push_back (std::move (out));
    }

    for (int ch = 0; ch < deviceChannels; ++ch)
        EXPECT_EQ (std::memcmp (results[0].getReadPointer (ch), results[1].getReadPointer (ch), sizeof (float) * total), 0)
            << "channel " << ch;
}

//==============================================================================
// Audio preparation tells the editor to reset and rebuild, in that order; a
// strip built for other settings is not rendered until the mixer is rebuilt.
TEST_F (EngineBlock, PreparationLeavesOutdatedStripsUnrendered)
{
    struct Case
    {
        double newRate;
        int newBlock;
    };
    for (const auto c : { Case { 44100.0, blockSize }, Case { rate, 512 }, Case { rate, 0 } })
    {
        SCOPED_TRACE (juce::String (c.newRate) + " Hz, " + juce::String (c.newBlock));
        Engine e;
        auto& strip = e.addTrack (sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0 });
        e.start (2.0);
        for (int b = 0; b < 20; ++b)
            e.render();

        testkit::pumpFor (30);
        e.log.messages.clear();
        e.processor->getDeviceOutputCount = [] { return 6; };
        e.processor->prepareToPlay (c.newRate, c.newBlock);
        EXPECT_EQ (e.processor->numDeviceOutputs.load(), 6);
        EXPECT_FALSE (e.processor->playing.load());
        ASSERT_TRUE (testkit::pumpUntil ([&] { return e.log.messages.size() >= 2; }));
        EXPECT_EQ (e.log.messages.joinIntoString (","), "AudioReset,UpdateUI");

        e.processor->Transport (true);
        strip.blockBuffer.clear();
        for (int b = 0; b < 10; ++b)
        {
            const auto device = e.render (juce::jmax (1, c.newBlock));
            EXPECT_EQ (device.getMagnitude (0, 0, device.getNumSamples()), 0.0f);
        }
        EXPECT_TRUE (strip.blockBuffer.hasBeenCleared()) << "the outdated strip was not rendered";

        if (c.newBlock > 0)
        {
            auto& fresh = e.addTrack (sineStem (scratch(), "b.wav", 440.0, 0.5f), { 0 });
            e.processor->Transport (true);
            for (int b = 0; b < 3; ++b)
                e.render (c.newBlock);
            EXPECT_GT (fresh.blockBuffer.getMagnitude (0, 0, c.newBlock), 0.0f) << "a strip built for them is";
        }
    }
}

//==============================================================================
// A song with a count-in: the play button starts the metronome, whose click
// comes out on the click routing's subgroup only; when the count-in bar is
// over, the transport starts from the message queue at the downbeat.
TEST_F (EngineBlock, CountInClicksOnItsSubgroupThenStartsTheTransport)
{
    Engine e;
    auto& song = *e.song;
    song.MetronomeSwitch = true;
    song.MetronomeCountIn = 1;
    song.maxLength = 10.0;
    e.processor->songLengthSamples = (juce::uint64) (10.0 * rate);
    e.setGroup (2, 4, 5, 0.757f);
    e.processor->setMetronomeSubOutputs ({ 2 });
    e.processor->metronome->configureForSong (song);

    e.processor->metronome->setState (true); // the play button, for a song with a count-in
    int firstPlayingBlock = -1;
    float countInPeak = 0.0f;
    for (int b = 0; b < 400 && firstPlayingBlock < 0; ++b)
    {
        const auto device = e.render();
        if (e.processor->playing.load())
            firstPlayingBlock = b;
        countInPeak = std::max (countInPeak, device.getMagnitude (4, 0, blockSize));
        EXPECT_EQ (device.getRMSLevel (4, 0, blockSize), device.getRMSLevel (5, 0, blockSize));
        for (const auto ch : { 0, 1, 2, 3, 6, 7 })
            ASSERT_EQ (device.getMagnitude (ch, 0, blockSize), 0.0f) << "channel " << ch << ", block " << b;
    }

    // The bar of 96000 samples ends in block 374; its end starts the transport.
    EXPECT_EQ (firstPlayingBlock, 96000 / blockSize - 1);
    EXPECT_GT (countInPeak, 0.05f);
    EXPECT_TRUE (e.processor->metronome->isRunning());
    EXPECT_LT (e.positionSeconds(), 0.01);
    EXPECT_EQ (e.processor->metronome->getBarsAndBeatsAsString(), "  1. 1");
}

// A count-in from anywhere in a song, at 100 BPM in 4/4 (a beat is 28800
// samples) with two bars: eight clicks a beat apart, and one beat after the
// last of them the song's next beat clicks; the position and the stems run
// from the start position since the same sample, and every click of the
// song lands on its beat grid.
TEST_F (EngineBlock, ACountInFromAnyPositionLeadsOnToTheSongsNextBeat)
{
    constexpr double beat = 28800.0;
    constexpr double oneMillisecond = rate / 1000.0;
    const struct
    {
        double from;
        double nextBeat; // the song's first beat at or after the start, in samples
    } cases[] { { 0.0, 0.0 }, { 8.0, 14 * beat }, { 12.0, 20 * beat }, { 16.0, 27 * beat }, { 8.59, 15 * beat } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from " + juce::String (c.from) + " s");
        Engine e;
        auto& stem = e.addTrack (sineStem (scratch(), "a.wav", 440.5, 0.5f, 30.0), { 0 });
        auto& song = *e.song;
        song.Tempo = 100.0;
        song.MetronomeSwitch = true;
        song.MetronomeCountIn = 2;
        song.maxLength = 30.0;
        e.processor->songLengthSamples = (juce::uint64) (30.0 * rate);
        e.processor->setMetronomeSubOutputs ({ 2 });
        e.processor->metronome->configureForSong (song);
        e.processor->setPlayPosition (c.from);
        const auto startPosition = c.from * rate;

        // The play button of a song that counts in.
        e.processor->startMetronome (true, c.from);

        struct Click
        {
            juce::int64 sample;
            double position;
        };
        std::vector<Click> clicks;
        juce::int64 startSample = -1, firstStemSample = -1;
        float lastClickSample = 0.0f;
        for (juce::int64 done = 0; done < (juce::int64) (14 * beat) && clicks.size() < 12; done += blockSize)
        {
            e.render();
            const auto* click = e.processor->clickBlock.getReadPointer (0);
            const auto* positions = e.processor->blockPositions.get();
            const auto* heard = stem.blockBuffer.getReadPointer (0);
            for (int i = 0; i < blockSize; ++i)
            {
                if (click[i] != 0.0f && (i > 0 ? click[i - 1] : lastClickSample) == 0.0f)
                    clicks.push_back ({ done + i, positions[i] });
                if (startSample < 0 && positions[i] > startPosition)
                    startSample = done + i - (juce::int64) (positions[i] - startPosition);
                if (firstStemSample < 0 && heard[i] != 0.0f)
                    firstStemSample = done + i;
            }
            lastClickSample = click[blockSize - 1];
        }

        ASSERT_GE (startSample, 0) << "the transport started";
        EXPECT_TRUE (firstStemSample == startSample || firstStemSample == startSample + 1)
            << "the stem starts at " << firstStemSample << ", the transport at " << startSample;

        std::vector<Click> countIn, played;
        for (const auto& k : clicks)
            (k.sample < startSample ? countIn : played).push_back (k);

        ASSERT_EQ (countIn.size(), 8u);
        for (size_t k = 1; k < countIn.size(); ++k)
            EXPECT_NEAR ((double) (countIn[k].sample - countIn[k - 1].sample), beat, 1.0) << "count-in click " << k;

        ASSERT_GE (played.size(), 3u);
        EXPECT_NEAR ((double) (played[0].sample - countIn.back().sample), beat, oneMillisecond)
            << "from the last count-in click to the song's first";
        EXPECT_NEAR (played[0].position, c.nextBeat, 2.0);
        for (const auto& k : played)
        {
            const auto intoBeat = k.position - beat * std::floor (k.position / beat);
            EXPECT_LE (intoBeat, 2.0) << "a song click at " << k.position;
        }
    }
}

// Transport starts the metronome unless the song counts in, and every stop
// stops it; a count-in stopped before its end reached the message thread
// starts nothing; seeks move the metronome except during a count-in.
TEST_F (EngineBlock, TransportAndSeeksDriveTheMetronome)
{
    Engine e;
    auto& metronome = *e.processor->metronome;
    e.song->maxLength = 10.0;
    e.song->MetronomeSwitch = true;

    for (const auto countIn : { 0, 2 })
    {
        SCOPED_TRACE (countIn);
        e.song->MetronomeCountIn = countIn;
        metronome.configureForSong (*e.song);
        e.processor->Transport (true);
        EXPECT_EQ (metronome.isRunning(), countIn == 0);
        e.processor->Transport (false);
        EXPECT_FALSE (metronome.isRunning());
    }

    // The count-in's end is posted; the play button is released before the
    // message thread hears of it.
    e.song->MetronomeCountIn = 1;
    metronome.configureForSong (*e.song);
    metronome.setState (true);
    juce::AudioBuffer<float> block (deviceChannels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 96000 / blockSize; ++b)
        e.processor->processBlock (block, midi);
    EXPECT_FALSE (metronome.isCountingIn());
    e.processor->Transport (false);
    e.processor->messageQueue.deliverPending();
    EXPECT_FALSE (e.processor->playing.load());

    // Seeks: followed when not counting in.
    e.processor->setPlayPosition (2.25);
    EXPECT_EQ (metronome.getBarsAndBeatsAsString(), "  2. 1");
    metronome.setState (true);
    e.render();
    EXPECT_EQ (metronome.getBarsAndBeatsAsString(), " -1. 4");
    e.processor->setPlayPosition (5.0);
    EXPECT_EQ (metronome.getBarsAndBeatsAsString(), " -1. 4") << "still counting in";
}

// The analyzer hears the selected track only (and silence without one).
TEST_F (EngineBlock, AnalyzerHearsTheSelectedTrack)
{
    Engine e;
    e.addTrack (sineStem (scratch(), "a.wav", 100.0 * rate / 2048.0, 0.5f), { 0 });
    e.addTrack (sineStem (scratch(), "b.wav", 300.0 * rate / 2048.0, 0.5f), { 0 });
    e.start (2.0);

    for (const auto selected : { 0, 1, 2 })
    {
        SCOPED_TRACE (selected);
        e.processor->selectedTrackId = selected;

        // A fresh display (as after a preparation), then two whole frames.
        e.processor->analyzer.prepare (rate);
        e.processor->analyzer.update();
        for (int b = 0; b < 2 * 2048 / blockSize + 1; ++b)
            e.render();
        ASSERT_TRUE (e.processor->analyzer.update());

        const auto& points = e.processor->analyzer.getScopeData();
        EXPECT_EQ (points[100] > 0.5f, selected == 1);
        EXPECT_EQ (points[300] > 0.5f, selected == 2);
        if (selected == 0)
            EXPECT_EQ (*std::max_element (points.begin(), points.end()), 0.0f);
    }
}

// The selected track's meter shows what is heard of the track: stopped, it
// falls as every meter does (40 dB a second), also with no track at all; a
// new selection (none, after a song change) starts it from silence.
TEST_F (EngineBlock, TheSelectedTrackMeterFallsWhenTheTrackIsNotHeard)
{
    Engine e;
    e.addTrack (sineStem (scratch(), "a.wav", 440.0, 0.5f), { 0 });
    e.processor->setSelectedTrackId (1);
    e.start (4.0);

    const auto levels = [&e] { return std::max (e.processor->getSelectedTrackLevel (0), e.processor->getSelectedTrackLevel (1)); };
    const auto renderSeconds = [&e] (double seconds)
    {
        for (int b = 0; b < (int) (seconds * rate) / blockSize; ++b)
            e.render();
    };

    renderSeconds (0.1);
    const auto playing = levels();
    ASSERT_GT (playing, 0.3f);

    e.processor->Transport (false);
    renderSeconds (1.0);
    EXPECT_LT (levels(), playing * 0.012f) << "40 dB down after a second";
    EXPECT_GT (levels(), 0.0f) << "falling, not cut";

    e.processor->Transport (true);
    renderSeconds (0.1);
    ASSERT_GT (levels(), 0.3f);
    e.processor->setSelectedTrackId (0);
    e.render();
    EXPECT_EQ (levels(), 0.0f);

    // A song without tracks: nothing is heard of the selected track.
    e.processor->setSelectedTrackId (1);
    renderSeconds (0.1);
    ASSERT_GT (levels(), 0.3f);
    e.processor->suspendProcessing (true);
    e.processor->deleteChannelStrips();
    e.processor->suspendProcessing (false);
    renderSeconds (1.0);
    EXPECT_LT (levels(), playing * 0.012f);
}

// The option "PitchShiftQuality" "1" chooses the phase vocoder at the next
// preparation; anything else, or no option, the delay-line shifter.
TEST_F (EngineBlock, PitchShiftQualityChoosesTheShifterAtPreparation)
{
    Engine e;
    bool before = false;
    for (const auto* option : { "1", "0", "", "2", "1" })
    {
        SCOPED_TRACE (option);
        e.processor->SetGlobalOption (TV2OptionKeys::PitchShiftQuality, option);
        EXPECT_EQ (e.processor->groups[3]->bus.fftPitchMode.load(), before) << "until prepared";
        e.processor->prepareToPlay (rate, blockSize);
        before = juce::String (option) == "1";
        for (auto* group : e.processor->groups)
            EXPECT_EQ (group->bus.fftPitchMode.load(), before);
    }
}

//==============================================================================
TEST (MarkerMidiMessage, BuildsTheMessageOfEachType)
{
    struct Case
    {
        int type, channel, data1, data2;
        std::vector<juce::uint8> bytes;
    };
    const Case cases[] {
        { 1, 0, 200, 0, { 0xc0, 0x48 } },
        { 2, 16, 7, 300, { 0xbf, 0x07, 0x2c } },
        { 3, 3, 60, 0x1ff, { 0x92, 0x3c, 0x7f } }, // low byte 0xff limited to 127
        { 3, 3, 60, 0x164, { 0x92, 0x3c, 0x64 } },
        { 4, 40, 128, 64, { 0x8f, 0x00, 0x40 } },
        { 9, 1, 1, 1, { 0xf0, 0xf7 } },
    };

    for (const auto& c : cases)
    {
        MarkerEventStruct::MidiEventMessage m;
        m.type = c.type;
        m.channel = c.channel;
        m.data1 = c.data1;
        m.data2 = c.data2;
        const auto message = markerMidiMessage (m);
        const std::vector<juce::uint8> got (message.getRawData(), message.getRawData() + message.getRawDataSize());
        EXPECT_EQ (got, c.bytes) << "type " << c.type;
    }
}
