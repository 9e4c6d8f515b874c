/*
 * Exercises the helpers that read and write small files and turn their text into XML trees,
 * numbers and strings. The file tests work in a fresh scratch folder and check both the returned
 * value and what is left on disk. The XML and number tests mostly pass text straight in, and
 * compare results with a null tree or a fallback value when the input is refused. Several rows pin
 * inputs on which the framework's own readers went wrong, so the helpers must not hand those
 * inputs back to them.
 */
#include "support/TestKit.h"

#include "library/SafeFiles.h"

class SafeFilesTest : public testkit::TempHomeTest {};

TEST_F (SafeFilesTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    const auto target = scratch().getChildFile ("data.xml");
    // The old text is longer than "new", so a write in place without truncation would leave a tail
    // and fail the comparison below.
    ASSERT_TRUE (target.replaceWithText ("old contents that are longer than the new ones"));
    ASSERT_TRUE (SafeFiles::writeTextAtomically (target, "new"));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Unlike the count above, this one includes hidden files, so a temporary file with a hidden
    // name is found too.
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "a temporary file was left behind";

    // A target whose folder cannot be created fails without touching anything.
    const auto blocked = scratch().getChildFile ("data.xml").getChildFile ("inner.xml");
    // "data.xml" is a file and cannot serve as the folder of "inner.xml".
    EXPECT_FALSE (SafeFiles::writeTextAtomically (blocked, "x"));
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST_F (SafeFilesTest, XmlIsParsedFromTextWithoutExternalEntities)
{
    const auto secret = scratch().getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("TOP-SECRET"));
    const auto doc = scratch().getChildFile ("doc.xml");
    ASSERT_TRUE (doc.replaceWithText ("<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r a=\"&x;\">&x;</r>"));

    const auto xml = SafeFiles::parseXmlFile (doc);
    // A null tree and a tree without the secret are both accepted; only the entity file's text
    // must not appear, in the attribute or in the element.
    if (xml != nullptr)
        EXPECT_FALSE (xml->toString().contains ("TOP-SECRET"));

    EXPECT_EQ (SafeFiles::parseXmlFile (scratch().getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (SafeFiles::parseXmlText ("<a><b></a>"), nullptr);

    const auto mixed = SafeFiles::parseXmlText ("<Root><song/><SONG/><Other/></Root>");
    ASSERT_NE (mixed, nullptr);
    EXPECT_TRUE (SafeFiles::tagIs (*mixed, "ROOT"));
    // Both "song" and "SONG" match "Song" when case is ignored; the pointer comparison shows that
    // the first in document order wins.
    EXPECT_EQ (SafeFiles::firstChildTagged (*mixed, "Song"), mixed->getChildElement (0));
    EXPECT_EQ (SafeFiles::firstChildTagged (*mixed, "none"), nullptr);
}

TEST (SafeFilesXml, DocumentsTheFrameworksParserCouldNotFinish)
{
    // A processing instruction before text inside an element made the
    // framework's parser loop for ever; instructions and comments are skipped.
    const auto pi = SafeFiles::parseXmlText ("<X><?x?>a<!-- c -->b<![CDATA[<c>]]></X>");
    ASSERT_NE (pi, nullptr);
    // The instruction and the comment vanish without splitting the text, and the CDATA section
    // gives its characters literally: "a" + "b" + "<c>".
    EXPECT_EQ (pi->getAllSubText(), "ab<c>");

    // Entities of a document type are neither expanded nor read (the
    // framework's parser recursed for ever on a self-referring one).
    const auto selfReferring = SafeFiles::parseXmlText ("<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><r v=\"&a;\">&amp;&#x263A;</r>");
    ASSERT_NE (selfReferring, nullptr);
    // Built-in and numeric references are still decoded: "&amp;" gives "&" and U+263A is E2 98 BA
    // in UTF-8.
    EXPECT_EQ (selfReferring->getAllSubText(), juce::String (juce::CharPointer_UTF8 ("&\xe2\x98\xba")));

    // Nesting beyond the limit is refused (the framework recursed once per
    // level, and so does the XmlElement's destructor); the limit itself reads.
    const auto nested = [] (int depth) { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    EXPECT_NE (SafeFiles::parseXmlText (nested (SafeFiles::maxXmlDepth)), nullptr);
    EXPECT_EQ (SafeFiles::parseXmlText (nested (SafeFiles::maxXmlDepth + 1)), nullptr);
    EXPECT_EQ (SafeFiles::parseXmlText (nested (100000)), nullptr);

    // What the framework's writer writes reads back the same, control
    // characters and white space in attributes included.
    juce::XmlElement written ("Song");
    written.setAttribute ("Name", juce::String ("a\x01 \"b\"\r\n\t<&>"));
    written.createNewChildElement ("Track")->addTextElement ("  text  ");
    const auto back = SafeFiles::parseXmlText (written.toString());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&written, false)) << back->toString();
}

TEST_F (SafeFilesTest, FileTextsAreDecodedWithinTheirBytes)
{
    // "readable" is the answer of decodeText when other bytes are refused; "text" is what
    // readTextFile yields, which accepts every row.
    struct Case { const char* name; juce::MemoryBlock bytes; bool readable; juce::String text; };
    const auto bytes = [] (std::initializer_list<int> b)
    {
        juce::MemoryBlock m;
        for (auto v : b) m.append (&v, 1);
        return m;
    };
    // Bytes that are not UTF-8 are read one by one as Latin-1. For "overlong", 31 C0 B4 becomes
    // "1", U+00C0 and U+00B4, which UTF-8 writes as 31 C3 80 C2 B4.
    const Case cases[] {
        // Only a byte-order mark: the framework's decoder read one byte past the data.
        { "mark only", bytes ({ 0xef, 0xbb, 0xbf }), true, {} },
        { "mark and text", bytes ({ 0xef, 0xbb, 0xbf, 'h', 'i' }), true, "hi" },
        { "UTF-16", bytes ({ 0xff, 0xfe, 'o', 0, 'k', 0 }), true, "ok" },
        { "Latin-1", bytes ({ 'c', 0xe9 }), false, juce::String (juce::CharPointer_UTF8 ("c\xc3\xa9")) },
        // An overlong form is no UTF-8 (the framework read C0 B4 as "4").
        { "overlong", bytes ({ '1', 0xc0, 0xb4 }), false, juce::String (juce::CharPointer_UTF8 ("1\xc3\x80\xc2\xb4")) },
        { "surrogate", bytes ({ 0xed, 0xa0, 0x80 }), false, juce::String (juce::CharPointer_UTF8 ("\xc3\xad\xc2\xa0\xc2\x80")) },
        { "empty", {}, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch().getChildFile ("text.xml");
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());
        // The framework's replaceWithData deletes the file when given no bytes, so the empty row
        // keeps the file just created.
        if (! c.bytes.isEmpty())
            ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // Starts non-empty so that rows expecting an empty string prove the call overwrites it.
        juce::String text ("old");
        EXPECT_TRUE (SafeFiles::readTextFile (file, text));
        EXPECT_EQ (text, c.text);
        EXPECT_EQ (SafeFiles::decodeText (c.bytes.getData(), c.bytes.getSize(), text, SafeFiles::OtherBytes::refuse), c.readable);
    }
}

TEST_F (SafeFilesTest, UnreadableFilesAreSetAsideUnderNewNames)
{
    const auto file = scratch().getChildFile ("lib.xml");
    ASSERT_TRUE (file.replaceWithText ("<broken"));
    const auto first = SafeFiles::setAsideUnreadable (file);
    EXPECT_EQ (first.getFileName(), "lib.xml.unreadable");
    EXPECT_EQ (first.loadFileAsString(), "<broken");
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (file.replaceWithText ("<again"));
    // The first name is taken by now, so a number is added and the earlier copy keeps its bytes.
    EXPECT_EQ (SafeFiles::setAsideUnreadable (file).getFileName(), "lib.xml.unreadable-2");
    EXPECT_EQ (first.loadFileAsString(), "<broken");
}

TEST (SafeFilesNumbers, TextAndValuesAreChecked)
{
    // The fallback 5 is no row's parsed value. "1.5" must not read as 1, and 99999999999 exceeds
    // the largest int, 2147483647.
    struct IntCase { const char* text; int expected; };
    for (const auto& c : { IntCase { "12", 12 }, IntCase { "-3", -3 }, IntCase { " 7 ", 7 }, IntCase { "", 5 },
                           IntCase { "abc", 5 }, IntCase { "1.5", 5 }, IntCase { "99999999999", 5 }, IntCase { "-", 5 } })
        EXPECT_EQ (SafeFiles::parseIntOr (c.text, 5), c.expected) << c.text;

    // 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits, hence the 10. Text is taken whole or
    // not at all: "1-2" gives the fallback 2.0, not 1.
    struct DoubleCase { const char* text; double expected; };
    // Huge exponents overflowed an int in the framework's number reader:
    // 1e4294967297 read as 10.
    for (const auto& c : { DoubleCase { "0.5", 0.5 }, DoubleCase { "1e3", 1000.0 }, DoubleCase { "nan", 2.0 },
                           DoubleCase { "inf", 2.0 }, DoubleCase { "1e999", 2.0 }, DoubleCase { "", 2.0 }, DoubleCase { "x1", 2.0 },
                           DoubleCase { "1e4294967297", 2.0 }, DoubleCase { "1e99999999999", 2.0 }, DoubleCase { "+1.5", 1.5 },
                           DoubleCase { " -.25 ", -0.25 }, DoubleCase { "1-2", 2.0 }, DoubleCase { "+-1", 2.0 }, DoubleCase { "0x10", 2.0 } })
        EXPECT_EQ (SafeFiles::parseDoubleOr (c.text, 2.0), c.expected) << c.text;

    // NaN compares false with both limits, so it needs its own check to reach the fallback; 5.0 is
    // an ordinary number and is clamped to 1.0 instead.
    EXPECT_EQ (SafeFiles::clampedOr (std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 0.757f), 0.757f);
    EXPECT_EQ (SafeFiles::clampedOr (5.0f, 0.0f, 1.0f, 0.757f), 1.0f);
    EXPECT_EQ (SafeFiles::clampedOr (-3, 0, 7, 0), 0);

    // A Latin-1 byte is its own code point: E9 becomes C3 A9 and FF becomes C3 BF. The array has
    // no terminator, so its length is passed.
    const juce::uint8 latin1[] = { 'c', 0xe9, 0xff };
    EXPECT_EQ (SafeFiles::fromLatin1 (latin1, 3), juce::String (juce::CharPointer_UTF8 ("c\xc3\xa9\xc3\xbf")));
}
