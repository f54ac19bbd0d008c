// The JACK MIDI input: which events it takes, and events played into its port by another JACK client
// (a server of the test's own with the dummy driver) arriving whole and in order, the malformed dropped.
#include "platform/midi/JackMidiInput.h"
#include "tests/platform/audio/JackTestServer.h"
#include "tests/platform/midi/JackMidiKeyboard.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using orvane::platform::midi::JackMidiInput;
using orvane::platform::midi::Packet;
using Bytes = std::vector<std::uint8_t>;
using orvane::testing::waitFor;

// The message check is tried first on byte strings alone, then through a running JACK server,
// where a keyboard client plays good and malformed events into the input. The input's callback
// collects what gets through, while droppedEvents() counts what was refused. The server name must
// be in the environment before a client opens, and the input must be connected before the keyboard
// sends. The helper here needs a length of at least 2, for the start and end bytes.
Bytes sysEx(std::size_t length) {
    Bytes bytes(length, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

} // namespace

TEST(JackMidiInput, TakesOnlyCompleteMessages) {
    // The status byte sets the length: 0x90 takes two data bytes, 0xC3 and 0xD0 one, 0xF8 none,
    // while a SysEx runs to its 0xF7. The size limit is inclusive: kMaxEventBytes is taken, one
    // byte more is not.
    const struct {
        Bytes bytes;
        bool taken;
    } cases[] = {
        {{0x90, 60, 100}, true},
        {{0xC3, 5}, true},
        {{0xD0, 64}, true},
        {{0xF8}, true},
        {{0xF2, 1, 2}, true},
        {{0xF0, 0x7E, 0xF7}, true},
        {sysEx(JackMidiInput::kMaxEventBytes), true},
        {{}, false},
        {{60, 100}, false},          // no status byte
        {{0x90, 60}, false},         // short
        {{0x90, 60, 100, 1}, false}, // long
        {{0xC0, 5, 6}, false},
        {{0x90, 0x80, 100}, false}, // a status byte among the data
        {{0xF0, 1, 2}, false},      // SysEx without its end
        {{0xF0, 1, 0x90, 0xF7}, false},
        {{0xF7}, false},
        {{0xF4}, false},
        {{0xFD}, false},
        {sysEx(JackMidiInput::kMaxEventBytes + 1), false},
    };
    for (const auto& c : cases) {
        std::ostringstream name;
        // Four bytes are enough to name a case without printing a SysEx of the largest size.
        for (std::size_t i = 0; i < std::min<std::size_t>(c.bytes.size(), 4); ++i)
            name << std::hex << int(c.bytes[i]) << ' ';
        EXPECT_EQ(JackMidiInput::isWellFormed(c.bytes.data(), c.bytes.size()), c.taken)
            << name.str() << "(" << c.bytes.size() << " bytes)";
    }
    EXPECT_FALSE(JackMidiInput::isWellFormed(nullptr, 3));
}

TEST(JackMidiInput, ReceivesEventsOfAnotherClientInOrder) {
    // Holds the server's log, and is declared before jackd so that it is removed after it.
    orvane::testing::TemporaryDirectory home;
    if (!orvane::testing::installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
    orvane::testing::ServerName serverName;
    ASSERT_TRUE(serverName.acquire(std::chrono::seconds(600))) << "every test server name stayed in use";
    // The keyboard opens its client without naming a server, so libjack takes the name from this
    // variable.
    orvane::testing::ScopedEnvironment server("JACK_DEFAULT_SERVER", serverName.name());
    {
        std::string error;
        // Without a server, create must return null and give a reason.
        EXPECT_EQ(JackMidiInput::create("orvane-test-input", "in", {}, &error), nullptr) << "no server yet";
        EXPECT_FALSE(error.empty());
    }
    std::optional<orvane::testing::JackServer> jackd;
    // Declared after jackd, so on leaving the test the keyboard closes its client before the
    // server object goes.
    orvane::testing::JackMidiKeyboard keyboard;
    const std::string why = orvane::testing::startJackServer(
        jackd, serverName.name(), home.path() / "jackd.log", [&] { return keyboard.open(); }, "256");
    if (!why.empty())
        ORVANE_SERVER_MISSING() << why;

    std::mutex mutex;
    std::vector<Bytes> received;
    std::vector<std::uint64_t> times;
    std::string error;
    auto input = JackMidiInput::create(
        "orvane-test-input", "Orvane",
        [&](const Packet* packets, std::size_t count) {
            std::lock_guard lock(mutex);
            for (std::size_t i = 0; i < count; ++i) {
                received.emplace_back(packets[i].bytes, packets[i].bytes + packets[i].length);
                times.push_back(packets[i].time);
            }
        },
        &error);
    ASSERT_NE(input, nullptr) << error;
    EXPECT_EQ(input->portName(), "orvane-test-input:Orvane");
    // Tried again until a port ending in ":Orvane" is there. connectTo then waits for two process
    // cycles, or ten seconds at most, so that the first events are not lost.
    ASSERT_TRUE(waitFor(std::chrono::seconds(60), [&] { return keyboard.connectTo("Orvane"); }));

    const std::vector<Bytes> good = {{0x90, 60, 100}, {0xF8}, sysEx(200), {0xB0, 64, 127}, {0x80, 60, 0}};
    // No status byte, a note cut short, a SysEx without its end, and an undefined status.
    const std::vector<Bytes> bad = {{60, 100}, {0x90, 60}, {0xF0, 1, 2}, {0xF5}};
    // Good and bad in turns, one delivery.
    for (std::size_t i = 0; i < good.size(); ++i) {
        ASSERT_TRUE(keyboard.send(good[i]));
        // There is one bad event fewer, so the run starts and ends with a good one.
        if (i < bad.size()) {
            ASSERT_TRUE(keyboard.send(bad[i]));
        }
    }
    ASSERT_TRUE(waitFor(std::chrono::seconds(60), [&] {
        std::lock_guard lock(mutex);
        return received.size() >= good.size();
    }));
    // The drops are counted apart from the deliveries, so having all good events does not yet
    // prove that the count is complete.
    ASSERT_TRUE(waitFor(std::chrono::seconds(60), [&] { return input->droppedEvents() >= bad.size(); }));
    // From here on received and times are read without the mutex, so the input has to be gone
    // first.
    input.reset(); // nothing arrives after this
    // Comparing the whole list catches a lost, extra, altered or reordered event.
    EXPECT_EQ(received, good);
    for (std::uint64_t time : times) {
        EXPECT_GT(time, 0u) << "stamped with the host clock";
    }
}
