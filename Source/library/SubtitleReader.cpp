/*
 * Turns the bytes of a subtitle file into timed cues. readFile loads the bytes and hands them to
 * parse, which decodes them, splits them into trimmed lines and walks these block by block,
 * reading times through readTimingLine and parseTime. Bad blocks are only counted, while a refused
 * file is reported through the result's error text. Nothing is shared between calls.
 */
#include "library/SubtitleReader.h"

#include "library/SafeFiles.h"

namespace SubtitleReader
{
namespace
{
/** Reads 1..maxDigits decimal digits from p; false when there are none or more. */
bool readNumber (juce::String::CharPointerType& p, int maxDigits, int& value)
{
    // The digits are consumed from the caller's pointer, which on success stands at the first
    // character after them. The digit limit also keeps value from overflowing.
    value = 0;
    int digits = 0;
    while (p.isDigit())
    {
        if (++digits > maxDigits)
            return false;
        value = value * 10 + (int) (p.getAndAdvance() - '0');
    }
    return digits > 0;
}

bool isCueNumber (const juce::String& line)
{
    // The empty test is needed because containsOnly is true for an empty text.
    return line.isNotEmpty() && line.containsOnly ("0123456789");
}

/** A line "start --> end [anything]" whose two times read. */
bool readTimingLine (const juce::String& line, double& start, double& end)
{
    const auto arrow = line.indexOf ("-->");
    if (arrow < 0)
        return false;

    // Trimmed first, since a leading space would otherwise cut the text to nothing. "00:00:04,500
    // X1:40" is cut to "00:00:04,500".
    const auto endText = line.substring (arrow + 3).trim().upToFirstOccurrenceOf (" ", false, false)
                             .upToFirstOccurrenceOf ("\t", false, false);
    // start may already be set when the end time fails, so callers must ignore both on false.
    return parseTime (line.substring (0, arrow).trim(), start) && parseTime (endText, end);
}

juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    while (! p.isEmpty())
    {
        const auto c = *p;
        if (c == '\r' || c == '\n')
        {
            // Empty lines are kept because they separate blocks: "a\r\n\r\nb" gives "a", "" and
            // "b".
            lines.add (juce::String (lineStart, p));
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
        }
        else
        {
            ++p;
        }
    }

    if (lineStart != p)
        lines.add (juce::String (lineStart, p));
    return lines;
}
} // namespace

bool decodeText (const void* data, size_t size, juce::String& text)
{
    text.clear();
    auto* bytes = static_cast<const juce::uint8*> (data);

    // A zero character ends a line here (it would end the text otherwise).
    const bool utf16 = size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    if (utf16)
    {
        juce::MemoryBlock copy (bytes, size);
        auto* units = static_cast<juce::uint8*> (copy.getData());
        const auto lineEndAt = bytes[0] == 0xff ? 0 : 1; // the low byte of a unit
        // Starts after the byte-order mark. A zero unit becomes 0a 00 when the low byte comes
        // first, otherwise 00 0a.
        for (size_t i = 2; i + 1 < size; i += 2)
            if (units[i] == 0 && units[i + 1] == 0)
                units[i + (size_t) lineEndAt] = '\n';
        return SafeFiles::decodeUtf16 (units, size, text);
    }

    // Left in, the mark would precede the first cue number, which would then no longer be digits
    // only.
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0)
        return true;

    juce::MemoryBlock copy (bytes, size);
    auto* chars = static_cast<char*> (copy.getData());
    for (size_t i = 0; i < size; ++i)
        if (chars[i] == 0)
            chars[i] = '\n';

    // The size is compared before it is cast to int. A lone byte e9 is not valid UTF-8, so such a
    // text is read as Latin-1.
    if (size < (size_t) std::numeric_limits<int>::max() && juce::CharPointer_UTF8::isValidString (chars, (int) size))
        text = juce::String::fromUTF8 (chars, (int) size);
    else
        text = SafeFiles::fromLatin1 (chars, size);
    return true;
}

bool parseTime (juce::StringRef text, double& seconds)
{
    auto p = text.text;
    int hours = 0, minutes = 0, secs = 0, millis = 0;

    if (! readNumber (p, 2, hours) || p.getAndAdvance() != ':')
        return false;
    if (! readNumber (p, 2, minutes) || minutes > 59 || p.getAndAdvance() != ':')
        return false;
    if (! readNumber (p, 2, secs) || secs > 59)
        return false;

    // At the end of the text this is the terminating zero; the separator test then fails before
    // readNumber could read beyond it.
    const auto separator = p.getAndAdvance();
    if ((separator != ',' && separator != '.') || ! readNumber (p, 3, millis) || ! p.isEmpty())
        return false;

    // "01:02:03,450" gives 3600 + 120 + 3 + 0.45 = 3723.45. seconds is written only on success.
    seconds = hours * 3600.0 + minutes * 60.0 + secs + millis / 1000.0;
    return true;
}

Result parse (const void* data, size_t size)
{
    Result result;
    if ((juce::int64) size > maxFileBytes)
    {
        result.error = tooLargeText;
        return result;
    }

    juce::String decoded;
    if (! decodeText (data, size, decoded))
    {
        result.error = brokenUtf16Text;
        return result;
    }

    auto lines = splitLines (decoded);
    // Trimming makes a line of blanks count as empty, so it ends a block too.
    for (auto& line : lines)
        line = line.trim();

    const int n = lines.size();
    int i = 0;
    while (i < n)
    {
        if (lines[i].isEmpty())
        {
            ++i;
            continue;
        }

        // The block: an optional cue number, the timing line, the text.
        if (isCueNumber (lines[i]) && i + 1 < n && lines[i + 1].isNotEmpty())
            ++i;

        Cue cue;
        const bool timed = readTimingLine (lines[i], cue.start, cue.end);
        // Advances even when the line was no timing line, so the loop always ends.
        ++i;

        // The text runs to an empty line, or to the next block's timing line
        // (with its cue number) where the empty line is missing.
        juce::StringArray text;
        double s = 0.0, e = 0.0;
        while (i < n && lines[i].isNotEmpty() && ! readTimingLine (lines[i], s, e))
            text.add (lines[i++]);
        // The loop above stopped at a timing line, so a last text line of digits is the next
        // block's cue number: after "Hello", "2" only "Hello" stays.
        if (i < n && lines[i].isNotEmpty() && text.size() > 0 && isCueNumber (text[text.size() - 1]))
            text.remove (text.size() - 1);

        if (! timed)
        {
            ++result.skippedBlocks;
            continue;
        }

        // Tested before adding: 5000 cues pass, one more refuses the file and drops those already
        // read.
        if ((int) result.cues.size() >= maxCues)
        {
            result.cues.clear();
            result.error = tooManyText;
            return result;
        }

        cue.text = text.joinIntoString (" ").substring (0, maxTextLength);
        result.cues.push_back (std::move (cue));
    }

    if (result.cues.empty())
        result.error = noneText;
    return result;
}

Result readFile (const juce::File& file)
{
    Result result;
    if (! file.existsAsFile())
    {
        result.error = unreadableText;
        return result;
    }

    if (file.getSize() > maxFileBytes)
    {
        result.error = tooLargeText;
        return result;
    }

    juce::MemoryBlock bytes;
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.error = unreadableText;
        return result;
    }

    // Asks for one byte over the limit, so a file that grew after the size test is refused by
    // parse, not cut short.
    in.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1);
    return parse (bytes.getData(), bytes.getSize());
}
} // namespace SubtitleReader
