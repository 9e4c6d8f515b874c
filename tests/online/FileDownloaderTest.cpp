// The file downloader against the local server: the result word and error
// text of each outcome, and that nothing but a complete file is left.
#include "support/HttpTestServer.h"
#include "support/TestKit.h"

#include "online/FileDownloader.h"

#include <optional>

namespace
{
using FileDownloaderTest = testkit::HttpServerTest;

// The optional stays empty until the first call, so a wait can tell "no answer yet" from a KO. The
// count is kept apart because a second call would simply overwrite the result and go unseen.
struct Outcome
{
    std::optional<FileDownloader::Result> result;
    int calls = 0;
};

// The callback keeps a reference to the outcome, so the outcome must be declared before the
// downloader and outlive it. Attach it before start(), or an early finish could be missed.
void listen (FileDownloader& downloader, Outcome& outcome)
{
    downloader.onFinished = [&outcome] (const FileDownloader::Result& r)
    {
        outcome.result = r;
        ++outcome.calls;
    };
}
} // namespace

TEST_F (FileDownloaderTest, EachOutcomeGivesItsWordAndLeavesOnlyACompleteFile)
{
    std::string body (300000, '\0');
    // 13 shares no factor with 256, so the pattern runs through all byte values, zero and line
    // ends included, before it repeats. A transfer that treats the body as text, or drops a few
    // bytes, no longer matches.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = (char) (i * 13 % 256);
    server->getRoot().getChildFile ("demo.zip").replaceWithData (body.data(), body.size());

    struct Case
    {
        const char* what;
        juce::String address;
        const char* word;
        const char* error;
        bool fileExpected;
    };
    const Case cases[] = {
        { "success", server->url ("/files/demo.zip"), "OK", "", true },
        { "not found", server->url ("/status/404"), "KO", "ERROR: Server returned Status 404", false },
        { "server error", server->url ("/status/500"), "KO", "ERROR: Server returned Status 500", false },
        { "truncated body", server->url ("/truncated"), "KO", "", false },
        { "plain http elsewhere", "http://192.0.2.1/demo.zip", "KO", "ERROR: Only secure (https) addresses can be downloaded.", false },
        { "no server", "http://127.0.0.1:1/demo.zip", "KO", "ERROR: Server is unreachable. Please try later.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A folder of its own for each case keeps the file count at the end free of what earlier
        // cases left.
        const auto target = scratch().getChildFile (c.what).getChildFile ("demo.zip");
        target.getParentDirectory().createDirectory();

        Outcome outcome;
        {
            FileDownloader downloader { juce::URL (c.address), target };
            listen (downloader, outcome);
            downloader.start();
            ASSERT_TRUE (testkit::pumpUntil ([&] { return outcome.result.has_value(); }, 30000));
            // Messages run a little longer so that a second call would still be counted. The
            // downloader is then destroyed before the disk is looked at.
            testkit::pumpFor (50);
        }

        EXPECT_EQ (outcome.calls, 1);
        EXPECT_EQ (outcome.result->word, c.word);
        EXPECT_EQ (outcome.result->error, c.error);
        EXPECT_EQ (target.existsAsFile(), c.fileExpected);
        if (c.fileExpected)
        {
            juce::MemoryBlock got;
            target.loadFileAsData (got);
            // The length is passed explicitly because the body contains zero bytes, at which a
            // plain C string would end.
            EXPECT_EQ (std::string ((const char*) got.getData(), got.getSize()), body);
        }
        // Never a partial file beside the target.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), c.fileExpected ? 1 : 0);
    }
}

TEST_F (FileDownloaderTest, AStopOrAStallEndsTheTransferAsAborted)
{
    for (const auto* path : { "/endless", "/stall" })
    {
        SCOPED_TRACE (path);
        const auto target = scratch().getChildFile ("demo.zip");
        scratch().createDirectory();

        Outcome outcome;
        FileDownloader downloader { juce::URL (server->url (path)), target };
        // Only "/stall" relies on this limit: nobody calls stop() there, so the downloader has to
        // give up by itself after a second without data.
        downloader.stallSeconds = 1;
        listen (downloader, outcome);
        downloader.start();
        if (juce::String (path) == "/endless")
        {
            // Waiting for the first bytes makes sure that stop() interrupts a running transfer and
            // not one that has yet to begin.
            ASSERT_TRUE (testkit::pumpUntil ([&] { return downloader.getBytesReceived() > 0; }, 30000));
            downloader.stop();
        }
        ASSERT_TRUE (testkit::pumpUntil ([&] { return outcome.result.has_value(); }, 30000));
        EXPECT_EQ (outcome.result->word, "ABORTED");
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}

TEST_F (FileDownloaderTest, DestroyingTheDownloaderStopsItWithoutACall)
{
    scratch().createDirectory();
    Outcome outcome;
    {
        FileDownloader downloader { juce::URL (server->url ("/endless")), scratch().getChildFile ("demo.zip") };
        listen (downloader, outcome);
        downloader.start();
        ASSERT_TRUE (testkit::pumpUntil ([&] { return downloader.getBytesReceived() > 0; }, 30000));
    }
    // The outcome lives outside the inner block, so a call arriving after the destructor would
    // still land in a live counter and be seen here.
    testkit::pumpFor (200);
    EXPECT_EQ (outcome.calls, 0);
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles), 0);
}
