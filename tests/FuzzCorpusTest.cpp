// Every input kept in fuzz/corpus/<target>/ (among them one for each fault the
// fuzzers found) goes through the same entry as under the fuzzer: a crash, a
// failed check or a hang (the test's time limit) fails the suite.
#include <gtest/gtest.h>

#include "FuzzTarget.h"

namespace
{
std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& [name, entry] : tovrana::fuzz::entries())
        names.push_back (name);
    return names;
}

class FuzzCorpus : public testing::TestWithParam<std::string> {};
} // namespace

TEST_P (FuzzCorpus, EveryKeptInputRunsCleanThroughItsEntry)
{
    const auto entry = tovrana::fuzz::entries().at (GetParam());
    const auto folder = juce::File (TOVRANA_FUZZ_CORPUS).getChildFile (GetParam());

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_FALSE (files.isEmpty()) << "every fuzz target keeps a corpus in " << folder.getFullPathName();
    files.sort();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (entry (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzCorpus, testing::ValuesIn (targetNames()),
                          [] (const testing::TestParamInfo<std::string>& info) { return info.param; });
