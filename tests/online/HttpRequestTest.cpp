// The background requests against a local server: what reaches the callback,
// that it comes exactly once, and that destroying a request cancels it.
#include "support/HttpTestServer.h"
#include "support/TestKit.h"

#include "online/AsyncHttpStringGet.h"
#include "online/ThreadedHttp.h"

#include <memory>
#include <vector>

namespace
{
using HttpRequestTest = testkit::HttpServerTest;

/** What each request's callback received, in order. */
struct Received
{
    // A list and not just the latest text: a callback that comes twice shows as a size of 2.
    juce::StringArray texts;
};

/** Pumps messages until every request has had an answer. */
bool allAnswered (const std::vector<Received>& received)
{
    // The test is on the list, not on the text in it. An empty reply adds one empty string and so
    // counts as an answer.
    return testkit::pumpUntil ([&]
                               {
                                   for (auto& r : received)
                                       if (r.texts.isEmpty())
                                           return false;
                                   return true;
                               },
                               30000);
}

// The target is escaped as a parameter value, so its own question mark and equals sign stay inside
// "to". Unescaped, the "?x=1" of "/echo?x=1" could be read as part of the outer query.
juce::String redirect (int code, const juce::String& target)
{
    return "/redirect/" + juce::String (code) + "?to=" + juce::URL::addEscapeChars (target, true);
}
} // namespace

TEST_F (HttpRequestTest, ThreadedHttpDeliversTheReplyOrTheMarkerExactlyOnce)
{
    const juce::String marker = ThreadedHttp::failureMarker;
    struct Case
    {
        const char* name;
        juce::String url, postData, expected;
    };
    // Cases with empty POST data expect a GET, so the data alone selects the method. The announced
    // length is one byte over the limit, the smallest that must fail. Of the two POST redirects,
    // 307 repeats method and body, while 303 turns into a GET without the body. Redirect targets
    // obey the same address rules as the first address.
    const std::vector<Case> cases {
        { "GET keeps the query in the address", server->url ("/echo?a=1&b=two"), {}, "GET /echo?a=1&b=two\n" },
        { "POST data is the body as given", server->url ("/echo"), "name=Song&tempo=120", "POST /echo\nname=Song&tempo=120" },
        { "an error page is not the reply", server->url ("/status/404"), {}, marker },
        { "an empty reply is not a failure", server->url ("/empty"), {}, "" },
        { "a reply cut short", server->url ("/truncated"), {}, marker },
        { "a reply announced too long", server->url ("/huge/" + juce::String ((int) ThreadedHttp::maxReplyBytes + 1)), {}, marker },
        { "a reply that does not end", server->url ("/endless"), {}, marker },
        { "plain http elsewhere than this machine", "http://192.0.2.1/echo", {}, marker },
        { "not http at all", "file:///etc/passwd", {}, marker },
        { "a redirect on this machine", server->url (redirect (302, "/echo?x=1")), {}, "GET /echo?x=1\n" },
        { "a redirect keeping the POST", server->url ("/redirect/307/echo"), "k=v", "POST /echo\nk=v" },
        { "a POST redirected to a GET", server->url ("/redirect/303/echo"), "k=v", "GET /echo\n" },
        { "a redirect to plain http elsewhere", server->url (redirect (302, "http://192.0.2.1/echo")), {}, marker },
        { "a redirect to a file", server->url (redirect (302, "file:///etc/passwd")), {}, marker },
    };

    // Sized once and never resized, since the callbacks reach their element through a reference
    // and an index. It is declared before the requests, so they are destroyed first and cannot
    // call into a dead vector.
    std::vector<Received> received (cases.size());
    std::vector<std::unique_ptr<ThreadedHttp>> requests;
    for (size_t i = 0; i < cases.size(); ++i)
        requests.push_back (std::make_unique<ThreadedHttp> (cases[i].url, cases[i].postData, 0,
                                                            [&received, i] (juce::String reply) { received[i].texts.add (reply); }));

    ASSERT_TRUE (allAnswered (received));
    // Every request has answered by now; the extra time gives a second, unwanted answer the chance
    // to arrive before the sizes are checked.
    testkit::pumpFor (300);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        ASSERT_EQ (received[i].texts.size(), 1);
        EXPECT_EQ (received[i].texts[0], cases[i].expected);
    }
}

TEST_F (HttpRequestTest, ThreadedHttpMayBeDestroyedInsideItsCallback)
{
    std::unique_ptr<ThreadedHttp> request;
    juce::String reply;
    // The reply is stored before the reset, so the lambda touches nothing more once the object it
    // was given to is gone. The null pointer the test waits for shows that the callback ran to its
    // end.
    request = std::make_unique<ThreadedHttp> (server->url ("/echo"), juce::String(), 0,
                                              [&] (juce::String text)
                                              {
                                                  reply = text;
                                                  request.reset();
                                              });
    ASSERT_TRUE (testkit::pumpUntil ([&] { return request == nullptr; }, 10000));
    EXPECT_EQ (reply, "GET /echo\n");
}

TEST_F (HttpRequestTest, AsyncGetDeliversOneOutcome)
{
    struct Case
    {
        const char* name;
        juce::String url;
        juce::String expected;
        // Cases that leave out the last two members get these defaults. Those expecting a time-out
        // set 1 second, which keeps the test short.
        int timeoutSeconds = 10;
        size_t maxBytes = AsyncHttpStringGet::defaultMaxReplyBytes;
    };
    // Success delivers the body itself, and failure a text starting with "Error". The size limit
    // is met in two ways: 5000 announced bytes exceed 4096 at once, while the endless reply has to
    // be stopped as it passes 100000. An address that is refused or has no listener is reported as
    // a time-out as well. The slow reply is due after 3000 ms, well past its 1 second.
    const std::vector<Case> cases {
        { "the parameters travel in the body of a GET", server->url ("/echo?PID=TV00&Version=2.5.3"), "GET /echo\nPID=TV00&Version=2.5.3" },
        { "another status", server->url ("/status/404"), "Error 404" },
        { "a server error", server->url ("/status/503"), "Error 503" },
        { "a reply cut short", server->url ("/truncated"), "Error INCOMPLETE" },
        { "a reply announced too long", server->url ("/huge/5000"), "Error TOO_LARGE", 10, 4096 },
        { "a reply that does not end", server->url ("/endless"), "Error TOO_LARGE", 10, 100000 },
        { "a reply past the time-out", server->url ("/slow/3000"), "Error TIMEOUT", 1 },
        { "nobody listening", "http://127.0.0.1:1/", "Error TIMEOUT", 1 },
        { "plain http elsewhere", "http://192.0.2.1/", "Error TIMEOUT", 1 },
        { "not http", "ftp://127.0.0.1/", "Error TIMEOUT", 1 },
    };

    std::vector<Received> received (cases.size());
    std::vector<std::unique_ptr<AsyncHttpStringGet>> requests;
    for (size_t i = 0; i < cases.size(); ++i)
        requests.push_back (std::make_unique<AsyncHttpStringGet> (
            cases[i].url, cases[i].timeoutSeconds, [&received, i] (const juce::String& reply) { received[i].texts.add (reply); }, cases[i].maxBytes));

    ASSERT_TRUE (allAnswered (received));

    // Past the slow reply's arrival: nothing more comes.
    testkit::pumpFor (3500);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        // The size is asserted before the first text is indexed, and the joined texts in the
        // message show which answers came if there were several.
        ASSERT_EQ (received[i].texts.size(), 1) << received[i].texts.joinIntoString (" | ");
        EXPECT_EQ (received[i].texts[0], cases[i].expected);
        EXPECT_TRUE (requests[i]->hasFinished());
    }
}

TEST_F (HttpRequestTest, DestroyingARequestCancelsItWithoutWaitingForTheReply)
{
    int calls = 0;
    // The reply is due after 20 s and the time-out after 60 s, so neither can end the request
    // while the test runs: a call could only come from the cancelling.
    auto get = std::make_unique<AsyncHttpStringGet> (server->url ("/slow/20000"), 60, [&] (const juce::String&) { ++calls; });
    auto threaded = std::make_unique<ThreadedHttp> (server->url ("/slow/20000"), juce::String(), 0, [&] (juce::String) { ++calls; });
    // Half a second lets both requests get under way, so the resets below meet running work.
    testkit::pumpFor (500);

    // The replies would take 20 s; cancelling takes about a second.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    get.reset();
    threaded.reset();
    // The bound is generous for a loaded machine, yet far below the 19.5 s or so that a destructor
    // waiting for the reply would take.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 10000.0);

    testkit::pumpFor (300);
    EXPECT_EQ (calls, 0);
}
