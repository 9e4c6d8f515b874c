// The file downloader against the local server: the result word, the result
// text and the panel's text of each outcome, stopping and stalling, the
// progress read-out, and that nothing but a complete file is left.
#include "support/HttpTestServer.h"
#include "support/TestKit.h"

#include "widgets/VrnFileDownloader.h"

#include <gtest/gtest.h>

namespace
{
using VrnFileDownloaderTest = testkit::HttpServerTest;

/** The words the downloader reported, in order, from whichever thread. */
struct Words
{
    // The callback keeps a pointer to this object, so a Words has to outlive the downloader it
    // listens to. The tests declare it first, which destroys it last.
    void listen (VrnFileDownloader& downloader)
    {
        downloader.onDownloadDone = [this] (juce::String word)
        {
            const juce::ScopedLock l (lock);
            words.add (word);
        };
    }

    // Returns a copy taken under the lock, so a test can compare the list while another word may
    // still be arriving.
    juce::StringArray get() const
    {
        const juce::ScopedLock l (lock);
        return words;
    }

    juce::CriticalSection lock;
    juce::StringArray words;
};

juce::String panelText (VrnFileDownloader& downloader) { return downloader.getPanel().getText(); }
} // namespace

TEST_F (VrnFileDownloaderTest, EachOutcomeGivesItsWordTextsAndLeavesOnlyACompleteFile)
{
    // 13 is odd, so the pattern runs through all 256 byte values before repeating: 0, 13, 26 and
    // so on, with index 20 giving 260 % 256 = 4. It includes zero bytes, which would cut the data
    // short wherever it was handled as a C string.
    std::string body (300000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = (char) (i * 13 % 256);
    server->getRoot().getChildFile ("demo.zip").replaceWithData (body.data(), body.size());

    struct Case
    {
        const char* what;
        juce::String address;
        const char* started;  // what DoStartDownload() returns
        const char* word;     // the one word reported ("" for none)
        const char* result;   // getResultText() at the end
        const char* panel;    // the panel's text at the end
        bool fileExpected;
    };
    // The word and the result text are separate answers. A truncated body reports KO while the
    // result text stays OK, because the start and the status were fine and only the transfer
    // broke. The last case is refused by DoStartDownload() itself, so no word follows and the
    // panel keeps its initial text.
    const Case cases[] = {
        { "success", server->url ("/files/demo.zip"), "OK", "OK", "OK", "File downloaded.", true },
        { "not found", server->url ("/status/404"), "OK", "KO", "ERROR: Server returned Status 404", "Aborted.", false },
        { "server error", server->url ("/status/500"), "OK", "KO", "ERROR: Server returned Status 500", "Aborted.", false },
        { "truncated body", server->url ("/truncated"), "OK", "KO", "OK", "Aborted.", false },
        { "no server", "http://127.0.0.1:1/demo.zip", "OK", "KO", "ERROR: Server is unreachable. Please try later.", "Aborted.", false },
        { "plain http elsewhere", "http://192.0.2.1/demo.zip", "ERROR: Only secure (https) addresses can be downloaded.",
          "", "ERROR: Only secure (https) addresses can be downloaded.", "Downloading", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A folder of its own for each case, so that the file count below sees only what this
        // download left.
        const auto target = scratch().getChildFile (c.what).getChildFile ("demo.zip");
        target.getParentDirectory().createDirectory();

        Words words;
        VrnFileDownloader downloader { juce::URL (c.address), target };
        words.listen (downloader);
        EXPECT_EQ (downloader.DoStartDownload(), c.started);
        // A refused start reports nothing, so waiting for a word there would only run into the 30
        // second limit.
        if (juce::String (c.word).isNotEmpty())
            ASSERT_TRUE (testkit::pumpUntil ([&] { return ! words.get().isEmpty(); }, 30000));
        // Pumps on after the first word, so that a second, unwanted one would show up in the
        // joined list as "OK,KO".
        testkit::pumpFor (100);

        EXPECT_EQ (words.get().joinIntoString (","), c.word);
        EXPECT_EQ (downloader.getResultText(), c.result);
        EXPECT_EQ (panelText (downloader), c.panel);
        EXPECT_EQ (target.existsAsFile(), c.fileExpected);
        if (c.fileExpected)
        {
            juce::MemoryBlock got;
            target.loadFileAsData (got);
            // Built from pointer and size, since the body contains zero bytes that would end a
            // plain C string at once.
            EXPECT_EQ (std::string ((const char*) got.getData(), got.getSize()), body);
            EXPECT_EQ (downloader.getPanel().getProgress(), 1.0);
        }
        // Never a partial file beside the target.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), c.fileExpected ? 1 : 0);

        // Once the transfer has ended there is nothing to stop.
        downloader.StopDownload();
        // Gives a late ABORTED the chance to arrive before the words are compared again.
        testkit::pumpFor (20);
        EXPECT_EQ (words.get().joinIntoString (","), c.word);
        EXPECT_EQ (target.existsAsFile(), c.fileExpected);
    }
}

TEST_F (VrnFileDownloaderTest, AStopIsAbortedAndAStallIsAbortedThenFailed)
{
    scratch().createDirectory();
    const auto target = scratch().getChildFile ("demo.zip");

    {
        Words words;
        VrnFileDownloader downloader { juce::URL (server->url ("/trickle")), target };
        words.listen (downloader);
        ASSERT_EQ (downloader.DoStartDownload(), "OK");
        // The panel counts the kilobytes while they arrive.
        ASSERT_TRUE (testkit::pumpUntil ([&] { return panelText (downloader).startsWith ("Downloading... "); }, 30000));
        downloader.StopDownload();
        // Checked before any messages are pumped: the word has to be there when StopDownload()
        // returns. The panel's text is only checked after pumping.
        EXPECT_EQ (words.get(), juce::StringArray ("ABORTED"));
        testkit::pumpFor (50);
        EXPECT_EQ (panelText (downloader), "Aborted.");
        EXPECT_EQ (words.get(), juce::StringArray ("ABORTED"));
        EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles), 0);
    }

    {
        // The server sends 10 of 1000 bytes and then nothing: with a limit
        // of one silent tick the transfer ends at the second.
        Words words;
        VrnFileDownloader downloader { juce::URL (server->url ("/stall")), target };
        downloader.setStallLimit (1);
        words.listen (downloader);
        ASSERT_EQ (downloader.DoStartDownload(), "OK");
        // Waits for both words. Stopping at the first would let the comparison run between ABORTED
        // and KO.
        ASSERT_TRUE (testkit::pumpUntil ([&] { return words.get().size() == 2; }, 30000));
        testkit::pumpFor (50);
        EXPECT_EQ (words.get(), juce::StringArray ({ "ABORTED", "KO" }));
        EXPECT_EQ (panelText (downloader), "Aborted.");
        EXPECT_EQ (downloader.getResultText(), "OK") << "no error to show for a broken transfer";
        EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}

TEST_F (VrnFileDownloaderTest, ANewStartOrDestroyingTheDownloaderStopsTheTransferWithoutACall)
{
    scratch().createDirectory();
    // Lives outside the inner block, so it can still take and show a word that arrives after the
    // downloader is gone.
    Words words;
    {
        VrnFileDownloader downloader { juce::URL (server->url ("/trickle")), scratch().getChildFile ("demo.zip") };
        words.listen (downloader);
        ASSERT_EQ (downloader.DoStartDownload(), "OK");
        // Makes sure the first transfer is really receiving data, so that the second start has
        // something to replace.
        ASSERT_TRUE (testkit::pumpUntil ([&] { return panelText (downloader).startsWith ("Downloading... "); }, 30000));

        // Starting again replaces the transfer; the first one is not heard of.
        ASSERT_EQ (downloader.DoStartDownload(), "OK");
        // Long enough for a word from the replaced transfer to come through, while the slow answer
        // keeps the second one running.
        testkit::pumpFor (1200);
        EXPECT_TRUE (downloader.isDownloading());
    }
    // The downloader was destroyed in mid-transfer. Pumping now would deliver a callback still
    // waiting in the queue.
    testkit::pumpFor (200);
    EXPECT_TRUE (words.get().isEmpty()) << words.get().joinIntoString (",");
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (VrnFileDownloader, TheProgressReadOutCountsKilobytesAndTheSpeed)
{
    struct Case
    {
        juce::int64 downloaded, total, duringTick;
        const char* text;
        double fraction;
    };
    // Kilobytes are whole units of 1024, rounded down: 5000000 / 1024 = 4882.8 reads 4882, and
    // 1023 bytes in a tick read 0 KB/s. An unknown (-1) or zero total gives the fraction 0 instead
    // of a division, and 2048 of 1024 is held at 1.0 rather than 2.0.
    const Case cases[] = {
        { 5000000, 10000000, 1048576, "Downloading... 4882 / 9765 KB (1024 KB/s)", 0.5 },
        { 5000000, -1, 0, "Downloading... 4882 / 0 KB (0 KB/s)", 0.0 }, // no length reported
        { 0, 0, 0, "Downloading... 0 / 0 KB (0 KB/s)", 0.0 },
        { 2048, 1024, 1023, "Downloading... 2 / 1 KB (0 KB/s)", 1.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (VrnFileDownloader::progressText (c.downloaded, c.total, c.duringTick), c.text);
        // An exact comparison works here because 0.0, 0.5 and 1.0 have exact values as doubles.
        EXPECT_EQ (VrnFileDownloader::progressFraction (c.downloaded, c.total), c.fraction) << c.text;
    }
}
