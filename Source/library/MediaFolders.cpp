/*
 * Builds the folder path for a song's media and joins names to a folder so that none of them can
 * lead outside it. Each join goes through childFile, which refuses what whyNotAFileName objects to
 * and answers with File(). Because childFile also gives File() for a folder that is File(),
 * songMediaFolder can chain three joins and look at the last result alone. folderName builds names
 * that pass the same check, so when a song's folder cannot be made the cause lies in the base
 * folder.
 */
#include "library/MediaFolders.h"

#include "library/LocalMediaFile.h"

namespace MediaFolders
{
namespace
{
bool isControl (juce::juce_wchar c) noexcept
{
    // Covers 0x00 to 0x1f and 0x7f to 0x9f; the no-break space at 0xa0 is the first character
    // above them that stays.
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

size_t utf8Bytes (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

/** `text` cut at a character boundary so it takes at most `maxBytes`. */
juce::String cutToBytes (const juce::String& text, size_t maxBytes)
{
    if (utf8Bytes (text) <= maxBytes)
        return text;

    juce::String result;
    size_t used = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const auto bytes = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        // Stops before the character that would pass the limit: "aéé" cut to 4 bytes gives "aé",
        // as 1 + 2 = 3 fits and 3 + 2 does not.
        if (used + bytes > maxBytes)
            break;
        result += juce::String::charToString (c);
        used += bytes;
    }
    return result;
}
/** 32 hexadecimal digits that depend only on `text`. */
juce::String digest (const juce::String& text)
{
    // Padding each hash to 16 digits keeps the digest at 32 even when a hash has leading zeros.
    auto hex = [] (juce::int64 value) { return juce::String::toHexString (value).paddedLeft ('0', 16); };
    return hex (text.hashCode64()) + hex (("~" + text).hashCode64());
}
}  // namespace

juce::String legalName (const juce::String& name)
{
    static const juce::String removed ("\"#@,;:<>*^|?/\\");

    juce::String result;
    int kept = 0;
    // The limit counts kept characters, not bytes, so the result can still be too long for a file
    // name; folderName makes the byte cut.
    for (auto p = name.getCharPointer(); ! p.isEmpty() && kept < 1024; ++p)
    {
        const auto c = *p;
        if (isControl (c) || removed.containsChar (c))
            continue;
        result += juce::String::charToString (c);
        ++kept;
    }
    return result;
}

bool isLibraryUuid (const juce::String& text)
{
    return text.length() == 32 && text.containsOnly ("0123456789abcdefABCDEF");
}

juce::String folderName (const juce::String& name, const juce::String& uuid)
{
    // The suffix is 33 bytes of ASCII ("_" and 32 digits), which leaves 255 - 33 = 222 for the
    // name. It is never shortened, and a name with no legal character still gives a usable folder
    // name.
    const auto suffix = "_" + (isLibraryUuid (uuid) ? uuid : digest (uuid));
    const auto room = maxNameBytes - utf8Bytes (suffix);
    return cutToBytes (legalName (name), room) + suffix;
}

bool isSafeFileName (const juce::String& name)
{
    return whyNotAFileName (name).isEmpty();
}

juce::String whyNotAFileName (const juce::String& name)
{
    if (name.isEmpty())
        return "a name is empty";
    if (name == "." || name == "..")
        return "\"" + name + "\" names no file";
    // Bytes count, not characters: 128 letters of two bytes each take 256 and are refused.
    if (utf8Bytes (name) > maxNameBytes)
        return "the name is longer than the " + juce::String ((int) maxNameBytes) + " bytes a file name may take";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '/' || *p == '\\')
            return "a file name holds no \"/\" or \"\\\"";
        if (isControl (*p))
            return "the name holds a control character";
    }
    return {};
}

bool isAbsolutePath (const juce::String& path)
{
    return path.startsWithChar (juce::File::getSeparatorChar());
}

juce::File childFile (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! isSafeFileName (name))
        return {};

    // Built from the folder's absolute path, so the name is never parsed on
    // its own; a safe name holds no separator, "." or "..", so nothing in it
    // is read as a path step either.
    const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    // The File constructor may tidy the path it is given, so the result counts only when its
    // parent and its name come back exactly as asked for.
    return child.getParentDirectory() == folder && child.getFileName() == name ? child : juce::File();
}

juce::File childPath (const juce::File& folder, const juce::String& relativePath, juce::String* whyNot)
{
    auto refuse = [whyNot] (const juce::String& reason)
    {
        // Written on a refusal only; after a success the caller's text is as it was before the
        // call.
        if (whyNot != nullptr)
            *whyNot = reason;
        return juce::File();
    };

    if (folder == juce::File())
        return refuse ("there is no folder to put it in");
    if (relativePath.isEmpty())
        return refuse ("no name was given");
    if (relativePath.startsWithChar ('/'))
        return refuse ("it is no path inside the folder");

    auto file = folder;
    // Empty tokens are kept, so "a//b" and "a/" each hold an empty part and are refused, as is
    // ".." at any depth.
    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", ""))
    {
        if (const auto why = whyNotAFileName (part); why.isNotEmpty())
            return refuse (why);
        if ((file = childFile (file, part)) == juce::File())
            return refuse ("\"" + part + "\" cannot be joined to " + folder.getFullPathName());
    }
    return file;
}

juce::String lastComponent (const juce::String& name)
{
    // With neither separator both searches give -1, and substring (0) is the whole text. In
    // "C:\Stems\A.wav" the last "\" is at 8, so the name starts at 9.
    const auto cut = juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\'));
    return name.substring (cut + 1);
}

juce::File baseFolder (const juce::URL& importFolder)
{
    const auto folder = localMediaFile (importFolder);
    return folder != juce::File() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File songMediaFolder (const juce::File& baseFolder, const TV2DataSets::SetListStructure& setList,
                            const TV2DataSets::SongStructure& song, juce::String* whyNot)
{
    const auto folder = childFile (childFile (childFile (baseFolder, applicationFolderName), folderName (setList.Name, setList.UUID)),
                                   folderName (song.Name, song.UUID));

    // A refused join gives no folder, never a path of its own (the
    // filesystem root, the working folder) to write the media into.
    if (folder == juce::File() && whyNot != nullptr)
        *whyNot = baseFolder == juce::File()
                      ? juce::String ("there is no import folder for the song's media")
                      : "no media folder for the song can be made in the import folder \"" + baseFolder.getFullPathName() + "\"";
    return folder;
}
}  // namespace MediaFolders
