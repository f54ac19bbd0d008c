// The servers the tests of real programs start: several started at once each get a display or a JACK
// server of their own, and a test whose server does not start is skipped, or failed in CI.
#include "tests/platform/audio/JackTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using orvane::testing::ScopedEnvironment;

void missingServer() { ORVANE_SERVER_MISSING() << "no server for this check"; }

TEST(TestServers, AMissingServerSkipsOnlyOutsideCi) {
    struct Case {
        std::optional<std::string> ci;
        bool fails;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{"false", false}, Case{"1", false}, Case{"true", true}}) {
        SCOPED_TRACE(c.ci.value_or("(unset)"));
        ScopedEnvironment ci("CI", c.ci);
        EXPECT_EQ(orvane::testing::serversRequired(), c.fails);
        EXPECT_EQ(orvane::testing::serverMissingResult(),
                  c.fails ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip);
    }
    ScopedEnvironment ci("CI", std::string("true"));
    EXPECT_FATAL_FAILURE(missingServer(), "no server for this check");
}

// Reads one line from `fd` (without its end).
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Each server is started by a process of its own, as test programs that run at once start theirs; all
// are still up once every one has started.
TEST(TestServers, XServersStartedAtOnceEachGetADisplayOfTheirOwn) {
    if (!orvane::testing::installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/debian-packages.txt lists it)";
    constexpr int kServers = 4;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    std::vector<int> answers;
    for (int i = 0; i < kServers; ++i) {
        int answer[2];
        ASSERT_EQ(::pipe(answer), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            ::close(answer[0]);
            {
                orvane::testing::XvfbServer xvfb("320x240x24");
                const std::string started = xvfb.start() ? xvfb.name() + "\n" : "!" + xvfb.why() + "\n";
                (void)!::write(answer[1], started.data(), started.size());
                char c;
                (void)!::read(go[0], &c, 1);  // until the parent has heard every child
                const std::string up = xvfb.running() ? "up\n" : "ended: " + xvfb.log() + "\n";
                (void)!::write(answer[1], up.data(), up.size());
            }
            ::_exit(0);
        }
        ::close(answer[1]);
        children.push_back(pid);
        answers.push_back(answer[0]);
    }
    ::close(go[0]);
    std::set<std::string> names;
    std::vector<std::string> failures;
    for (int fd : answers) {
        const std::string name = readLine(fd);
        if (name.rfind('!', 0) == 0) failures.push_back(name.substr(1));
        else names.insert(name);
    }
    ::close(go[1]);
    std::vector<std::string> states;
    for (int fd : answers) {
        states.push_back(readLine(fd));
        ::close(fd);
    }
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    if (!failures.empty()) ORVANE_SERVER_MISSING() << failures.front();
    EXPECT_EQ(names.size(), std::size_t(kServers)) << "two servers share a display";
    for (const auto& name : names) EXPECT_EQ(name.rfind(':', 0), 0u) << name;
    for (const auto& state : states) EXPECT_EQ(state, "up");
}

TEST(TestServers, AJackServerOfThePoolAnswersItsClientsAndEndsWithItsScope) {
    if (!orvane::testing::installed("jackd")) GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
    orvane::testing::TemporaryDirectory home;
    orvane::testing::ServerName name;
    ASSERT_TRUE(name.acquire(std::chrono::seconds(600))) << "every test server name stayed in use";
    ScopedEnvironment server("JACK_DEFAULT_SERVER", name.name());
    std::optional<orvane::testing::JackServer> jackd;
    jack_client_t* client = nullptr;
    const std::string why = orvane::testing::startJackServer(jackd, name.name(), home / "jackd.log", [&] {
        client = jack_client_open("orvane-test-servers", JackNoStartServer, nullptr);
        return client != nullptr;
    });
    if (!why.empty()) ORVANE_SERVER_MISSING() << why;
    EXPECT_GT(jack_get_sample_rate(client), 0u);
    jack_client_close(client);
    jackd.reset();
    // Gone with its scope: a client finds no server of that name.
    EXPECT_EQ(jack_client_open("orvane-test-servers", JackNoStartServer, nullptr), nullptr);
}

// A name of the pool is held by one test at a time, and by its server until the server has ended: a test
// that ends abruptly lets go of its name while its server is still stopping, and a new server of the same
// name would lose its socket files to the old one's end.
TEST(TestServers, APoolNameStaysTakenWhileItsServerRunsAfterItsTestLetGo) {
    if (!orvane::testing::installed("jackd")) GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
    using orvane::testing::ServerName;
    orvane::testing::TemporaryDirectory home;
    std::optional<ServerName> first(std::in_place);
    ASSERT_TRUE(first->acquire(std::chrono::seconds(600))) << "every test server name stayed in use";
    const std::string name = first->name();
    ServerName second;
    ASSERT_TRUE(second.acquire(std::chrono::seconds(600))) << "every test server name stayed in use";
    EXPECT_NE(second.name(), name);

    ScopedEnvironment server("JACK_DEFAULT_SERVER", name);
    std::optional<orvane::testing::JackServer> jackd;
    jack_client_t* client = nullptr;
    const std::string why = orvane::testing::startJackServer(jackd, name, home / "jackd.log", [&] {
        client = jack_client_open("orvane-test-servers", JackNoStartServer, nullptr);
        return client != nullptr;
    });
    if (!why.empty()) ORVANE_SERVER_MISSING() << why;
    jack_client_close(client);

    first.reset();
    std::vector<std::unique_ptr<ServerName>> taken;
    for (int i = 0; i < ServerName::kPoolSize; ++i) {
        auto next = std::make_unique<ServerName>();
        if (!next->acquire(std::chrono::seconds(0))) break;
        EXPECT_NE(next->name(), name) << "the name of a running server was given out again";
        taken.push_back(std::move(next));
    }
}

// JACK names the socket a client opens for its server's messages after the client alone: two test processes
// whose clients of one name (the program's own, the audio library's device probes) open at the same moment
// on their two servers took each other's socket, and a client failed to open ("Cannot connect to client
// name = ..." in one server's log). Each process's clients open on its own server, every time.
TEST(TestServers, ClientsOfOneNameOpenAtOnceOnTheServersOfTwoTests) {
    if (!orvane::testing::installed("jackd")) GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
    constexpr int kTests = 2;
    constexpr int kOpens = 60;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    std::vector<int> answers;
    for (int i = 0; i < kTests; ++i) {
        int answer[2];
        ASSERT_EQ(::pipe(answer), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            ::close(answer[0]);
            std::string result;
            {
                orvane::testing::TemporaryDirectory home;
                orvane::testing::ServerName name;
                std::optional<orvane::testing::JackServer> jackd;
                if (!orvane::testing::ownJackFolder()) {
                    result = "-alone";
                } else if (!name.acquire(std::chrono::seconds(600))) {
                    result = "!every test server name stayed in use";
                } else {
                    ::setenv("JACK_DEFAULT_SERVER", name.name().c_str(), 1);
                    const std::string why = orvane::testing::startJackServer(jackd, name.name(), home / "jackd.log", [] {
                        jack_client_t* probe = jack_client_open("orvane-test-ready", JackNoStartServer, nullptr);
                        if (probe != nullptr) jack_client_close(probe);
                        return probe != nullptr;
                    });
                    if (!why.empty()) {
                        result = "!" + why;
                    } else {
                        (void)!::write(answer[1], "ready\n", 6);
                        char c;
                        (void)!::read(go[0], &c, 1); // until both servers run
                        int opened = 0;
                        for (int n = 0; n < kOpens; ++n) {
                            jack_client_t* client = jack_client_open("orvane-one-name", JackNoStartServer, nullptr);
                            if (client == nullptr) continue;
                            ++opened;
                            jack_client_close(client);
                        }
                        result = std::to_string(opened);
                    }
                }
            }
            result += "\n";
            (void)!::write(answer[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(answer[1]);
        children.push_back(pid);
        answers.push_back(answer[0]);
    }
    ::close(go[0]);
    // Both servers run before any client of the shared name opens.
    std::vector<std::string> results;
    for (int fd : answers) results.push_back(readLine(fd));
    ::close(go[1]);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (results[i] == "ready") results[i] = readLine(answers[i]);
        ::close(answers[i]);
    }
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    for (const std::string& result : results) {
        if (result == "-alone") GTEST_SKIP() << "a test cannot have a /dev/shm of its own here: its JACK tests run one at a time";
        if (!result.empty() && result.front() == '!') ORVANE_SERVER_MISSING() << result.substr(1);
    }
    ASSERT_EQ(results.size(), std::size_t(kTests));
    for (const std::string& result : results) EXPECT_EQ(result, std::to_string(kOpens)) << "clients opened of " << kOpens;
}

} // namespace
