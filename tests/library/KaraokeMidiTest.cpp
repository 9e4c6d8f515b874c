// Subtitle files turned into karaoke MIDI files: read back with the
// framework's reader (format, time division, one track, the tempo, every
// lyric's tick and text, the end of the track).
#include "library/KaraokeMidi.h"

#include <gtest/gtest.h>

namespace
{
std::vector<SubtitleReader::Cue> cuesOf (const char* text)
{
    const auto read = SubtitleReader::parse (text, strlen (text));
    EXPECT_FALSE (read.failed()) << read.error;
    return read.cues;
}

struct Lyric
{
    double tick;
    juce::String text;
};

/** The lyric events of a file's bytes read back, and the file checked (its
    one tempo event, at tick 0, of these microseconds a quarter note). */
std::vector<Lyric> readBack (const juce::MemoryBlock& bytes, int tempoMicros = 500000)
{
    // The header: "MThd", length 6, format 1, one track, 480 ticks.
    const juce::uint8 header[] { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xe0 };
    EXPECT_GE (bytes.getSize(), sizeof (header));
    EXPECT_EQ (memcmp (bytes.getData(), header, sizeof (header)), 0);

    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile file;
    int format = 0;
    EXPECT_TRUE (file.readFrom (in, true, &format));
    EXPECT_EQ (format, 1);
    EXPECT_EQ (file.getTimeFormat(), 480);
    EXPECT_EQ (file.getNumTracks(), 1);

    std::vector<Lyric> lyrics;
    if (file.getNumTracks() != 1)
        return lyrics;

    const auto& track = *file.getTrack (0);
    int tempos = 0;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        if (m.isTempoMetaEvent())
        {
            ++tempos;
            EXPECT_EQ (m.getTimeStamp(), 0.0);
            const juce::uint8 tempo[] { 0xff, 0x51, 0x03, (juce::uint8) (tempoMicros >> 16), (juce::uint8) (tempoMicros >> 8),
                                        (juce::uint8) tempoMicros };
            EXPECT_EQ (m.getRawDataSize(), 6);
            EXPECT_EQ (memcmp (m.getRawData(), tempo, sizeof (tempo)), 0);
        }
        else if (m.isMetaEvent() && m.getMetaEventType() == 5)
        {
            lyrics.push_back ({ m.getTimeStamp(), juce::String::fromUTF8 ((const char*) m.getMetaEventData(),
                                                                           m.getMetaEventLength()) });
        }
        else
        {
            // Only the end of the track, last.
            EXPECT_TRUE (m.isEndOfTrackMetaEvent());
            EXPECT_EQ (i, track.getNumEvents() - 1);
        }
    }
    EXPECT_EQ (tempos, 1);
    EXPECT_TRUE (track.getNumEvents() > 0 && track.getEventPointer (track.getNumEvents() - 1)->message.isEndOfTrackMetaEvent());
    if (track.getNumEvents() > 0)
        lyrics.push_back ({ track.getEventPointer (track.getNumEvents() - 1)->message.getTimeStamp(), "(end)" });
    return lyrics;
}
} // namespace

TEST (KaraokeMidi, SubtitlesBecomeOneLyricEachAtTheirStartAt960TicksASecond)
{
    const auto lyrics = readBack (KaraokeMidi::fileBytes (cuesOf ("1\n00:00:01,000 --> 00:00:03,500\nHello,\n  world  \n\n"
                                                                   "2\r\n00:01:02,500 --> 00:01:04,000\r\nAgain\r\n")));
    ASSERT_EQ (lyrics.size(), 3u);
    EXPECT_EQ (lyrics[0].tick, 960.0);
    EXPECT_EQ (lyrics[0].text, "Hello, world\r\n");
    EXPECT_EQ (lyrics[1].tick, 60000.0);
    EXPECT_EQ (lyrics[1].text, "Again\r\n");
    EXPECT_EQ (lyrics[2].tick, 61441.0) << "the track ends a tick after the last subtitle (1:04,000)";
}

TEST (KaraokeMidi, EdgesOfTimesTextsAndOrder)
{
    // A lyric at 0 keeps its place before the tempo; a block without text is
    // a line end alone; a one-digit millisecond field counts milliseconds; the
    // text is UTF-8; cue numbers are optional; two blank lines between blocks
    // change nothing; subtitles out of order come out in time order.
    const auto lyrics = readBack (KaraokeMidi::fileBytes (cuesOf ("00:00:00,000 --> 00:00:01,000\nFirst\n\n\n"
                                                                   "5\n00:00:01,5 --> 00:00:02,000\n\n"
                                                                   "00:00:30,000 --> 00:00:31,000\n\xc3\xa9t\xc3\xa9\n\n"
                                                                   "00:00:20,000 --> 00:00:21,000\nEarlier\n")));
    ASSERT_EQ (lyrics.size(), 5u);
    EXPECT_EQ (lyrics[0].tick, 0.0);
    EXPECT_EQ (lyrics[0].text, "First\r\n");
    EXPECT_EQ (lyrics[1].tick, 965.0);
    EXPECT_EQ (lyrics[1].text, "\r\n");
    EXPECT_EQ (lyrics[2].tick, 19200.0);
    EXPECT_EQ (lyrics[2].text, "Earlier\r\n");
    EXPECT_EQ (lyrics[3].tick, 28800.0);
    EXPECT_EQ (lyrics[3].text, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9\r\n")));

    // The tempo event follows the lyric at tick 0 in the track.
    const auto track = KaraokeMidi::trackOf (cuesOf ("00:00:00,000 --> 00:00:01,000\nFirst\n"));
    ASSERT_EQ (track.getNumEvents(), 3);
    EXPECT_EQ (track.getEventPointer (0)->message.getMetaEventType(), 5);
    EXPECT_TRUE (track.getEventPointer (1)->message.isTempoMetaEvent());
    EXPECT_TRUE (track.getEventPointer (2)->message.isEndOfTrackMetaEvent());

    const struct
    {
        double seconds;
        juce::int64 tick;
    } ticks[] = { { 0.0, 0 }, { 1.005, 965 }, { 0.0005, 0 }, { 0.00053, 1 }, { 359999.999, 345599999 }, { -1.0, 0 },
                  { std::numeric_limits<double>::quiet_NaN(), 0 } };
    for (const auto& t : ticks)
        EXPECT_EQ (KaraokeMidi::tickOf (t.seconds), t.tick) << t.seconds;
}

// The file is made for its song's tempo: the lyrics' ticks count at that
// tempo and the tempo event says it, so a player running at the song's tempo
// shows them at the subtitles' times; the track lasts to just after the last
// subtitle ends, even when every subtitle starts at 0.
TEST (KaraokeMidi, AFileForAnotherTempoKeepsTheSubtitlesTimes)
{
    const auto cues = cuesOf ("00:00:01,000 --> 00:00:02,000\nOne\n\n00:00:03,000 --> 00:00:04,000\nTwo\n\n"
                              "01:02:03,004 --> 01:02:05,000\nThree\n");
    const auto lyrics = readBack (KaraokeMidi::fileBytes (cues, 96.0), 625000);
    ASSERT_EQ (lyrics.size(), 4u);
    // 96 quarter notes a minute of 480 ticks: 768 ticks a second.
    EXPECT_EQ (lyrics[0].tick, 768.0);
    EXPECT_EQ (lyrics[1].tick, 2304.0);
    EXPECT_EQ (lyrics[2].tick, 2859267.0);
    EXPECT_EQ (lyrics[3].tick, 3725.0 * 768 + 1); // a tick after the last end

    const auto atStart = readBack (KaraokeMidi::fileBytes (cuesOf ("00:00:00,000 --> 00:00:00,000\nA\n\n00:00:00,000 --> 00:00:00,000\nB\n")));
    ASSERT_EQ (atStart.size(), 3u);
    EXPECT_EQ (atStart[2].tick, 1.0);
}

TEST (KaraokeMidi, TextsKeepWhatTheLyricReaderWouldTakeAsMarks)
{
    const struct
    {
        const char* subtitle;
        const char* lyric;
    } cases[] = {
        { "AC/DC", "AC\xe2\x88\x95" "DC\r\n" },
        { "back\\slash", "back\xe2\x88\x96slash\r\n" },
        { "@home", " @home\r\n" },
        { "  @  ", " @\r\n" },
        { "mail@home", "mail@home\r\n" },
        { "", "\r\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KaraokeMidi::lyricTextOf (juce::String (juce::CharPointer_UTF8 (c.subtitle))),
                   juce::String (juce::CharPointer_UTF8 (c.lyric))) << c.subtitle;
}

// A delta time holds 28 bits: at 120 quarter notes a minute a file reaches
// 77:40:20; at 1000, 9:19:14. A later subtitle is refused before anything is
// written, naming it.
TEST (KaraokeMidi, TimesBeyondWhatAFileHoldsAreRefused)
{
    EXPECT_EQ (KaraokeMidi::whyNotWritable (cuesOf ("77:40:20,000 --> 77:40:22,000\nLast\n"), 120.0), "");
    const auto late = KaraokeMidi::whyNotWritable (cuesOf ("00:00:01,000 --> 00:00:02,000\nA\n\n77:40:21,000 --> 77:40:22,000\nB\n"), 120.0);
    EXPECT_TRUE (late.startsWith ("The subtitle at 77:40:21,000 starts later")) << late;
    EXPECT_EQ (KaraokeMidi::whyNotWritable (cuesOf ("09:19:13,000 --> 09:19:14,000\nA\n"), 1000.0), "");
    EXPECT_NE (KaraokeMidi::whyNotWritable (cuesOf ("09:19:15,000 --> 09:19:16,000\nA\n"), 1000.0), "");
}
