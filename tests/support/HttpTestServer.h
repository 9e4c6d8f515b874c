#pragma once

// A local HTTP server for the online services' tests: python3 running
// http_test_server.py (its routes are listed there) on a free port of
// 127.0.0.1, started by the test and killed when the object goes.

#include "support/TestKit.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace testkit
{
class HttpTestServer
{
public:
    /** Starts the server; replies to notification requests come from its
        own fresh folder (getRoot(), see the script). Fails the current test
        when it does not start. */
    HttpTestServer();
    ~HttpTestServer();

    const juce::File& getRoot() const noexcept { return root; }

    bool isRunning() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:PORT" followed by path. */
    juce::String url (const juce::String& path) const;

private:
    juce::ChildProcess process;
    juce::File root, portFile;
    int port = 0;
};

/** A test with its own HOME and its own running server. */
class HttpServerTest : public TempHomeTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<HttpTestServer> server;
};
} // namespace testkit
