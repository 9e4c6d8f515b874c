#include "TV2LibraryDocument.h"

#include "SafeFiles.h"

#include <string>
#include <unistd.h>

namespace
{
constexpr const char* lineEnd = "\r\n";
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

/** Appends text with every line feed that has no carriage return before it
    given one (line breaks inside element text are written as they are by
    the framework). */
void appendWithCrLf (juce::MemoryOutputStream& out, const char* text, size_t size)
{
    size_t runStart = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
        {
            out.write (text + runStart, i - runStart);
            out.write ("\r", 1);
            runStart = i;
        }
    }
    out.write (text + runStart, size - runStart);
}

void appendSpaces (juce::MemoryOutputStream& out, int count)
{
    out.writeRepeatedByte (' ', (size_t) count);
}

/** The framework's text of one element as it stands at `indent` spaces in a
    document: its own lines and those of its children carry the indentation
    because every line end the framework writes is followed by it. Without
    the leading spaces of its first line and without a final line end. */
juce::MemoryBlock elementText (const juce::XmlElement& element, int indent)
{
    const std::string newLine = lineEnd + std::string ((size_t) indent, ' ');
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = false;
    format.newLineChars = newLine.c_str();

    juce::MemoryOutputStream raw;
    element.writeTo (raw, format);
    const auto size = raw.getDataSize() - newLine.size();

    juce::MemoryBlock text;
    juce::MemoryOutputStream out (text, false);
    appendWithCrLf (out, static_cast<const char*> (raw.getData()), size);
    out.flush();
    text.setSize (out.getDataSize());
    return text;
}

bool hasTextChild (const juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->isTextElement())
            return true;
    return false;
}
} // namespace

//==============================================================================
void TV2LibraryDocument::useFile (const juce::File& libraryFile)
{
    if (libraryFile == file)
        return;

    file = libraryFile;
    root.reset();
    texts.clear();
    knownBytes.reset();
    knownFileExists = false;
    examinedBytes.reset();
    examined = Disk::missing;
}

bool TV2LibraryDocument::decodeText (const juce::MemoryBlock& bytes, juce::String& text)
{
    if (bytes.getSize() >= (size_t) std::numeric_limits<int>::max())
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (int) bytes.getSize();
    const auto* u = static_cast<const juce::uint8*> (bytes.getData());
    const bool utf16 = size >= 2 && ((u[0] == 0xff && u[1] == 0xfe) || (u[0] == 0xfe && u[1] == 0xff));

    if (! utf16 && ! juce::CharPointer_UTF8::isValidString (data, size))
        return false;

    text = juce::String::createStringFromData (data, size);
    return true;
}

std::unique_ptr<juce::XmlElement> TV2LibraryDocument::parseLibrary (const juce::MemoryBlock& bytes)
{
    juce::String text;
    if (! decodeText (bytes, text))
        return nullptr;

    auto parsed = SafeFiles::parseXmlText (text);
    if (parsed == nullptr || ! SafeFiles::tagIs (*parsed, rootTag))
        return nullptr;
    return parsed;
}

TV2LibraryDocument::Disk TV2LibraryDocument::examine (bool keepTree)
{
    examinedBytes.reset();

    if (file == juce::File() || ! file.existsAsFile())
        return examined = Disk::missing;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return examined = Disk::unreadable;

    if (knownFileExists && bytes == knownBytes)
    {
        examinedBytes = std::move (bytes);
        return examined = Disk::known;
    }

    auto parsed = parseLibrary (bytes);
    if (parsed == nullptr)
        return examined = Disk::unreadable;

    if (! keepTree)
    {
        // Someone else wrote the file: saves merge into it as it is now.
        root = std::move (parsed);
        texts.clear();
        knownBytes = bytes;
        knownFileExists = true;
    }

    examinedBytes = std::move (bytes);
    return examined = Disk::library;
}

void TV2LibraryDocument::setTree (std::unique_ptr<juce::XmlElement> newRoot)
{
    root = std::move (newRoot);
    texts.clear();
}

void TV2LibraryDocument::adoptFile (std::unique_ptr<juce::XmlElement> newRoot, juce::MemoryBlock fileBytes)
{
    setTree (std::move (newRoot));
    knownBytes = std::move (fileBytes);
    knownFileExists = true;
}

void TV2LibraryDocument::prepareTexts()
{
    if (root == nullptr)
        return;

    juce::MemoryOutputStream scratch;
    writeFramed (scratch, *root, 0, 0);
}

void TV2LibraryDocument::songChanged (const juce::XmlElement* element)
{
    texts.erase (element);
}

void TV2LibraryDocument::structureChanged()
{
    // Removed elements may leave their addresses to new ones: no text is kept.
    texts.clear();
}

//==============================================================================
juce::File TV2LibraryDocument::backupFile() const
{
    return juce::File (file.getFullPathName() + ".bak");
}

bool TV2LibraryDocument::backUpExaminedFile()
{
    if (examined != Disk::known && examined != Disk::library)
        return false;

    const auto backup = backupFile();
    if (backup.isDirectory())
        return false;

    // The library file is only ever replaced, never rewritten in place, so a
    // second name for its data keeps the previous library byte for byte after
    // the new file has taken its place. A fixed temporary name: a link left by
    // an interrupted save is removed by the next one.
    const auto link = file.getSiblingFile ("." + backup.getFileName() + ".link");
    link.deleteFile();

    bool linked = ::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0
               && ::rename (link.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) == 0;
    link.deleteFile(); // left when the backup already was this very file

    if (! linked)
        linked = SafeFiles::writeBytesAtomically (backup, examinedBytes.getData(), examinedBytes.getSize());

    return linked;
}

juce::File TV2LibraryDocument::setAsideExaminedFile()
{
    const auto aside = SafeFiles::setAsideUnreadable (file);
    if (aside != juce::File())
        examined = Disk::missing;
    return aside;
}

//==============================================================================
const juce::MemoryBlock& TV2LibraryDocument::cachedText (const juce::XmlElement& element, int indent)
{
    auto found = texts.find (&element);
    if (found == texts.end())
        found = texts.emplace (&element, elementText (element, indent)).first;
    return found->second;
}

/*  The root and the set lists are written here as the framework writes them
    (start tag, each child on its own line two spaces further in, end tag);
    the songs inside them come from their kept texts. An element holding
    text between its children is left to the framework as a whole. */
void TV2LibraryDocument::writeFramed (juce::MemoryOutputStream& out, const juce::XmlElement& element, int indent, int depth)
{
    if (depth >= 2)
    {
        out << cachedText (element, indent);
        return;
    }

    if (element.isTextElement() || hasTextChild (element))
    {
        out << elementText (element, indent);
        return;
    }

    juce::XmlElement shell (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        shell.setAttribute (element.getAttributeName (i), element.getAttributeValue (i));

    const auto startTag = elementText (shell, indent); // "<Tag .../>"
    if (element.getFirstChildElement() == nullptr)
    {
        out << startTag;
        return;
    }

    out.write (startTag.getData(), startTag.getSize() - 2);
    out << ">";

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        out << lineEnd;
        appendSpaces (out, indent + 2);
        writeFramed (out, *child, indent + 2, depth + 1);
    }

    out << lineEnd;
    appendSpaces (out, indent);
    out << "</" << element.getTagName() << ">";
}

bool TV2LibraryDocument::write()
{
    if (root == nullptr || file == juce::File())
        return false;

    juce::MemoryBlock bytes;
    bytes.ensureSize (knownBytes.getSize() + 65536);
    {
        juce::MemoryOutputStream out (bytes, false);
        out << declaration;
        writeFramed (out, *root, 0, 0);
        out << lineEnd;
        out.flush();
        bytes.setSize (out.getDataSize());
    }

    examinedBytes.reset();
    if (! SafeFiles::writeBytesAtomically (file, bytes.getData(), bytes.getSize()))
        return false;

    knownBytes = std::move (bytes);
    knownFileExists = true;
    return true;
}
