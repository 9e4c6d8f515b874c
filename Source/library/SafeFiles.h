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

/** Parses XML text; nullptr when it does not parse. */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** Reads a file's text and parses it; nullptr when missing or unparsable. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

/** Case-insensitive tag comparison (the framework's hasTagName asserts on case differences). */
bool tagIs (const juce::XmlElement& element, juce::StringRef tag) noexcept;

/** The first child with this tag (ignoring case), or nullptr. */
juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, juce::StringRef tag) noexcept;

/** Moves an unreadable file aside as "<name>.unreadable" (or "<name>.unreadable-N"
    when that exists) and returns the new file; an invalid File on failure. */
juce::File setAsideUnreadable (const juce::File& file);

/** Decodes bytes as Latin-1 (each byte one character). */
juce::String fromLatin1 (const void* data, size_t numBytes);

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

/** Parses a finite decimal number; fallback for empty, non-numeric or non-finite text. */
double parseDoubleOr (const juce::String& text, double fallback) noexcept;
} // namespace SafeFiles
