// Song packages of 16 stems of 60 s (16-bit stereo at 48 kHz, about 184 MB):
// the export into a package file and the import of that package, wall clock,
// and how far the process's peak memory grew meanwhile (files are streamed).
#include "Bench.h"

#include "library/SongPackages.h"
#include "library/Zip.h"

#include <sys/resource.h>

namespace
{
// Linux gives ru_maxrss in kB, hence the division. It is a high-water mark for the whole process
// and does not fall when memory is freed, so a difference of two readings shows only growth beyond
// the earlier peak.
double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

struct Fixture
{
    // Supplies only an unused name; the constructor makes the folder. It must stay declared before
    // folder, which is initialised from it.
    juce::TemporaryFile folderName;
    juce::File folder { folderName.getFile() };
    TV2DataSets::SongStructure song;

    Fixture()
    {
        folder.createDirectory();
        std::vector<char> block (1 << 20);
        // Spreads the index over the bits so that neighbouring bytes differ, the same in each run:
        // index 0 gives 0, index 1 gives 187 (as an unsigned byte).
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (char) (i * 2654435761u >> 13);

        // 11,520,000 bytes a stem, written as ten full 1 MiB blocks and a last one of 1,034,240
        // bytes.
        const juce::int64 bytes = 60 * 48000 * 2 * 2;
        for (int t = 0; t < 16; ++t)
        {
            const auto file = folder.getChildFile ("stems").getChildFile ("stem " + juce::String (t) + ".wav");
            file.getParentDirectory().createDirectory();
            juce::FileOutputStream out (file);
            for (juce::int64 written = 0; written < bytes; written += (juce::int64) block.size())
                out.write (block.data(), (size_t) juce::jmin ((juce::int64) block.size(), bytes - written));

            TV2DataSets::TrackStructure track;
            track.ID = t + 1;
            track.fileURL = juce::URL (file);
            song.tracks.add (track);
        }
        song.UUID = juce::Uuid().toString();
        song.Name = "Bench";
    }

    // The package and the imported media lie in this folder too, so the early return after a
    // failure also removes them.
    ~Fixture() { folder.deleteRecursively(); }
};
} // namespace

TOVRANA_BENCHMARK (song_packages)
{
    Fixture fixture;
    const auto package = fixture.folder.getChildFile ("bench.zip");
    // Read after the fixture is built, so the memory used for writing the stems is not counted as
    // growth.
    const auto before = peakMegabytes();

    bool exported = false;
    const auto exportSeconds = bench::timeSeconds ([&] { exported = SongPackages::exportSong (fixture.song, package).ok; });

    TV2DataSets::SetListStructure target;
    target.UUID = "bench";
    SongPackages::Report report;
    std::unique_ptr<TV2DataSets::SongStructure> imported;
    const auto media = fixture.folder.getChildFile ("media");
    const auto importSeconds = bench::timeSeconds ([&]
    {
        imported = SongPackages::importSong (package, target,
                                             [&] (const TV2DataSets::SetListStructure&, const TV2DataSets::SongStructure&, juce::String*) { return media; },
                                             report);
    });

    // Times of a failed or partial run would mislead, so only the failure is reported then.
    if (! exported || imported == nullptr || imported->tracks.size() != 16)
    {
        bench::report ("package_failed", 1, "count");
        return;
    }

    bench::report ("package_export_s_16", exportSeconds, "s");
    bench::report ("package_import_s_16", importSeconds, "s");
    bench::report ("package_peak_memory_growth_mb_16", peakMegabytes() - before, "MB");
}

// A demo archive of 70,000 empty entries in 100 folders, unpacked into a new
// folder as the demo download does: every entry is looked up and extracted.
TOVRANA_BENCHMARK (package_unpack)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();
    const auto archive = folder.getChildFile ("demo.zip");

    {
        // The inner scope closes the archive's stream before the unpacking opens the file.
        juce::FileOutputStream out (archive);
        minidocx::Zip zip;
        zip.openForOutputStream (&out);
        const auto now = std::chrono::system_clock::now();
        for (int i = 0; i < 70000; ++i)
        {
            juce::MemoryInputStream empty (nullptr, 0, false);
            // The number picks the folder, 700 entries in each: 12345 becomes Demo/45/12345.wav.
            zip.addEntry ("Demo/" + std::to_string (i % 100) + "/" + std::to_string (i) + ".wav", empty, now);
        }
        zip.close();
    }

    bool ok = false;
    const auto seconds = bench::timeSeconds ([&] { ok = SongPackages::unpackArchive (archive, folder.getChildFile ("unpacked")); });
    // Outside the timed part, and before the check so that a failed run leaves no files either.
    folder.deleteRecursively();

    if (! ok)
    {
        bench::report ("package_unpack_failed", 1, "count");
        return;
    }
    bench::report ("package_unpack_s_70k", seconds, "s");
}
