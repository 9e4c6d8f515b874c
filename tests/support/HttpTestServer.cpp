#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

namespace testkit
{
HttpTestServer::HttpTestServer()
    // A name of its own: servers of tests running at once (also other
    // checkouts' tests) never share a folder or its port file.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tovrana-http-" + juce::Uuid().toString())),
      portFile (root.getChildFile ("port.txt"))
{
    root.createDirectory();
    const juce::StringArray command { "python3", TOVRANA_HTTP_TEST_SERVER, portFile.getFullPathName(), root.getFullPathName() };
    if (! process.start (command, 0))
    {
        ADD_FAILURE() << "python3 did not start";
        return;
    }

    // python3 can take seconds to start on a busy machine.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! portFile.existsAsFile() && juce::Time::getMillisecondCounter() < deadline && process.isRunning())
        juce::Thread::sleep (20);

    port = portFile.loadFileAsString().getIntValue();
    if (port <= 0)
        ADD_FAILURE() << "the test server did not report its port";
}

HttpTestServer::~HttpTestServer()
{
    process.kill();
    process.waitForProcessToFinish (5000);
    root.deleteRecursively();
}

juce::String HttpTestServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void HttpServerTest::SetUp()
{
    TempHomeTest::SetUp();
    server = std::make_unique<HttpTestServer>();
    ASSERT_TRUE (server->isRunning());
}

void HttpServerTest::TearDown()
{
    server.reset();
    TempHomeTest::TearDown();
}
} // namespace testkit
