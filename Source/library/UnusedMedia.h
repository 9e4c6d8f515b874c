#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** Finding and removing the media files below the media root that no song of
    the library names any more.

    The message thread takes a Snapshot of the library (the media root and
    every local file that a track, a song's MIDI file or a song's video
    names); everything else here runs on a worker and touches only the disk.

    Symbolic links are never followed and never removed: a link to a folder
    is not descended into (a link to the home folder does not make home files
    candidates, a link cycle does not recurse) and a link to a file is left
    where it is. Paths are compared in their canonical form (symbolic links
    in the stored paths resolved) without regard to letter case, so a file
    named through another spelling or through a link still counts as used.
*/
namespace UnusedMedia
{
struct Snapshot
{
    juce::File root;             // the media root; never removed itself
    juce::StringArray usedPaths; // full paths of every local media file named by the library
};

/** Appends every entry below folder (hidden ones included), each folder
    followed by its contents; symbolic links are listed but not followed.
    Stops early when cancel becomes true. */
void scanDirectory (const juce::File& folder, juce::Array<juce::File>& entries,
                    const std::atomic<bool>* cancel = nullptr);

/** The canonical form of a path for comparison: symbolic links resolved
    where the path exists, then lower-cased. */
juce::String comparablePath (const juce::File& file);

struct Candidates
{
    juce::File root;                 // the media root, symbolic links resolved
    juce::Array<juce::File> files;   // regular files that nothing names
    juce::Array<juce::File> folders; // every real folder below the root
    juce::int64 totalBytes = 0;
};

/** Lists the root and keeps the regular files that the snapshot does not
    name. An empty result when the root does not exist. */
Candidates findUnused (const Snapshot& snapshot, const std::atomic<bool>* cancel = nullptr);

/** Drops the candidates that the snapshot names (the library may have
    changed since they were found) and recounts the total. */
void dropUsed (Candidates& candidates, const Snapshot& snapshot);

struct Removal
{
    juce::Array<juce::File> moved, failed;
    juce::int64 bytesMoved = 0;
    int foldersDeleted = 0;
};

/** Moves every candidate file that still is a regular file to the trash
    through moveToTrash (a failure is recorded and the rest go on), then
    deletes the candidate folders that are empty, deepest first (a folder
    left empty by the removal of its empty subfolders goes too). Nothing
    outside the root is touched and the root stays. */
Removal remove (const Candidates& candidates, const std::function<bool (const juce::File&)>& moveToTrash);

/** The number of "/" in a path: folders with more go first. */
int depthOf (const juce::File& folder);
} // namespace UnusedMedia
