// Replays the MIDI-file loader's fuzz corpus through the fuzz target's own
// entry point, so every input that once found a fault stays a test.
#define TOVRANA_FUZZ_REPLAY
#include "../../fuzz/midi_file_loader.cpp"

#include <gtest/gtest.h>

TEST (FuzzCorpus, MidiFileLoaderReplaysEveryInput)
{
    const juce::File corpus (juce::String (TOVRANA_FUZZ_CORPUS) + "/midi_file_loader");
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << corpus.getFullPathName();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (fuzzMidiFileLoader (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }
}
