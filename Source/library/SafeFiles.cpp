/*
 * Writes files so that a failure leaves the old content in place, and turns bytes of uncertain
 * origin into text, XML trees and numbers. The writers all end in writeStreamAtomically, which
 * fills a temporary file and then swaps it in. Reading runs from bytes through decodeText to
 * parseXmlText, where pugixml parses and copyTree rebuilds the result as the framework's elements.
 * checkFrameworkPropertiesFile uses both directions: it reads a file, then rewrites it or moves it
 * aside. Failures are reported by return value: false, null, File() or the caller's fallback.
 */
#include "SafeFiles.h"

#include <pugixml.hpp>

#include <charconv>
#include <vector>

namespace SafeFiles
{
bool writeStreamAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                            size_t bufferSize)
{
    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;

    // The temporary file lies beside the target, so the swap stays within one folder. Its
    // destructor deletes what is left of it, which lets each early return below leave the target
    // untouched and no debris behind.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner block closes the stream before the temporary file takes the target's place.
        juce::FileOutputStream out (temp.getFile(), bufferSize);
        if (! out.openedOk())
            return false;

        if (! writeContent (out))
            return false;

        out.flush(); // also waits until the data is on the disk
        // The size comparison catches data that the stream accepted but that did not all reach the
        // file.
        if (out.getStatus().failed() || temp.getFile().getSize() != out.getPosition())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

bool writeBytesAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    return writeStreamAtomically (target, [data, numBytes] (juce::OutputStream& out) {
        // Zero bytes make an empty file and count as success; write is not called then, so data
        // may be null.
        return numBytes == 0 || out.write (data, numBytes);
    });
}

bool writeTextAtomically (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, which does not belong in the file.
    return writeBytesAtomically (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    // The source is held in memory whole before the target is touched: an unreadable source
    // changes nothing, and a large one needs as much memory.
    juce::MemoryBlock bytes;
    if (! source.loadFileAsData (bytes))
        return false;
    return writeBytesAtomically (target, bytes.getData(), bytes.getSize());
}

namespace
{
    juce::String utf8Text (const pugi::char_t* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** Copies pugixml's tree into the framework's, without recursion. Children
        are put in front of their parent's list in reverse order (appending
        walks the whole list each time); neighbouring text is joined. */
    std::unique_ptr<juce::XmlElement> copyTree (const pugi::xml_node& top)
    {
        // A node still to be copied. target is not owned: it belongs to the tree under root, which
        // outlives the list. The top element has depth 1.
        struct Pending
        {
            pugi::xml_node source;
            juce::XmlElement* target;
            int depth;
        };

        auto root = std::make_unique<juce::XmlElement> (utf8Text (top.name()));
        std::vector<Pending> pending { { top, root.get(), 1 } };

        while (! pending.empty())
        {
            // Taking the newest entry first does not disturb the document's order, since an
            // element is placed in its parent before it is queued.
            const auto item = pending.back();
            pending.pop_back();

            int numAttributes = 0;
            for (auto a = item.source.first_attribute(); a; a = a.next_attribute())
            {
                // Giving up here or at the depth limit frees the part built so far, as root owns
                // it all.
                if (++numAttributes > maxXmlAttributes)
                    return nullptr;
                item.target->setAttribute (juce::Identifier (utf8Text (a.name())), utf8Text (a.value()));
            }

            for (auto child = item.source.last_child(); child; child = child.previous_sibling())
            {
                if (child.type() == pugi::node_element)
                {
                    // An element at the deepest level may still hold text and attributes, but no
                    // child element.
                    if (item.depth >= maxXmlDepth)
                        return nullptr;

                    // The raw pointer is handed to the parent on the next line, which then owns
                    // it; the queue just borrows it.
                    auto* element = new juce::XmlElement (utf8Text (child.name()));
                    item.target->insertChildElement (element, 0);
                    pending.push_back ({ child, element, item.depth + 1 });
                }
                else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                {
                    auto text = utf8Text (child.value());
                    auto* first = item.target->getFirstChildElement();

                    // The walk runs backwards, so earlier text goes in front of what is there:
                    // "a", a comment and "b" give "ab". A CDATA section always starts a text
                    // element of its own, though plain text before it is joined to it.
                    if (child.type() == pugi::node_pcdata && first != nullptr && first->isTextElement())
                        first->setText (text + first->getText());
                    else
                        item.target->insertChildElement (juce::XmlElement::createTextElement (text), 0);
                }
            }
        }

        return root;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    if (text.trim().isEmpty())
        return nullptr;

    const auto utf8 = text.toUTF8();
    pugi::xml_document doc;
    // With these flags pugixml leaves out comments, processing instructions, the document type and
    // text that is all white space. Line ends become "\n", and tabs or line breaks inside
    // attribute values are kept, which its default flags would turn into spaces.
    const auto parsed = doc.load_buffer (utf8.getAddress(), utf8.sizeInBytes() - 1,
                                         pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol,
                                         pugi::encoding_utf8);
    if (! parsed)
        return nullptr;

    const auto top = doc.document_element();
    if (! top)
        return nullptr;

    // pugixml's nodes live inside doc, which ends with this function, so the caller needs a full
    // copy.
    return copyTree (top);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    juce::String text;
    if (! file.existsAsFile() || ! readTextFile (file, text))
        return nullptr;
    return parseXmlText (text);
}

bool isStrictUtf8 (const void* data, size_t numBytes) noexcept
{
    // No overlong forms (the framework's check takes C0 B4 for "4"), no
    // surrogates, nothing above U+10FFFF. A NUL ends the text, as it ends a
    // String.
    const auto* p = static_cast<const juce::uint8*> (data);
    const auto n = numBytes;
    for (size_t i = 0; i < n;)
    {
        const auto c = p[i];
        if (c == 0)
            return true;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        juce::uint32 min = 0, cp = 0;
        // The lead byte gives the length, its own bits of the code point, and the smallest value
        // that length may hold. E2 82 AC starts with 2, grows to 0x82 and then to 0x20AC; that is
        // at least 0x800, so it passes.
        if ((c & 0xe0) == 0xc0)      { length = 2; min = 0x80;    cp = c & 0x1fu; }
        else if ((c & 0xf0) == 0xe0) { length = 3; min = 0x800;   cp = c & 0x0fu; }
        else if ((c & 0xf8) == 0xf0) { length = 4; min = 0x10000; cp = c & 0x07u; }
        else
            return false;

        // A character cut off by the end of the data makes the whole text invalid, and the loop
        // below never reads past it.
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3fu);
        }

        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

bool decodeUtf16 (const void* data, size_t numBytes, juce::String& text)
{
    text.clear();

    const auto* p = static_cast<const juce::uint8*> (data);
    // The byte-order mark is required, so two bytes is the least, and an odd count cannot be whole
    // units. The upper bound keeps sizes within an int.
    if (numBytes < 2 || numBytes % 2 != 0 || numBytes >= (size_t) std::numeric_limits<int>::max() / 2)
        return false;

    const bool bigEndian = p[0] == 0xfe && p[1] == 0xff;
    if (! bigEndian && ! (p[0] == 0xff && p[1] == 0xfe))
        return false;

    const auto unitAt = [p, bigEndian] (size_t i)
    { return bigEndian ? (juce::uint32) ((p[i] << 8) | p[i + 1]) : (juce::uint32) (p[i] | (p[i + 1] << 8)); };

    std::vector<juce::juce_wchar> chars;
    chars.reserve (numBytes / 2);

    for (size_t i = 2; i < numBytes; i += 2)
    {
        auto c = unitAt (i);
        if (c == 0)
            break;

        // The second half of a pair is consumed with its first half below, so one met here stands
        // alone and is refused.
        if (c >= 0xdc00 && c <= 0xdfff)
            return false;

        if (c >= 0xd800 && c <= 0xdbff)
        {
            if (i + 2 >= numBytes)
                return false;
            const auto low = unitAt (i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return false;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i skips the second half.
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }

        chars.push_back ((juce::juce_wchar) c);
    }

    // String reads up to a zero, so the list needs one; data that is just the mark gives an empty
    // text and true.
    chars.push_back (0);
    text = juce::String (juce::CharPointer_UTF32 (chars.data()));
    return true;
}

bool decodeText (const void* data, size_t numBytes, juce::String& text, OtherBytes otherBytes)
{
    text.clear();

    if (numBytes >= (size_t) std::numeric_limits<int>::max() / 2)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto size = (int) numBytes;

    // This test must come first: FF and FE never occur in UTF-8, so marked UTF-16 would otherwise
    // be refused or read as Latin-1.
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        text = juce::String::createStringFromData (bytes, size);
        return true;
    }

    // The framework's own decoder reads one byte past a text that is only
    // a byte-order mark: the mark is skipped here and the rest is read with
    // its size.
    auto* start = reinterpret_cast<const char*> (bytes);
    auto remaining = size;
    if (remaining >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        start += 3;
        remaining -= 3;
    }

    // Latin-1 can be tried only after this check, because it accepts all bytes and would hide
    // valid UTF-8.
    if (isStrictUtf8 (start, (size_t) remaining))
    {
        text = juce::String::fromUTF8 (start, remaining);
        return true;
    }

    if (otherBytes == OtherBytes::refuse)
        return false;

    text = fromLatin1 (start, (size_t) remaining);
    return true;
}

bool readTextFile (const juce::File& file, juce::String& text, OtherBytes otherBytes)
{
    juce::MemoryBlock bytes;
    text.clear();
    return file.loadFileAsData (bytes) && decodeText (bytes.getData(), bytes.getSize(), text, otherBytes);
}

bool tagIs (const juce::XmlElement& element, juce::StringRef tag) noexcept
{
    return element.getTagName().equalsIgnoreCase (tag);
}

juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, juce::StringRef tag) noexcept
{
    for (auto* child : parent.getChildIterator())
        if (tagIs (*child, tag))
            return child;
    return nullptr;
}

// File() means there was no file, the file can stay, or it could not be moved aside; otherwise the
// result is where the unreadable file went.
juce::File checkFrameworkPropertiesFile (const juce::File& file, juce::StringRef rootTag)
{
    if (! file.existsAsFile())
        return {};

    juce::String text;
    const auto xml = readTextFile (file, text) ? parseXmlText (text) : nullptr;
    // The document type is searched for in the text because the parsed tree no longer shows it.
    if (xml == nullptr || ! tagIs (*xml, rootTag) || text.containsIgnoreCase ("<!DOCTYPE"))
        return setAsideUnreadable (file);

    // Rewriting makes the file hold the text the framework itself writes for this tree. A file
    // already in that form is not written again.
    if (const auto frameworkForm = xml->toString(); frameworkForm != text)
        if (! writeTextAtomically (file, frameworkForm))
            return setAsideUnreadable (file);

    return {};
}

juce::File setAsideUnreadable (const juce::File& file)
{
    // An earlier copy is never overwritten: "a.xml" goes to "a.xml.unreadable", then
    // "a.xml.unreadable-2", "-3" and so on.
    auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    for (int n = 2; aside.exists(); ++n)
        aside = file.getSiblingFile (file.getFileName() + ".unreadable-" + juce::String (n));

    return file.moveFileTo (aside) ? aside : juce::File();
}

juce::String fromLatin1 (const void* data, size_t numBytes)
{
    juce::String result;
    // A Latin-1 character takes at most two bytes in UTF-8, so this is room enough without
    // growing.
    result.preallocateBytes (numBytes * 2);
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < numBytes; ++i)
        result += juce::String::charToString ((juce::juce_wchar) bytes[i]);
    return result;
}

int leadingInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    // Stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives 0. The
    // value is held at 2147483648, one above the largest int: long input cannot overflow, and the
    // smallest int is still exact once negated.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = std::min<juce::int64> (value * 10 + (c - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

int parseIntOr (const juce::String& text, int fallback) noexcept
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t;
    // At most ten digits keeps the 64-bit conversion below from overflowing; leading zeros count,
    // so eleven digits give the fallback even for a small number.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10)
        return fallback;

    const auto value = t.getLargeIntValue();
    // Out of range means the fallback here, where leadingInt would clamp: "2147483648" is refused.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return (int) value;
}

double parseDoubleOr (const juce::String& text, double fallback) noexcept
{
    const auto t = text.trim();
    // start and end point into t, which therefore has to stay alive and unchanged until the parse
    // is done.
    const auto* start = t.toRawUTF8();
    const auto* end = start + t.getNumBytesAsUTF8();
    auto* digits = start;
    if (digits != end && (*digits == '+' || *digits == '-'))
        ++digits;

    // Only digits or a point may follow the sign ("inf", "nan" and hex are
    // not numbers here); from_chars then reads it without locale or overflow.
    // It takes a minus sign itself, but no plus sign.
    if (digits == end || ! ((*digits >= '0' && *digits <= '9') || *digits == '.'))
        return fallback;

    double value = 0.0;
    const auto [last, error] = std::from_chars (*start == '+' ? digits : start, end, value, std::chars_format::general);
    // All of the text must be used up, so "1.5x" is refused, and "1e999" fails as out of range.
    if (error != std::errc() || last != end || ! std::isfinite (value))
        return fallback;
    return value;
}

} // namespace SafeFiles
