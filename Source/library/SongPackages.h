#pragma once

#include "library/TV2DataSets.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Songs and set lists moved between machines: song packages and set-list
    packages (zip archives holding the song documents and the media), and
    unpacked set-list folders.

    A song package holds one entry per media file (its file name), then
    "Song.XML": a Song element with its Track children. A set-list package
    holds, for every song, a folder n (the song's position; "n_2", "n_3"...
    when positions repeat) with the song's media and "n/Song_n.XML", then
    "SetList.XML": a SetList element (Name, Notes, UUID) with a Song child
    (Folder, Name) per song. An unpacked set-list folder D holds
    "D.TV2setlist" and, per song folder F, "F/<last part of F>.TV2song" and
    the media.

    Everything here runs on a worker thread and touches no library record of
    the program: the export works on copies, and the import builds new
    records that the caller adds to the library on the message thread.

    Safety of what is read: every reader of an archive (the two package
    imports and unpackArchive) judges all entry names by one rule before it
    writes anything: a name that is not well-formed UTF-8, or not a relative
    path of safe file names, refuses the whole archive, and the reason names
    that entry. A media reference is tied to its file by the file name its
    link names (mediaFileName: the last component, whichever separator, a
    URL's escapes decoded, "+" read as a space), whatever machine the link was made on; the file
    lands in the song's media folder and nowhere else, and a reference that
    no file answers points there too, named missing. Video references never
    survive an import (videos are not packed).
    A failed or stopped import deletes every file it wrote; a failed or stopped
    export leaves no package file behind.
*/
namespace SongPackages
{
using SetListStructure = TV2DataSets::SetListStructure;
using SongStructure = TV2DataSets::SongStructure;

/** The media folder of a song of a set list (existing or not); File() when
    the song can have none, and then whyNot (when given) says why. */
using MediaFolderFor = std::function<juce::File (const SetListStructure&, const SongStructure&, juce::String* whyNot)>;

/** Asked between blocks of work; true stops the operation. May be empty. */
using ShouldStop = std::function<bool()>;

/** What an operation reports besides success. */
struct Report
{
    bool ok = false;
    bool stopped = false;
    juce::StringArray missingMedia;   ///< media files not packed, or not found in the package
    juce::StringArray failedSongs;    ///< songs of a set list that could not be read
    juce::String reason;              ///< why a refused import was refused, in words for the user
};

//==============================================================================
/** Writes a song package of the song into target (atomically: the file
    appears complete, or not at all). Media files that do not exist are
    left out and named in missingMedia; two files with one name get
    distinct entry names. */
Report exportSong (const SongStructure& song, const juce::File& target, const ShouldStop& shouldStop = {});

/** Writes a set-list package of the set list into target (atomically). */
Report exportSetList (const SetListStructure& setList, const juce::File& target, const ShouldStop& shouldStop = {});

//==============================================================================
/** Reads a song package into a new song for the set list (a new UUID; ID 0,
    set by the caller; its media extracted into its media folder). nullptr
    on failure, with every written file deleted again. */
std::unique_ptr<SongStructure> importSong (const juce::File& package, const SetListStructure& setList,
                                           const MediaFolderFor& mediaFolder, Report& report,
                                           const ShouldStop& shouldStop = {});

/** Reads a set-list package into a new set list (a new UUID; ID 0, set by the
    caller; songs with IDs 1, 2, 3... in document order). Songs whose
    document is missing or unreadable are left out and named in failedSongs.
    nullptr on failure, with every written file deleted again. */
std::unique_ptr<SetListStructure> importSetList (const juce::File& package, const MediaFolderFor& mediaFolder,
                                                 Report& report, const ShouldStop& shouldStop = {});

/** Reads an unpacked set-list folder into a new set list, copying the media
    into the songs' media folders. Song folders must lie inside the folder. */
std::unique_ptr<SetListStructure> importSetListFolder (const juce::File& folder, const MediaFolderFor& mediaFolder,
                                                       Report& report, const ShouldStop& shouldStop = {});

/** Unpacks every entry of an archive into folder, which must be new or empty.
    Refuses (false, folder emptied) an archive with an entry whose name is not
    well-formed UTF-8 or not a relative path of safe file names, a symbolic
    link, or any damaged entry; reason (when given) then says which and why. */
bool unpackArchive (const juce::File& archive, const juce::File& folder, const ShouldStop& shouldStop = {},
                    juce::String* reason = nullptr);

/** A name read from an archive as the user is shown it: control characters
    and bytes that are not well-formed UTF-8 written as \xNN, cut after 120
    characters. */
juce::String shownName (const std::string& rawName);
} // namespace SongPackages
