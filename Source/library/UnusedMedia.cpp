/*
 * Lists everything below the media root, sorts it into folders and regular files, and keeps the
 * files whose path is not among the used ones. findUnused builds the Candidates, dropUsed narrows
 * them against another snapshot, and remove works through them, looking at each entry on disk
 * again because it may have changed since the scan. Both sides of a comparison go through
 * comparablePath, so they must keep sharing it.
 */
#include "library/UnusedMedia.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace UnusedMedia
{
namespace
{
enum class Kind
{
    missing,
    link,
    folder,
    file,
    other
};

/** What the entry itself is, without following a link. */
Kind kindOf (const juce::File& f)
{
    struct stat info {};
    // lstat describes a link itself, where stat would describe its target. Any failure counts as
    // missing, not just an absent entry.
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return Kind::missing;
    if (S_ISLNK (info.st_mode))
        return Kind::link;
    if (S_ISDIR (info.st_mode))
        return Kind::folder;
    if (S_ISREG (info.st_mode))
        return Kind::file;
    return Kind::other;
}

/** The path with symbolic links resolved, when it exists. */
juce::File resolvedRoot (const juce::File& f)
{
    auto path = f.getFullPathName();
    // With a null buffer realpath allocates the result, which has to be freed here. It fails for a
    // path that does not exist, and the path then stays as given.
    if (char* resolved = ::realpath (path.toRawUTF8(), nullptr))
    {
        path = juce::String::fromUTF8 (resolved);
        std::free (resolved);
    }
    return juce::File (path);
}

bool cancelled (const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

// Relative entries are skipped, since a File needs an absolute path. The sort is case-sensitive to
// match the ordering that the binary search in contains relies on; the paths are lower-cased
// already.
std::unique_ptr<juce::StringArray> comparableSet (const Snapshot& snapshot)
{
    auto used = std::make_unique<juce::StringArray>();
    for (const auto& path : snapshot.usedPaths)
        if (juce::File::isAbsolutePath (path))
            used->add (comparablePath (juce::File (path)));
    used->sort (false);
    return used;
}

bool contains (const juce::StringArray& sorted, const juce::String& path)
{
    const auto it = std::lower_bound (sorted.begin(), sorted.end(), path);
    return it != sorted.end() && *it == path;
}
} // namespace

void scanDirectory (const juce::File& folder, juce::Array<juce::File>& entries, const std::atomic<bool>* cancel)
{
    // A link given as the folder yields nothing, which is why findUnused resolves the root before
    // scanning.
    if (kindOf (folder) != Kind::folder)
        return;

    // Collected first, so the directory iterator is finished before the recursion opens the next
    // level.
    juce::Array<juce::File> children;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        children.add (entry.getFile());

    for (const auto& child : children)
    {
        if (cancelled (cancel))
            return;

        entries.add (child);
        if (kindOf (child) == Kind::folder)
            scanDirectory (child, entries, cancel);
    }
}

juce::String comparablePath (const juce::File& file)
{
    return resolvedRoot (file).getFullPathName().toLowerCase();
}

Candidates findUnused (const Snapshot& snapshot, const std::atomic<bool>* cancel)
{
    Candidates result;
    result.root = resolvedRoot (snapshot.root);
    juce::Array<juce::File> entries;
    scanDirectory (result.root, entries, cancel);

    const auto used = comparableSet (snapshot);
    for (const auto& entry : entries)
    {
        // A scan that was cancelled leaves only part of the entries, so the result is given up
        // rather than returned incomplete.
        if (cancelled (cancel))
            return {};

        switch (kindOf (entry))
        {
            case Kind::folder: result.folders.add (entry); break;
            case Kind::file:
                if (! contains (*used, comparablePath (entry)))
                {
                    result.files.add (entry);
                    result.totalBytes += juce::jmax ((juce::int64) 0, entry.getSize());
                }
                break;
            case Kind::missing:
            case Kind::link:
            case Kind::other: break;
        }
    }

    return result;
}

void dropUsed (Candidates& candidates, const Snapshot& snapshot)
{
    const auto used = comparableSet (snapshot);
    candidates.totalBytes = 0;
    // Runs backwards so that removing an item does not shift those still to be visited. The total
    // is summed afresh from the files that stay.
    for (int i = candidates.files.size(); --i >= 0;)
    {
        const auto& f = candidates.files.getReference (i);
        if (contains (*used, comparablePath (f)))
            candidates.files.remove (i);
        else
            candidates.totalBytes += juce::jmax ((juce::int64) 0, f.getSize());
    }
}

// For example, "/m/a/b" gives 3 and "/m/a" gives 2.
int depthOf (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    int count = 0;
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '/')
            ++count;
    return count;
}

Removal remove (const Candidates& candidates, const std::function<bool (const juce::File&)>& moveToTrash)
{
    Removal result;
    const auto& root = candidates.root;
    // The root is not a child of itself, so this test also keeps it from being deleted.
    const auto inside = [&root] (const juce::File& f) { return f.isAChildOf (root); };

    for (const auto& file : candidates.files)
    {
        // Gone, replaced by a link or a folder meanwhile, or not below the root: left alone.
        if (! inside (file) || kindOf (file) != Kind::file)
            continue;

        // Read before the move, as the file is gone from this path afterwards.
        const auto size = juce::jmax ((juce::int64) 0, file.getSize());
        // Counts as moved only when the callback reports success and the path is really empty;
        // without a callback each file is recorded as failed.
        if (moveToTrash != nullptr && moveToTrash (file) && kindOf (file) == Kind::missing)
        {
            result.moved.add (file);
            result.bytesMoved += size;
        }
        else
        {
            result.failed.add (file);
        }
    }

    // Each folder is counted when its turn comes, after those below it. If "/m/a" holds only an
    // empty "/m/a/b", b goes first and a is then empty too.
    auto folders = candidates.folders;
    std::stable_sort (folders.begin(), folders.end(),
                      [] (const juce::File& a, const juce::File& b) { return depthOf (a) > depthOf (b); });

    for (const auto& folder : folders)
    {
        if (! inside (folder) || kindOf (folder) != Kind::folder)
            continue;

        // Hidden entries count: a folder is empty only when it holds nothing.
        if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0 && folder.deleteFile())
            ++result.foldersDeleted;
    }

    return result;
}
} // namespace UnusedMedia
