#pragma once

#include "library/TV2DataSets.h"

#include <juce_core/juce_core.h>

/** Names of the folders that hold a song's media, and the checks for file
    names that come from outside (packages, stored references, typed names).

    The layout below the media base folder (the "AudioFileImportDirectory"
    option, or the documents folder):

        <base>/Tovrana2/<set-list name>_<set-list UUID>/<song name>_<song UUID>/

    The UUID suffix keeps folders apart when names repeat, and renaming a song
    moves nothing: media copied earlier stay where their tracks point.
*/
namespace MediaFolders
{
/** The folder below the base folder that holds every set list's media. */
constexpr const char* applicationFolderName = "Tovrana2";

/** Linux's NAME_MAX: the longest file name, in bytes of UTF-8. */
constexpr size_t maxNameBytes = 255;

/** The name with the characters " # @ , ; : < > * ^ | ? / \ and every control
    character removed, cut to at most 1024 characters. */
juce::String legalName (const juce::String& name);

/** True for the library's UUID texts: 32 hexadecimal digits. */
bool isLibraryUuid (const juce::String& text);

/** One folder name: the legal name, "_", the UUID. A UUID that is not 32
    hexadecimal digits (a hand-edited or foreign library) is replaced by a
    32-digit digest of its text, so the same record always gets the same
    folder and nothing it holds can reach outside. The name part is shortened
    (never inside a character) so the whole stays within `maxNameBytes`. */
juce::String folderName (const juce::String& name, const juce::String& uuid);

/** True when `name` can be used as one file name inside a folder: not empty,
    not "." or "..", no "/" or "\", no control characters, at most
    `maxNameBytes` bytes. */
bool isSafeFileName (const juce::String& name);

/** Why `name` cannot be one file name inside a folder, in words for the user
    ("the name is longer than the 255 bytes a file name may take", say); empty when isSafeFileName
    accepts it. */
juce::String whyNotAFileName (const juce::String& name);

/** True for a path that begins at the filesystem root. A path that begins
    with "~" is none: the framework reads it as a home folder, or keeps it
    relative to the working folder when there is no such user. */
bool isAbsolutePath (const juce::String& path);

/** The file called `name` inside `folder`: the one way a name from the user
    or from a file is joined to a folder. The framework's getChildFile reads a
    name that begins with "~" as a home folder ("~name" is the home of user
    "name", and a bare relative path when there is no such user); here every
    name that isSafeFileName accepts is a child, whatever its first
    character. An unsafe name, or no folder, gives File(). */
juce::File childFile (const juce::File& folder, const juce::String& name);

/** The same for a relative path of safe names joined by "/" (a folder of a
    set-list folder, say); File() when any part is unsafe or the path is
    empty or absolute, and then whyNot, when given, says why. */
juce::File childPath (const juce::File& folder, const juce::String& relativePath, juce::String* whyNot = nullptr);

/** The text after the last "/" or "\" (the whole text when there is none). */
juce::String lastComponent (const juce::String& name);

/** The media base folder: the local folder that the import-folder option
    names, or the documents folder when it names none. */
juce::File baseFolder (const juce::URL& importFolder);

/** The song's media folder below `baseFolder`. Nothing is created on disk.
    File() when no folder can be named there: no base folder, or a base whose
    path the joins do not keep (one that ends in "/." or "/..", say); whyNot,
    when given, then says so in words for the user. Every caller that writes
    a song's media goes through here and writes nothing without a folder. */
juce::File songMediaFolder (const juce::File& baseFolder, const TV2DataSets::SetListStructure& setList,
                            const TV2DataSets::SongStructure& song, juce::String* whyNot = nullptr);
}  // namespace MediaFolders
