#include "SafeFiles.h"

namespace SafeFiles
{
bool writeStreamAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                            size_t bufferSize)
{
    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile(), bufferSize);
        if (! out.openedOk())
            return false;

        if (! writeContent (out))
            return false;

        out.flush(); // also waits until the data is on the disk
        if (out.getStatus().failed() || temp.getFile().getSize() != out.getPosition())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

bool writeBytesAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    return writeStreamAtomically (target, [data, numBytes] (juce::OutputStream& out) {
        return numBytes == 0 || out.write (data, numBytes);
    });
}

bool writeTextAtomically (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return writeBytesAtomically (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    juce::MemoryBlock bytes;
    if (! source.loadFileAsData (bytes))
        return false;
    return writeBytesAtomically (target, bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    if (text.trim().isEmpty())
        return nullptr;

    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;
    return parseXmlText (file.loadFileAsString());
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

juce::File setAsideUnreadable (const juce::File& file)
{
    auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    for (int n = 2; aside.exists(); ++n)
        aside = file.getSiblingFile (file.getFileName() + ".unreadable-" + juce::String (n));

    return file.moveFileTo (aside) ? aside : juce::File();
}

juce::String fromLatin1 (const void* data, size_t numBytes)
{
    juce::String result;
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
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = std::min<juce::int64> (value * 10 + (c - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

int parseIntOr (const juce::String& text, int fallback) noexcept
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10)
        return fallback;

    const auto value = t.getLargeIntValue();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return (int) value;
}

double parseDoubleOr (const juce::String& text, double fallback) noexcept
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return fallback;

    const auto value = t.getDoubleValue();
    return std::isfinite (value) ? value : fallback;
}
} // namespace SafeFiles
