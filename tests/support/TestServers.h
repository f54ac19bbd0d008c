// The servers that tests of real programs need (an X server, a JACK server) and what a test does when one
// cannot be had: skipped on a developer's machine, failed in CI (CI=true), where every such test must run.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/TemporaryDirectory.h"

namespace orvane::testing {

// True where every server a test asks for must start (the environment has CI=true).
bool serversRequired();

// The result of a test whose server did not start: a skip, or under CI a failure.
::testing::TestPartResult::Type serverMissingResult();

// True when `program` is found on PATH. A test whose server program is not installed is skipped, in CI too.
bool installed(const std::string& program);

// An X server of the test's own (Xvfb), on a display number it picks itself among the free ones and
// reports once it takes connections, so tests starting at once never race for a number. A start that
// fails is tried again after a growing pause. Stopped (SIGTERM) at the end of its scope, or when the
// thread that started it ends (the test's main thread: the server never outlives a crashed test).
class XvfbServer {
public:
    explicit XvfbServer(std::string screen = "1280x1024x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server; true once it takes connections. `attempts` starts at most, each given `wait`.
    bool start(int attempts = 4, std::chrono::seconds wait = std::chrono::seconds(30));
    bool running();
    // The display's name (":N"), empty before a start succeeded.
    const std::string& name() const { return name_; }
    // Why the last start failed: what was tried and the server's output.
    const std::string& why() const { return why_; }
    // What the server printed so far.
    std::string log() const;

private:
    bool attempt_(std::chrono::seconds wait);
    void stop_();

    std::string screen_;
    TemporaryDirectory folder_;
    pid_t pid_ = -1;
    std::string name_;
    std::string why_;
};

} // namespace orvane::testing

// Ends the test (from its body or SetUp) because its server did not start: skipped, or failed under CI.
// Streams the reason: ORVANE_SERVER_MISSING() << "why";
#define ORVANE_SERVER_MISSING()                                                                              \
    return GTEST_MESSAGE_("the server this test needs did not start",                                        \
                          ::orvane::testing::serverMissingResult())
