#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** File and input-checking helpers shared by every store of the program.

    - Files that hold the user's data are written atomically: a temporary file
      in the same folder, then renamed over the target.
    - XML from files is parsed from its text, never from a File, so no
      external entity is read; tag names are compared ignoring case.
    - A file that cannot be read is set aside under a name that says so.
    - Numbers read from files are checked: finite and inside their range.
*/
namespace SafeFiles
{
/** Writes text (UTF-8, no byte-order mark) through a temporary file renamed
    over the target. Returns false, leaving the target as it was, on failure. */
bool writeTextAtomically (const juce::File& target, const juce::String& text);

/** Writes bytes through a temporary file renamed over the target. */
bool writeBytesAtomically (const juce::File& target, const void* data, size_t numBytes);

/** Writes whatever writeContent writes to the stream through a temporary file
    renamed over the target (writes larger than the stream's buffer go to the
    file without being copied). writeContent returns false to give up; the
    target then stays as it was. */
bool writeStreamAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                            size_t bufferSize = 16384);

/** Copies source to target through a temporary file (byte for byte). */
bool copyFileAtomically (const juce::File& source, const juce::File& target);

/** Parses XML text; nullptr when it does not parse.

    Every document from outside goes through here. The text is parsed by
    pugixml (a parser made for untrusted input: no document type processing,
    so no entity is expanded or read, and no recursion) and copied into the
    framework's XmlElement. Comments, processing instructions and the XML
    declaration are skipped; text that is only white space is dropped, as the
    framework's parser does. A document nested deeper than maxXmlDepth, or
    with an element of more than maxXmlAttributes attributes, is refused. */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** Reads a file's text (see readTextFile) and parses it; nullptr when
    missing or unparsable. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

inline constexpr int maxXmlDepth = 200;
inline constexpr int maxXmlAttributes = 512;

/** How bytes that are neither UTF-8 nor UTF-16 with a byte-order mark read. */
enum class OtherBytes
{
    refuse,   ///< the text is unreadable
    latin1    ///< each byte is one character
};

/** The text of a file's bytes: UTF-8 (a byte-order mark allowed) or UTF-16
    with its byte-order mark; other bytes as `otherBytes` says. Returns false
    when the text is unreadable (or too large for a String). */
bool decodeText (const void* data, size_t numBytes, juce::String& text, OtherBytes otherBytes);

/** Reads a whole file and decodes it as decodeText does. False when the file
    cannot be read or its text is unreadable. */
bool readTextFile (const juce::File& file, juce::String& text, OtherBytes otherBytes = OtherBytes::latin1);

/** Case-insensitive tag comparison (the framework's hasTagName asserts on case differences). */
bool tagIs (const juce::XmlElement& element, juce::StringRef tag) noexcept;

/** The first child with this tag (ignoring case), or nullptr. */
juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, juce::StringRef tag) noexcept;

/** Checks a properties file before the framework's PropertiesFile reads it
    (the framework parses the file itself, with a parser that hangs or
    recurses without limit on some documents). A file that does not parse
    here, has another root than rootTag or declares a document type is moved
    aside (see setAsideUnreadable) and the new file is returned. A readable
    file whose text is not the framework's own form of its tree is written
    back in that form, so the framework only ever reads what its writer
    wrote. Returns an invalid File when nothing was set aside. */
juce::File checkFrameworkPropertiesFile (const juce::File& file, juce::StringRef rootTag);

/** Moves an unreadable file aside as "<name>.unreadable" (or "<name>.unreadable-N"
    when that exists) and returns the new file; an invalid File on failure. */
juce::File setAsideUnreadable (const juce::File& file);

/** Decodes bytes as Latin-1 (each byte one character). */
juce::String fromLatin1 (const void* data, size_t numBytes);

/** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
    or code points above U+10FFFF), read up to a NUL or numBytes. */
bool isStrictUtf8 (const void* data, size_t numBytes) noexcept;

/** Decodes UTF-16 that starts with its byte-order mark (FF FE little-endian,
    FE FF big-endian; the mark is dropped). Strict: false, with text empty,
    without the mark, for an odd number of bytes, for a surrogate that is not
    one of a high-low pair, or for more than a String holds. A NUL ends the
    text, as it ends a String. */
bool decodeUtf16 (const void* data, size_t numBytes, juce::String& text);

//==============================================================================
/** value when finite, otherwise fallback. */
inline double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** value clamped to [lo, hi]; fallback when not finite. */
template <typename T>
T clampedOr (T value, T lo, T hi, T fallback) noexcept
{
    if constexpr (std::is_floating_point_v<T>)
        if (! std::isfinite (value))
            return fallback;
    return juce::jlimit (lo, hi, value);
}

/** The decimal number at the start of the text, as the C library's atoi
    reads it (blanks and a sign allowed, no digits gives 0), but saturating
    at the int range instead of overflowing. */
int leadingInt (const juce::String& text) noexcept;

/** Parses a whole decimal integer; fallback for empty or non-numeric text. */
int parseIntOr (const juce::String& text, int fallback) noexcept;

/** Parses a finite decimal number: optional sign, digits with an optional
    fraction, optional exponent, blanks around it; nothing else. Fallback for
    empty or other text, and for numbers a double cannot hold. Read without
    the framework's number reader, whose exponent overflows. */
double parseDoubleOr (const juce::String& text, double fallback) noexcept;
} // namespace SafeFiles
