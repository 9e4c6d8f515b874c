/*
 * Pins down how text from a plugin UI document turns into integers, numbers, switches, colours and
 * strings, and how file names and raw bytes turn into resource names and text. Most cases are
 * tables of input and expected value, so a new rule means a new row. The attribute reader test
 * adds declared defaults to the same conversions.
 */
#include <gtest/gtest.h>

#include "ui/PluginUIResources.h"
#include "ui/PluginUIValues.h"

#include <limits>

using namespace PluginUIValues;

TEST (PluginUIValues, IntegersAndNumbersReadTheLeadingValueOnly)
{
    // Leading whitespace is skipped, a sign must touch its digits, and reading stops at the first
    // other character, so "4.9" gives 4 and "- 5" gives 0. Overflow sticks at the limit, and the
    // negative limit is -2147483647, not the lowest int.
    const struct { const char* text; int expected; } integers[] = {
        { "12", 12 },         { "  -7x", -7 }, { "+3", 3 },   { "4.9", 4 }, { "abc", 0 }, { "", 0 },
        { "- 5", 0 },         { "0x10", 0 },   { "\t 8 px", 8 },
        { "99999999999", std::numeric_limits<int>::max() },
        { "-99999999999", -std::numeric_limits<int>::max() },
    };
    for (auto& c : integers)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseInteger (c.text), c.expected);
    }

    // An exponent counts only when digits follow it: "2.5E-1" is 0.25, but "1e" is 1. A value too
    // large becomes 0 here, whereas parseInteger sticks at its limit.
    const struct { const char* text; double expected; } numbers[] = {
        { "0.75", 0.75 }, { "-12", -12.0 }, { "1e3", 1000.0 }, { "2.5E-1", 0.25 }, { ".5", 0.5 },
        { "1e", 1.0 },    { " 3px", 3.0 },  { "abc", 0.0 },    { "-", 0.0 },      { "", 0.0 },
        // Never an infinite value or NaN, whatever the text.
        { "inf", 0.0 },   { "nan", 0.0 },   { "1e999", 0.0 },  { "-1e999", 0.0 },  { "0x1p3", 0.0 },
    };
    for (auto& c : numbers)
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (parseNumber (c.text), c.expected);
    }
}

TEST (PluginUIValues, SwitchesAndColours)
{
    for (auto on : { "1", "True", "true", "yes", "Y", "  t" })
        EXPECT_TRUE (parseSwitch (on)) << on;

    for (auto off : { "0", "False", "no", "on", "", "  " })
        EXPECT_FALSE (parseSwitch (off)) << off;

    // The 0 of a "0x" prefix is itself a hexadecimal digit: "0xFF202020" leaves the nine digits
    // 0FF202020, and keeping the last eight drops it again.
    const struct { const char* text; juce::uint32 argb; } colours[] = {
        { "0xFF202020", 0xFF202020 }, { "#FF202020", 0xFF202020 }, { "ff202020", 0xFF202020 },
        { "202020", 0x00202020 },     // six digits: fully transparent
        { "", 0x00000000 },           { "none", 0x0000000E },       // only hexadecimal digits count ("e")
        { "0x1FF202020", 0xFF202020 }, // only the last eight digits count
        { "0x80-00-00-00", 0x80000000 },
    };
    for (auto& c : colours)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseColour (c.text).getARGB(), c.argb);
    }
}

TEST (PluginUIValues, TextContentJoinsTrimsAndDropsTabs)
{
    // Only the ends of the joined text are trimmed, so the space before x survives, while the tab
    // goes without leaving a space.
    const auto xml = juce::parseXML ("<Parameter>\n  <Label Color=\"0xFFFFFFFF\">MISSING\tFILE!</Label><b> x</b>\n</Parameter>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (textContent (*xml), "MISSINGFILE! x");
}

TEST (PluginUIValues, AttributeReaderUsesDeclaredDefaults)
{
    const std::vector<Attribute> declared = {
        { "ButtonType", Form::text, "Latch" },
        { "Frames", Form::integer, "2" },
        { "Color", Form::colour, "" },
        { "Mouse", Form::switchValue, "1" },
    };
    // The lower-case buttontype is a separate attribute, which a lookup ignoring case could
    // confuse with the empty ButtonType.
    const auto xml = juce::parseXML ("<SquareButton ButtonType=\"\" Frames=\"3\" buttontype=\"Momentary\"/>");
    ASSERT_NE (xml, nullptr);

    const AttributeReader read (xml.get(), declared);
    EXPECT_EQ (read.text ("ButtonType"), "") << "a present but empty attribute is not replaced by its default";
    EXPECT_EQ (read.integer ("Frames"), 3);
    EXPECT_TRUE (read.isEmpty ("Color"));
    EXPECT_EQ (read.colour ("Color").getARGB(), 0u);
    EXPECT_TRUE (read.switchOn ("Mouse"));
    EXPECT_TRUE (read.isPresent ("ButtonType"));
    // Presence concerns the element alone: Mouse reads as on through its default, yet is not
    // present.
    EXPECT_FALSE (read.isPresent ("Mouse"));

    const AttributeReader withoutElement (nullptr, declared);
    EXPECT_EQ (withoutElement.text ("ButtonType"), "Latch");
}

TEST (PluginUIResources, NamesAndEightBitDocumentText)
{
    // File names lose their hyphens, while document names keep them; dots become underscores in
    // both.
    EXPECT_EQ (PluginUIResources::resourceNameForFile ("icon_live-b128.png"), "icon_liveb128_png");
    EXPECT_EQ (PluginUIResources::resourceNameForFile ("LCD7segment.ttf"), "LCD7segment_ttf");
    EXPECT_EQ (PluginUIResources::resourceNameForDocument ("Bottom-Menu.v2.xml"), "Bottom-Menu_v2_xml");

    // Bytes above 127 are characters U+0080..U+00FF; the text ends at a zero byte.
    const char bytes[] = { '<', 'a', (char) 0xE9, (char) 0x80, 0, 'b' };
    const auto text = PluginUIResources::documentText ({ bytes, (int) sizeof (bytes) });
    ASSERT_EQ (text.length(), 4);
    EXPECT_EQ (text[2], (juce::juce_wchar) 0xE9);
    EXPECT_EQ (text[3], (juce::juce_wchar) 0x80);

    EXPECT_TRUE (PluginUIResources::documentText ({}).isEmpty());
    EXPECT_TRUE (PluginUIResources::findDocumentText ("NoSuchDocument.xml").isEmpty());
    EXPECT_FALSE (PluginUIResources::findImage ("no-such-image.png").isValid());
    EXPECT_EQ (PluginUIResources::findTypeface (""), nullptr);
}
