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

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using orvane::testing::ScopedEnvironment;

void missingServer() {
    ORVANE_SERVER_MISSING() << "no server for this check";
}

TEST(TestServers, AMissingServerSkipsOnlyOutsideCi) {
    struct Case {
        std::optional<std::string> ci;
        bool fails;
    };
    for (const Case& c :
         {Case{std::nullopt, false}, Case{"false", false}, Case{"1", false}, Case{"true", true}}) {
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
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// Processes of their own, as test programs that run at once: each runs `body`, answers its parent a line at
// a time and may wait until the parent lets every one of them go on together.
class TestProcesses {
public:
    struct Child {
        int answer = -1;
        int go = -1;
        void say(const std::string& line) const {
            const std::string text = line + "\n";
            (void)!::write(answer, text.data(), text.size());
        }
        void waitForTheOthers() const {
            char c;
            (void)!::read(go, &c, 1);
        }
    };

    TestProcesses(int count, const std::function<void(const Child&)>& body) {
        int go[2];
        if (::pipe(go) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        for (int i = 0; i < count; ++i) {
            int answer[2];
            if (::pipe(answer) != 0)
                break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                ::close(answer[0]);
                body(Child{answer[1], go[0]});
                ::_exit(0);
            }
            ::close(answer[1]);
            if (pid < 0) {
                ::close(answer[0]);
                break;
            }
            children_.push_back(pid);
            answers_.push_back(answer[0]);
        }
        ::close(go[0]);
        go_ = go[1];
        if (children_.size() != std::size_t(count))
            ADD_FAILURE() << "started " << children_.size() << " of " << count;
    }
    ~TestProcesses() {
        letGo();
        for (int fd : answers_)
            ::close(fd);
        for (pid_t pid : children_)
            ::waitpid(pid, nullptr, 0);
    }
    // The next line of every child, in the order they were started.
    std::vector<std::string> lines() {
        std::vector<std::string> lines;
        for (int fd : answers_)
            lines.push_back(readLine(fd));
        return lines;
    }
    void letGo() {
        if (go_ >= 0)
            ::close(go_);
        go_ = -1;
    }

private:
    std::vector<pid_t> children_;
    std::vector<int> answers_;
    int go_ = -1;
};

// Each server is started by a process of its own, as test programs that run at once start theirs; all
// are still up once every one has started.
TEST(TestServers, XServersStartedAtOnceEachGetADisplayOfTheirOwn) {
    if (!orvane::testing::installed("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/debian-packages.txt lists it)";
    constexpr int kServers = 4;
    TestProcesses servers(kServers, [](const TestProcesses::Child& child) {
        orvane::testing::XvfbServer xvfb("320x240x24");
        child.say(xvfb.start() ? xvfb.name() : "!" + xvfb.why());
        child.waitForTheOthers(); // until the parent has heard every child
        child.say(xvfb.running() ? "up" : "ended: " + xvfb.log());
    });
    std::set<std::string> names;
    std::vector<std::string> failures;
    for (const std::string& name : servers.lines()) {
        if (name.rfind('!', 0) == 0)
            failures.push_back(name.substr(1));
        else
            names.insert(name);
    }
    servers.letGo();
    const std::vector<std::string> states = servers.lines();
    if (!failures.empty())
        ORVANE_SERVER_MISSING() << failures.front();
    EXPECT_EQ(names.size(), std::size_t(kServers)) << "two servers share a display";
    for (const auto& name : names)
        EXPECT_EQ(name.rfind(':', 0), 0u) << name;
    for (const auto& state : states)
        EXPECT_EQ(state, "up");
}

TEST(TestServers, AJackServerOfThePoolAnswersItsClientsAndEndsWithItsScope) {
    if (!orvane::testing::installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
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
    if (!why.empty())
        ORVANE_SERVER_MISSING() << why;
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
    if (!orvane::testing::installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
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
    if (!why.empty())
        ORVANE_SERVER_MISSING() << why;
    jack_client_close(client);

    first.reset();
    std::vector<std::unique_ptr<ServerName>> taken;
    for (int i = 0; i < ServerName::kPoolSize; ++i) {
        auto next = std::make_unique<ServerName>();
        if (!next->acquire(std::chrono::seconds(0)))
            break;
        EXPECT_NE(next->name(), name) << "the name of a running server was given out again";
        taken.push_back(std::move(next));
    }
}

// JACK names the socket a client opens for its server's messages after the client alone: two test processes
// whose clients of one name (the program's own, the audio library's device probes) open at the same moment
// on their two servers took each other's socket, and a client failed to open ("Cannot connect to client
// name = ..." in one server's log). Each process's clients open on its own server, every time.
TEST(TestServers, ClientsOfOneNameOpenAtOnceOnTheServersOfTwoTests) {
    if (!orvane::testing::installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
    constexpr int kTests = 2;
    constexpr int kOpens = 60;
    TestProcesses tests(kTests, [](const TestProcesses::Child& child) {
        if (!orvane::testing::ownJackFolder())
            return child.say("-alone");
        orvane::testing::TemporaryDirectory home;
        orvane::testing::ServerName name;
        if (!name.acquire(std::chrono::seconds(600)))
            return child.say("!every test server name stayed in use");
        ::setenv("JACK_DEFAULT_SERVER", name.name().c_str(), 1);
        std::optional<orvane::testing::JackServer> jackd;
        const std::string why = orvane::testing::startJackServer(jackd, name.name(), home / "jackd.log", [] {
            jack_client_t* probe = jack_client_open("orvane-test-ready", JackNoStartServer, nullptr);
            if (probe != nullptr)
                jack_client_close(probe);
            return probe != nullptr;
        });
        if (!why.empty())
            return child.say("!" + why);
        child.say("ready");
        child.waitForTheOthers(); // until both servers run
        int opened = 0;
        for (int n = 0; n < kOpens; ++n) {
            jack_client_t* client = jack_client_open("orvane-one-name", JackNoStartServer, nullptr);
            if (client == nullptr)
                continue;
            ++opened;
            jack_client_close(client);
        }
        child.say(std::to_string(opened));
    });
    // Both servers run before any client of the shared name opens.
    std::vector<std::string> results = tests.lines();
    tests.letGo();
    const std::vector<std::string> last = tests.lines();
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i] == "ready")
            results[i] = last[i];
    }
    for (const std::string& result : results) {
        if (result == "-alone")
            GTEST_SKIP() << "a test cannot have a /dev/shm of its own here: its JACK tests run one at a time";
        if (!result.empty() && result.front() == '!')
            ORVANE_SERVER_MISSING() << result.substr(1);
    }
    ASSERT_EQ(results.size(), std::size_t(kTests));
    for (const std::string& result : results)
        EXPECT_EQ(result, std::to_string(kOpens)) << "clients opened of " << kOpens;
}

} // namespace
