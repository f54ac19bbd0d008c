// Real audio through JACK: the test starts its own JACK server with the dummy driver under a private
// name, opens the app's output through RtAudio's JACK back end, renders a sine for 5 s and checks with a
// JACK client of its own that the sine arrived whole and that no xrun was reported meanwhile. Where no
// JACK server can start, the test is skipped with the reason.
//
// The server runs synchronously (each cycle waits for every client), so what the probe captures is
// whole whatever the machine's load; only the xrun count depends on the load, and it is held against
// the output only where a bare server keeps time over as long.
#include "app/engine/BramelAudioSession.h"
#include "app/engine/IPhoneAudioIO.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/JackConnectionMonitor.h"
#include "platform/audio/RtAudioDevice.h"
#include "platform/dispatch/BoundedServerCalls.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/JackMidiInput.h"
#include "tests/app/engine/AudioIOTestListener.h"
#include "tests/platform/audio/JackTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::RtAudioDevice;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::RunLoop;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::AudioIOTestListener;
using orvane::testing::JackServer;
using orvane::testing::ScopedEnvironment;
using orvane::testing::ServerName;
using orvane::testing::TemporaryDirectory;

namespace {

constexpr double kRate = 44100.0;
constexpr double kSineHz = 440.0;
constexpr float kSineAmplitude = 0.5f;
// Frames the probe captures in one window of rendering (5 s).
constexpr std::size_t kWindowFrames = static_cast<std::size_t>(kRate * 5);
// Bounds of the waits for the server, the output and the probe; generous, for a loaded machine.
constexpr auto kServerStartTimeout = 30s;
constexpr auto kWaitTimeout = 60s;
// How long a test waits for a free server name of the pool while other tests hold them all.
constexpr auto kNameTimeout = 600s;
// The server's period: long, so that a machine busy with other work still keeps the dummy driver's
// timing (its xruns count any cycle that ends after the next one should have begun).
constexpr int kServerPeriod = 4096;
constexpr const char* kServerPeriodText = "4096";
// A 5 s window that saw an xrun is rendered again this many times in all: a fault of the output's
// own (a render that blocks or runs late) shows in every window, a stall of a loaded machine does not.
constexpr int kRenderWindows = 3;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test's own JACK client: two input ports whose samples are kept, and a count of xruns.
class Probe {
public:
    static constexpr std::size_t kCapacity = static_cast<std::size_t>(kRate * 8);

    bool open() {
        jack_status_t status{};
        close();
        client_ = jack_client_open("orvane-probe", JackNoStartServer, &status);
        if (client_ == nullptr) {
            return false;
        }
        left_ = jack_port_register(client_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        right_ = jack_port_register(client_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Probe::process_, this);
        jack_set_xrun_callback(client_, &Probe::xrun_, this);
        return left_ != nullptr && right_ != nullptr && jack_activate(client_) == 0;
    }
    ~Probe() { close(); }
    void close() {
        if (client_ != nullptr) {
            jack_deactivate(client_);
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    // Whether the server's driver has registered its playback ports (the device the output opens).
    bool driverReady() const {
        const char** ports =
            jack_get_ports(client_, "^system:playback_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        int count = 0;
        for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
            ++count;
        }
        jack_free(ports);
        return count >= 2;
    }
    // The server's ports whose full names begin with `prefix`.
    std::vector<std::string> ports(const std::string& prefix) const {
        std::vector<std::string> found;
        const char** names = jack_get_ports(client_, nullptr, nullptr, 0);
        for (const char** name = names; name != nullptr && *name != nullptr; ++name) {
            if (std::string(*name).rfind(prefix, 0) == 0)
                found.emplace_back(*name);
        }
        jack_free(names);
        return found;
    }
    // Connects the output ports of `client` to the probe's inputs, in port order.
    int connectFrom(const std::string& client) {
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        int connected = 0;
        const std::string prefix = client + ":";
        for (const char** port = ports; port != nullptr && *port != nullptr && connected < 2; ++port) {
            if (std::string(*port).rfind(prefix, 0) == 0) {
                const char* target = jack_port_name(connected == 0 ? left_ : right_);
                if (jack_connect(client_, *port, target) == 0) {
                    ++connected;
                }
            }
        }
        jack_free(ports);
        return connected;
    }
    void startCapture() {
        xruns_.store(0);
        frames_.store(0);
        capturing_.store(true, std::memory_order_release);
    }
    void stopCapture() { capturing_.store(false, std::memory_order_release); }
    int xruns() const { return xruns_.load(); }
    std::size_t frames() const { return frames_.load(std::memory_order_acquire); }
    const std::vector<float>& left() const { return leftSamples_; }
    const std::vector<float>& right() const { return rightSamples_; }

private:
    static int process_(jack_nframes_t frames, void* self) {
        auto* probe = static_cast<Probe*>(self);
        if (!probe->capturing_.load(std::memory_order_acquire)) {
            return 0;
        }
        const auto* left = static_cast<const float*>(jack_port_get_buffer(probe->left_, frames));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(probe->right_, frames));
        const std::size_t at = probe->frames_.load(std::memory_order_relaxed);
        const std::size_t count = std::min<std::size_t>(frames, kCapacity - at);
        std::copy(left, left + count, probe->leftSamples_.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy(right, right + count, probe->rightSamples_.begin() + static_cast<std::ptrdiff_t>(at));
        probe->frames_.store(at + count, std::memory_order_release);
        return 0;
    }
    static int xrun_(void* self) {
        auto* probe = static_cast<Probe*>(self);
        if (probe->capturing_.load(std::memory_order_acquire)) {
            probe->xruns_.fetch_add(1);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    std::vector<float> leftSamples_ = std::vector<float>(kCapacity);
    std::vector<float> rightSamples_ = std::vector<float>(kCapacity);
    std::atomic<std::size_t> frames_{0};
    std::atomic<bool> capturing_{false};
    std::atomic<int> xruns_{0};
};

// Frequency from the rising zero crossings between the first and the last one.
double zeroCrossingFrequency(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (crossings == 0) {
                first = i;
            }
            last = i;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * kRate / static_cast<double>(last - first);
}

// Runs the main run loop until `done` holds (checked every 10 ms) or `timeout` passed; whether it held.
template <typename Condition> bool runUntil(std::chrono::nanoseconds timeout, Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        RunLoop::main().runFor(10ms);
    }
    return true;
}

// A JACK server of the test's own, the probe connected to it, and the app's output over RtAudio's JACK
// back end (opened, not started).
class JackOutput : public ::testing::Test {
protected:
    TemporaryDirectory home;
    ServerName serverName;
    std::optional<ScopedEnvironment> server;
    ScopedEnvironment noAutostart{"JACK_NO_START_SERVER", std::string("1")};
    std::optional<JackServer> jackd;
    Probe probe;
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    std::vector<std::string> posted;
    UserDefaults settings{"jack-test", home / "settings.plist"};
    AudioIOTestListener listener;
    std::optional<AudioSession> session;
    std::optional<vesk::morv::IPhoneAudioIO> io;

    void SetUp() override {
        if (!orvane::testing::installed("jackd"))
            GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
        ASSERT_TRUE(serverName.acquire(kNameTimeout)) << "every test server name stayed in use";
        server.emplace("JACK_DEFAULT_SERVER", serverName.name());
        // While the server comes up, the client library's complaints that no server runs are expected.
        static std::atomic<bool> quiet;
        quiet.store(true);
        jack_set_error_function([](const char* message) {
            if (!quiet.load()) {
                std::fprintf(stderr, "jack: %s\n", message);
            }
        });
        const std::string why = orvane::testing::startJackServer(
            jackd, serverName.name(), home / "jackd.log", [this] { return probe.open(); }, kServerPeriodText,
            "44100", 4, kServerStartTimeout);
        quiet.store(false);
        if (!why.empty())
            ORVANE_SERVER_MISSING() << why;
        // A server that accepts clients may not have its driver's ports yet on a busy machine.
        ASSERT_TRUE(runUntil(kWaitTimeout, [this] { return probe.driverReady(); }))
            << readFile(home / "jackd.log");
        center.addObserver("", [this](const Notification& n) { posted.push_back(n.name); });
        session.emplace(std::make_unique<RtAudioDevice>(RtAudioDevice::BackEnd::Jack, "", kRate), center);
        io.emplace(static_cast<float>(kRate), *session, settings,
                   vesk::morv::AudioRecorder::Options{{}, {}, &center});
        io->SetListener(&listener);
        // With several servers busy at once, RtAudio's device list (its own short-lived JACK clients) has
        // come back without the playback device now and then: the output is opened again until it opens.
        ASSERT_TRUE(runUntil(kWaitTimeout, [this] { return io->open(); })) << session->device().lastError();
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(posted.begin(), posted.end(), name));
    }
};

TEST_F(JackOutput, SineRenderedThroughRtAudioArrivesWholeWithoutXruns) {
    listener.setSine(kSineHz, kSineAmplitude, kRate);
    io->start();
    ASSERT_TRUE(io->isRunning()) << session->device().lastError();
    EXPECT_EQ(listener.events(3), 1);

    // Other JACK clients see the output's ports; connecting to them is an inter-app connection.
    ASSERT_EQ(probe.connectFrom(vesk::morv::IPhoneAudioIO::kClientName), 2);
    EXPECT_TRUE(runUntil(kWaitTimeout, [&] { return io->IsIAAConnected(); }));
    EXPECT_EQ(count(vesk::bramel::BramelEventIAAConnectionChanged), 1);
    EXPECT_TRUE(io->IsBackgroundAudioRunnable());

    // One window's capture: every xrun reported meanwhile, and whether the window's frames all arrived.
    auto captureWindow = [&] {
        probe.startCapture();
        const bool whole = runUntil(kWaitTimeout, [&] { return probe.frames() >= kWindowFrames; });
        probe.stopCapture();
        return whole;
    };
    int xruns = 0;
    bool whole = false;
    for (int window = 0; window < kRenderWindows; ++window) {
        whole = captureWindow();
        xruns = probe.xruns();
        if (xruns == 0 || !whole) {
            break;
        }
        std::fprintf(stderr, "window %d saw %d xruns; rendering again\n", window + 1, xruns);
    }
    ASSERT_TRUE(whole) << "the probe received " << probe.frames() << " of " << kWindowFrames << " frames";
    const std::vector<float> left(probe.left().begin(), probe.left().begin() + kWindowFrames);
    const std::vector<float> right(probe.right().begin(), probe.right().begin() + kWindowFrames);
    EXPECT_EQ(io->stop(), 0);
    EXPECT_EQ(listener.events(4), 1);
    io->close();

    // The output's latency is twice the server's period.
    EXPECT_EQ(io->getLatency(), static_cast<std::int64_t>(std::trunc(kServerPeriod / kRate * 1e9)) * 2);

    if (xruns > 0) {
        // Every window saw xruns. With the output gone, a bare server over as many windows tells whether
        // the machine is too busy for the dummy driver's timing (it xruns too, in one window at least; the
        // load of a shared machine comes in bursts) or the output ran late.
        int bare = 0;
        for (int window = 0; window < kRenderWindows && bare == 0; ++window) {
            ASSERT_TRUE(captureWindow());
            bare = probe.xruns();
        }
        EXPECT_GT(bare, 0) << "xruns in each of " << kRenderWindows << " windows of rendering, none in "
                           << kRenderWindows << " windows of the bare server";
        if (bare > 0) {
            std::fprintf(stderr,
                         "a bare server saw %d xruns in a window too: the machine is too busy for the "
                         "dummy driver's timing, so the xruns are not the output's\n",
                         bare);
        }
    }
    for (const std::vector<float>* channel : {&left, &right}) {
        double sumSquares = 0.0;
        float largestStep = 0.0f;
        const std::size_t frames = channel->size();
        for (std::size_t i = 1; i < frames; ++i) {
            sumSquares += (*channel)[i] * (*channel)[i];
            largestStep = std::max(largestStep, std::fabs((*channel)[i] - (*channel)[i - 1]));
        }
        const double rms = std::sqrt(sumSquares / static_cast<double>(frames - 1));
        EXPECT_NEAR(rms, kSineAmplitude / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(zeroCrossingFrequency(*channel, 0, frames), kSineHz, 0.5);
        // No dropped or repeated block: no step larger than the sine's steepest one.
        EXPECT_LT(largestStep, kSineAmplitude * 2.0 * M_PI * kSineHz / kRate * 1.05);
    }
}

TEST_F(JackOutput, ServerThatGoesAwayStopsTheOutputAsAnInterruption) {
    listener.setLevel(0.25f, 0.25f);
    io->start();
    ASSERT_TRUE(io->isRunning());
    ASSERT_TRUE(runUntil(kWaitTimeout, [&] { return listener.renderCount() > 0; }));
    probe.close();
    jackd->terminate();
    ASSERT_TRUE(runUntil(kWaitTimeout, [&] { return listener.events(4) == 1; }))
        << "the output did not notice that the server went away";
    EXPECT_FALSE(io->isRunning());
    EXPECT_TRUE(io->interrupted());
    EXPECT_EQ(count(AudioSession::kInterruptionNotification), 1);
}

// The server stops answering (SIGSTOP) under a running output. Every call that would wait for it comes
// back within a few seconds saying so - the output's close, opening it again, the connection monitor,
// the JACK MIDI input, the probes - and once the server runs again the output opens and plays as before:
// as the client it was, under its own port names, through the connection made before the stall.
TEST_F(JackOutput, AServerThatStopsAnsweringHoldsNoCallAndTheOutputPlaysAgainOnceItRuns) {
    using orvane::platform::dispatch::BoundedServerCalls;
    listener.setLevel(0.25f, 0.25f);
    io->start();
    ASSERT_TRUE(runUntil(kWaitTimeout, [&] { return listener.renderCount() > 0; }));
    ASSERT_EQ(probe.connectFrom(vesk::morv::IPhoneAudioIO::kClientName), 2);
    const std::vector<std::string> ports = probe.ports(vesk::morv::IPhoneAudioIO::kClientName);
    EXPECT_EQ(ports, (std::vector<std::string>{"Orvane:out_left", "Orvane:out_right"}));
    jackd->pause();
    struct Resume {
        JackServer& server;
        ~Resume() { server.resume(); }
    } resume{*jackd};
    // A call that waited for the server would never come back: each must end within this.
    constexpr auto kAnswered = 3s;
    struct Case {
        const char* what;
        std::function<bool()> failsAsItShould;
    };
    const Case cases[] = {
        {"the server's state",
         [] { return RtAudioDevice::jackServerState() == RtAudioDevice::JackServerState::NotAnswering; }},
        {"closing the running output",
         [&] {
             io->close();
             return !io->isOpen();
         }},
        {"opening the output again",
         [&] { return !io->open() && session->device().lastError() == BoundedServerCalls::kJackNoAnswer; }},
        {"the first back end with an output",
         [] { return RtAudioDevice::firstBackEndWithOutput() != RtAudioDevice::BackEnd::Jack; }},
        {"a connection monitor",
         [] { return orvane::platform::audio::JackConnectionMonitor::create("Orvane", [] {}) == nullptr; }},
        {"a JACK MIDI input",
         [] {
             std::string error;
             return orvane::platform::midi::JackMidiInput::create("Orvane MIDI", "in", {}, &error) ==
                        nullptr &&
                    error == BoundedServerCalls::kJackNoAnswer;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto done = std::make_shared<std::atomic<int>>(-1);
        std::thread([done, call = c.failsAsItShould] { done->store(call() ? 1 : 0); }).detach();
        ASSERT_TRUE(runUntil(kAnswered, [&] { return done->load() >= 0; })) << "still waiting for the server";
        EXPECT_EQ(done->load(), 1);
    }
    EXPECT_TRUE(BoundedServerCalls::jack().stalled());
    jackd->resume();
    // The call left waiting ends once the server answers again; the output then opens and plays.
    ASSERT_TRUE(runUntil(kWaitTimeout, [] { return !BoundedServerCalls::jack().stalled(); }));
    ASSERT_TRUE(runUntil(kWaitTimeout, [this] { return io->open(); })) << session->device().lastError();
    const std::size_t before = listener.renderCount();
    io->start();
    EXPECT_TRUE(runUntil(kWaitTimeout, [&] { return listener.renderCount() > before; }))
        << "the output plays again";
    EXPECT_EQ(probe.ports(vesk::morv::IPhoneAudioIO::kClientName), ports) << "no other client of ours";
    probe.startCapture();
    ASSERT_TRUE(
        runUntil(kWaitTimeout, [&] { return probe.frames() >= static_cast<std::size_t>(kRate / 2); }));
    probe.stopCapture();
    const std::size_t heard = probe.frames();
    EXPECT_NEAR(probe.left()[heard - 1], 0.25f, 1e-3f) << "through the connection made before the stall";
    EXPECT_NEAR(probe.right()[heard - 1], 0.25f, 1e-3f);
}

} // namespace
