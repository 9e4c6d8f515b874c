// Zip archives from outside: the archive reader on every entry, then the same
// bytes as a song package, a set-list package and a demo archive to unpack.
// Whatever the bytes, nothing is written outside the folders the import owns,
// a refused import leaves no file behind, and an accepted archive has no entry
// named outside its folder.
#include "FuzzTarget.h"

#include "library/SafeFiles.h"
#include "library/SongPackages.h"
#include "library/Zip.h"

TOVRANA_FUZZ_TARGET (zip_package)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    const auto archive = folder.getChildFile ("in.zip");
    archive.replaceWithData (data, size);
    const auto media = folder.getChildFile ("media");
    const auto unpacked = folder.getChildFile ("unpacked");

    {
        juce::FileInputStream in (archive);
        try
        {
            minidocx::Zip zip;
            zip.openForInputStream (&in);
            for (const auto& entry : std::vector<minidocx::Zip::Entry> (zip.getEntries()))
            {
                try
                {
                    juce::MemoryOutputStream out;
                    zip.extractFileToStream (entry.name, out);
                    TOVRANA_FUZZ_CHECK (out.getDataSize() == entry.size);
                }
                catch (const std::exception&) {}
            }
        }
        catch (const std::exception&) {}
    }

    TV2DataSets::SetListStructure target;
    target.Name = "Target";
    target.UUID = "target";
    const auto mediaFor = [&] (const TV2DataSets::SetListStructure& setList, const TV2DataSets::SongStructure& song, juce::String*)
    { return media.getChildFile (setList.UUID).getChildFile (song.UUID); };

    // An archive that a reader accepts names nothing but well-formed UTF-8
    // paths that stay inside their folder.
    const auto namesStayInside = [&archive]
    {
        juce::FileInputStream in (archive);
        try
        {
            minidocx::Zip zip;
            zip.openForInputStream (&in);
            for (const auto& entry : zip.getEntries())
            {
                const auto& name = entry.name;
                if (name.find ('\0') != std::string::npos || ! SafeFiles::isStrictUtf8 (name.data(), name.size())
                    || name.empty() || name[0] == '/' || name.find ('\\') != std::string::npos
                    || ("/" + name + "/").find ("/../") != std::string::npos)
                    return false;
            }
        }
        catch (const std::exception&) {}
        return true;
    };

    SongPackages::Report report;
    if (SongPackages::importSong (archive, target, mediaFor, report) == nullptr)
        TOVRANA_FUZZ_CHECK (! media.exists() || media.getNumberOfChildFiles (juce::File::findFiles, "*") == 0);
    else
        TOVRANA_FUZZ_CHECK (namesStayInside());
    media.deleteRecursively();

    if (SongPackages::importSetList (archive, mediaFor, report) == nullptr)
        TOVRANA_FUZZ_CHECK (! media.exists() || media.getNumberOfChildFiles (juce::File::findFiles, "*") == 0);
    else
        TOVRANA_FUZZ_CHECK (namesStayInside());

    if (! SongPackages::unpackArchive (archive, unpacked))
        TOVRANA_FUZZ_CHECK (! unpacked.exists());
    else
        TOVRANA_FUZZ_CHECK (namesStayInside());

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        TOVRANA_FUZZ_CHECK (f == archive || f == media || f == unpacked || f.isAChildOf (media) || f.isAChildOf (unpacked));
    return 0;
}
