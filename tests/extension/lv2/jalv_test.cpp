// Orvane Pro in an outside LV2 host: jalv runs the bundle from the build tree against a JACK server the
// test starts with the dummy driver, for 10 seconds, while a JACK client of the test plays notes into the
// plug-in's control port and listens to its output.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kJalvClient = "orvane-jalv";
constexpr auto kPlaySeconds = 10s;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process with its output in a log; stopped (SIGTERM, then SIGKILL) at the end of its scope.
class Child {
public:
    // `stdinPipe`: the child reads a pipe the parent keeps open (jalv's console ends at end of input).
    Child(const std::vector<std::string>& argv, const fs::path& log, bool stdinPipe = false) {
        int fds[2] = {-1, -1};
        if (stdinPipe && ::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (stdinPipe) {
                ::dup2(fds[0], 0);
                ::close(fds[1]);
            }
            std::vector<char*> args;
            for (const auto& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (stdinPipe) {
            ::close(fds[0]);
            input_ = fds[1];
        }
    }
    ~Child() {
        stop(SIGTERM);
        if (input_ >= 0) {
            ::close(input_);
        }
    }
    bool launched() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0) {
            return false;
        }
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    // Sends `signal`, waits up to 5 s, then kills. The exit status (or -signal).
    int stop(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            for (int i = 0; i < 250 && ::waitpid(pid_, &status_, WNOHANG) != pid_; ++i) {
                std::this_thread::sleep_for(20ms);
            }
            if (::waitpid(pid_, &status_, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
            }
            pid_ = -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
    }
    int status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_); }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = 0;
};

// The test's JACK client: a MIDI output that plays a note every quarter second (held for a fifth of a
// second, cycling through an octave) and a stereo input whose peak it keeps.
class Player {
public:
    bool open() {
        client_ = jack_client_open("orvane-player", JackNoStartServer, nullptr);
        if (client_ == nullptr) {
            return false;
        }
        midi_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        left_ = jack_port_register(client_, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        right_ = jack_port_register(client_, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        rate_ = jack_get_sample_rate(client_);
        jack_set_process_callback(client_, [](jack_nframes_t n, void* self) { return static_cast<Player*>(self)->process(n); }, this);
        jack_set_xrun_callback(client_, [](void* self) { static_cast<Player*>(self)->xruns++; return 0; }, this);
        return jack_activate(client_) == 0;
    }
    ~Player() {
        if (client_ != nullptr) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool connect(const std::string& from, const std::string& to) {
        return jack_connect(client_, from.c_str(), to.c_str()) == 0;
    }
    bool hasPort(const std::string& name) { return jack_port_by_name(client_, name.c_str()) != nullptr; }

    std::atomic<float> peak{0.0f};
    std::atomic<int> notes{0};
    std::atomic<int> xruns{0};

private:
    int process(jack_nframes_t n) {
        void* out = jack_port_get_buffer(midi_, n);
        jack_midi_clear_buffer(out);
        const jack_nframes_t quarter = rate_ / 4, held = rate_ / 5;
        for (jack_nframes_t i = 0; i < n; ++i, ++frame_) {
            const std::uint64_t phase = frame_ % quarter;
            const auto note = static_cast<std::uint8_t>(60 + (frame_ / quarter) % 12);
            if (phase == 0) {
                const std::uint8_t on[3] = {0x90, note, 100};
                jack_midi_event_write(out, i, on, 3);
                notes.fetch_add(1, std::memory_order_relaxed);
            } else if (phase == held) {
                const std::uint8_t off[3] = {0x80, note, 0};
                jack_midi_event_write(out, i, off, 3);
            }
        }
        float p = peak.load(std::memory_order_relaxed);
        for (jack_port_t* port : {left_, right_}) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(port, n));
            for (jack_nframes_t i = 0; i < n; ++i) {
                p = std::max(p, std::fabs(in[i]));
            }
        }
        peak.store(p, std::memory_order_relaxed);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* midi_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_nframes_t rate_ = 48000;
    std::uint64_t frame_ = 0;
};

TEST(Jalv, RunsThePluginForTenSecondsWithMidiFromAJackClient) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    orvane::testing::TemporaryDirectory home;
    const std::string server = "orvane-jalv-test-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    Child jackd({"jackd", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"}, home.path() / "jackd.log");
    ASSERT_TRUE(jackd.launched());
    Player player;
    bool opened = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !(opened = player.open()) && std::chrono::steady_clock::now() < deadline && jackd.running();) {
        std::this_thread::sleep_for(100ms);
    }
    if (!opened) {
        GTEST_SKIP() << "the JACK server (jackd -d dummy) did not start here: " << readFile(home.path() / "jackd.log");
    }

    ::setenv("LV2_PATH", fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
    Child jalv({"jalv", "-x", "-n", kJalvClient, "urn:orvane:pro"}, home.path() / "jalv.log", true);
    ASSERT_TRUE(jalv.launched());
    const std::string control = std::string(kJalvClient) + ":control";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!player.hasPort(control) && std::chrono::steady_clock::now() < deadline && jalv.running()) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(player.hasPort(control)) << readFile(home.path() / "jalv.log");
    // jalv's ports exist before its client is active; connections succeed once it is.
    const std::string out = kJalvClient;
    bool connected = false;
    while (!(connected = player.connect("orvane-player:midi_out", control)) &&
           std::chrono::steady_clock::now() < deadline && jalv.running()) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(connected) << readFile(home.path() / "jalv.log");
    ASSERT_TRUE(player.connect(out + ":out_l", "orvane-player:in_l"));
    ASSERT_TRUE(player.connect(out + ":out_r", "orvane-player:in_r"));

    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kPlaySeconds) {
        ASSERT_TRUE(jalv.running()) << "jalv ended: " << jalv.status() << "\n" << readFile(home.path() / "jalv.log");
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(player.notes.load(), 0);
    EXPECT_GT(player.peak.load(), 1e-3f);
    EXPECT_LE(player.peak.load(), 1.0f);
    std::printf("jalv: %d notes played, output peak %.3f, %d xruns seen by the test's client\n", player.notes.load(),
                player.peak.load(), player.xruns.load());
    const int status = jalv.stop(SIGINT);
    EXPECT_TRUE(status == 0 || status == -SIGINT) << status << "\n" << readFile(home.path() / "jalv.log");
}

} // namespace
