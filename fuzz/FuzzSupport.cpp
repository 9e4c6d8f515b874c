#include "FuzzTarget.h"

#include "library/SafeFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(TOVRANA_LIBFUZZER)
 #include <juce_gui_basics/juce_gui_basics.h>
#endif

namespace tovrana::fuzz
{
namespace
{
    std::map<std::string, Entry>& registry()
    {
        static std::map<std::string, Entry> all;
        return all;
    }
} // namespace

const std::map<std::string, Entry>& entries() { return registry(); }

Registration::Registration (const char* name, Entry entry) { registry()[name] = entry; }

juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    juce::String text;
    SafeFiles::decodeText (data, size, text, SafeFiles::OtherBytes::latin1);
    return text;
}

juce::File emptyScratchFolder()
{
    // In shared memory when the machine has it (each input writes a file);
    // removed when the process ends.
    struct Folder
    {
        Folder()
        {
            const juce::File shm ("/dev/shm");
            const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            file = base.getNonexistentChildFile ("tovrana-fuzz", "", false);
            file.createDirectory();
        }
        ~Folder() { file.deleteRecursively (false); }
        juce::File file;
    };
    static const Folder folder;

    for (const auto& child : folder.file.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                         juce::File::FollowSymlinks::no))
        child.deleteRecursively (false);
    return folder.file;
}

std::uint32_t ByteReader::word() noexcept
{
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        w |= (std::uint32_t) byte() << (8 * i);
    return w;
}

float ByteReader::real() noexcept
{
    const auto w = word();
    float f;
    std::memcpy (&f, &w, sizeof (f));
    return f;
}

juce::String ByteReader::restAsText()
{
    const auto text = textOf (data + pos, size - pos);
    pos = size;
    return text;
}

void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
} // namespace tovrana::fuzz

#if defined(TOVRANA_LIBFUZZER)
// The widgets and the UI engine need the framework's GUI system (and a
// display: tools/fuzz.sh runs the targets under Xvfb).
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never shut down: the process exits from inside the fuzzer, after the
    // framework's own statics may have gone.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
    return 0;
}
#endif
