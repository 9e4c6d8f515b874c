#include "library/SongPackages.h"

#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "library/NewSongs.h"
#include "library/SafeFiles.h"
#include "library/TV2FileManager.h"
#include "library/Zip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace SongPackages
{
namespace
{
constexpr auto songDocument = "Song.XML";
constexpr auto setListDocument = "SetList.XML";

/** Thrown to end an import that met something it refuses. */
struct Refused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::string utf8 (const juce::String& s) { return s.toStdString(); }

bool stopRequested (const ShouldStop& shouldStop) { return shouldStop && shouldStop(); }

/** What an exception says, for the user: the zip class's texts without
    their category ("miniz: ", "minidocx: "). */
juce::String reasonOf (const std::exception& e)
{
    juce::String text;
    SafeFiles::decodeText (e.what(), std::strlen (e.what()), text, SafeFiles::OtherBytes::latin1);
    for (const auto* category : { "miniz: ", "minidocx: " })
        if (text.startsWith (category))
            return text.substring ((int) std::strlen (category));
    return text;
}

juce::String quoted (const juce::String& name) { return "'" + shownName (name.toStdString()) + "'"; }
juce::String quoted (const std::string& name) { return "'" + shownName (name) + "'"; }

/** What is wrong with the name of an archive's entry ("leaves <where>", or
    another complaint), or nothing when it is a relative path of safe file
    names (a trailing "/" marks a folder). The name is judged as bytes before
    it becomes text: the framework reads a stray byte of a broken UTF-8
    sequence as anything, "/" included. */
juce::String entryNameProblem (const std::string& rawName, const char* where)
{
    if (rawName.find ('\0') != std::string::npos || ! SafeFiles::isStrictUtf8 (rawName.data(), rawName.size()))
        return "does not have a well-formed UTF-8 name";

    const auto name = juce::String::fromUTF8 (rawName.data(), (int) rawName.size());
    const auto path = name.trimCharactersAtEnd ("/");
    const auto parts = juce::StringArray::fromTokens (path, "/", "");
    if (name.startsWithChar ('/') || name.containsChar ('\\') || parts.contains (".."))
        return juce::String ("leaves ") + where;
    if (path.isEmpty() || ! std::all_of (parts.begin(), parts.end(), [] (const juce::String& p) { return MediaFolders::isSafeFileName (p); }))
        return "is not a usable file name";
    return {};
}

/** Every reader of an archive calls this once it is open and before it
    writes anything: one entry whose name fails entryNameProblem refuses the
    whole archive, naming that entry. where names the folder the entries
    must stay in, as the user knows it. */
void checkEntryNames (const minidocx::Zip& zip, const char* where)
{
    for (const auto& entry : zip.getEntries())
        if (const auto problem = entryNameProblem (entry.name, where); problem.isNotEmpty())
            throw Refused ("entry " + quoted (entry.name).toStdString() + " " + problem.toStdString());
}

/** The rest of the rule an unpacked archive keeps, judged on every entry
    before the first is written: no symbolic link, and each file named once,
    where no folder is (ignoring ASCII letter case, as the archive's own
    lookup does). */
void checkEntriesUnpackable (const minidocx::Zip& zip)
{
    const auto keyOf = [] (std::string name)
    {
        while (! name.empty() && name.back() == '/')
            name.pop_back();
        return minidocx::Zip::lookupKey (name);
    };

    const auto refuse = [] (const std::string& name, const char* problem)
    { throw Refused ("entry " + quoted (name).toStdString() + problem); };

    std::map<std::string, std::string> files; // key -> the first entry's name
    std::set<std::string> folders;
    for (const auto& entry : zip.getEntries())
    {
        if (entry.isSymlink)
            refuse (entry.name, " is a symbolic link");

        const auto key = keyOf (entry.name);
        for (auto cut = key.rfind ('/'); cut != std::string::npos && cut > 0; cut = key.rfind ('/', cut - 1))
        {
            const auto folder = key.substr (0, cut);
            if (const auto file = files.find (folder); file != files.end())
                refuse (file->second, " clashes with another entry");
            folders.insert (folder);
        }

        if (entry.isDirectory)
        {
            if (const auto file = files.find (key); file != files.end())
                refuse (file->second, " clashes with another entry");
            folders.insert (key);
        }
        else if (const auto first = files.find (key); first != files.end())
            refuse (first->second, ": duplicate entry name");
        else if (folders.count (key) != 0)
            refuse (entry.name, " clashes with another entry");
        else
            files.emplace (key, entry.name);
    }
}

/** Files and folders an import created, removed again unless it is kept. */
class Undo
{
public:
    ~Undo()
    {
        if (kept)
            return;
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            it->deleteFile();
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            it->deleteRecursively();
    }

    /** Creates the folder (and its parents); the ones it created are removed on undo. */
    void makeFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return;
        auto topMissing = folder;
        while (! topMissing.getParentDirectory().isDirectory() && topMissing.getParentDirectory() != topMissing)
            topMissing = topMissing.getParentDirectory();
        if (! folder.createDirectory())
            throw Refused ("cannot create the media folder");
        folders.push_back (topMissing);
    }

    void wrote (const juce::File& file) { files.push_back (file); }
    void keep() { kept = true; }

private:
    std::vector<juce::File> files, folders;
    bool kept = false;
};

std::unique_ptr<juce::XmlElement> parseDocument (const std::string& bytes, const char* rootTag)
{
    juce::String text;
    if (! SafeFiles::decodeText (bytes.data(), bytes.size(), text, SafeFiles::OtherBytes::latin1))
        return nullptr;
    auto xml = SafeFiles::parseXmlText (text);
    return xml != nullptr && SafeFiles::tagIs (*xml, rootTag) ? std::move (xml) : nullptr;
}

void addText (minidocx::Zip& zip, const juce::String& name, const juce::String& text)
{
    const auto bytes = text.toStdString();
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    zip.addEntry (utf8 (name), in, std::chrono::system_clock::now());
}

juce::String documentText (const juce::XmlElement& element)
{
    return element.toString(); // declaration, CRLF line ends, wrapped at 60 columns
}

//==============================================================================
/** Media of a song to pack: entry names unique within their folder (ignoring
    case); a reference whose file name had to change names the new one. */
struct MediaList
{
    std::vector<std::pair<juce::String, juce::File>> entries;
    juce::StringArray usedNames;

    void take (juce::URL& reference, const juce::String& folderPrefix, Report& report)
    {
        if (reference.isEmpty())
            return;

        // A missing file keeps its name too (a link of another machine
        // included), so that no other file's entry answers its reference on
        // import.
        const auto file = localMediaFile (reference);
        auto name = mediaFileName (reference);
        for (int n = 2; usedNames.contains (name, true); ++n)
            name = file.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + file.getFileExtension();
        usedNames.add (name);

        // The import reads a link's name as packages do ("+" a space): a
        // local link that reads otherwise there is written as the framework
        // writes a file's link, which every reading agrees on.
        const auto readsAsItsFile = [&] { return mediaFileName (reference, UrlPlus::space) == file.getFileName(); };

        if (! file.existsAsFile())
        {
            if (file != juce::File() && ! readsAsItsFile())
                reference = juce::URL (file);
            report.missingMedia.add (file == juce::File() ? reference.toString (false) : file.getFullPathName());
            return;
        }

        if (name != file.getFileName() || ! readsAsItsFile())
            reference = juce::URL (MediaFolders::childFile (file.getParentDirectory(), name));
        entries.emplace_back (folderPrefix + name, file);
    }
};

/** A copy of the song whose references name its entries, and its media. */
SongStructure packableSong (const SongStructure& song, const juce::String& folderPrefix, MediaList& media, Report& report)
{
    SongStructure copy (song);
    for (auto& track : copy.tracks)
        media.take (track.fileURL, folderPrefix, report);
    media.take (copy.midifileURL, folderPrefix, report);
    return copy;
}

Report writePackage (const juce::File& target, const ShouldStop& shouldStop,
                     const std::function<void (minidocx::Zip&)>& fill, Report report)
{
    report.ok = SafeFiles::writeStreamAtomically (target, [&] (juce::OutputStream& out)
    {
        try
        {
            minidocx::Zip zip;
            zip.shouldStop = shouldStop;
            zip.openForOutputStream (&out);
            fill (zip);
            return zip.close();
        }
        catch (const std::exception&)
        {
            return false;
        }
    }, 1 << 16);
    report.stopped = ! report.ok && stopRequested (shouldStop);
    return report;
}

//==============================================================================
/** Brings one media reference of an imported song into its media folder. */
class MediaImporter
{
public:
    /** caseBlind: the source finds its files ignoring ASCII letter case (an
        archive does; a folder does not), so two references that differ
        only so are one file. */
    MediaImporter (const MediaFolderFor& folderFor, const SetListStructure& setList, const SongStructure& song,
                   Undo& undoIn, Report& reportIn, bool caseBlind)
        : mediaFolder (folderFor (setList, song, &whyNoFolder)), undo (undoIn), report (reportIn), ignoreCase (caseBlind) {}

    /** Points the reference at its file in the media folder and calls bring
        (source name, target) to fill it, once per name; a file that does not
        come is named missing. A link whose name can be no file here names no
        file of the source either: it is missing and cleared. */
    void resolve (juce::URL& reference, const std::function<bool (const juce::String&, const juce::File&)>& bring)
    {
        if (reference.isEmpty())
            return;

        const auto name = mediaFileName (reference, UrlPlus::space);
        if (! MediaFolders::isSafeFileName (name))
        {
            report.missingMedia.add (reference.toString (false));
            reference = juce::URL();
            return;
        }

        const auto target = MediaFolders::childFile (mediaFolder, name);

        // A reference that another one already brought names the same file,
        // the one written (or missing) under the first reference's name.
        const auto key = ignoreCase ? foldAscii (name) : name;
        if (const auto found = done.find (key); found != done.end())
        {
            reference = juce::URL (found->second.target);
            if (! found->second.present)
                report.missingMedia.addIfNotAlreadyThere (name);
            return;
        }

        // A song without media needs no folder; one with media is refused.
        if (mediaFolder == juce::File())
            throw Refused (whyNoFolder.isNotEmpty() ? whyNoFolder.toStdString() : std::string ("the song has no media folder"));

        reference = juce::URL (target);
        undo.makeFolder (mediaFolder);
        const auto present = bring (name, target);
        done[key] = { target, present };
        if (! present)
            report.missingMedia.add (name);
    }

private:
    static juce::String foldAscii (const juce::String& name)
    {
        juce::String folded;
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            folded << (*p >= 'A' && *p <= 'Z' ? (juce::juce_wchar) (*p - 'A' + 'a') : *p);
        return folded;
    }

    struct Brought
    {
        juce::File target;
        bool present = false;
    };

    juce::String whyNoFolder;
    juce::File mediaFolder;
    Undo& undo;
    Report& report;
    bool ignoreCase;
    std::map<juce::String, Brought> done;
};

/** A new song from its document: a new UUID, no video, ID left to the caller. */
std::unique_ptr<SongStructure> songFromDocument (const juce::XmlElement& songXml)
{
    auto song = std::make_unique<SongStructure>();
    NewSongs::giveFreshUUIDs (*song, false);
    TV2FileManager::LoadSongBasicData (&songXml, song.get());
    TV2FileManager::Song_From_XML_to_Data (&songXml, song.get());

    // Videos are never packed: a reference to the exporting machine's file
    // would only probe this machine's paths.
    song->videoURL = juce::URL();
    song->videoEnable = false;
    song->videoDisplay = 0;
    return song;
}

/** The song of a package document with its media extracted from the archive
    under folderPrefix. */
std::unique_ptr<SongStructure> extractSongFromZip (const SetListStructure& setList, const juce::XmlElement& songXml,
                                                   minidocx::Zip& zip, const juce::String& folderPrefix,
                                                   const MediaFolderFor& mediaFolderFor, Undo& undo, Report& report)
{
    auto song = songFromDocument (songXml);
    MediaImporter importer (mediaFolderFor, setList, *song, undo, report, true);

    const auto bring = [&] (const juce::String& name, const juce::File& target)
    {
        const auto entry = utf8 (folderPrefix + name);
        if (! zip.hasEntry (entry))
            return false;

        target.deleteFile(); // the file holds exactly the entry's bytes
        undo.wrote (target);
        juce::FileOutputStream out (target, 16384);
        if (out.failedToOpen())
            throw Refused ("the media file " + quoted (target.getFullPathName()).toStdString() + " cannot be written");
        try
        {
            zip.extractFileToStream (entry, out);
        }
        catch (const std::exception& e)
        {
            if (zip.shouldStop && zip.shouldStop())
                throw;
            throw Refused ("entry " + quoted (entry).toStdString() + ": " + reasonOf (e).toStdString());
        }
        out.flush();
        if (out.getStatus().failed())
            throw Refused ("the media file " + quoted (target.getFullPathName()).toStdString() + " cannot be written");
        return true;
    };

    for (auto& track : song->tracks)
        importer.resolve (track.fileURL, bring);
    importer.resolve (song->midifileURL, bring);
    return song;
}

/** A new set list from a SetList root: its name and notes, a new UUID. */
std::unique_ptr<SetListStructure> setListFromDocument (const juce::XmlElement& root)
{
    auto setList = std::make_unique<SetListStructure>();
    setList->ID = 0;
    setList->UUID = juce::Uuid().toString();
    setList->Name = root.getStringAttribute ("Name");
    setList->Notes = root.getStringAttribute ("Notes");
    return setList;
}
} // namespace

//==============================================================================
Report exportSong (const SongStructure& song, const juce::File& target, const ShouldStop& shouldStop)
{
    Report report;
    MediaList media;
    const auto copy = packableSong (song, {}, media, report);

    return writePackage (target, shouldStop, [&] (minidocx::Zip& zip)
    {
        for (const auto& [name, file] : media.entries)
            zip.addFile (utf8 (name), file);
        addText (zip, songDocument, documentText (*TV2FileManager::createSongElementWithTracks (copy)));
    }, report);
}

Report exportSetList (const SetListStructure& setList, const juce::File& target, const ShouldStop& shouldStop)
{
    Report report;
    juce::XmlElement root ("SetList");
    root.setAttribute ("Name", setList.Name);
    root.setAttribute ("Notes", setList.Notes);
    root.setAttribute ("UUID", setList.UUID);

    // Songs that share a position get folders of their own.
    struct Packed
    {
        juce::String folder;
        SongStructure song;
        MediaList media;
    };
    std::vector<std::unique_ptr<Packed>> songs;
    juce::StringArray folders;
    for (const auto& song : setList.songs)
    {
        auto folder = juce::String (song.Position);
        for (int n = 2; folders.contains (folder); ++n)
            folder = juce::String (song.Position) + "_" + juce::String (n);
        folders.add (folder);

        auto packed = std::make_unique<Packed>();
        packed->folder = folder;
        packed->song = packableSong (song, folder + "/", packed->media, report);
        songs.push_back (std::move (packed));

        auto* child = root.createNewChildElement ("Song");
        child->setAttribute ("Folder", folder);
        child->setAttribute ("Name", juce::File::createLegalFileName (song.Name));
    }

    return writePackage (target, shouldStop, [&] (minidocx::Zip& zip)
    {
        for (const auto& packed : songs)
        {
            for (const auto& [name, file] : packed->media.entries)
                zip.addFile (utf8 (name), file);
            addText (zip, packed->folder + "/Song_" + packed->folder + ".XML",
                     documentText (*TV2FileManager::createSongElementWithTracks (packed->song)));
        }
        addText (zip, setListDocument, documentText (root));
    }, report);
}

//==============================================================================
namespace
{
/** Opens a package, reads its document (the entry documentName, root tag
    rootTag) and has build make the result from it. nullptr when the package
    cannot be read or build throws; every file written meanwhile is deleted. */
template <typename Result>
std::unique_ptr<Result> readPackage (const juce::File& package, const char* documentName, const char* rootTag,
                                     Report& report, const ShouldStop& shouldStop,
                                     const std::function<std::unique_ptr<Result> (minidocx::Zip&, const juce::XmlElement&, Undo&)>& build)
{
    report = {};
    juce::FileInputStream in (package);
    if (in.failedToOpen())
    {
        report.reason = "the file cannot be read";
        return nullptr;
    }

    Undo undo;
    try
    {
        minidocx::Zip zip;
        zip.shouldStop = shouldStop;
        zip.openForInputStream (&in);
        checkEntryNames (zip, "the package folder");
        if (! zip.hasEntry (documentName))
        {
            report.reason = juce::String ("the package holds no \"") + documentName + "\"";
            return nullptr;
        }

        const auto root = parseDocument (zip.extractFileToString (documentName), rootTag);
        if (root == nullptr)
        {
            report.reason = juce::String ("\"") + documentName + "\" is not a " + rootTag + " document";
            return nullptr;
        }

        auto result = build (zip, *root, undo);
        undo.keep();
        report.ok = true;
        return result;
    }
    catch (const std::exception& e)
    {
        report.stopped = stopRequested (shouldStop);
        report.reason = report.stopped ? juce::String ("stopped") : reasonOf (e);
        return nullptr;
    }
}
} // namespace

std::unique_ptr<SongStructure> importSong (const juce::File& package, const SetListStructure& setList,
                                           const MediaFolderFor& mediaFolder, Report& report,
                                           const ShouldStop& shouldStop)
{
    return readPackage<SongStructure> (package, songDocument, "Song", report, shouldStop,
                                       [&] (minidocx::Zip& zip, const juce::XmlElement& root, Undo& undo)
                                       { return extractSongFromZip (setList, root, zip, {}, mediaFolder, undo, report); });
}

std::unique_ptr<SetListStructure> importSetList (const juce::File& package, const MediaFolderFor& mediaFolder,
                                                 Report& report, const ShouldStop& shouldStop)
{
    return readPackage<SetListStructure> (package, setListDocument, "SetList", report, shouldStop,
                                          [&] (minidocx::Zip& zip, const juce::XmlElement& root, Undo& undo)
    {
        auto setList = setListFromDocument (root);
        for (auto* child : root.getChildIterator())
        {
            if (! SafeFiles::tagIs (*child, "Song"))
                continue;

            const auto folder = child->getStringAttribute ("Folder");
            const auto entry = folder + "/Song_" + folder + ".XML";
            std::unique_ptr<juce::XmlElement> songXml;
            if (MediaFolders::isSafeFileName (folder) && zip.hasEntry (utf8 (entry)))
                songXml = parseDocument (zip.extractFileToString (utf8 (entry)), "Song");
            if (songXml == nullptr)
            {
                report.failedSongs.add (folder);
                continue;
            }

            auto song = extractSongFromZip (*setList, *songXml, zip, folder + "/", mediaFolder, undo, report);
            NewSongs::add (*setList, std::move (*song), NewSongs::Place::asRecorded);
        }
        return setList;
    });
}

std::unique_ptr<SetListStructure> importSetListFolder (const juce::File& folder, const MediaFolderFor& mediaFolder,
                                                       Report& report, const ShouldStop& shouldStop)
{
    report = {};
    const auto setListFile = MediaFolders::childFile (folder, folder.getFileName() + ".TV2setlist");
    const auto root = SafeFiles::parseXmlFile (setListFile);
    if (root == nullptr || ! SafeFiles::tagIs (*root, "SetList"))
    {
        report.reason = setListFile.existsAsFile() ? "\"" + setListFile.getFileName() + "\" is not a SetList document"
                                                   : "the folder holds no \"" + setListFile.getFileName() + "\"";
        return nullptr;
    }

    Undo undo;
    try
    {
        auto setList = setListFromDocument (*root);
        for (auto* child : root->getChildIterator())
        {
            if (! SafeFiles::tagIs (*child, "Song"))
                continue;

            // A song folder is a relative path of safe names inside the set-list folder.
            const auto path = child->getStringAttribute ("Folder");
            const auto songFolder = MediaFolders::childPath (folder, path);
            std::unique_ptr<juce::XmlElement> songXml;
            if (songFolder != juce::File() && songFolder.isAChildOf (folder) && ! songFolder.isSymbolicLink())
                songXml = SafeFiles::parseXmlFile (MediaFolders::childFile (songFolder, songFolder.getFileName() + ".TV2song"));
            if (songXml == nullptr || ! SafeFiles::tagIs (*songXml, "Song"))
            {
                report.failedSongs.add (path);
                continue;
            }

            auto song = songFromDocument (*songXml);
            MediaImporter importer (mediaFolder, *setList, *song, undo, report, false);
            const auto bring = [&] (const juce::String& name, const juce::File& target)
            {
                if (stopRequested (shouldStop))
                    throw Refused ("stopped");
                const auto source = MediaFolders::childFile (songFolder, name);
                if (! source.existsAsFile() || source.isSymbolicLink())
                    return false;
                target.deleteFile();
                undo.wrote (target);
                if (! source.copyFileTo (target))
                    throw Refused ("the media file " + quoted (name).toStdString() + " cannot be copied");
                return true;
            };

            for (auto& track : song->tracks)
                importer.resolve (track.fileURL, bring);
            importer.resolve (song->midifileURL, bring);

            // A track keeps its reference (its strip shows the file as
            // missing); a song has no MIDI file when its file did not come.
            if (! song->midifileURL.isEmpty() && ! song->midifileURL.getLocalFile().existsAsFile())
                song->midifileURL = juce::URL();

            NewSongs::add (*setList, std::move (*song), NewSongs::Place::asRecorded);
        }

        undo.keep();
        report.ok = true;
        return setList;
    }
    catch (const std::exception& e)
    {
        report.stopped = stopRequested (shouldStop);
        report.reason = report.stopped ? juce::String ("stopped") : reasonOf (e);
        return nullptr;
    }
}

//==============================================================================
namespace
{
/** An open file descriptor, closed when it goes. */
class Descriptor
{
public:
    explicit Descriptor (int fdToOwn = -1) noexcept : fd (fdToOwn) {}
    Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        std::swap (fd, other.fd);
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }

private:
    int fd = -1;
};

/** Writes to a file already open, unbuffered. */
class DescriptorOutputStream final : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (Descriptor file) : fd (std::move (file)) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition != position && ::lseek (fd.get(), (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
        {
            const auto written = ::write (fd.get(), bytes, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }
        return true;
    }

private:
    Descriptor fd;
    juce::int64 position = 0;
};

/** The folder at a relative path of safe names below an open folder, each
    level made when missing and opened without following a link: a link put
    in place of a folder on the way, whenever, leads nowhere. */
Descriptor openFolderBelow (const Descriptor& root, const juce::StringArray& names)
{
    Descriptor folder;
    for (const auto& name : names)
    {
        const auto at = folder.isOpen() ? folder.get() : root.get();
        const auto open = [at, &name] { return ::openat (at, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
        auto next = open();
        if (next < 0 && errno == ENOENT && (::mkdirat (at, name.toRawUTF8(), 0777) == 0 || errno == EEXIST))
            next = open();
        if (next < 0)
            return Descriptor();
        folder = Descriptor (next);
    }
    return folder.isOpen() ? std::move (folder) : Descriptor (::dup (root.get()));
}
} // namespace

//==============================================================================
bool unpackArchive (const juce::File& archive, const juce::File& folder, const ShouldStop& shouldStop, juce::String* reason)
{
    const auto refuse = [reason] (const juce::String& why)
    {
        if (reason != nullptr)
            *reason = why;
        return false;
    };

    if (folder.exists() && (! folder.isDirectory() || folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0))
        return refuse ("the folder " + quoted (folder.getFullPathName()) + " is not empty");

    juce::FileInputStream in (archive);
    if (in.failedToOpen())
        return refuse ("the file cannot be read");

    minidocx::Zip zip;
    zip.shouldStop = shouldStop;
    try
    {
        // The whole archive is judged before anything, the folder included, is written.
        zip.openForInputStream (&in);
        checkEntryNames (zip, "the archive's folder");
        checkEntriesUnpackable (zip);
    }
    catch (const std::exception& e)
    {
        return refuse (stopRequested (shouldStop) ? juce::String ("stopped") : reasonOf (e));
    }

    const Descriptor root (folder.createDirectory() ? ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (! root.isOpen())
        return refuse ("the folder " + quoted (folder.getFullPathName()) + " cannot be created");

    try
    {
        for (const auto& entry : std::vector<minidocx::Zip::Entry> (zip.getEntries()))
        {
            const auto shown = quoted (entry.name).toStdString();
            const auto name = juce::String::fromUTF8 (entry.name.data(), (int) entry.name.size()).trimCharactersAtEnd ("/");
            const auto target = MediaFolders::childPath (folder, name);
            if (target == juce::File() || ! target.isAChildOf (folder))
                throw Refused ("entry " + shown + " leaves the archive's folder");

            // Every entry is written through the chain of its folders as they
            // stand at that moment, never through a link that took the place
            // of one of them since it was made.
            auto names = juce::StringArray::fromTokens (name, "/", "");
            const auto fileName = entry.isDirectory ? juce::String() : names[names.size() - 1];
            if (! entry.isDirectory)
                names.remove (names.size() - 1);

            const auto parent = openFolderBelow (root, names);
            if (! parent.isOpen())
                throw Refused ("the folder for entry " + shown + " cannot be created");
            if (entry.isDirectory)
                continue;

            // The checks above left no entry a name that another one takes, so
            // something here came from elsewhere since: it is never written
            // into (or, for a link, through).
            Descriptor file (::openat (parent.get(), fileName.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (! file.isOpen() && errno == EEXIST)
                throw Refused ("entry " + shown + " cannot be written: a file of that name is already there");
            if (! file.isOpen())
                throw Refused ("entry " + shown + " cannot be written");

            // Unbuffered (the copy goes in blocks of 64 KiB anyway), so a
            // failed write shows at once; and not flushed to the disk file by
            // file, which made the unpack of a large archive take minutes:
            // the folder is only read once, by the import, and then deleted.
            DescriptorOutputStream out (std::move (file));
            try
            {
                zip.extractFileToStream (entry.name, out);
            }
            catch (const std::exception& e)
            {
                if (stopRequested (shouldStop))
                    throw;
                throw Refused ("entry " + shown + ": " + reasonOf (e).toStdString());
            }
            if (out.getPosition() != (juce::int64) entry.size)
                throw Refused ("entry " + shown + " cannot be written");
        }
        return true;
    }
    catch (const std::exception& e)
    {
        folder.deleteRecursively();
        return refuse (stopRequested (shouldStop) ? juce::String ("stopped") : reasonOf (e));
    }
}

juce::String shownName (const std::string& rawName)
{
    constexpr int maxShown = 120;
    const bool wellFormed = rawName.find ('\0') == std::string::npos && SafeFiles::isStrictUtf8 (rawName.data(), rawName.size());

    juce::String shown;
    const auto escaped = [&shown] (juce::uint32 byte) { shown << "\\x" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase(); };

    if (wellFormed)
    {
        for (auto p = juce::CharPointer_UTF8 (rawName.c_str()); ! p.isEmpty() && shown.length() < maxShown; ++p)
        {
            if (*p < 0x20 || *p == 0x7f)
                escaped ((juce::uint32) *p);
            else
                shown << *p;
        }
    }
    else
    {
        for (size_t i = 0; i < rawName.size() && shown.length() < maxShown; ++i)
        {
            const auto byte = (juce::uint8) rawName[i];
            if (byte < 0x20 || byte >= 0x7f)
                escaped (byte);
            else
                shown << (char) byte;
        }
    }

    if (shown.length() >= maxShown)
        shown = shown.substring (0, maxShown) + "...";
    return shown;
}
} // namespace SongPackages
