// Every input kept in fuzz/corpus/sf2_loader/ goes through the SoundFont
// loader's fuzz entry, as under the fuzzer: a crash, a failed check (which
// aborts) or a hang fails the suite.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdint>

int tovranaFuzzSf2Loader (const std::uint8_t* data, std::size_t size);

TEST (Sf2FuzzCorpus, EveryKeptInputRunsCleanThroughTheLoadersEntry)
{
    const juce::File folder (TOVRANA_SF2_FUZZ_CORPUS);
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();
    files.sort();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (tovranaFuzzSf2Loader (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }
}
