// Replays the notification reply fuzz target's corpus through the target's
// own entry, so every input that once found a fault stays a test. (Where the
// project's fuzz set-up is built in, its own corpus replay covers the target.)
#if ! __has_include("FuzzTarget.h")

 #include <juce_core/juce_core.h>
 #include <gtest/gtest.h>

 #include <cstddef>
 #include <cstdint>

int tovranaFuzz_notification_reply (const std::uint8_t* data, std::size_t size);

TEST (FuzzCorpus, NotificationReplyReplaysEveryKeptInput)
{
    const juce::File corpus (juce::String (TOVRANA_FUZZ_CORPUS) + "/notification_reply");
    auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << corpus.getFullPathName();
    files.sort();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (tovranaFuzz_notification_reply (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }
}

#endif
