/*
 * Tests the message queue from both ends: threads post into it while the test pumps messages until
 * its handler has every text, then one thread fills the ring and drains it by hand. The handler
 * writes into variables captured by reference, so these are declared before the queue and outlive
 * it.
 */
#include "support/TestKit.h"

#include "engine/ActionMessageQueue.h"

#include <thread>

TEST (ActionMessageQueue, MessagesFromManyThreadsArriveOnceInOrderOnTheMessageThread)
{
    juce::StringArray received;
    bool allOnMessageThread = true;
    ActionMessageQueue queue ([&] (const juce::String& text) {
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        received.add (text);
    });

    constexpr int numThreads = 4, perThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&queue, t] {
            for (int i = 0; i < perThread; ++i)
            {
                char prefix[16];
                std::snprintf (prefix, sizeof (prefix), "T%d=", t);
                while (! queue.post (prefix, i))
                    std::this_thread::yield(); // ring full: the consumer catches up
            }
        });

    ASSERT_TRUE (testkit::pumpUntil ([&] { return received.size() >= numThreads * perThread; }, 10000));
    for (auto& th : threads)
        th.join();
    // Pumps a little longer, so that a message delivered twice still arrives before the count is
    // checked.
    testkit::pumpFor (30);

    EXPECT_TRUE (allOnMessageThread);
    ASSERT_EQ (received.size(), numThreads * perThread);

    // Per sender, every message arrives exactly once and in the order it was posted.
    for (int t = 0; t < numThreads; ++t)
    {
        // Advances only on this sender's prefix, so a lost, doubled or swapped message fails at
        // its place: after 5 the sender's next text has to be 6.
        int expected = 0;
        for (const auto& text : received)
            if (text.startsWith ("T" + juce::String (t) + "="))
                EXPECT_EQ (text.fromFirstOccurrenceOf ("=", false, false).getIntValue(), expected++);
        EXPECT_EQ (expected, perThread);
    }
}

TEST (ActionMessageQueue, FullRingDropsAndCountsAndLongTextIsCutCleanly)
{
    juce::StringArray received;
    ActionMessageQueue queue ([&] (const juce::String& text) { received.add (text); });

    // Nothing pumps messages in this loop, so the ring isn't emptied meanwhile and the post after
    // it finds no room.
    for (int i = 0; i < ActionMessageQueue::capacity; ++i)
        ASSERT_TRUE (queue.post ("StopTransport"));
    EXPECT_FALSE (queue.post ("StartNextSong"));
    EXPECT_EQ (queue.getNumDropped(), 1u);

    queue.deliverPending();
    EXPECT_EQ (received.size(), ActionMessageQueue::capacity);
    EXPECT_FALSE (received.contains ("StartNextSong"));

    received.clear();
    EXPECT_TRUE (queue.post ("markerShowTextForIndex=", -12));
    std::string longText (ActionMessageQueue::maxMessageBytes - 1, 'a');
    longText += "\xc3\xa9tail"; // a two-byte character straddles the cut
    EXPECT_TRUE (queue.post (longText.c_str()));
    queue.deliverPending();

    ASSERT_EQ (received.size(), 2);
    EXPECT_EQ (received[0], "markerShowTextForIndex=-12");
    // Half of a two-byte character would be invalid UTF-8, so the text ends with the last letter.
    EXPECT_EQ (received[1], juce::String (std::string (ActionMessageQueue::maxMessageBytes - 1, 'a')));
}
