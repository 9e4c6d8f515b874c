// The MIDI-file player: loading (what is refused, trailing bytes, SMPTE
// time), the way events leave (transposition, mutes, velocity), the clock's
// timing, the chase after a move, stopping and the end, and the lyrics.
#include "support/MidiFixtures.h"
#include "support/TestKit.h"

#include "engine/VrnMidiFilePlayer.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace testkit;
using juce::MidiMessage;

namespace
{
using Bytes = std::vector<int>;

/** A player whose outputs are recorded with the sample they left at. */
struct Player
{
    Player()
    {
        player.onMidiOut = [this] (const juce::uint8* data, int size)
        { sent.push_back ({ Bytes (data, data + size), samples }); };
        player.onAllNotesOff = [this] { ++allNotesOff; };
    }

    void run (juce::int64 numSamples, double speed = 1.0)
    {
        const juce::ScopedLock sl (lock);
        for (juce::int64 i = 0; i < numSamples; ++i, ++samples)
            player.processSample (speed);
    }

    std::vector<Bytes> bytesSent() const
    {
        std::vector<Bytes> result;
        for (const auto& s : sent)
            result.push_back (s.bytes);
        return result;
    }

    struct Sent
    {
        Bytes bytes;
        juce::int64 sample;
    };

    juce::CriticalSection lock;
    VrnMidiFilePlayer player { lock };
    std::vector<Sent> sent;
    int allNotesOff = 0;
    juce::int64 samples = 0;
};

class MidiFilePlayer : public TempHomeTest
{
protected:
    juce::URL file (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        return juce::URL (writeMidiFile (scratch().getChildFile (name), bytes));
    }

    /** One track: a note on channel ch at tick 10, released at tick 20, then nothing until tick 100. */
    juce::MemoryBlock noteFile (int channel = 1, int note = 60, int velocity = 100)
    {
        return midiFileBytes ({ midiTrack ({ at (MidiMessage::noteOn (channel, note, (juce::uint8) velocity), 10),
                                             at (MidiMessage::noteOff (channel, note), 20),
                                             at (MidiMessage::controllerEvent (channel, 7, 90), 100) }) });
    }
};
} // namespace

TEST_F (MidiFilePlayer, LoadingAcceptsOnlyLocalMidiFilesWithEventsAfterTheStart)
{
    Player p;
    const auto good = noteFile();

    // Trailing bytes after the last end of track are ignored.
    auto withGarbage = good;
    withGarbage.append ("garbage!", 8);
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("trailing.mid", withGarbage)));
    EXPECT_EQ (p.player.getLengthInTicks(), 100);
    EXPECT_EQ (p.player.loadedFile.getFileName(), "trailing.mid");

    struct Case
    {
        const char* what;
        juce::URL url;
        const char* reason;
    };
    const auto tickZeroOnly = midiFileBytes ({ midiTrack ({ at (MidiMessage::controllerEvent (1, 7, 100), 0),
                                                            at (MidiMessage::programChange (1, 5), 0) }) });
    auto cutShort = midiFileBytes ({ midiTrack ({ at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10) }),
                                     midiTrack ({ at (MidiMessage::noteOn (1, 62, (juce::uint8) 100), 20),
                                                  at (MidiMessage::noteOff (1, 62), 500) }) });
    cutShort.setSize (cutShort.getSize() - 6);
    const Case refused[] {
        { "events only at tick 0", file ("zero.mid", tickZeroOnly), "it holds no event after its start" },
        { "not a MIDI file", file ("text.mid", juce::MemoryBlock ("hello, world", 12)), "it is not a MIDI file" },
        { "two bytes", file ("short.mid", juce::MemoryBlock ("\xff\x2f", 2)), "it is not a MIDI file" },
        { "the second track cut short", file ("cut.mid", cutShort), "track 2 runs past the end of the file" },
        { "empty (the framework writes no file)", file ("empty.mid", juce::MemoryBlock()), "the file does not exist" },
        { "missing", juce::URL (scratch().getChildFile ("missing.mid")), "the file does not exist" },
        { "a web address", juce::URL ("http://127.0.0.1:9/song.mid"), "it is not a local file" },
        { "a relative path", juce::URL ("song.mid"), "it is not a local file" },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (p.player.LoadMidiFileFromURL (c.url));
        EXPECT_EQ (p.player.getLoadError(), c.reason);
        EXPECT_TRUE (p.player.isLoaded()) << "the file loaded before stays";
        EXPECT_EQ (p.player.getLengthInTicks(), 100);
    }

    // A file timed in SMPTE frames (25 fps x 40 subframes: 1000 ticks per
    // second) plays in real time at 120 quarter notes per minute.
    auto smpte = midiFileBytes ({ midiTrack ({ at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 500),
                                               at (MidiMessage::noteOff (1, 60), 1000) }) });
    static_cast<juce::uint8*> (smpte.getData())[12] = 0xe7; // -25
    static_cast<juce::uint8*> (smpte.getData())[13] = 40;
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("smpte.mid", smpte)));
    EXPECT_EQ (p.player.getTicksPerQuarterNote(), 480);
    EXPECT_EQ (p.player.getLengthInTicks(), 960);
    EXPECT_EQ (p.player.getTempoInMidiFile(), 120.0);

    static_cast<juce::uint8*> (smpte.getData())[13] = 0; // no subframes: unusable
    EXPECT_FALSE (p.player.LoadMidiFileFromURL (file ("smpte0.mid", smpte)));
    EXPECT_EQ (p.player.getLoadError(), "its time division cannot be used");
}

TEST_F (MidiFilePlayer, TheFilesTempoAndLength)
{
    Player p;
    EXPECT_EQ (p.player.getTempoInMidiFile(), 0.0) << "nothing loaded";

    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("plain.mid", noteFile())));
    EXPECT_EQ (p.player.getTempoInMidiFile(), -1.0) << "no tempo event";

    // The earliest tempo event of all tracks counts, whichever track has it.
    const auto tempos = midiFileBytes ({ midiTrack ({ at (MidiMessage::tempoMetaEvent (500000), 50),
                                                      at (MidiMessage::noteOn (1, 60, (juce::uint8) 1), 60) }),
                                         midiTrack ({ at (MidiMessage::tempoMetaEvent (666667), 10),
                                                      at (MidiMessage::noteOn (1, 60, (juce::uint8) 1), 60) }) });
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("tempo.mid", tempos)));
    EXPECT_NEAR (p.player.getTempoInMidiFile(), 90.0, 1e-3);
}

// The player's outputs for one event, after transposition, mute and the
// velocity curve; the file itself is never changed, so a passage played
// twice sounds the same both times.
TEST_F (MidiFilePlayer, EventsLeaveTransposedMutedAndCurved)
{
    struct Case
    {
        const char* what;
        MidiMessage event;
        int transpose;
        bool mute;
        Bytes expected; // empty: nothing leaves
    };
    const Case cases[] {
        { "plain note on", MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0, false, { 0x90, 60, 100 } },
        { "+5 wraps 125 to 2", MidiMessage::noteOn (1, 125, (juce::uint8) 100), 5, false, { 0x90, 2, 100 } },
        { "-5 wraps 2 to 125", MidiMessage::noteOn (1, 2, (juce::uint8) 100), -5, false, { 0x90, 125, 100 } },
        { "note off transposed", MidiMessage::noteOff (3, 60, (juce::uint8) 64), -12, false, { 0x82, 48, 64 } },
        { "aftertouch transposed", MidiMessage::aftertouchChange (1, 60, 30), 2, false, { 0xa0, 62, 30 } },
        { "controller not transposed", MidiMessage::controllerEvent (1, 60, 30), 2, false, { 0xb0, 60, 30 } },
        { "muted note on", MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0, true, {} },
        { "muted note off", MidiMessage::noteOff (1, 60, (juce::uint8) 0), 0, true, {} },
        { "muted controller", MidiMessage::controllerEvent (1, 7, 30), 0, true, {} },
        { "text meta never leaves", MidiMessage::textMetaEvent (1, "hello"), 0, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Player p;
        ASSERT_TRUE (p.player.LoadMidiFileFromURL (
            file ("event.mid", midiFileBytes ({ midiTrack ({ at (c.event, 1), at (MidiMessage::controllerEvent (16, 1, 1), 4) }) }))));

        const auto channel = juce::jmax (1, c.event.getChannel());
        p.player.setTransposeForChannel (channel, c.transpose);
        p.player.setMuteForChannel (channel, c.mute);

        // Each change first sent All Notes Off on the channel, muted or not.
        const Bytes allNotesOff { 0xb0 + channel - 1, 0x7b, 0 };
        ASSERT_EQ (p.bytesSent(), (std::vector<Bytes> { allNotesOff, allNotesOff }));
        p.sent.clear();

        p.player.Play();
        p.run (3 * 46);
        EXPECT_EQ (p.bytesSent(), c.expected.empty() ? std::vector<Bytes>() : std::vector<Bytes> { c.expected });

        // Again from the start: the same bytes, not transposed twice.
        p.sent.clear();
        p.player.setPositionInTicks (0);
        p.sent.clear();
        p.run (3 * 46);
        EXPECT_EQ (p.bytesSent(), c.expected.empty() ? std::vector<Bytes>() : std::vector<Bytes> { c.expected });
    }

    // The velocity curve maps every note velocity.
    Player p;
    for (int v = 0; v < 128; ++v)
        p.player.velocityCurve[v] = 0.5f;
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("curve.mid", noteFile (1, 60, 30))));
    p.player.Play();
    p.run (25 * 46);
    EXPECT_EQ (p.bytesSent(), (std::vector<Bytes> { { 0x90, 60, 64 }, { 0x80, 60, 64 } }));
}

// At 44.1 kHz, 120 quarter notes per minute and 480 ticks per quarter note a
// tick lasts 45.9375 samples: an event at tick T leaves at the first sample
// by which T + 1 ticks have passed. Ticks shorter than a sample still keep
// time: several are dispatched in one sample.
TEST_F (MidiFilePlayer, TheClockKeepsTimeAtAnySpeedAndResolution)
{
    struct Case
    {
        int ticksPerQuarterNote;
        double tempo, speed;
        juce::int64 eventTick;
    };
    const Case cases[] { { 480, 120.0, 1.0, 480 }, { 480, 120.0, 2.0, 480 }, { 480, 90.0, 1.0, 4800 },
                         { 15360, 240.0, 1.0, 15360 * 8 }, { 15360, 240.0, 0.5, 15360 * 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ticksPerQuarterNote) + " ppq at " + juce::String (c.tempo) + " x" + juce::String (c.speed));
        Player p;
        p.player.prepare (44100.0);
        ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("t.mid", midiFileBytes ({ midiTrack ({
            at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), (double) c.eventTick),
            at (MidiMessage::noteOff (1, 60), (double) c.eventTick * 2) }) }, c.ticksPerQuarterNote))));
        p.player.setTempo (c.tempo);

        const auto samplesPerTick = 60.0 / c.tempo / c.ticksPerQuarterNote * 44100.0;
        EXPECT_NEAR (p.player.getSamplesPerTick(), samplesPerTick, 1e-9);

        p.player.Play();
        const auto expectedSample = (double) (c.eventTick + 1) * samplesPerTick / c.speed;
        p.run ((juce::int64) expectedSample + 10, c.speed);
        ASSERT_FALSE (p.sent.empty());
        EXPECT_NEAR ((double) p.sent.front().sample, expectedSample, 1.5);
    }
}

// A move sends All Notes Off, then what is in force at the target: the last
// program and the last value of each controller of each channel, in the
// order they happened; the clock goes on from the target.
TEST_F (MidiFilePlayer, AMoveChasesProgramsAndControllers)
{
    Player p;
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("chase.mid", midiFileBytes ({
        midiTrack ({ at (MidiMessage::controllerEvent (1, 0, 1), 0), at (MidiMessage::programChange (1, 5), 0),
                     at (MidiMessage::controllerEvent (1, 7, 40), 100), at (MidiMessage::noteOn (1, 60, (juce::uint8) 90), 150),
                     at (MidiMessage::noteOff (1, 60), 200), at (MidiMessage::controllerEvent (1, 7, 70), 300),
                     at (MidiMessage::pitchWheel (1, 9000), 320), at (MidiMessage::noteOn (1, 62, (juce::uint8) 90), 500),
                     at (MidiMessage::noteOff (1, 62), 600) }),
        midiTrack ({ at (MidiMessage::programChange (2, 33), 50), at (MidiMessage::controllerEvent (2, 10, 20), 450) }) }))));

    p.allNotesOff = 0;
    p.player.setPositionInTicks (400);
    EXPECT_EQ (p.allNotesOff, 1);
    EXPECT_EQ (p.bytesSent(), (std::vector<Bytes> { { 0xb0, 0, 1 },
                                                    { 0xc0, 5 },
                                                    { 0xc1, 33 },
                                                    { 0xb0, 7, 70 },
                                                    { 0xe0, 9000 & 127, 9000 >> 7 } }));

    // From tick 400 on: the controller at 450, then the note at 500.
    p.sent.clear();
    p.player.Play();
    p.run (46 * 510);
    ASSERT_GE (p.sent.size(), 2u);
    EXPECT_EQ (p.sent[0].bytes, (Bytes { 0xb1, 10, 20 }));
    EXPECT_EQ (p.sent[1].bytes, (Bytes { 0x90, 62, 90 }));
    EXPECT_NEAR ((double) p.sent[1].sample, 101 * 45.9375, 1.5) << "counted from the target tick";
}

TEST_F (MidiFilePlayer, StoppingRewindingAndTheEnd)
{
    Player p;
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("stop.mid", noteFile())));
    EXPECT_EQ (p.allNotesOff, 1) << "a load silences the outputs";
    EXPECT_FALSE (p.player.isPlaying());

    p.player.Play();
    p.run (46 * 30);
    const auto tick = p.player.getCurrentTick();
    EXPECT_GT (tick, 20);

    p.player.Stop();
    EXPECT_EQ (p.allNotesOff, 2);
    EXPECT_EQ (p.player.getCurrentTick(), tick) << "a stop halts where it is";
    p.player.Stop();
    EXPECT_EQ (p.player.getCurrentTick(), 0) << "a second stop rewinds";

    // At the end the clock stops itself and silences the outputs.
    p.player.Play();
    p.run (46 * 110);
    EXPECT_FALSE (p.player.isPlaying());
    EXPECT_EQ (p.allNotesOff, 4);

    // Positioned beyond the end: the next tick ends it; only Play starts again.
    p.player.setPositionInTicks (5000);
    p.player.Play();
    p.run (50);
    EXPECT_FALSE (p.player.isPlaying());

    // Loading while playing stops at tick 0.
    p.player.setPositionInTicks (0);
    p.player.Play();
    p.run (46 * 5);
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("again.mid", noteFile (2))));
    EXPECT_FALSE (p.player.isPlaying());
    EXPECT_EQ (p.player.getCurrentTick(), 0);

    p.player.Unload();
    EXPECT_FALSE (p.player.isLoaded());
    p.run (100); // nothing to play, nothing happens
}

// The audio thread plays while the message thread loads, moves, mutes and
// stops: the player swaps files whole under the clock's lock, so the clock
// never reads a file being replaced (AddressSanitizer would see it).
TEST_F (MidiFilePlayer, LoadingWhilePlayingNeverPullsTheFileFromUnderTheClock)
{
    Player p;
    std::atomic<int> eventsSent { 0 };
    p.player.onMidiOut = [&eventsSent] (const juce::uint8*, int) { ++eventsSent; };
    const auto a = file ("a.mid", noteFile (1));
    const auto b = file ("b.mid", midiFileBytes ({ midiTrack ({ at (MidiMessage::noteOn (1, 60, (juce::uint8) 1), 1),
                                                                 at (MidiMessage::noteOff (1, 60), 3) }),
                                                      midiTrack ({ at (MidiMessage::noteOn (2, 60, (juce::uint8) 1), 2) }) }));
    p.player.prepare (1000.0); // short ticks, so the clock is busy
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (a));

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            const juce::ScopedLock sl (p.lock);
            for (int i = 0; i < 64; ++i)
                p.player.processSample (1.0);
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE (p.player.LoadMidiFileFromURL (i % 2 == 0 ? b : a));
        p.player.Play();
        p.player.setPositionInTicks (i % 3);
        p.player.setMuteForChannel (2, i % 2 == 0);
        if (i % 7 == 0)
            p.player.Unload();
    }

    stop = true;
    audio.join();
    EXPECT_GT (eventsSent.load(), 0);
}

// Lyrics: the track with most lyric (10 each) and text (1 each, karaoke
// tags "@..." not counted) events; by syllables or gathered into lines at
// "/" or "\" and line ends.
TEST_F (MidiFilePlayer, LyricsBySyllablesAndByLines)
{
    Player p;
    EXPECT_TRUE (p.player.ExtractLyricsFromMidifile (true).isEmpty());

    auto lyric = [] (const char* text, double tick) { return at (MidiMessage::textMetaEvent (5, text), tick); };
    ASSERT_TRUE (p.player.LoadMidiFileFromURL (file ("karaoke.mid", midiFileBytes ({
        midiTrack ({ at (MidiMessage::textMetaEvent (1, "Track name"), 0), at (MidiMessage::noteOn (1, 60, (juce::uint8) 1), 10) }),
        midiTrack ({ at (MidiMessage::textMetaEvent (1, "@KMIDI KARAOKE FILE"), 0), lyric ("\\Hel", 480), lyric ("lo ", 720),
                     lyric ("/world", 960), lyric ("", 1000), lyric ("@T title", 1100), lyric ("one\r", 1440), lyric ("two", 1920) }) }))));

    const auto at120 = [] (double tick) { return tick / 480.0 * 0.5; };

    const auto lines = p.player.ExtractLyricsFromMidifile (true);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0].text, "Hello");
    EXPECT_DOUBLE_EQ (lines[0].time, at120 (480));
    EXPECT_EQ (lines[1].text, "worldone");
    EXPECT_DOUBLE_EQ (lines[1].time, at120 (960));
    EXPECT_EQ (lines[2].text, "two");
    EXPECT_DOUBLE_EQ (lines[2].time, at120 (1920));

    const auto syllables = p.player.ExtractLyricsFromMidifile (false);
    juce::StringArray texts;
    for (const auto& s : syllables)
        texts.add (s.text);
    EXPECT_EQ (texts, juce::StringArray ({ "Hel", "lo ", "world", "one", "two" }));

    // Times follow the player's tempo.
    p.player.setTempo (60.0);
    EXPECT_DOUBLE_EQ (p.player.ExtractLyricsFromMidifile (false)[0].time, 1.0);
}

// Karaoke files are often Latin-1: such text is read as Latin-1, UTF-8 as UTF-8.
TEST (MidiFileData, TextIsReadAsUtf8OrLatin1)
{
    const juce::uint8 latin1[] { 0xff, 0x05, 0x03, 'C', 0xe9, '!' };
    EXPECT_EQ (VrnMidiFileData::textOf (MidiMessage (latin1, 6)), juce::String (juce::CharPointer_UTF8 ("C\xc3\xa9!")));

    const juce::uint8 utf8[] { 0xff, 0x05, 0x04, 'C', 0xc3, 0xa9, '!' };
    EXPECT_EQ (VrnMidiFileData::textOf (MidiMessage (utf8, 7)), juce::String (juce::CharPointer_UTF8 ("C\xc3\xa9!")));
}

// Damage around the tracks that readers commonly meet: bytes inside a track
// chunk after its end-of-track event, and junk after the last chunk (with or
// without an end-of-track pattern in it). The file loads as if neither were
// there: its one note 60 from 0.0 to 0.5 s and a length of 1.0 s (480 ticks a
// quarter note at 120 quarter notes a minute).
TEST (MidiFileData, BytesAfterEndOfTrackEventsAreIgnored)
{
    const auto file = [] (const std::vector<juce::uint8>& padding, const std::vector<juce::uint8>& junk)
    {
        const std::vector<juce::uint8> events { 0x00, 0x90, 0x3c, 0x64,   // note on 60 at 0
                                                0x83, 0x60, 0x80, 0x3c, 0x00, // note off at 480
                                                0x83, 0x60, 0xff, 0x2f, 0x00 }; // end of track at 960
        std::vector<juce::uint8> bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k' };
        const auto length = events.size() + padding.size();
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((juce::uint8) (length >> shift));
        bytes.insert (bytes.end(), events.begin(), events.end());
        bytes.insert (bytes.end(), padding.begin(), padding.end());
        bytes.insert (bytes.end(), junk.begin(), junk.end());
        return bytes;
    };

    // Notes after the end of the track, counted in the chunk's length.
    const std::vector<juce::uint8> notesAfterTheEnd { 0x81, 0x00, 0x90, 0x40, 0x64, 0x81, 0x00, 0x80, 0x40, 0x00 };
    const std::vector<juce::uint8> junk (64, 0xab);
    std::vector<juce::uint8> junkWithAnEnd (junk);
    junkWithAnEnd[40] = 0xff, junkWithAnEnd[41] = 0x2f, junkWithAnEnd[42] = 0x00;

    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
    };
    const Case cases[] = {
        { "padding in the chunk and junk after it", file (notesAfterTheEnd, junk) },
        { "padding in the chunk", file (notesAfterTheEnd, {}) },
        { "junk holding an end-of-track pattern", file ({}, junkWithAnEnd) },
        { "zeros in the chunk and junk holding an end", file (std::vector<juce::uint8> (8, 0), junkWithAnEnd) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto data = VrnMidiFileData::fromBytes (c.bytes.data(), c.bytes.size());
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (data->getLengthInTicks(), 960);
        ASSERT_EQ (data->getNumTracks(), 1);

        std::vector<std::pair<double, int>> notes; // (tick, note) of note-ons and -offs
        for (const auto* holder : data->getTrack (0))
            if (holder->message.isNoteOnOrOff())
                notes.push_back ({ holder->message.getTimeStamp(), holder->message.isNoteOn() ? holder->message.getNoteNumber() : -holder->message.getNoteNumber() });
        EXPECT_EQ (notes, (std::vector<std::pair<double, int>> { { 0.0, 60 }, { 480.0, -60 } }));
    }
}
