// A marker's time jump on the sample it fires: stems that count their frames,
// rendered block by block as a device would call the engine, with the message
// loop never run. Every stem goes on from the target at the next sample,
// forward and back, at block boundaries and inside blocks, at 44.1 and 48 kHz,
// single- and multithreaded; a loop keeps its length over 100 passes without
// an allocation or a lock on the audio thread; the click follows; a target
// that is not pre-read takes the old way and is counted.
#include "support/AudioThreadWatch.h"
#include "support/EngineFixture.h"
#include "support/MidiFixtures.h"

#include "engine/MidiFileSynthTarget.h"

#include <cmath>
#include <thread>
#include <vector>

using namespace TV2DataSets;

namespace
{
constexpr float levels[] { 0.5f, 0.25f }; // the right channels of the two stems

using testkit::waitFor;

/** An engine with one song of two counting stems, played through
    processBlock only. Each block first waits until every strip's streaming
    thread has read the buffer after the one playing (a disk that keeps up);
    the jumps themselves are never waited for. */
struct JumpRig
{
    JumpRig (const juce::File& folder, double deviceRate, int block, bool multithreaded, double stemRate = 0.0)
        : engine (block, deviceRate), rate (deviceRate), blockSize (block), processor (engine.processor), song (engine.song)
    {
        processor->useAudioMultithreading() = multithreaded;
        for (int i = 0; i < 2; ++i)
            engine.addTrack (testkit::writeCountingStem (folder.getChildFile ("count" + juce::String (i) + ".wav"),
                                                         stemRate > 0.0 ? stemRate : rate, songSeconds, levels[i]),
                             { i });
    }

    MarkerEventStruct& addJump (double markerSeconds, double targetSeconds)
    {
        MarkerEventStruct marker;
        marker.ID = song->markers.size();
        marker.Time = markerSeconds;
        marker.jumpEvent = true;
        marker.jumpToWhat = 0;
        marker.jumpToSeconds = targetSeconds;
        return song->markers.add (std::move (marker));
    }

    /** The marker time that makes a marker fire while sample p is produced
        (two samples before its own). */
    double markerFiringAt (juce::int64 p) const { return ((double) p + 2.5) / rate; }

    /** Starts the transport and waits until the strips hold their pre-reads. */
    void start()
    {
        engine.start (songSeconds);
        ASSERT_TRUE (waitFor ([this] { return allStrips ([] (auto& s) { return s.streamer.arePreReadsReady(); }); }));
    }

    bool allStrips (const std::function<bool (TVChannelStripCore&)>& condition) const
    {
        for (auto* strip : processor->strips)
            if (! condition (*strip))
                return false;
        return true;
    }

    /** Waits (without allocating) until every strip's next buffer is read. */
    bool waitForRefills() const
    {
        for (int tries = 0; tries < 25000; ++tries)
        {
            bool ready = true;
            for (auto* strip : processor->strips)
                ready = ready && strip->streamer.isBackBufferReady();
            if (ready)
                return true;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return false;
    }

    /** Renders numSamples in device blocks and returns each stem's frames. */
    std::vector<std::vector<double>> play (int numSamples)
    {
        std::vector<std::vector<double>> frames (2, std::vector<double> ((size_t) numSamples));
        playInto (frames);
        return frames;
    }

    /** Renders as many samples as frames has room for, without allocating. */
    void playInto (std::vector<std::vector<double>>& frames)
    {
        const auto numSamples = (int) frames[0].size();
        for (int done = 0; done < numSamples; done += blockSize)
        {
            if (! waitForRefills())
                ADD_FAILURE() << "no refill before sample " << done;

            processor->processBlock (device, midi);

            for (int s = 0; s < 2; ++s)
            {
                const auto& block = processor->strips[s]->blockBuffer;
                for (int i = 0; i < blockSize && done + i < numSamples; ++i)
                    frames[(size_t) s][(size_t) (done + i)] = testkit::countedFrame (block.getSample (0, i), block.getSample (1, i), levels[s]);
            }
        }
    }

    static constexpr double songSeconds = 6.0;
    testkit::Engine engine;
    const double rate;
    const int blockSize;
    juce::AudioBuffer<float> device { 8, blockSize };
    juce::MidiBuffer midi;
    std::unique_ptr<PluginProjectAudioProcessor>& processor;
    SongStructure* const song;
};

/** The first sample k in [from, to) whose frame is not first + (k - from),
    or -1 when they all are. */
juce::int64 firstMiscount (const std::vector<double>& frames, juce::int64 from, juce::int64 to, juce::int64 first)
{
    for (auto k = from; k < to; ++k)
        if (std::llround (frames[(size_t) k]) != first + (k - from))
            return k;
    return -1;
}

/** Takes the MIDI file's events, as the synthesiser would, into room kept
    beforehand: nothing here allocates on the audio thread. */
struct MidiCalls final : public MidiFileSynthTarget
{
    struct Call
    {
        char kind = 0; // 'n' note on, 'f' note off, 'c' controller, 'p' program, 'b' bend, 'a' all off
        int channel = 0, a = 0, b = 0;
        bool operator== (const Call& o) const { return kind == o.kind && channel == o.channel && a == o.a && b == o.b; }
        friend void PrintTo (const Call& c, std::ostream* os) { *os << c.kind << ' ' << c.channel << ' ' << c.a << ' ' << c.b; }
    };

    bool isLoaded() const noexcept override { return true; }
    void NoteOn (int c, int k, int) noexcept override { add ({ 'n', c, k, 0 }); }
    void NoteOff (int c, int k) noexcept override { add ({ 'f', c, k, 0 }); }
    void ControlChange (int c, int n, int v) noexcept override { add ({ 'c', c, n, v }); }
    void ProgramChange (int c, int p) noexcept override { add ({ 'p', c, p, 0 }); }
    void PitchBend (int c, int v) noexcept override { add ({ 'b', c, v, 0 }); }
    void AllNotesOff() noexcept override { add ({ 'a', 0, 0, 0 }); }

    void add (Call call) noexcept
    {
        if (count < calls.size())
            calls[count++] = call;
    }

    std::vector<Call> taken() const { return { calls.begin(), calls.begin() + (std::ptrdiff_t) count }; }

    std::vector<Call> calls = std::vector<Call> (256);
    size_t count = 0;
};

class MarkerJump : public testkit::TempHomeTest
{
};
} // namespace

//==============================================================================
// The sample produced right after the marker's is the target's, for every
// stem, and playback goes on from there through the pre-read and the
// buffers read after it.
TEST_F (MarkerJump, EveryStemGoesOnFromTheTargetAtTheNextSample)
{
    struct Case
    {
        const char* name;
        double rate;
        int block;
        bool multithreaded;
        juce::int64 firingSample;
        double target;
    };
    const Case cases[] {
        { "forward, inside a block, 48 kHz", 48000.0, 256, false, 20000 + 100, 2.0 },
        { "back, inside a block, 48 kHz, multithreaded", 48000.0, 256, true, 150000 + 77, 0.25 },
        { "back, at the end of a block, 44.1 kHz", 44100.0, 256, false, 256 * 500 - 1, 0.1 },
        { "forward, at the start of a block, 44.1 kHz, multithreaded", 44100.0, 256, true, 256 * 60, 1.7 },
        { "back, inside a block of 480, 48 kHz, multithreaded", 48000.0, 480, true, 480 * 300 + 479 - 1, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        JumpRig rig (scratch(), c.rate, c.block, c.multithreaded);
        rig.addJump (rig.markerFiringAt (c.firingSample), c.target);
        rig.start();

        const auto after = (juce::int64) (1.3 * c.rate); // past the pre-read and a buffer exchange
        const auto total = c.firingSample + 1 + after;
        const auto frames = rig.play ((int) total);

        const auto targetFrame = (juce::int64) (c.target * c.rate);
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ (firstMiscount (frames[(size_t) s], 0, c.firingSample + 1, 0), -1) << "stem " << s << " before the jump";
            EXPECT_EQ (firstMiscount (frames[(size_t) s], c.firingSample + 1, total, targetFrame), -1) << "stem " << s << " after the jump";
        }

        EXPECT_EQ (rig.processor->getMarkerJumpsOnTheSample(), 1);
        EXPECT_EQ (rig.processor->getMarkerJumpsFallenBack(), 0);
        const auto rendered = (total + c.block - 1) / c.block * c.block;
        EXPECT_EQ (rig.processor->playPosition.load(), c.target * c.rate + (double) (rendered - c.firingSample - 1));
        for (auto* strip : rig.processor->strips)
            EXPECT_EQ (strip->streamer.getLateRefills(), 0);

        // The cursor follows when the message thread comes round.
        rig.processor->messageQueue.deliverPending();
        EXPECT_EQ (rig.song->cursorPosition, c.target);
    }
}

// A stem at another rate than the device's jumps to the target's file frame
// exactly, and goes on from there at the rate ratio.
TEST_F (MarkerJump, InterpolatedStemLandsOnTheTargetsFrame)
{
    JumpRig rig (scratch(), 48000.0, 256, false, 44100.0);
    const juce::int64 firingSample = 100000 + 33;
    rig.addJump (rig.markerFiringAt (firingSample), 0.75);
    rig.start();

    const auto frames = rig.play ((int) firingSample + 1 + 60000);
    const auto ratio = rig.processor->strips[0]->streamer.getRateRatio();
    for (int s = 0; s < 2; ++s)
        for (juce::int64 k = 0; k < 60000; k += 97)
            ASSERT_NEAR (frames[(size_t) s][(size_t) (firingSample + 1 + k)], 0.75 * 44100.0 + (double) k * ratio, 0.05)
                << "stem " << s << ", sample " << k << " after the jump";
    EXPECT_EQ (rig.processor->getMarkerJumpsOnTheSample(), 1);
}

// A marker that jumps back makes a loop: 100 passes, each exactly as long as
// the first, with no sample repeated, left out or silent, the stems together,
// and no allocation or lock on the audio thread or the pool's threads.
TEST_F (MarkerJump, LoopKeepsItsExactLengthOverAHundredPasses)
{
    JumpRig rig (scratch(), 48000.0, 256, true);
    const juce::int64 firingSample = 62398, targetFrame = 48000;
    rig.addJump (rig.markerFiringAt (firingSample), 1.0);
    rig.start();

    const auto pass = firingSample + 1 - targetFrame;
    const auto total = firingSample + 1 + 99 * pass + 1000;

    std::vector<std::vector<double>> frames (2, std::vector<double> ((size_t) total));
    int allocations = 0, locks = 0;
    {
        const testkit::AudioThreadWatch watch;
        rig.playInto (frames);
        allocations = watch.allocations();
        locks = watch.mutexLocks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);

    std::vector<juce::int64> jumps;
    for (int s = 0; s < 2; ++s)
    {
        const auto& f = frames[(size_t) s];
        std::vector<juce::int64> found;
        for (juce::int64 k = 1; k < total; ++k)
        {
            const auto frame = std::llround (f[(size_t) k]), previous = std::llround (f[(size_t) k - 1]);
            if (frame == previous + 1)
                continue;
            ASSERT_EQ (previous, firingSample) << "stem " << s << ", sample " << k;
            ASSERT_EQ (frame, targetFrame) << "stem " << s << ", sample " << k;
            found.push_back (k);
        }
        if (s == 0)
            jumps = found;
        else
            EXPECT_EQ (found, jumps) << "the stems jump together";
    }

    ASSERT_EQ (jumps.size(), 100u);
    EXPECT_EQ (jumps.front(), firingSample + 1);
    for (size_t j = 1; j < jumps.size(); ++j)
        ASSERT_EQ (jumps[j] - jumps[j - 1], pass) << "pass " << j;
    EXPECT_EQ (rig.processor->getMarkerJumpsOnTheSample(), 100);
    EXPECT_EQ (rig.processor->getMarkerJumpsFallenBack(), 0);
}

// The metronome follows the jump where it falls: a target at the start of a
// beat clicks at once, one in the middle of a beat waits for the next beat.
TEST_F (MarkerJump, TheClickFollowsTheJump)
{
    for (const auto intoBeat : { 0.0, 0.5 })
    {
        SCOPED_TRACE (intoBeat);
        JumpRig rig (scratch(), 48000.0, 256, false);
        rig.song->MetronomeSwitch = true;
        rig.song->Tempo = 120.0; // a beat every 24000 samples
        rig.processor->metronome->configureForSong (*rig.song);

        const juce::int64 firingSample = 110000 + 50, beat = 24000; // the click of 96000 has ended
        const auto target = (2.0 + intoBeat) * 0.5; // beat 2, or half-way into it
        rig.addJump (rig.markerFiringAt (firingSample), target);
        rig.start();

        std::vector<float> click;
        while ((juce::int64) click.size() < firingSample + 2 * beat)
        {
            rig.processor->processBlock (rig.device, rig.midi);
            const auto* c = rig.processor->clickBlock.getReadPointer (0);
            click.insert (click.end(), c, c + rig.blockSize);
        }

        std::vector<juce::int64> onsets;
        for (size_t k = 1; k < click.size(); ++k)
            if (click[k - 1] == 0.0f && click[k] != 0.0f)
                onsets.push_back ((juce::int64) k);

        // Beat b of the song clicks from the sample at b x 24000 (the one at 0
        // lies before the first sample compared).
        std::vector<juce::int64> expected;
        for (juce::int64 b = 1; b * beat <= firingSample; ++b)
            expected.push_back (b * beat);
        const auto nextBeat = firingSample + 1 + (intoBeat == 0.0 ? 0 : beat / 2);
        for (auto k = nextBeat; k < (juce::int64) click.size(); k += beat)
            expected.push_back (k);
        EXPECT_EQ (onsets, expected);
    }
}

// A target the strips have not pre-read (the marker changed while playing
// and the disk has not answered yet) takes the old way: the jump is counted,
// playback goes on until the message thread carries it out, and then the
// position and every strip land exactly on the target.
TEST_F (MarkerJump, TargetNotPreReadTakesTheOldWay)
{
    JumpRig rig (scratch(), 48000.0, 256, false);
    auto& marker = rig.addJump (0.5, 0.25);
    rig.start();

    for (auto* strip : rig.processor->strips)
        strip->streamer.holdRefills (true);
    marker.jumpToSeconds = 0.75;
    rig.processor->updateMarkers();

    while (rig.processor->getMarkerJumpsFallenBack() == 0 && rig.processor->playPosition.load() < 48000.0)
        rig.processor->processBlock (rig.device, rig.midi);

    EXPECT_EQ (rig.processor->getMarkerJumpsFallenBack(), 1);
    EXPECT_EQ (rig.processor->getMarkerJumpsOnTheSample(), 0);
    EXPECT_GT (rig.processor->playPosition.load(), 0.5 * 48000.0) << "playback goes on until the message thread comes";

    for (auto* strip : rig.processor->strips)
        strip->streamer.holdRefills (false);
    rig.processor->messageQueue.deliverPending();
    EXPECT_EQ (rig.processor->playPosition.load(), 0.75 * 48000.0);
    EXPECT_EQ (rig.song->cursorPosition, 0.75);
    for (auto* strip : rig.processor->strips)
        EXPECT_EQ (strip->streamer.getPlayFrame(), 36000);

    // Once read, the next pass jumps on the sample.
    ASSERT_TRUE (waitFor ([&] { return rig.allStrips ([] (auto& s) { return s.streamer.arePreReadsReady(); }); }));
    rig.processor->setPlayPosition (0.4);
    const auto frames = rig.play (10000);
    EXPECT_EQ (rig.processor->getMarkerJumpsOnTheSample(), 1);
    EXPECT_EQ (std::llround (frames[0][(size_t) (24000 - 2 - 19200 + 1)]), 36000);
}

// The song's MIDI file jumps with the stems: at the marker's sample it is
// silenced, gets the program and controllers in force at the target (not
// those it had reached), and its clock goes on from the target's tick,
// without an allocation. The player prepares the move whether the file was
// loaded before the transport started or after.
TEST_F (MarkerJump, TheMidiFileGoesOnFromTheTarget)
{
    using Call = MidiCalls::Call;
    using juce::MidiMessage;

    for (const bool loadAfterStart : { false, true })
    {
        SCOPED_TRACE (loadAfterStart ? "file loaded after the start" : "file loaded before the start");
        JumpRig rig (scratch(), 48000.0, 256, false);
        MidiCalls synth;
        rig.processor->setMidiFileSynth (&synth);

        // 120 quarter notes per minute at 480 ticks each: a tick lasts 50
        // samples, and the file lasts as long as the stems.
        rig.song->Tempo = 120.0;
        rig.song->midifileURL = juce::URL (testkit::writeMidiFile (
            scratch().getChildFile ("song.mid"),
            testkit::midiFileBytes ({ testkit::midiTrack ({ testkit::at (MidiMessage::programChange (1, 10), 0),
                                                            testkit::at (MidiMessage::controllerEvent (1, 7, 80), 480),
                                                            testkit::at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 960),
                                                            testkit::at (MidiMessage::noteOff (1, 60), 1000),
                                                            testkit::at (MidiMessage::controllerEvent (1, 7, 90), 1100),
                                                            testkit::at (MidiMessage::controllerEvent (1, 1, 0), 5760) }) })));

        const juce::int64 firingSample = 57600 + 10; // 1.2 s, inside a block
        rig.addJump (rig.markerFiringAt (firingSample), 0.75); // tick 720
        if (! loadAfterStart)
            ASSERT_TRUE (rig.processor->loadSongMidiFile());
        rig.start();
        if (loadAfterStart)
            ASSERT_TRUE (rig.processor->loadSongMidiFile());
        ASSERT_TRUE (rig.processor->midiFilePlayer->isPlaying());
        synth.count = 0; // what loading and starting sent

        rig.play ((int) firingSample - 10);
        const auto before = synth.taken();
        EXPECT_EQ (before, (std::vector<Call> { { 'p', 1, 10, 0 }, { 'c', 1, 7, 80 }, { 'n', 1, 60, 0 }, { 'f', 1, 60, 0 }, { 'c', 1, 7, 90 } }));

        int allocations = 0;
        {
            const testkit::AudioThreadWatch watch;
            rig.processor->processBlock (rig.device, rig.midi);
            allocations = watch.allocations();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (rig.processor->getMarkerJumpsOnTheSample(), 1);
        EXPECT_EQ (rig.processor->getMarkerJumpsFallenBack(), 0);

        // 245 samples of the block follow the jump: four whole ticks.
        EXPECT_EQ (rig.processor->midiFilePlayer->getCurrentTick(), 720 + 245 / 50);
        const auto atJump = synth.taken();
        EXPECT_EQ (std::vector<Call> (atJump.begin() + (std::ptrdiff_t) before.size(), atJump.end()),
                   (std::vector<Call> { { 'a', 0, 0, 0 }, { 'p', 1, 10, 0 }, { 'c', 1, 7, 80 } }));

        // From there the file plays on as from 0.75 s: what follows 1 s again
        // (and not yet the marker's next pass).
        rig.play (80 * 256);
        const auto after = synth.taken();
        EXPECT_EQ (std::vector<Call> (after.begin() + (std::ptrdiff_t) atJump.size(), after.end()),
                   (std::vector<Call> { { 'n', 1, 60, 0 }, { 'f', 1, 60, 0 }, { 'c', 1, 7, 90 } }));
        rig.processor->setMidiFileSynth (nullptr);
    }
}
