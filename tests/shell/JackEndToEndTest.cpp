// The whole audio path on a real device: a JACK server with the dummy
// backend, the main window with its holder and processor on it, a one-stem
// song played through its channel strip and subgroup, and the program's JACK
// output ports recorded by another JACK client.
#include "shell/ShellTestSupport.h"
#include "support/LibraryFixtures.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"

#include <atomic>
#include <thread>

using VrnStandalone::StandaloneFilterWindow;

namespace
{
constexpr double toneFrequency = 1000.0;
constexpr float toneAmplitude = 0.5f;
constexpr int subgroupIndex = 2;
constexpr int firstOutputChannel = 4; // the subgroup's pair: device channels 5 and 6

/** Counts the device's blocks next to the holder, on the audio thread. */
struct BlockCounter final : public juce::AudioIODeviceCallback
{
    std::atomic<int> blocks { 0 };

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        blocks.fetch_add (1);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

/** 128 outputs like the program's processor, with a sine on one channel. */
class ToneProcessor final : public shelltest::TestProcessorBase
{
public:
    explicit ToneProcessor (int channel)
        : TestProcessorBase (BusesProperties().withOutput ("Out", juce::AudioChannelSet::discreteChannels (128))),
          toneChannel (channel)
    {
    }

    const juce::String getName() const override { return "Tone"; }
    void prepareToPlay (double rate, int) override { step = juce::MathConstants<double>::twoPi * toneFrequency / rate; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.clear();
        if (toneChannel >= buffer.getNumChannels())
            return;

        auto* out = buffer.getWritePointer (toneChannel);
        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += step)
            out[i] = toneAmplitude * (float) std::sin (phase);
        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
    }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

private:
    int toneChannel;
    double phase = 0.0, step = 0.0;
};
} // namespace

class JackEndToEndTest : public shelltest::ShellJackTest
{
protected:
    /** A library with one set list and one song, selected: one stereo track
        (a 1 kHz sine of amplitude 0.5 lasting the given time, or the given
        stem) feeding subgroup 3, whose output pair is device channels 5 and
        6, and the given markers. */
    void saveOneStemLibrary (double seconds, juce::File stem = {}, juce::Array<TV2DataSets::MarkerEventStruct> markers = {})
    {
        if (stem == juce::File())
            stem = testkit::writeSineFile (scratch().getChildFile ("stem.wav"), testkit::AudioFileKind::wav,
                                           { 48000.0, 2, seconds, toneFrequency, toneAmplitude, 24 });

        PluginProjectAudioProcessor processor;
        processor.addNewSetList ("Gig");

        TV2DataSets::SongStructure song;
        song.ID = 1;
        song.UUID = juce::Uuid().toString();
        song.Name = "One stem";

        TV2DataSets::TrackStructure track;
        track.ID = 1;
        track.UUID = juce::Uuid().toString();
        track.Name = "Tone";
        track.fileURL = juce::URL (stem);
        track.OutputSubGroup = { subgroupIndex };
        song.tracks.add (std::move (track));

        for (int i = 0; i < 8; ++i)
            song.subGroups[(size_t) i].ID = i;
        song.subGroups[subgroupIndex].Channel1 = firstOutputChannel;
        song.subGroups[subgroupIndex].Channel2 = firstOutputChannel + 1;
        for (auto& marker : markers)
            song.markers.add (marker);

        processor.setLists.getLast().songs.add (std::move (song));
        processor.selectSongByID (1);
        ASSERT_TRUE (testkit::saveAllNow (*processor.fileManager));
    }

    /** The main window as the application makes it, on the JACK device
        chosen in the settings. */
    std::unique_ptr<StandaloneFilterWindow> startOnJack()
    {
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                         "audioInputDeviceName=\"\"/>");
        auto window = std::make_unique<StandaloneFilterWindow> ("Tovrana2", juce::Colours::black, &settings, false);
        window->setVisible (true);
        return window;
    }

    static PluginProjectAudioProcessor& engineOf (StandaloneFilterWindow& window)
    {
        return dynamic_cast<PluginProjectAudioProcessor&> (*window.getPluginHolder()->processor);
    }

    /** The mixer the editor builds for the current song on "UpdateUI" (when
        it opens and once the device is prepared): the subgroups bound to the
        song's records, a strip per track, the song's length; then the play
        position at the song's start. */
    static void buildMixer (PluginProjectAudioProcessor& engine)
    {
        auto* song = engine.getCurrentSong();
        ASSERT_NE (song, nullptr) << "the library's last selection was restored";

        ASSERT_TRUE (testkit::pumpUntil ([&] { return engine.strips.size() == song->tracks.size(); }, 5000));
        testkit::pumpFor (200); // a rebuild still on its way lands now, not once the transport runs
        ASSERT_EQ (engine.strips.size(), song->tracks.size());

        for (auto& track : song->tracks)
        {
            ASSERT_NE (track.strip, nullptr);
            ASSERT_TRUE (track.strip->fileLoaded);
        }
        for (int g = 0; g < PluginProjectAudioProcessor::numSubGroups; ++g)
            ASSERT_EQ (engine.groups[g]->groupData, &song->subGroups[(size_t) g]);

        engine.setPlayPosition (0.0);
    }

    /** A take holds the tone whole in every quarter second, unless the
        server reported a late cycle (a client held up past its timeout) or
        the strip a late refill meanwhile (a loaded machine): a quarter
        second broken then is left out, and two whole ones must remain. */
    static void expectWholeUnlessLate (const testkit::RecordedTone& tone, int lateCycles)
    {
        if (lateCycles == 0)
            EXPECT_EQ (tone.wholeQuarters, tone.quarters) << "a break with no late cycle: " << tone.describe();
        else
            EXPECT_GE (tone.wholeQuarters, 2) << lateCycles << " late cycles: " << tone.describe();
    }

    juce::PropertySet settings;
};

TEST_F (JackEndToEndTest, TheHolderPlaysEachProcessorChannelOnItsOwnPort)
{
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
    StandaloneFilterWindow window ("Tovrana2", juce::Colours::black, &settings, false, {}, nullptr, {}, false,
                                   [] { return std::make_unique<ToneProcessor> (firstOutputChannel); });
    auto* device = window.getPluginHolder()->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    const juce::StringArray ports { "Tovrana2:out_4", "Tovrana2:out_5", "Tovrana2:out_6" };
    testkit::JackPortRecorder recorder;
    const auto xrunsBefore = device->getXRunCount();
    ASSERT_TRUE (recorder.start (scratch().getChildFile ("recorded.wav"), ports, 2));
    testkit::pumpUntil ([&] { return ! recorder.isRecording(); }, 10000);
    ASSERT_TRUE (recorder.waitUntilDone (1000));
    const auto lateCycles = device->getXRunCount() - xrunsBefore;

    double rate = 0.0;
    const auto recorded = recorder.read (&rate);
    ASSERT_EQ (recorded.getNumChannels(), 3);
    ASSERT_GE (recorded.getNumSamples(), 2 * 48000 - 4096);

    const auto start = testkit::firstSoundingSample (recorded, 1);
    const auto tone = testkit::measureRecordedTone (recorded, 1, start, recorded.getNumSamples() - start, rate,
                                                    toneFrequency);
    expectWholeUnlessLate (tone, lateCycles);
    EXPECT_NEAR (tone.frequency, toneFrequency, 1.0) << tone.describe();
    EXPECT_NEAR (tone.rms, toneAmplitude / std::sqrt (2.0), 1.0e-3) << tone.describe();
    EXPECT_LT (recorded.getMagnitude (0, 0, recorded.getNumSamples()), 1.0e-6f);
    EXPECT_LT (recorded.getMagnitude (2, 0, recorded.getNumSamples()), 1.0e-6f);
}

TEST_F (JackEndToEndTest, QuittingWhilePlayingEndsInOrder)
{
    saveOneStemLibrary (4.0);
    auto window = startOnJack();
    auto& holder = *window->getPluginHolder();
    auto& engine = engineOf (*window);
    ASSERT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (holder.deviceManager.getCurrentAudioDevice()->getTypeName(), "JACK");

    buildMixer (engine);
    engine.Transport (true);
    ASSERT_TRUE (engine.strips.getFirst()->isRunning());

    BlockCounter counter;
    holder.deviceManager.addAudioCallback (&counter);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return counter.blocks.load() > 20; }, 5000)) << "the device runs";

    // The application's shut-down, while the device keeps calling: the window
    // goes (bounds, player detached, state, editor, holder with processor).
    holder.deviceManager.removeAudioCallback (&counter);
    const auto started = juce::Time::getMillisecondCounter();
    window = nullptr;
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u) << "no wait on the audio thread";

    EXPECT_TRUE (settings.getValue ("WindowBounds").isNotEmpty());
    EXPECT_TRUE (settings.getValue ("audioSetup").startsWith ("<DEVICESETUP deviceType=\"JACK\""));
    EXPECT_EQ (settings.getValue ("filterState"), "0.");
}

TEST_F (JackEndToEndTest, TheStemsToneLeavesOnItsSubgroupsOutputPair)
{
    saveOneStemLibrary (6.0);
    auto window = startOnJack();
    auto& engine = engineOf (*window);
    ASSERT_EQ (engine.numDeviceOutputs.load(), 128);
    ASSERT_EQ (engine.getSampleRate(), 48000.0);
    auto* device = window->getPluginHolder()->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (engine.outputClock.getOutputLatency(), device->getOutputLatencyInSamples())
        << "the engine knows how long its sound takes to be heard";

    buildMixer (engine);
    engine.Transport (true);
    testkit::pumpFor (500); // the strip's buffers fill, the subgroup is one block behind

    const juce::StringArray ports { "Tovrana2:out_1", "Tovrana2:out_5", "Tovrana2:out_6", "Tovrana2:out_7" };
    testkit::JackPortRecorder recorder;
    auto& streamer = engine.strips.getFirst()->streamer;
    const auto xrunsBefore = device->getXRunCount();
    const auto lateRefillsBefore = streamer.getLateRefills();
    ASSERT_TRUE (recorder.start (scratch().getChildFile ("recorded.wav"), ports, 3));
    testkit::pumpUntil ([&] { return ! recorder.isRecording(); }, 10000);
    ASSERT_TRUE (recorder.waitUntilDone (1000));
    EXPECT_TRUE (engine.playing.load()) << "still inside the song";
    const auto lateCycles = device->getXRunCount() - xrunsBefore + streamer.getLateRefills() - lateRefillsBefore;

    double rate = 0.0;
    const auto recorded = recorder.read (&rate);
    ASSERT_EQ (recorded.getNumChannels(), 4);
    ASSERT_EQ (rate, 48000.0);
    ASSERT_GE (recorded.getNumSamples(), 3 * 48000);

    // The level the chain sets: the track's fader and centred pan, then the
    // subgroup's fader, both at their 0.757 rest position.
    const auto faderGain = [] (float position)
    {
        const auto dB = 78.0 * std::pow ((double) position, 2.0 / 7.0) - 72.0;
        return std::pow (10.0, dB / 20.0);
    };
    const auto [panLeft, panRight] = engine.strips.getFirst()->getPanGains();
    const auto sineRms = toneAmplitude / std::sqrt (2.0);
    const double expected[] = { sineRms * panLeft * faderGain (0.757f) * faderGain (0.757f),
                                sineRms * panRight * faderGain (0.757f) * faderGain (0.757f) };

    // About 3 s: the strip's buffers change places twice.
    for (int pair = 0; pair < 2; ++pair)
    {
        SCOPED_TRACE (ports[pair + 1].toStdString());
        const auto start = testkit::firstSoundingSample (recorded, pair + 1);
        const auto tone = testkit::measureRecordedTone (recorded, pair + 1, start, recorded.getNumSamples() - start,
                                                        rate, toneFrequency);
        expectWholeUnlessLate (tone, lateCycles);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (tone.rms), juce::Decibels::gainToDecibels (expected[pair]), 0.1)
            << tone.describe();
        EXPECT_NEAR (tone.frequency, toneFrequency, 1.0) << tone.describe();
    }

    EXPECT_LT (recorded.getMagnitude (0, 0, recorded.getNumSamples()), 1.0e-4f) << "subgroup 1's pair carries nothing";
    EXPECT_LT (recorded.getMagnitude (3, 0, recorded.getNumSamples()), 1.0e-4f) << "nor the channel after the pair";
}

TEST_F (JackEndToEndTest, TheAudioThreadNeverWaitsForTheMessageThread)
{
    saveOneStemLibrary (1.0);
    auto window = startOnJack();
    auto& holder = *window->getPluginHolder();
    auto& engine = engineOf (*window);
    buildMixer (engine);

    BlockCounter counter;
    holder.deviceManager.addAudioCallback (&counter);

    // The blocks of 2 s with the message thread free: on a loaded machine the
    // dummy server runs fewer cycles than the 375 of 2 s at 48 kHz.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return counter.blocks.load() > 10; }, 10000)) << "the device runs";
    const auto freeBefore = counter.blocks.load();
    testkit::pumpFor (2000);
    const auto free = counter.blocks.load() - freeBefore;

    engine.Transport (true);

    // The song ends (after 1 s) while the message thread is busy for 2 s: the
    // blocks keep coming as they did, also after the end. A wait for the
    // message thread from the end on would leave about half of them.
    const auto before = counter.blocks.load();
    juce::Thread::sleep (2000);
    const auto during = counter.blocks.load() - before;
    EXPECT_GT (free, 50) << "the server ran";
    EXPECT_GT (during, free * 2 / 3) << during << " blocks, against " << free << " with the message thread free";

    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! engine.playing.load(); }, 2000)) << "the song's end stopped it";

    // Device changes while playing, each a stop and a start of the device.
    for (int i = 0; i < 3; ++i)
    {
        engine.Transport (true);
        testkit::pumpFor (100);
        const auto started = juce::Time::getMillisecondCounter();
        holder.deviceManager.closeAudioDevice();
        holder.deviceManager.restartLastAudioDevice();
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);
        ASSERT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);
    }

    const auto afterChanges = counter.blocks.load();
    EXPECT_TRUE (testkit::pumpUntil ([&] { return counter.blocks.load() > afterChanges + 20; }, 3000));
    holder.deviceManager.removeAudioCallback (&counter);
}

// A loop made by a jump marker (from 1 s back to 0.5 s) on the real device: the
// recording of the subgroup's pair holds every frame of the stem in order,
// each pass cut at the marker's sample and going on from the target at the
// next, with no gap, repeat or silence. A take in which the device reported
// a late cycle or a strip's refill came late (a loaded machine) is recorded
// again; if every take had one, the only other breaks allowed are whole
// device cycles that the recorder missed (also across the jump) or got twice,
// or that the server ran without the program.
TEST_F (JackEndToEndTest, AJumpLoopRecordsWithoutAGap)
{
    constexpr float level = 0.5f;
    const auto stem = testkit::writeCountingStem (scratch().getChildFile ("counting.wav"), 48000.0, 4.0, level);

    TV2DataSets::MarkerEventStruct marker;
    marker.Time = 1.0;
    marker.jumpEvent = true;
    marker.jumpToWhat = 0;
    marker.jumpToSeconds = 0.5;
    saveOneStemLibrary (4.0, stem, { marker });

    auto window = startOnJack();
    auto& engine = engineOf (*window);
    auto* device = window->getPluginHolder()->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (engine.getSampleRate(), 48000.0);
    buildMixer (engine);
    auto& strip = *engine.strips.getFirst();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return strip.streamer.arePreReadsReady(); }));
    engine.Transport (true);
    testkit::pumpFor (300);

    // The marker fires two samples before its own (48000), on 47998.
    constexpr juce::int64 lastFrame = 47998, target = 24000;
    const auto period = device->getCurrentBufferSizeSamples();

    constexpr int maxTakes = 8;
    for (int take = 1; take <= maxTakes; ++take)
    {
        SCOPED_TRACE ("take " + juce::String (take));
        const juce::StringArray ports { "Tovrana2:out_5", "Tovrana2:out_6" };
        const auto xrunsBefore = device->getXRunCount();
        const auto lateRefillsBefore = strip.streamer.getLateRefills();
        testkit::JackPortRecorder recorder;
        ASSERT_TRUE (recorder.start (scratch().getChildFile ("loop.wav"), ports, 2));
        testkit::pumpUntil ([&] { return ! recorder.isRecording(); }, 10000);
        ASSERT_TRUE (recorder.waitUntilDone (1000));
        ASSERT_FALSE (recorder.getOutput().containsIgnoreCase ("overrun")) << recorder.getOutput();
        const auto lateRefills = strip.streamer.getLateRefills() - lateRefillsBefore;
        const auto clean = device->getXRunCount() == xrunsBefore && lateRefills == 0;
        if (! clean && take < maxTakes)
            continue;

        const auto recorded = recorder.read();
        ASSERT_EQ (recorded.getNumChannels(), 2);
        ASSERT_GE (recorded.getNumSamples(), 2 * 48000 - 4096);

        const auto recordedFrame = [&] (int k)
        { return std::llround (testkit::countedFrame (recorded.getSample (0, k), recorded.getSample (1, k), level)); };

        // The recorder connects its ports one after the other, so its first
        // cycles may hold one channel or none; cycles that the server ran
        // without the program (below) may come first too.
        const auto aChannelIsSilent = [&] (int start)
        { return recorded.getMagnitude (0, start, period) == 0.0f || recorded.getMagnitude (1, start, period) == 0.0f; };
        int first = 0;
        while (first + period <= recorded.getNumSamples() && aChannelIsSilent (first))
            first += period;
        ASSERT_LT (first, recorded.getNumSamples()) << "the recording holds the stem";

        int jumps = 0;
        auto previous = recordedFrame (first);
        for (int k = first + 1; k < recorded.getNumSamples(); ++k)
        {
            const auto frame = recordedFrame (k);
            if (frame == previous + 1)
            {
                previous = frame;
                continue;
            }

            // A cycle the server ran without the program (it came too late).
            if (! clean && k % period == 0 && k + period <= recorded.getNumSamples()
                && recorded.getMagnitude (k, period) == 0.0f)
            {
                k += period - 1;
                continue;
            }

            // A cycle the recorder missed (also one across the jump) or got
            // twice (the same frames as the cycle before).
            auto lostOrRepeatedCycles = false;
            if (! clean && k % period == 0)
            {
                auto reached = previous;
                for (int step = 1; step <= recorded.getNumSamples() && ! lostOrRepeatedCycles; ++step)
                {
                    reached = reached == lastFrame ? target : reached + 1;
                    lostOrRepeatedCycles = step % period == 1 && step > 1 && reached == frame;
                }
                lostOrRepeatedCycles = lostOrRepeatedCycles || (k >= period && frame == recordedFrame (k - period));
            }
            if (! lostOrRepeatedCycles)
            {
                ASSERT_EQ (previous, lastFrame) << "sample " << k << " of the recording, frame " << frame;
                ASSERT_EQ (frame, target) << "sample " << k << " of the recording";
                ++jumps;
            }
            previous = frame;
        }

        EXPECT_GE (jumps, clean ? 3 : 1) << "a pass every 0.5 s";
        EXPECT_EQ (lateRefills, 0);
        break;
    }

    EXPECT_EQ (engine.getMarkerJumpsFallenBack(), 0);
}
