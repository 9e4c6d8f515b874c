#include "TV2LibraryDocument.h"

#include "SafeFiles.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* lineEnd = "\r\n";
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// Writes of kept texts are larger than this and go to the file directly.
constexpr size_t fileBufferSize = 4096;

/** The framework's text of one element as it stands at `indent` spaces in a
    document, preceded by the line end and indentation that lead to it (when
    lineBefore is set): its own lines and those of its children carry the
    indentation because every line end the framework writes is followed by
    it. Line feeds inside element text, which the framework writes as they
    are, get a carriage return like every other line end. */
juce::MemoryBlock elementText (const juce::XmlElement& element, int indent, bool lineBefore)
{
    const std::string newLine = lineEnd + std::string ((size_t) indent, ' ');
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = false;
    format.newLineChars = newLine.c_str();

    juce::MemoryBlock text;
    {
        juce::MemoryOutputStream out (text, false);
        if (lineBefore)
            out << newLine.c_str();
        element.writeTo (out, format); // ends with a line end of its own, cut below
    }
    text.setSize (text.getSize() - newLine.size());

    const auto* bytes = static_cast<const char*> (text.getData());
    const auto size = text.getSize();
    bool bareLineFeed = false;
    for (size_t i = 0; i < size && ! bareLineFeed; ++i)
        bareLineFeed = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');

    if (! bareLineFeed)
        return text;

    juce::MemoryBlock withCrLf;
    {
        juce::MemoryOutputStream out (withCrLf, false);
        for (size_t i = 0; i < size; ++i)
        {
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                out.writeByte ('\r');
            out.writeByte (bytes[i]);
        }
    }
    return withCrLf;
}

bool hasTextChild (const juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->isTextElement())
            return true;
    return false;
}

/** The framework writes an element that follows text at no indentation, not
    at its depth's: a text written for a depth elsewhere would not be its
    text there. The program never writes such mixed content itself. */
bool hasElementAfterText (const juce::XmlElement& element, bool withinChildren)
{
    bool afterText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || (withinChildren && hasElementAfterText (*child, true)))
            return true;
    }
    return false;
}
} // namespace

//==============================================================================
bool TV2LibraryDocument::Identity::operator== (const Identity& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size
        && modified == other.modified && changed == other.changed;
}

std::optional<TV2LibraryDocument::Identity> TV2LibraryDocument::identityOf (const juce::File& f)
{
    struct stat info;
    if (f == juce::File() || ::stat (f.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    constexpr juce::int64 ns = 1000000000;
    return Identity { (juce::int64) info.st_dev, (juce::int64) info.st_ino, (juce::int64) info.st_size,
                      (juce::int64) info.st_mtim.tv_sec * ns + info.st_mtim.tv_nsec,
                      (juce::int64) info.st_ctim.tv_sec * ns + info.st_ctim.tv_nsec };
}

void TV2LibraryDocument::useFile (const juce::File& libraryFile)
{
    if (libraryFile == file)
        return;

    file = libraryFile;
    root.reset();
    texts.clear();
    known.reset();
    examined = Disk::missing;
}

std::unique_ptr<juce::XmlElement> TV2LibraryDocument::parseLibrary (const juce::MemoryBlock& bytes)
{
    // UTF-8 (a byte-order mark allowed) or UTF-16 with its mark; other bytes
    // make the file unreadable.
    juce::String text;
    if (! SafeFiles::decodeText (bytes.getData(), bytes.getSize(), text, SafeFiles::OtherBytes::refuse))
        return nullptr;

    auto parsed = SafeFiles::parseXmlText (text);
    if (parsed == nullptr || ! SafeFiles::tagIs (*parsed, rootTag))
        return nullptr;
    return parsed;
}

TV2LibraryDocument::Disk TV2LibraryDocument::examine (bool keepTree)
{
    if (file == juce::File() || ! file.existsAsFile())
        return examined = Disk::missing;

    const auto identity = identityOf (file);
    if (identity.has_value() && known == identity)
        return examined = Disk::known;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return examined = Disk::unreadable;

    auto parsed = parseLibrary (bytes);
    if (parsed == nullptr)
        return examined = Disk::unreadable;

    if (! keepTree)
    {
        // Someone else wrote the file: saves merge into it as it is now.
        root = std::move (parsed);
        texts.clear();
        known = identity;
    }

    return examined = Disk::library;
}

void TV2LibraryDocument::setTree (std::unique_ptr<juce::XmlElement> newRoot)
{
    root = std::move (newRoot);
    texts.clear();
}

void TV2LibraryDocument::adoptFile (std::unique_ptr<juce::XmlElement> newRoot, std::optional<Identity> fileIdentity)
{
    setTree (std::move (newRoot));
    known = fileIdentity;
}

bool TV2LibraryDocument::prepareTexts()
{
    if (root == nullptr)
        return false;

    if (hasElementAfterText (*root, false))
        return false;

    for (auto* setList = root->getFirstChildElement(); setList != nullptr; setList = setList->getNextElement())
    {
        if (setList->isTextElement())
            continue;

        // Written as a whole by the framework's writer (see writeFramed).
        if (hasTextChild (*setList))
        {
            if (hasElementAfterText (*setList, true))
                return false;
            continue;
        }

        for (auto* song = setList->getFirstChildElement(); song != nullptr; song = song->getNextElement())
            if (keptText (*song, 4).elementAfterText)
                return false;
    }

    return true;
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

    const bool wasKnown = known.has_value() && known == identityOf (file);
    bool done = ::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0
             && ::rename (link.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) == 0;
    link.deleteFile(); // left when the backup already was this very file

    // A new link changes the file's times, not the file.
    if (wasKnown)
        known = identityOf (file);

    if (! done)
        done = SafeFiles::copyFileAtomically (file, backup);

    return done;
}

juce::File TV2LibraryDocument::setAsideExaminedFile()
{
    const auto aside = SafeFiles::setAsideUnreadable (file);
    if (aside != juce::File())
        examined = Disk::missing;
    return aside;
}

//==============================================================================
const TV2LibraryDocument::KeptText& TV2LibraryDocument::keptText (const juce::XmlElement& element, int indent)
{
    auto found = texts.find (&element);
    if (found == texts.end())
        found = texts.emplace (&element, KeptText { elementText (element, indent, true),
                                                    hasElementAfterText (element, true) }).first;
    return found->second;
}

/*  The root and the set lists are written here as the framework writes them
    (start tag, each child on its own line two spaces further in, end tag);
    the songs inside them come with their kept texts. An element holding
    text between its children is left to the framework as a whole. */
bool TV2LibraryDocument::writeFramed (juce::OutputStream& out, const juce::XmlElement& element, int indent, int depth)
{
    if (! out.writeRepeatedByte (' ', (size_t) indent))
        return false;

    if (element.isTextElement() || hasTextChild (element))
    {
        const auto text = elementText (element, indent, false);
        return out.write (text.getData(), text.getSize());
    }

    juce::XmlElement shell (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        shell.setAttribute (element.getAttributeName (i), element.getAttributeValue (i));

    const auto startTag = elementText (shell, indent, false); // "<Tag .../>"
    if (element.getFirstChildElement() == nullptr)
        return out.write (startTag.getData(), startTag.getSize());

    if (! out.write (startTag.getData(), startTag.getSize() - 2) || ! out.write (">", 1))
        return false;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (depth + 1 >= 2)
        {
            const auto& text = keptText (*child, indent + 2).text;
            if (! out.write (text.getData(), text.getSize()))
                return false;
        }
        else if (! out.write (lineEnd, 2) || ! writeFramed (out, *child, indent + 2, depth + 1))
        {
            return false;
        }
    }

    out << lineEnd;
    out.writeRepeatedByte (' ', (size_t) indent);
    out << "</" << element.getTagName() << ">";
    return true;
}

bool TV2LibraryDocument::write()
{
    if (root == nullptr || file == juce::File())
        return false;

    const bool wholeAtOnce = ! prepareTexts();
    const bool written = SafeFiles::writeStreamAtomically (file, [this, wholeAtOnce] (juce::OutputStream& out) {
        if (! out.write (declaration, std::strlen (declaration)))
            return false;

        if (wholeAtOnce)
        {
            const auto text = elementText (*root, 0, false);
            if (! out.write (text.getData(), text.getSize()))
                return false;
        }
        else if (! writeFramed (out, *root, 0, 0))
        {
            return false;
        }

        return out.write (lineEnd, 2);
    }, fileBufferSize);

    if (! written)
        return false;

    known = identityOf (file);
    return true;
}
