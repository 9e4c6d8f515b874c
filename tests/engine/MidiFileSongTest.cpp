// A new song from a MIDI or karaoke file: name and notes from the karaoke
// tags, tempo, metre and length from the file.
#include "support/MidiFixtures.h"

#include "engine/MidiFileSong.h"
#include "library/RecordLimits.h"

#include <gtest/gtest.h>

using namespace testkit;
using juce::MidiMessage;

namespace
{
MidiMessage text (int type, const char* t, double tick = 0) { return at (MidiMessage::textMetaEvent (type, t), tick); }
MidiMessage note (double tick) { return at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), tick); }

TV2DataSets::SongStructure songOf (std::initializer_list<juce::MidiMessageSequence> tracks, int ppq = 480,
                                   const char* fileName = "My Song.kar")
{
    const auto bytes = midiFileBytes (tracks, ppq);
    const auto data = VrnMidiFileData::fromBytes (bytes.getData(), bytes.getSize());
    EXPECT_NE (data, nullptr);
    return data != nullptr ? MidiFileSong::fromMidiFile (*data, fileName) : TV2DataSets::SongStructure {};
}
} // namespace

// The first "@T" text or lyric names the song; "@A" and "@E" make its notes;
// a lower-case tag or another event type is not a tag; without a title the
// file's name without extension is used and the notes are a single blank.
TEST (MidiFileSongTest, KaraokeTagsNameTheSong)
{
    struct Case
    {
        const char* what;
        juce::MidiMessageSequence track;
        juce::String name, notes;
    };

    const Case cases[] = {
        { "first title wins, artist, no author",
          midiTrack ({ text (1, "@KMIDI KARAOKE FILE"), text (1, "@TFirst Title"), text (5, "@ASome Band"),
                       text (1, "@TSecond Title"), note (960) }),
          "First Title", "Some Band " },
        { "artist and author",
          midiTrack ({ text (1, "@EWriter"), text (1, "@AArtist"), text (1, "@TTitle"), note (960) }), "Title", "Artist Writer" },
        { "no tags", midiTrack ({ text (1, "Piano"), note (960) }), "My Song", " " },
        { "lower-case tag and a track name are no tags",
          midiTrack ({ text (1, "@tlower"), text (3, "@TTrack name event"), note (960) }), "My Song", " " },
        { "the rest of the text is not trimmed", midiTrack ({ text (5, "@T  Spaced "), note (960) }), "  Spaced ", " " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto song = songOf ({ c.track });
        EXPECT_EQ (song.Name, c.name);
        EXPECT_EQ (song.Notes, c.notes);
    }
}

// Tempo from the first tempo event (120 without one), metre from the first
// time signature of any track (4/4 without one), length = last tick /
// ticks per quarter note * 60 / tempo; the song follows the file's tempo.
TEST (MidiFileSongTest, TempoMetreAndLengthComeFromTheFile)
{
    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessageSequence> tracks;
        int ppq;
        double tempo;
        int bars, beats;
        double length;
    };

    const auto tempo = [] (double bpm, double tick) { return at (MidiMessage::tempoMetaEvent ((int) (60000000.0 / bpm)), tick); };
    const auto metre = [] (int n, int d, double tick) { return at (MidiMessage::timeSignatureMetaEvent (n, d), tick); };

    const Case cases[] = {
        { "960 ppq, last event at 7680, 120 bpm", { midiTrack ({ tempo (120, 0), note (7680) }) }, 960, 120.0, 4, 4, 4.0 },
        { "no tempo event: 120", { midiTrack ({ note (1920) }) }, 480, 120.0, 4, 4, 2.0 },
        { "6/8 first, at 90 bpm", { midiTrack ({ tempo (90, 0), metre (6, 8, 0), metre (3, 4, 960), note (960) }) }, 480, 90.0, 6, 8, 4.0 / 3.0 },
        { "the earliest time signature of all tracks",
          { midiTrack ({ tempo (100, 0), metre (3, 4, 480), note (480) }), midiTrack ({ metre (5, 4, 0), note (4000) }) },
          400, 100.0, 5, 4, 6.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (c.ppq);
        for (const auto& t : c.tracks)
            file.addTrack (t);
        juce::MemoryOutputStream out;
        file.writeTo (out);
        const auto data = VrnMidiFileData::fromBytes (out.getData(), out.getDataSize());
        ASSERT_NE (data, nullptr);

        const auto song = MidiFileSong::fromMidiFile (*data, "x.mid");
        EXPECT_NEAR (song.Tempo, c.tempo, 0.01);
        EXPECT_EQ (song.divBars, c.bars);
        EXPECT_EQ (song.divBeats, c.beats);
        EXPECT_NEAR (song.maxLength, c.length, 0.001);
        EXPECT_TRUE (song.midifileGetTempoFromFile);
    }
}

// What a file claims is brought into the ranges of the song's fields when the
// song is made, as the library would on reading it back: a song never
// changes by a save and a restart. A time signature's denominator byte is a
// power of two of any size.
TEST (MidiFileSongTest, TempoMetreAndLengthAreKeptWithinTheSongsLimits)
{
    const auto raw = [] (std::initializer_list<juce::uint8> bytes, double tick)
    {
        const std::vector<juce::uint8> b (bytes);
        return at (MidiMessage (b.data(), (int) b.size()), tick);
    };
    const auto metre = [&] (int numerator, int exponent) { return raw ({ 0xff, 0x58, 0x04, (juce::uint8) numerator, (juce::uint8) exponent, 24, 8 }, 0); };
    const auto tempo = [&] (int micros) { return raw ({ 0xff, 0x51, 0x03, (juce::uint8) (micros >> 16), (juce::uint8) (micros >> 8), (juce::uint8) micros }, 0); };

    struct Case
    {
        const char* what;
        juce::MidiMessageSequence track;
        double tempo;
        int bars, beats;
        double length;
    };
    const Case cases[] = {
        { "60,000,000 quarter notes a minute", midiTrack ({ tempo (1), note (480000) }), 1000.0, 4, 4, 60.0 },
        { "200/128", midiTrack ({ metre (200, 7), note (960) }), 120.0, 64, 64, 1.0 },
        { "a denominator of 2 to the 31st", midiTrack ({ metre (3, 31), note (960) }), 120.0, 3, 64, 1.0 },
        { "a denominator of 2 to the 255th", midiTrack ({ metre (3, 255), note (960) }), 120.0, 3, 64, 1.0 },
        { "numerator 0", midiTrack ({ metre (0, 2), note (960) }), 120.0, 4, 4, 1.0 },
        { "longer than 100 hours", midiTrack ({ tempo (0xffffff), note (1 << 27) }), 60000000.0 / 0xffffff, 4, 4, 360000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto song = songOf ({ c.track });
        EXPECT_NEAR (song.Tempo, c.tempo, 1e-4);
        EXPECT_EQ (song.divBars, c.bars);
        EXPECT_EQ (song.divBeats, c.beats);
        EXPECT_NEAR (song.maxLength, c.length, 1e-6);

        auto checked = song;
        TV2DataSets::RecordLimits::checkSongBasics (checked);
        EXPECT_EQ (checked.Tempo, song.Tempo);
        EXPECT_EQ (checked.divBars, song.divBars);
        EXPECT_EQ (checked.divBeats, song.divBeats);
        EXPECT_EQ (checked.maxLength, song.maxLength);
    }
}
