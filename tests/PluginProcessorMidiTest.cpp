// The processor's MIDI: incoming messages through the MIDI map (scaling,
// notes, transport entries, learn) and machine control; the song's MIDI file
// played to a port or the synthesiser in step with the transport; marker
// MIDI messages; the reset messages; the ports remembered across restarts.
#include "support/AudioThreadWatch.h"
#include "support/EngineFixture.h"
#include "support/FakeMidiOutputs.h"
#include "support/MidiFixtures.h"
#include "support/TestKit.h"

#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace TV2DataSets;
using testkit::bytesOf;
using testkit::FakeMidiOutputs;
using juce::MidiMessage;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

using Bytes = std::vector<int>;

struct MessageLog final : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message != "AudioReset" && message != "UpdateUI")
            messages.add (message);
    }
    juce::StringArray messages;
};

/** A synthesiser double that records what it is asked to play. */
struct FakeSynth final : public MidiFileSynthTarget
{
    bool isLoaded() const noexcept override { return true; }
    void NoteOn (int c, int k, int v) noexcept override { calls.add ("on " + juce::String (c) + " " + juce::String (k) + " " + juce::String (v)); }
    void NoteOff (int c, int k) noexcept override { calls.add ("off " + juce::String (c) + " " + juce::String (k)); }
    void ControlChange (int c, int n, int v) noexcept override { calls.add ("cc " + juce::String (c) + " " + juce::String (n) + " " + juce::String (v)); }
    void ProgramChange (int c, int p) noexcept override { calls.add ("pc " + juce::String (c) + " " + juce::String (p)); }
    void PitchBend (int c, int v) noexcept override { calls.add ("bend " + juce::String (c) + " " + juce::String (v)); }
    void AllNotesOff() noexcept override { calls.add ("all off"); }
    juce::StringArray calls;
};

juce::MidiDeviceInfo device (const char* name, const char* id) { return { name, id }; }

/** A processor on MIDI output devices the test controls, prepared for 48 kHz
    and 256-sample blocks, with one current song whose subgroups are bound. */
struct Engine
{
    Engine() : Engine ({ device ("Synth", "synth-id") }) {}

    explicit Engine (std::initializer_list<juce::MidiDeviceInfo> devices)
    {
        auto fake = std::make_unique<FakeMidiOutputs>();
        midi = fake->state;
        midi->devices.addArray (devices);
        processor = std::make_unique<PluginProjectAudioProcessor> (std::move (fake));
        song = &testkit::prepareWithOneSong (*processor, rate, blockSize);
        processor->addActionListener (&log);
    }

    ~Engine() { processor->removeActionListener (&log); }

    /** One device block with these incoming messages; the engine's requests
        and messages are then delivered. */
    void render (std::initializer_list<MidiMessage> incoming = {})
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer buffer;
        for (const auto& m : incoming)
            buffer.addEvent (m, 0);
        processor->processBlock (block, buffer);
        EXPECT_TRUE (buffer.isEmpty());
        processor->messageQueue.deliverPending();
    }

    juce::StringArray messages()
    {
        testkit::pumpFor (20);
        auto m = log.messages;
        log.messages.clear();
        return m;
    }

    /** What the device received, once the ports have delivered everything sent so far. */
    std::vector<Bytes> sentTo (const juce::String& id)
    {
        EXPECT_TRUE (processor->midiOutputs->waitUntilDelivered (10000));
        const std::lock_guard<std::mutex> lock (midi->mutex);
        return bytesOf (midi->received[id]);
    }

    /** Forgets what the devices received, once everything sent so far has arrived. */
    void clearSent()
    {
        EXPECT_TRUE (processor->midiOutputs->waitUntilDelivered (10000));
        const std::lock_guard<std::mutex> lock (midi->mutex);
        midi->received.clear();
    }

    /** Waits (10 s at most) until the device has received count messages. */
    bool waitForMessages (const juce::String& id, size_t count)
    {
        return testkit::pumpUntil ([this, &id, count]
                                   {
                                       const std::lock_guard<std::mutex> lock (midi->mutex);
                                       return midi->received[id].size() >= count;
                                   },
                                   10000);
    }

    void useMidiFile (const juce::MemoryBlock& bytes, const juce::File& folder, double lengthSeconds)
    {
        song->midifileURL = juce::URL (testkit::writeMidiFile (folder.getChildFile ("song.mid"), bytes));
        song->maxLength = lengthSeconds;
        processor->songLengthSamples = (juce::uint64) (lengthSeconds * rate);
    }

    std::shared_ptr<FakeMidiOutputs::State> midi;
    std::unique_ptr<PluginProjectAudioProcessor> processor;
    SongStructure* song = nullptr;
    MessageLog log;
};

MidiMessage sysex (std::initializer_list<juce::uint8> bytes)
{
    std::vector<juce::uint8> data (bytes);
    return MidiMessage (data.data(), (int) data.size());
}

class ProcessorMidi : public testkit::TempHomeTest
{
};
} // namespace

//==============================================================================
// The controller scaling of a map entry from Min..Max to 0..127.
TEST (MidiMapScaling, ControllerValuesMapFromMinMaxTo0To127)
{
    struct Case
    {
        int value, min, max, expected;
    };
    const Case cases[] { { 60, 10, 110, 63 }, { 5, 10, 110, 0 },  { 127, 10, 110, 127 }, { 64, 64, 64, 0 },
                         { 65, 64, 64, 127 }, { 0, 0, 127, 0 }, { 1, 0, 127, 1 },      { 127, 0, 127, 127 },
                         { 50, 100, 20, 0 },  { 101, 100, 20, 127 } };
    for (const auto& c : cases)
        EXPECT_EQ (TV2MidiMapManager::scaleControllerValue (c.value, c.min, c.max), c.expected)
            << c.value << " in " << c.min << ".." << c.max;
}

// The default map moves subgroup faders and mutes at once through their
// buses; the song's records follow on the message thread and the editor
// hears which strip to refresh; the song is not marked modified.
TEST_F (ProcessorMidi, TheMapMovesSubgroupFadersAndMutes)
{
    Engine e;

    e.render ({ MidiMessage::controllerEvent (3, 7, 127) });
    EXPECT_EQ (e.processor->groups[2]->bus.fader.volume.load(), 1.0f) << "heard at once";
    EXPECT_EQ (e.song->subGroups[2].Volume, 1.0f);
    EXPECT_EQ (e.messages(), juce::StringArray ("UpdateGroup=2"));

    e.render ({ MidiMessage::controllerEvent (4, 7, 0) });
    EXPECT_EQ (e.song->subGroups[3].Volume, 0.0f);
    EXPECT_EQ (e.song->subGroups[2].Volume, 1.0f);
    EXPECT_EQ (e.messages(), juce::StringArray ("UpdateGroup=3"));

    // Group 2's mute is controller 52 on any channel; 0 releases it.
    e.render ({ MidiMessage::controllerEvent (9, 52, 127) });
    EXPECT_TRUE (e.song->subGroups[1].toggleMute);
    EXPECT_EQ (e.processor->groups[1]->bus.fader.muteFactor.load(), 0.0f);
    e.render ({ MidiMessage::controllerEvent (1, 52, 0) });
    EXPECT_FALSE (e.song->subGroups[1].toggleMute);
    EXPECT_EQ (e.messages(), juce::StringArray ({ "UpdateGroups", "UpdateGroups" }));

    // A refresh of the strip from its record does not fade the bus in again.
    e.processor->groups[2]->UpdateGroupData (&e.song->subGroups[2]);
    const auto before = e.processor->groups[2]->bus.fader.smoothedGain;
    e.processor->groups[2]->bus.writeIndex = 1;
    e.processor->groups[2]->bus.processChunk();
    EXPECT_GE (e.processor->groups[2]->bus.fader.smoothedGain, before * 0.999f);
}

// Note entries, transport entries, the switches, and machine control.
TEST_F (ProcessorMidi, NotesTransportEntriesAndMachineControl)
{
    Engine e;
    auto& map = *e.processor->midiMapManager;

    // A note entry gives the velocity; a note-on of velocity 0 never matches.
    map.getEntry (0)->Type = 1;
    map.setChannelAndNumber (0, 0, 60);
    e.render ({ MidiMessage::noteOn (2, 60, (juce::uint8) 0) });
    EXPECT_TRUE (e.messages().isEmpty());
    e.render ({ MidiMessage::noteOn (2, 60, (juce::uint8) 1) });
    EXPECT_FLOAT_EQ (e.song->subGroups[0].Volume, 1.0f / 127.0f);
    EXPECT_EQ (e.messages(), juce::StringArray ("UpdateGroup=0"));

    // A controller on Play sends StartTransport on press and on release.
    e.render ({ MidiMessage::controllerEvent (1, 36, 127), MidiMessage::controllerEvent (1, 36, 0) });
    EXPECT_EQ (e.messages(), juce::StringArray ({ "StartTransport", "StartTransport" }));

    struct Case
    {
        MidiMessage message;
        const char* expected;
    };
    const Case machineControl[] { { sysex ({ 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 }), "StartTransport" },
                                  { sysex ({ 0xf0, 0x7f, 0x00, 0x06, 0x01, 0xf7 }), "StopTransport" },
                                  { sysex ({ 0xf0, 0x7f, 0x10, 0x06, 0x04, 0xf7 }), "NextMarker" },
                                  { sysex ({ 0xf0, 0x7f, 0x10, 0x06, 0x05, 0xf7 }), "PrevMarker" },
                                  { sysex ({ 0xf0, 0x7f, 0x7f, 0x06, 0x03, 0xf7 }), "" },
                                  { sysex ({ 0xf0, 0x7f, 0x7f, 0x06, 0x02 }), "" } };
    for (const auto& c : machineControl)
    {
        e.render ({ c.message });
        EXPECT_EQ (e.messages().joinIntoString (","), c.expected);
    }

    // ReceiveMidiCC off: no match and no learn; machine control still works.
    e.processor->SetGlobalOption (TV2OptionKeys::ReceiveMidiCC, "0");
    map.captureLearn (MidiMessage::controllerEvent (1, 1, 1));
    e.render ({ MidiMessage::controllerEvent (5, 7, 127), MidiMessage::controllerEvent (6, 20, 1), machineControl[0].message });
    EXPECT_EQ (e.messages(), juce::StringArray ("StartTransport"));
    EXPECT_EQ (map.getLearnedControl().number, 1);

    // ReceiveMidiMMC off too: nothing at all.
    e.processor->SetGlobalOption (TV2OptionKeys::ReceiveMidiMMC, "0");
    e.render ({ machineControl[0].message });
    EXPECT_TRUE (e.messages().isEmpty());

    // Learn from the engine: a controller 20 on channel 2, then a note on 5.
    e.processor->SetGlobalOption (TV2OptionKeys::ReceiveMidiCC, "1");
    e.render ({ MidiMessage::controllerEvent (2, 20, 64), MidiMessage::noteOn (5, 70, (juce::uint8) 100) });
    ASSERT_TRUE (map.applyLearnedControl (17));
    EXPECT_EQ (map.getEntry (17)->Number.load(), 20);
    EXPECT_EQ (map.getEntry (17)->Channel.load(), 5);
}

// The audio thread matches while the message thread edits the map: each
// match sees one whole table, and no table is freed under it.
TEST_F (ProcessorMidi, MapEditsWhileMatchingAreSafe)
{
    juce::File folder = scratch();
    std::atomic<int> matches { 0 };
    TV2MidiMapManager map (folder, [&matches] (const juce::String&, float) { ++matches; });
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        const juce::uint8 controller[] { 0xb0, 7, 100 };
        while (! stop.load())
            map.matchIncoming (controller, 3);
    });

    for (int i = 0; i < 100; ++i)
        map.setChannelAndNumber (i % 8, 0, i % 2 == 0 ? 7 : 8);

    stop = true;
    audio.join();
    EXPECT_GT (matches.load(), 0);
}

//==============================================================================
// "Midi Out 8" carries the MIDI file like the other ports: the reset
// message first, then the events in step with the transport; a stop silences
// every channel; a seek sends what is in force at the new place.
TEST_F (ProcessorMidi, TheSongsMidiFilePlaysOnItsPortInStep)
{
    Engine e;
    auto& p = *e.processor;
    p.midiOutputs->restorePort (7, "synth-id");
    p.SetGlobalOption (TV2OptionKeys::MidifileOutPortIndex, "8");
    p.SetGlobalOption (TV2OptionKeys::MidifileResetSysex, "2");

    // 120 quarter notes per minute, 480 ticks each: tick 480 is 0.5 s.
    e.useMidiFile (testkit::midiFileBytes ({ testkit::midiTrack ({
                       testkit::at (MidiMessage::programChange (1, 10), 0),
                       testkit::at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 480),
                       testkit::at (MidiMessage::noteOff (1, 60), 960),
                       testkit::at (MidiMessage::controllerEvent (1, 7, 80), 1200),
                       testkit::at (MidiMessage::noteOn (1, 64, (juce::uint8) 100), 1920),
                       testkit::at (MidiMessage::noteOff (1, 64), 2400) }) }),
                   scratch(), 4.0);
    e.song->Tempo = 120.0;
    e.song->midifileTranspose = 2;

    ASSERT_TRUE (p.loadSongMidiFile());
    EXPECT_DOUBLE_EQ (e.song->midifileLengthSeconds, 2.5);
    EXPECT_EQ (e.song->midifileLengthSamples, (juce::uint64) (2.5 * rate));
    EXPECT_DOUBLE_EQ (e.song->maxLength, 2.5);

    // After the load's silencing, the GM reset goes before anything of the file.
    auto sent = e.sentTo ("synth-id");
    sent.erase (std::remove_if (sent.begin(), sent.end(), [] (const Bytes& m) { return m.size() == 3 && m[1] == 0x7b; }),
                sent.end());
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.front(), (Bytes { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 }));
    e.clearSent();

    p.Transport (true);
    int noteBlock = -1;
    for (int block = 0; block < 150 && noteBlock < 0; ++block)
    {
        e.render();
        for (const auto& m : e.sentTo ("synth-id"))
            if (m == Bytes { 0x90, 62, 100 })
                noteBlock = block;
    }
    EXPECT_EQ (e.sentTo ("synth-id").front(), (Bytes { 0xc0, 10 }));
    EXPECT_EQ (noteBlock, (int) (0.5 * rate / blockSize)) << "the note at 0.5 s, transposed by the song";

    // Stopping silences every channel of the port.
    e.clearSent();
    p.Transport (false);
    const auto silenced = e.sentTo ("synth-id");
    ASSERT_EQ (silenced.size(), 16u);
    EXPECT_EQ (silenced[15], (Bytes { 0xbf, 0x7b, 0 }));

    // A seek to 1.5 s: All Notes Off, then the program and the volume in force.
    e.clearSent();
    p.setPlayPosition (1.5);
    const auto chase = e.sentTo ("synth-id");
    ASSERT_EQ (chase.size(), 18u);
    EXPECT_EQ (chase[16], (Bytes { 0xc0, 10 }));
    EXPECT_EQ (chase[17], (Bytes { 0xb0, 7, 80 }));
    EXPECT_EQ (p.midiFilePlayer->getCurrentTick(), 1440);
}

// With the built-in synthesiser as the output the events become its calls;
// the reset message never reaches it; changing the output silences the old.
TEST_F (ProcessorMidi, TheSynthesiserPlaysTheMidiFileWhenChosen)
{
    Engine e;
    auto& p = *e.processor;
    FakeSynth synth;
    p.setMidiFileSynth (&synth);
    p.SetGlobalOption (TV2OptionKeys::MidifileResetSysex, "2");
    ASSERT_EQ (p.midifileOutPort().load(), 8) << "the synthesiser by default";

    e.useMidiFile (testkit::midiFileBytes ({ testkit::midiTrack ({
                       testkit::at (MidiMessage::programChange (10, 0), 0),
                       testkit::at (MidiMessage::controllerEvent (1, 91, 40), 1),
                       testkit::at (MidiMessage::pitchWheel (1, 9000), 2),
                       testkit::at (MidiMessage::noteOn (1, 60, (juce::uint8) 127), 3),
                       testkit::at (MidiMessage::noteOn (1, 60, (juce::uint8) 0), 4),
                       testkit::at (MidiMessage::aftertouchChange (1, 60, 5), 5),
                       testkit::at (MidiMessage::noteOff (1, 61), 6) }) }),
                   scratch(), 4.0);
    e.song->Tempo = 120.0;
    ASSERT_TRUE (p.loadSongMidiFile());
    synth.calls.clear();

    p.Transport (true);
    for (int block = 0; block < 4; ++block)
        e.render();
    EXPECT_EQ (synth.calls.joinIntoString (","), "pc 10 0,cc 1 91 40,bend 1 9000,on 1 60 127,off 1 60,all off")
        << "aftertouch is not for the synthesiser; the file's end releases every voice";

    synth.calls.clear();
    p.setMidiFileOutput (1);
    EXPECT_EQ (synth.calls.joinIntoString (","), "all off");
    EXPECT_EQ (p.midifileOutPort().load(), 0);
    p.setMidiFileSynth (nullptr);
}

// Without a stand-in, the song's MIDI file sounds through the built-in
// General MIDI synthesiser on the subgroup of MidifileGMSynthGroup, and
// stopping the transport releases its voices.
TEST_F (ProcessorMidi, TheSongsMidiFileSoundsThroughTheBuiltInSynthesiser)
{
    Engine e;
    auto& p = *e.processor;
    ASSERT_NE (p.gmSynth, nullptr);
    ASSERT_TRUE (p.gmSynth->isLoaded());
    p.SetGlobalOption (TV2OptionKeys::MidifileGMSynthGroup, "3");

    e.useMidiFile (testkit::midiFileBytes ({ testkit::midiTrack ({
                       testkit::at (MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0),
                       testkit::at (MidiMessage::noteOff (1, 60), 1920) }) }),
                   scratch(), 4.0);
    e.song->Tempo = 120.0;
    ASSERT_TRUE (p.loadSongMidiFile());

    const auto groupPeak = [&p] (int g) { return p.groups[g]->bus.outputBuffer.getMagnitude (0, blockSize); };
    p.Transport (true);
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        e.render();
        peak = std::max (peak, groupPeak (2));
        EXPECT_EQ (groupPeak (0), 0.0f);
    }
    EXPECT_GT (peak, 0.01f) << "the note on the synthesiser's subgroup";

    p.Transport (false);
    for (int block = 0; block < 400; ++block)
        e.render();
    EXPECT_LT (groupPeak (2), 1.0e-4f) << "stopping released the voice";
}

// A marker's MIDI messages leave at once on their ports; to a closed port
// they are dropped. Each reset choice sends its bytes.
TEST_F (ProcessorMidi, MarkerMessagesAndResetMessages)
{
    Engine e ({ device ("Port A", "a"), device ("Port B", "b") });
    auto& p = *e.processor;
    p.midiOutputs->restorePort (2, "a");

    MarkerEventStruct marker;
    marker.Time = 0.01;
    marker.midiEvent = true;
    marker.midiEvents.add ({ 1, 0, 200, 0, 2 });  // program change, channel 0 taken as 1
    marker.midiEvents.add ({ 3, 16, 60, 300, 2 }); // note on, velocity limited
    marker.midiEvents.add ({ 2, 5, 7, 100, 4 });   // to a closed port
    e.song->markers.add (std::move (marker));
    e.song->maxLength = 1.0;
    p.songLengthSamples = (juce::uint64) rate;

    p.Transport (true);
    for (int block = 0; block < 4; ++block)
        e.render();
    EXPECT_EQ (e.sentTo ("a"), (std::vector<Bytes> { { 0xc0, 0x48 }, { 0x9f, 60, 44 } }));
    p.Transport (false);

    p.midiOutputs->restorePort (5, "b");
    p.SetGlobalOption (TV2OptionKeys::MidifileOutPortIndex, "6");
    struct Case
    {
        const char* choice;
        Bytes expected;
    };
    const Case resets[] { { "1", {} },
                          { "2", { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 } },
                          { "3", { 0xf0, 0x7e, 0x7f, 0x09, 0x03, 0xf7 } },
                          { "4", { 0xf0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7f, 0x00, 0x41, 0xf7 } },
                          { "5", { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 } },
                          { "6", { 0xf0, 0xf7 } } };
    for (const auto& c : resets)
    {
        e.clearSent();
        p.SetGlobalOption (TV2OptionKeys::MidifileResetSysex, c.choice);
        p.sendMidiFileResetMessage();
        EXPECT_EQ (e.sentTo ("b"), c.expected.empty() ? std::vector<Bytes>() : std::vector<Bytes> { c.expected }) << c.choice;
    }
}

// Each port's device is stored at shut-down and reopened at the next start;
// a device absent at the start keeps its place.
TEST_F (ProcessorMidi, PortsAreRememberedAcrossRestarts)
{
    {
        Engine e ({ device ("Port A", "a"), device ("Port B", "b") });
        e.processor->midiOutputs->restorePort (0, "a");
        e.processor->midiOutputs->restorePort (3, "b");
    }
    {
        Engine e ({ device ("Port A", "a") });
        EXPECT_TRUE (e.processor->midiOutputs->isOpen (0));
        EXPECT_FALSE (e.processor->midiOutputs->isOpen (3));
        EXPECT_EQ (e.processor->midiOutputs->getSelectedId (3), MultiMidiOut::noneItemId);
    }
    Engine e ({ device ("Port A", "a"), device ("Port B", "b") });
    EXPECT_TRUE (e.processor->midiOutputs->isOpen (3)) << "the identifier was stored again";
    EXPECT_EQ (e.processor->GetGlobalOption ("MidiOutput3", {}), "b");
}

// A port whose device takes 50 ms for each message: stopping, seeking,
// transposing, muting a channel and changing the MIDI file's output each
// silence the port (and a seek chases the controllers), 66 messages in all,
// and none of it holds up the audio. The calls return before the device has
// taken their messages, no device is written from the message thread or the
// audio thread, and the audio thread never waits for the lock around its
// blocks while the device works.
TEST_F (ProcessorMidi, ASlowPortNeverHoldsUpTheAudio)
{
    Engine e ({ device ("Slow", "slow"), device ("Other", "other") });
    auto& p = *e.processor;
    p.midiOutputs->restorePort (0, "slow");
    p.midiOutputs->restorePort (1, "other");
    p.SetGlobalOption (TV2OptionKeys::MidifileOutPortIndex, "1");
    e.useMidiFile (testkit::midiFileBytes ({ testkit::midiTrack ({
                       testkit::at (MidiMessage::programChange (1, 10), 0),
                       testkit::at (MidiMessage::controllerEvent (1, 7, 80), 10),
                       testkit::at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1920),
                       testkit::at (MidiMessage::noteOff (1, 60), 2400) }) }),
                   scratch(), 4.0);
    e.song->Tempo = 120.0;
    ASSERT_TRUE (p.loadSongMidiFile());
    e.clearSent();
    {
        const std::lock_guard<std::mutex> lock (e.midi->mutex);
        e.midi->sendingThreads.clear();
        e.midi->sendMilliseconds["slow"] = 50;
    }

    // The device's player: each block under the processor's callback lock.
    std::atomic<bool> stop { false };
    std::atomic<double> longestWaitMs { 0.0 };
    std::thread::id audioThread;
    std::thread audio ([&]
    {
        audioThread = std::this_thread::get_id();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer none;
        while (! stop.load())
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            {
                const juce::ScopedLock sl (p.getCallbackLock());
                const auto waited = juce::Time::getMillisecondCounterHiRes() - before;
                if (waited > longestWaitMs.load())
                    longestWaitMs = waited;
                p.processBlock (block, none);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    p.Transport (true);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    p.Transport (false);             // 16 All Notes Off
    p.setPlayPosition (1.0);         // 16 All Notes Off, the program and the volume
    p.setMidiFileTranspose (3);      // All Notes Off on 15 channels
    p.setMidiFileChannelMute (2, true);
    p.setMidiFileOutput (2);         // 16 All Notes Off on the old port
    const auto callsTookMs = juce::Time::getMillisecondCounterHiRes() - started;

    std::vector<std::thread::id> sendingThreads;
    const auto delivered = e.waitForMessages ("slow", 66);
    stop = true;
    audio.join();
    {
        const std::lock_guard<std::mutex> lock (e.midi->mutex);
        sendingThreads = e.midi->sendingThreads["slow"];
    }

    EXPECT_TRUE (delivered) << "every message reached the slow device";
    EXPECT_LT (callsTookMs, 16 * 50.0) << "the calls did not wait for the device";
    EXPECT_LT (longestWaitMs.load(), 16 * 50.0 / 2.0) << "the audio never waited while the device worked";
    for (const auto& id : sendingThreads)
    {
        EXPECT_NE (id, std::this_thread::get_id()) << "written from the message thread";
        EXPECT_NE (id, audioThread) << "written from the audio thread";
    }
}

// A song's MIDI file with system-exclusive messages longer than a MIDI
// message keeps in place, played to a port: the audio thread hands them on
// without allocating or locking, and the device receives them whole.
TEST_F (ProcessorMidi, SystemExclusiveFromTheFileLeavesWithoutAllocating)
{
    Engine e;
    auto& p = *e.processor;
    p.midiOutputs->restorePort (0, "synth-id");
    p.SetGlobalOption (TV2OptionKeys::MidifileOutPortIndex, "1");

    const juce::uint8 longSysex[] { 0xf0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x01, 0x02, 0x03,
                                    0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x3e, 0xf7 };
    e.useMidiFile (testkit::midiFileBytes ({ testkit::midiTrack ({
                       testkit::at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0),
                       testkit::at (MidiMessage (longSysex, (int) sizeof (longSysex)), 480),
                       testkit::at (MidiMessage (longSysex, (int) sizeof (longSysex)), 490),
                       testkit::at (MidiMessage::noteOff (1, 60), 960) }) }),
                   scratch(), 4.0);
    e.song->Tempo = 120.0;
    ASSERT_TRUE (p.loadSongMidiFile());
    p.Transport (true);
    e.render(); // the first block starts the clock

    int allocations = 0, locks = 0;
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer none;
        const testkit::AudioThreadWatch watch;
        for (int b = 0; b < (int) (0.6 * rate / blockSize); ++b)
            p.processBlock (block, none);
        allocations = watch.allocations();
        locks = watch.mutexLocks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);

    std::vector<Bytes> sysexes;
    for (const auto& m : e.sentTo ("synth-id"))
        if (m.front() == 0xf0)
            sysexes.push_back (m);
    const Bytes expected (longSysex, longSysex + sizeof (longSysex));
    EXPECT_EQ (sysexes, (std::vector<Bytes> { expected, expected }));
}
