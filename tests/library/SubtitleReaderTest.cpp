// The subtitle reader: blocks, times, text encodings and line ends, what it
// skips and what makes it refuse a whole file.
#include "library/SubtitleReader.h"

#include <gtest/gtest.h>

namespace
{
// Passing the length with the pointer lets zero bytes inside the string reach the parser, which
// the UTF-16 cases depend on.
SubtitleReader::Result read (const std::string& bytes)
{
    return SubtitleReader::parse (bytes.data(), bytes.size());
}

// Ends with an empty line, so joined cues stay separate blocks. The text is a C string and would
// end at a zero byte.
std::string cue (int number, const char* times, const char* text)
{
    return std::to_string (number) + "\n" + times + "\n" + text + "\n\n";
}

/** The text as UTF-16 with its byte-order mark. */
std::string utf16 (const juce::String& text, bool bigEndian)
{
    std::string bytes;
    // Splits one 16-bit unit into two bytes, high byte first for big-endian.
    const auto add = [&] (juce::uint32 unit)
    {
        const auto high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };

    // The mark takes the same path as the text, so it comes out as FF FE or FE FF to match the
    // byte order.
    add (0xfeff);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        if (c < 0x10000)
        {
            add (c);
        }
        else
        {
            // Code points from 0x10000 up need two units. U+1F3B5 leaves 0xF3B5 after the
            // subtraction: the upper bits, 0x3C, give 0xD83C, and the low ten, 0x3B5, give 0xDFB5.
            add (0xd800 + ((c - 0x10000) >> 10));
            add (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
    }
    return bytes;
}
} // namespace

// A table test in which a case without expected cues also stands for a refusal with noneText.
TEST (SubtitleReader, FilesBecomeSubtitlesOrAClearRefusal)
{
    struct Expected
    {
        // In seconds: 00:01:00,250 is 60.25.
        double start, end;
        // UTF-8, with the lines of a block joined by one space. Literals such as "\x9f" "e" are
        // split because a hex escape would otherwise take the following e as another digit.
        const char* text;
    };

    struct Case
    {
        const char* name;
        // A std::string, so that a case can hold zero bytes if it is built with an explicit
        // length.
        std::string bytes;
        std::vector<Expected> cues;
        // Blocks dropped without a cue. The garbage case has two, split by its empty line; further
        // empty lines add none.
        int skipped;
    };

    const std::string normal = "1\n00:00:01,000 --> 00:00:04,500\nHello\nworld\n\n2\n00:01:00,250 --> 00:01:02,000\nBye";
    juce::String crlf (normal);
    crlf = crlf.replace ("\n", "\r\n");
    juce::String cr (normal);
    cr = cr.replace ("\n", "\r");

    // Some rows fix choices that are easy to break. Digits after the comma count as whole
    // milliseconds, so "01,5" is 1.005 and not 1.5. A number line followed by a times line starts
    // a new block even without an empty line before it. An end before its start is kept as
    // written. Bytes that are not valid UTF-8 are read as Latin-1. The largest time, 99:59:59,999,
    // is 359999.999 seconds.
    const Case cases[] {
        { "normal, the last block ending the file", normal,
          { { 1.0, 4.5, "Hello world" }, { 60.25, 62.0, "Bye" } }, 0 },
        { "CR LF", crlf.toStdString(), { { 1.0, 4.5, "Hello world" }, { 60.25, 62.0, "Bye" } }, 0 },
        { "lone CR", cr.toStdString(), { { 1.0, 4.5, "Hello world" }, { 60.25, 62.0, "Bye" } }, 0 },
        { "UTF-8 with a byte-order mark", "\xef\xbb\xbf" + cue (1, "00:00:01,000 --> 00:00:02,000", "Gr\xc3\xbc\xc3\x9f" "e"),
          { { 1.0, 2.0, "Gr\xc3\xbc\xc3\x9f" "e" } }, 0 },
        { "Latin-1", cue (1, "00:00:01,000 --> 00:00:02,000", "Gr\xfc\xdf" "e"), { { 1.0, 2.0, "Gr\xc3\xbc\xc3\x9f" "e" } }, 0 },
        { "overlapping times", cue (1, "00:00:01,000 --> 00:00:05,000", "A") + cue (2, "00:00:03,000 --> 00:00:04,000", "B"),
          { { 1.0, 5.0, "A" }, { 3.0, 4.0, "B" } }, 0 },
        { "hours over 99", cue (1, "100:00:01,000 --> 100:00:02,000", "A") + cue (2, "99:59:59,999 --> 99:59:59,999", "B"),
          { { 359999.999, 359999.999, "B" } }, 1 },
        { "missing blank line", "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
          { { 1.0, 2.0, "A" }, { 3.0, 4.0, "B" } }, 0 },
        { "milliseconds of one digit, a point before them, and position text after the end",
          cue (1, "00:00:01,5 --> 00:00:02.250 X1:10 X2:20", "A"), { { 1.005, 2.25, "A" } }, 0 },
        { "the end before the start", cue (1, "00:00:05,000 --> 00:00:01,000", "A"), { { 5.0, 1.0, "A" } }, 0 },
        { "malformed times skipped, counted",
          cue (1, "00:60:00,000 --> 00:61:00,000", "minutes") + cue (2, "00:00:60,000 --> 00:01:00,000", "seconds")
              + cue (3, "00:00:01,1000 --> 00:00:02,000", "millis") + cue (4, "00:00:01 --> 00:00:02", "no millis")
              + cue (5, "-1:00:01,000 --> 00:00:02,000", "sign") + cue (6, "00:00:07,000 --> 00:00:08,000", "good"),
          { { 7.0, 8.0, "good" } }, 5 },
        { "garbage", "this is not\na subtitle\n\n\x01\x02\xff\xfe\n-->\n\n", {}, 2 },
        { "only numbers and blank lines", "1\n\n2\n\n\n", {}, 2 },
        { "empty", "", {}, 0 },
        { "UTF-16 (zero bytes)", std::string ("\xff\xfe" "1\0\n\0", 6), {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = read (c.bytes);
        // Must stop the test here on a mismatch, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ (result.cues.size(), c.cues.size());
        EXPECT_EQ (result.skippedBlocks, c.skipped);
        // Skipped blocks alone do not fail a file; having no cue left does, even for empty input
        // with nothing skipped.
        EXPECT_EQ (result.failed(), c.cues.empty());
        if (c.cues.empty())
            EXPECT_EQ (result.error, SubtitleReader::noneText);

        for (size_t i = 0; i < c.cues.size(); ++i)
        {
            // Values such as 1.005 have no exact binary form, hence the tolerance.
            EXPECT_NEAR (result.cues[i].start, c.cues[i].start, 1.0e-9);
            EXPECT_NEAR (result.cues[i].end, c.cues[i].end, 1.0e-9);
            EXPECT_EQ (result.cues[i].text, juce::String::fromUTF8 (c.cues[i].text));
        }
    }
}

// One string is encoded four ways and must give identical cues, so a difference points at the
// decoding and not at the block parser.
TEST (SubtitleReader, EveryEncodingWithItsMarkGivesTheSameSubtitles)
{
    // Two subtitles with letters beyond ASCII, one beyond the 16-bit range
    // (a surrogate pair in UTF-16), and Windows line ends.
    const auto text = juce::String::fromUTF8 ("1\r\n00:00:01,000 --> 00:00:04,500\r\nGr\xc3\xbc\xc3\x9f" "e\r\nworld\r\n\r\n"
                                              "2\r\n00:01:00,250 --> 00:01:02,000\r\n\xf0\x9f\x8e\xb5 Bye\r\n");
    const auto utf8 = text.toStdString();

    const struct
    {
        const char* name;
        std::string bytes;
    } encodings[] = {
        { "UTF-8", utf8 },
        { "UTF-8 with its mark", "\xef\xbb\xbf" + utf8 },
        { "UTF-16 little-endian", utf16 (text, false) },
        { "UTF-16 big-endian", utf16 (text, true) },
    };

    for (const auto& e : encodings)
    {
        SCOPED_TRACE (e.name);
        const auto result = read (e.bytes);
        EXPECT_FALSE (result.failed()) << result.error;
        ASSERT_EQ (result.cues.size(), 2u);
        EXPECT_EQ (result.skippedBlocks, 0);
        // Exact comparison works here because 1.0, 4.5 and 60.25 are exact in binary.
        EXPECT_EQ (result.cues[0].start, 1.0);
        EXPECT_EQ (result.cues[0].end, 4.5);
        EXPECT_EQ (result.cues[0].text, juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e world"));
        EXPECT_EQ (result.cues[1].start, 60.25);
        EXPECT_EQ (result.cues[1].text, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5 Bye"));
    }

    // UTF-16 that does not read as such is refused, naming the encoding.
    const auto good = utf16 (text, false);
    // Writes the low byte first, to match the little-endian text it is appended to.
    const auto unit = [] (juce::uint32 u) { return std::string { (char) (u & 0xff), (char) (u >> 8) }; };
    // Four of these start with two good subtitles and break after them, so they also show that
    // nothing read before the fault is kept. The last needs its explicit length of 3 to keep the
    // zero byte.
    const struct
    {
        const char* name;
        std::string bytes;
    } broken[] = {
        { "an odd number of bytes", good + "A" },
        { "a high surrogate at the end", good + unit (0xd83c) },
        { "a high surrogate before a letter", good + unit (0xd83c) + unit ('A') },
        { "a low surrogate alone", good + unit (0xdfb5) + unit ('A') },
        { "a big-endian mark and one byte", std::string ("\xfe\xff\x00", 3) },
    };

    for (const auto& b : broken)
    {
        SCOPED_TRACE (b.name);
        const auto result = read (b.bytes);
        EXPECT_TRUE (result.cues.empty());
        EXPECT_EQ (result.error, SubtitleReader::brokenUtf16Text);
    }
}

TEST (SubtitleReader, TooLargeOrTooManyIsRefusedWhole)
{
    std::string many;
    // The <= makes maxCues + 1 valid cues, one more than allowed, so the count is the sole reason
    // to refuse.
    for (int i = 0; i <= SubtitleReader::maxCues; ++i)
        many += cue (i + 1, "00:00:01,000 --> 00:00:02,000", "x");
    auto result = read (many);
    EXPECT_TRUE (result.cues.empty());
    EXPECT_EQ (result.error, SubtitleReader::tooManyText);

    // One byte over the limit. The error text tells this refusal from noneText, which letters
    // without any times would otherwise earn.
    const std::string huge ((size_t) SubtitleReader::maxFileBytes + 1, 'a');
    result = read (huge);
    EXPECT_TRUE (result.cues.empty());
    EXPECT_EQ (result.error, SubtitleReader::tooLargeText);

    // A long text is cut, never the block.
    result = read (cue (1, "00:00:01,000 --> 00:00:02,000", std::string (10000, 'b').c_str()));
    ASSERT_EQ (result.cues.size(), 1u);
    EXPECT_EQ (result.cues[0].text.length(), SubtitleReader::maxTextLength);

    // A file that is missing or too large on disk.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("none", ".srt");
    EXPECT_EQ (SubtitleReader::readFile (missing).error, SubtitleReader::unreadableText);
    juce::TemporaryFile big (".srt");
    // Without the full file on disk, the next check would not be testing the size limit. The
    // TemporaryFile deletes it at the end of the test.
    ASSERT_TRUE (big.getFile().replaceWithData (huge.data(), huge.size()));
    EXPECT_EQ (SubtitleReader::readFile (big.getFile()).error, SubtitleReader::tooLargeText);
}
