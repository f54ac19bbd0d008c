// Orvane Pro in an outside LV2 host: jalv runs the bundle from the build tree against a JACK server the
// test starts with the dummy driver, for 10 seconds, while a JACK client of the test plays notes into the
// plug-in's control port and listens to its output; and a preset chosen on jalv's console while a note is
// held changes the sound at once.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QGuiApplication>
#include <QWindow>
#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <map>
#include <picojson.h>

#include "extension/ui/OrvaneProMessages.h"
#include <QPixmap>
#include <QScreen>

#include "tests/extension/lv2/XWindowRig.h"
#include "tests/platform/audio/JackTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServers.h"
#include "tools/demo/AudioMeasure.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using lv2test::Child;
using lv2test::click;
using lv2test::findView;
using lv2test::Frames;
using lv2test::readFile;
using lv2test::readFrames;
using lv2test::sharedDisplay;

constexpr const char* kJalvClient = "orvane-jalv";
constexpr auto kPlaySeconds = 10s;
// Factory presets by number: an organ program and a piano program.
constexpr const char* kOrganPreset = "urn:orvane:pro#preset-20";
constexpr const char* kPianoPreset = "urn:orvane:pro#preset-0";

// The test's JACK client: a MIDI output that plays a note every quarter second (held for a fifth of a
// second, cycling through an octave), or in hold mode one note whenever asked (never released), and a
// stereo input whose peak it keeps, with the level of every 10 ms of it.
class Player {
public:
    static constexpr std::size_t kWindows = 8192;
    explicit Player(bool hold = false) : hold_(hold) {}
    bool open() {
        client_ = jack_client_open("orvane-player", JackNoStartServer, nullptr);
        if (client_ == nullptr) {
            return false;
        }
        midi_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        left_ = jack_port_register(client_, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        right_ = jack_port_register(client_, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        rate_ = jack_get_sample_rate(client_);
        jack_set_process_callback(
            client_, [](jack_nframes_t n, void* self) { return static_cast<Player*>(self)->process(n); },
            this);
        jack_set_xrun_callback(
            client_,
            [](void* self) {
                static_cast<Player*>(self)->xruns++;
                return 0;
            },
            this);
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
    // The client of the first port whose name matches `pattern` (a regular expression), or "".
    std::string clientWithPort(const std::string& pattern) {
        const char** ports = jack_get_ports(client_, pattern.c_str(), nullptr, 0);
        std::string name = ports != nullptr && ports[0] != nullptr ? ports[0] : "";
        if (ports != nullptr)
            jack_free(ports);
        return name.substr(0, name.rfind(':'));
    }

    std::atomic<float> peak{0.0f};
    std::atomic<int> notes{0};
    std::atomic<int> xruns{0};
    // Hold mode: the next cycle plays a note-on of C4.
    std::atomic<bool> strike{false};
    // Windows of 10 ms done so far, and their peak levels.
    std::atomic<std::size_t> windows{0};
    std::array<std::atomic<float>, kWindows> levels{};

private:
    int process(jack_nframes_t n) {
        void* out = jack_port_get_buffer(midi_, n);
        jack_midi_clear_buffer(out);
        const jack_nframes_t quarter = rate_ / 4, held = rate_ / 5;
        if (hold_) {
            if (strike.exchange(false)) {
                const std::uint8_t on[3] = {0x90, 60, 100};
                jack_midi_event_write(out, 0, on, 3);
                notes.fetch_add(1, std::memory_order_relaxed);
            }
        }
        for (jack_nframes_t i = 0; i < n && !hold_; ++i, ++frame_) {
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
        const auto* l = static_cast<const float*>(jack_port_get_buffer(left_, n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(right_, n));
        const jack_nframes_t window = rate_ / 100;
        for (jack_nframes_t i = 0; i < n; ++i) {
            windowPeak_ = std::max({windowPeak_, std::fabs(l[i]), std::fabs(r[i])});
            if (++windowFrames_ == window) {
                const std::size_t w = windows.load(std::memory_order_relaxed);
                if (w < kWindows) {
                    levels[w].store(windowPeak_, std::memory_order_relaxed);
                    windows.store(w + 1, std::memory_order_release);
                }
                windowFrames_ = 0;
                windowPeak_ = 0.0f;
            }
        }
        return 0;
    }
    bool hold_;
    jack_nframes_t windowFrames_ = 0;
    float windowPeak_ = 0.0f;

    jack_client_t* client_ = nullptr;
    jack_port_t* midi_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_nframes_t rate_ = 48000;
    std::uint64_t frame_ = 0;
};

// Empty when the programs are installed here; else which one is not (its test is skipped, in CI too).
std::string notInstalled(std::initializer_list<const char*> programs) {
    for (const char* program : programs)
        if (!orvane::testing::installed(program))
            return std::string(program) + " is not installed (scripts/debian-packages.txt lists it)";
    return {};
}

// A JACK server of the test pool (dummy driver), its name in JACK_DEFAULT_SERVER, with `ready` (a client
// of the test) opened on it. Empty when it runs; else why not.
std::string startTestJack(orvane::testing::ServerName& name,
                          std::optional<orvane::testing::JackServer>& server, const fs::path& log,
                          const std::function<bool()>& ready) {
    if (!name.acquire(600s))
        return "every test server name stayed in use";
    ::setenv("JACK_DEFAULT_SERVER", name.name().c_str(), 1);
    return orvane::testing::startJackServer(server, name.name(), log, ready, "256", "48000");
}

// A JACK server with the dummy driver, jalv running the plug-in, and the test's player connected to it.
class JalvRig {
public:
    explicit JalvRig(Player& player) : player_(player) {}

    // Empty when all runs; otherwise why the rig could not be set up. `missing` tells a server that did not
    // start (the test is skipped, but fails in CI) from a failure.
    std::string start(bool& missing) {
        missing = false;
        if (std::string why = startTestJack(serverName_, jackd_, home_.path() / "jackd.log",
                                            [&] { return player_.open(); });
            !why.empty()) {
            missing = true;
            return why;
        }
        ::setenv("LV2_PATH", fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
        jalv_ = std::make_unique<Child>(
            std::vector<std::string>{"jalv", "-x", "-n", kJalvClient, "urn:orvane:pro"},
            home_.path() / "jalv.log", true);
        const std::string control = std::string(kJalvClient) + ":control";
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!player_.hasPort(control) && std::chrono::steady_clock::now() < deadline && jalv_->running()) {
            std::this_thread::sleep_for(100ms);
        }
        if (!player_.hasPort(control)) {
            return "no control port: " + log();
        }
        // jalv's ports exist before its client is active; connections succeed once it is.
        const std::string out = kJalvClient;
        bool connected = false;
        while (!(connected = player_.connect("orvane-player:midi_out", control)) &&
               std::chrono::steady_clock::now() < deadline && jalv_->running()) {
            std::this_thread::sleep_for(100ms);
        }
        if (!connected || !player_.connect(out + ":out_l", "orvane-player:in_l") ||
            !player_.connect(out + ":out_r", "orvane-player:in_r")) {
            return "no connection: " + log();
        }
        return {};
    }
    Child& jalv() { return *jalv_; }
    std::string log() const { return readFile(home_.path() / "jalv.log"); }

private:
    Player& player_;
    orvane::testing::TemporaryDirectory home_;
    orvane::testing::ServerName serverName_;
    std::optional<orvane::testing::JackServer> jackd_;
    std::unique_ptr<Child> jalv_;
};

TEST(Jalv, RunsThePluginForTenSecondsWithMidiFromAJackClient) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    if (const std::string why = notInstalled({"jalv", "jackd"}); !why.empty())
        GTEST_SKIP() << why;
    Player player;
    JalvRig rig(player);
    bool missing = false;
    if (const std::string why = rig.start(missing); !why.empty()) {
        if (missing)
            ORVANE_SERVER_MISSING() << why;
        FAIL() << why;
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kPlaySeconds) {
        ASSERT_TRUE(rig.jalv().running()) << "jalv ended: " << rig.jalv().status() << "\n" << rig.log();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(player.notes.load(), 0);
    EXPECT_GT(player.peak.load(), 1e-3f);
    EXPECT_LE(player.peak.load(), 1.0f);
    std::printf("jalv: %d notes played, output peak %.3f, %d xruns seen by the test's client\n",
                player.notes.load(), player.peak.load(), player.xruns.load());
    const int status = rig.jalv().stop(SIGINT);
    EXPECT_TRUE(status == 0 || status == -SIGINT) << status << "\n" << rig.log();
}

// Waits until the held note sounds steadily (0.3 s of windows above -40 dBFS); its level, or 0.
float steadyLevel(Player& player, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::size_t n = player.windows.load(std::memory_order_acquire);
        if (n >= 30) {
            float low = 1.0f;
            for (std::size_t i = n - 30; i < n; ++i) {
                low = std::min(low, player.levels[i].load(std::memory_order_relaxed));
            }
            if (low > 0.01f) {
                return low;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return 0.0f;
}

TEST(Jalv, APresetChosenOnTheConsoleWhileANoteIsHeldChangesTheSoundWithinASecond) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    if (const std::string why = notInstalled({"jalv", "jackd"}); !why.empty())
        GTEST_SKIP() << why;
    Player player(true);
    JalvRig rig(player);
    bool missing = false;
    if (const std::string why = rig.start(missing); !why.empty()) {
        if (missing)
            ORVANE_SERVER_MISSING() << why;
        FAIL() << why;
    }
    // An organ program, whose note sounds as long as it is held; the note is struck until it sounds (the
    // first strikes may come before the program's samples are read).
    ASSERT_TRUE(rig.jalv().say(std::string("preset ") + kOrganPreset));
    float level = 0.0f;
    for (int strike = 0; strike < 10 && level == 0.0f; ++strike) {
        std::this_thread::sleep_for(500ms);
        player.strike = true;
        level = steadyLevel(player, 3s);
    }
    ASSERT_GT(level, 0.0f) << "the held organ note never sounded\n" << rig.log();
    // Another instrument's program: its fade and load end the organ's note; the note (held on the old
    // instrument) does not sound on the new one.
    const std::size_t before = player.windows.load(std::memory_order_acquire);
    ASSERT_TRUE(rig.jalv().say(std::string("preset ") + kPianoPreset));
    std::this_thread::sleep_for(1500ms);
    const std::size_t after = player.windows.load(std::memory_order_acquire);
    ASSERT_GT(after, before + 100);
    std::size_t changed = after;
    for (std::size_t i = before; i < after; ++i) {
        if (player.levels[i].load(std::memory_order_relaxed) < 0.1f * level) {
            changed = i;
            break;
        }
    }
    ASSERT_LT(changed, after) << "the preset did not change the sound\n" << rig.log();
    // 100 windows of 10 ms; the console's command takes a moment to reach jalv, which is counted too.
    EXPECT_LE(changed - before, 100u)
        << "the sound changed " << (changed - before) * 10 << " ms after the preset";
    std::printf("jalv: the sound changed %zu ms after the preset command\n", (changed - before) * 10);
    const int status = rig.jalv().stop(SIGINT);
    EXPECT_TRUE(status == 0 || status == -SIGINT) << status << "\n" << rig.log();
}

// Ardour's headless tools: a session with the plug-in on a MIDI track, a program chosen from the host's
// preset list, saved, loaded again and exported. What a user meets: the program's sound in the export
// (a held organ note sustains, in tune), and the program in the state the reloaded session saves.
// Ardour 7 stores the values of LV2 properties (patch:Set parameters) with the session but offers them
// neither as controls nor to its scripts, so a single parameter's value cannot be set or read back
// through the host; the plug-in's own state carries them, and that is what is checked here. Skipped
// where Ardour is not installed.
std::string ardourTool(const char* tool) {
    for (const char* version : {"ardour8-", "ardour7-"}) {
        for (const char* folder : {"/usr/bin/", "/usr/local/bin/"}) {
            const std::string path = std::string(folder) + version + tool;
            if (::access(path.c_str(), X_OK) == 0) {
                return path;
            }
        }
    }
    return {};
}

std::string runTool(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int raw = pipe != nullptr ? ::pclose(pipe) : -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

std::string base64Decoded(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto at = alphabet.find(c);
        if (at == std::string::npos)
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(at);
        if ((count += 6) >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The program name in the plug-in's state that the session saved last under `session`/plugins.
std::string savedProgram(const fs::path& session) {
    std::error_code ec;
    fs::path newest;
    for (const auto& entry : fs::recursive_directory_iterator(session / "plugins", ec)) {
        if (entry.path().filename() == "state.ttl" &&
            (newest.empty() || fs::last_write_time(entry.path()) >= fs::last_write_time(newest))) {
            newest = entry.path();
        }
    }
    if (!newest.empty()) {
        const std::string ttl = readFile(newest);
        const auto key = ttl.find("<urn:orvane:pro#kernelData>");
        const auto open = ttl.find("\"\"\"", key);
        const auto close = ttl.find("\"\"\"", open + 3);
        if (key == std::string::npos || open == std::string::npos || close == std::string::npos)
            return {};
        const std::string json = base64Decoded(ttl.substr(open + 3, close - open - 3));
        const auto name = json.find("\"programName\": \"");
        if (name == std::string::npos)
            return {};
        const auto start = name + 16;
        return json.substr(start, json.find('"', start) - start);
    }
    return {};
}

// A standard MIDI file (format 0, 1920 ticks a beat) of `events`: (tick, message) in time order.
std::string standardMidiFile(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& events) {
    std::string track;
    std::uint32_t last = 0;
    const auto delta = [&](std::uint32_t ticks) {
        std::string bytes(1, static_cast<char>(ticks & 0x7F));
        for (ticks >>= 7; ticks > 0; ticks >>= 7) {
            bytes.insert(bytes.begin(), static_cast<char>(0x80 | (ticks & 0x7F)));
        }
        track += bytes;
    };
    for (const auto& [tick, message] : events) {
        delta(tick - last);
        last = tick;
        track.append(message.begin(), message.end());
    }
    delta(0);
    track += std::string("\xFF\x2F\x00", 3);
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return "MThd" + be32(6) + std::string("\x00\x00\x00\x01\x07\x80", 6) + "MTrk" +
           be32(static_cast<std::uint32_t>(track.size())) + track;
}

// The bytes of a WAVE file's audio (its data chunk); empty when there is none.
std::string waveAudio(const std::string& d) {
    for (std::size_t at = 12; d.size() >= 12 && at + 8 <= d.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, d.data() + at + 4, 4);
        if (size > d.size() - at - 8)
            break;
        if (d.compare(at, 4, "data") == 0)
            return d.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

// The left channel of a 32-bit float WAVE file; empty when the file is not one.
std::vector<float> waveLeft(const fs::path& path, int& rate) {
    const std::string d = readFile(path);
    std::vector<float> left;
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, d.data() + at, 4);
        return v;
    };
    if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0)
        return left;
    int channels = 0;
    for (std::size_t at = 12; at + 8 <= d.size();) {
        const std::uint32_t size = u32(at + 4);
        if (size > d.size() - at - 8)
            break;
        if (d.compare(at, 4, "fmt ") == 0 && size >= 16) {
            std::uint16_t c = 0;
            std::memcpy(&c, d.data() + at + 10, 2);
            channels = c;
            rate = static_cast<int>(u32(at + 12));
        } else if (d.compare(at, 4, "data") == 0 && channels > 0) {
            const std::size_t frames = size / (4 * static_cast<std::size_t>(channels));
            left.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                std::memcpy(&left[i], d.data() + at + 8 + i * 4 * static_cast<std::size_t>(channels), 4);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return left;
}

float rmsOf(const std::vector<float>& x, double from, double to, int rate) {
    const auto a = std::min(x.size(), static_cast<std::size_t>(from * rate));
    const auto b = std::min(x.size(), static_cast<std::size_t>(to * rate));
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return b > a ? static_cast<float>(std::sqrt(sum / static_cast<double>(b - a))) : 0.0f;
}

TEST(Ardour, AProgramChosenInTheHostSoundsInTheExportAndIsInTheStateAfterTheSessionIsLoadedAgain) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "Ardour is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    const std::string lua = ardourTool("lua");
    const std::string exporter = ardourTool("export");
    if (lua.empty() || exporter.empty()) {
        GTEST_SKIP() << "Ardour's headless tools (ardour7-lua, ardour7-export) are not installed here";
    }
    orvane::testing::TemporaryDirectory home;
    const fs::path session = home.path() / "session";
    fs::create_directories(home.path() / "config");
    // The program is chosen from the host's preset list and left a few seconds to load (the host's
    // engine runs meanwhile; a busy machine gets longer on a second try), then the session is saved.
    const auto create = [&](int seconds) {
        fs::remove_all(session);
        std::ofstream(home.path() / "create.lua") << R"(
local s = create_session(")" << session.string() << R"(", "orvane", 48000)
local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, ARDOUR.PluginInfo(), nil, nil, 1, "Orvane", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(s, "urn:orvane:pro", ARDOUR.PluginType.LV2, "")
track:add_processor_by_index(proc, 0, nil, true)
local plugin = proc:to_insert():plugin(0)
print("LOADED=" .. tostring(plugin:load_preset(plugin:preset_by_label("Bright Drawbars"))))
ARDOUR.LuaAPI.usleep()" << seconds * 1000000 << R"()
s:save_state("", false, false, false, false, false)
close_session()
)";
    };
    // Loaded again and saved again: the state the reloaded plug-in gives.
    std::ofstream(home.path() / "reload.lua") << R"(
local s = load_session(")" << session.string() << R"(", "orvane")
ARDOUR.LuaAPI.usleep(1000000)
s:save_state("", false, false, false, false, false)
close_session()
)";
    // The build's bundle first, then the system's plug-in folders, as a user's Ardour sees them: Ardour
    // auditions MIDI through a synthesizer it finds there (its own), and without one its headless tools
    // corrupt their heap now and then as an export ends, whatever plug-in the session holds (none
    // included): they abort after writing the file, now and then with garbage in it.
    std::string lv2Path = fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().string();
    for (const char* folder : {"/usr/local/lib/lv2", "/usr/lib/x86_64-linux-gnu/lv2", "/usr/lib/lv2"}) {
        if (fs::is_directory(folder))
            lv2Path += std::string(":") + folder;
    }
    ::setenv("LV2_PATH", lv2Path.c_str(), 1);
    const std::string environment = "XDG_CONFIG_HOME='" + (home.path() / "config").string() + "' ";
    int status = 0;
    std::string output;
    for (const int seconds : {3, 10}) {
        create(seconds);
        output = runTool(environment + lua + " '" + (home.path() / "create.lua").string() + "'", status);
        ASSERT_NE(output.find("LOADED=true"), std::string::npos) << output;
        if (savedProgram(session) == "Bright Drawbars")
            break;
    }
    ASSERT_EQ(savedProgram(session), "Bright Drawbars") << output;
    output = runTool(environment + lua + " '" + (home.path() / "reload.lua").string() + "'", status);
    EXPECT_EQ(savedProgram(session), "Bright Drawbars") << output;

    // A MIDI region on the track plays the note, middle C from 0.1 s to 1.5 s (beats 0.2 to 3 at the
    // session's 120 bpm), as a region recorded or drawn in the editor would: a MIDI file among the
    // session's sources and the region in the track's playlist. Ardour's scripts cannot make one. The
    // export covers the session range: 2 s.
    const fs::path file = session / "orvane.ardour";
    std::string xml = readFile(file);
    fs::path midiFolder;
    for (const auto& entry : fs::directory_iterator(session / "interchange")) {
        midiFolder = entry.path() / "midifiles";
    }
    ASSERT_FALSE(midiFolder.empty()) << "no interchange folder in the session";
    fs::create_directories(midiFolder);
    std::ofstream(midiFolder / "notes.mid", std::ios::binary)
        << standardMidiFile({{384, {0x90, 60, 100}}, {5760, {0x80, 60, 0}}});
    const auto replaceOnce = [&](const std::string& from, const std::string& to) {
        const auto at = xml.find(from);
        if (at == std::string::npos)
            return false;
        xml.replace(at, from.size(), to);
        return true;
    };
    const auto region = [](const char* id, const char* wholeFile) {
        return std::string("<Region name=\"notes\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" "
                           "automatic=\"0\" "
                           "whole-file=\"") +
               wholeFile +
               "\" import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" "
               "right-of-split=\"0\" hidden=\"0\" position-locked=\"0\" valid-transients=\"0\" start=\"b0\" "
               "length=\"b7680@b0\" position=\"b0\" sync-position=\"b0\" ancestral-start=\"b0\" "
               "ancestral-length=\"b0@b0\" "
               "stretch=\"1\" shift=\"1\" layering-index=\"0\" tags=\"\" contents=\"1\" id=\"" +
               id +
               "\" type=\"midi\" first-edit=\"nothing\" source-0=\"990100\" master-source-0=\"990100\"/>";
    };
    ASSERT_TRUE(replaceOnce(
        "<Sources/>", "<Sources><Source name=\"notes.mid\" type=\"midi\" flags=\"Writable\" id=\"990100\" "
                      "origin=\"\"/></Sources>"))
        << "no empty source list in the session file";
    ASSERT_TRUE(replaceOnce("<Regions/>", "<Regions>" + region("990101", "1") + "</Regions>"))
        << "no empty region list in the session file";
    const auto playlist = xml.find("<Playlist ", xml.find("<Playlists>"));
    const auto playlistEnd = xml.find("/>", playlist);
    ASSERT_TRUE(playlist != std::string::npos && playlistEnd != std::string::npos &&
                xml.find('>', playlist) == playlistEnd + 1)
        << "no empty playlist for the track in the session file";
    xml.replace(playlistEnd, 2, ">" + region("990102", "0") + "</Playlist>");
    ASSERT_TRUE(replaceOnce("<Locations/>",
                            "<Locations><Location id=\"990001\" name=\"session\" start=\"a0\" "
                            "end=\"a564480000\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" "
                            "cue=\"0\"/></Locations>"))
        << "no empty location list in the session file";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
    // Ardour's exporter itself now and then hangs as an export starts (a hung one had its main thread and
    // its butler waiting on each other, the plug-in's threads idle): one that hangs is ended after 75 s
    // (an export takes about 10 s) and tried up to three times more (on a loaded machine about one export in
    // four hangs), and the test says that it hung. An export that fails, or dies (the host's process or the
    // plug-in in it), is not tried again: every export counts, the first included.
    std::string problems;
    // Each try exports its own copy of the saved session, so a hung one that was ended leaves nothing behind
    // for the next.
    int copies = 0;
    const auto exportTo = [&](const fs::path& wave) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            fs::remove(wave);
            const fs::path copy = home.path() / ("export-" + std::to_string(++copies)) / session.filename();
            fs::create_directories(copy.parent_path());
            fs::copy(session, copy, fs::copy_options::recursive);
            output = runTool(environment + "timeout -k 10 75 " + exporter + " -b float -o '" + wave.string() +
                                 "' '" + copy.string() + "' orvane",
                             status);
            std::error_code ec;
            const auto size = fs::file_size(wave, ec);
            if (status == 0 && !ec && size > 44)
                break; // more than a header
            const bool hung = status == 124 || status == 137;
            const std::string what =
                hung ? "hung and was ended after 75 s" : "failed with status " + std::to_string(status);
            problems += "export to " + wave.filename().string() + ", try " + std::to_string(attempt + 1) +
                        ": " + what + "\n";
            std::printf("Ardour: the export to %s %s\n", wave.filename().c_str(), what.c_str());
            if (status == 0)
                status = -1; // no audio written
            if (!hung)
                break;
        }
    };
    const fs::path wave = home.path() / "export.wav";
    exportTo(wave);
    ASSERT_EQ(status, 0) << problems << output;
    int rate = 0;
    const std::vector<float> left = waveLeft(wave, rate);
    ASSERT_EQ(rate, 48000) << output;
    ASSERT_GE(left.size(), static_cast<std::size_t>(1.6 * rate)) << output;
    // Silence before the note; an organ note that sustains while held (a piano's would die away), in
    // tune, and stops when let go.
    EXPECT_LT(rmsOf(left, 0.0, 0.09, rate), 1e-4f);
    const float early = rmsOf(left, 0.3, 0.5, rate);
    const float late = rmsOf(left, 1.2, 1.4, rate);
    EXPECT_GT(early, 0.01f);
    EXPECT_GT(late, 0.7f * early) << "the held note died away: not the organ program";
    const std::vector<float> held(left.begin() + static_cast<std::ptrdiff_t>(0.3 * rate),
                                  left.begin() + static_cast<std::ptrdiff_t>(1.4 * rate));
    const double hz = orvane::tools::demo::MeasureHz(held, 0, 261.6255653005986, rate);
    EXPECT_NEAR(orvane::tools::demo::Cents(hz, 261.6255653005986), 0.0, 5.0) << hz << " Hz";
    EXPECT_LT(rmsOf(left, 1.8, 2.0, rate), 0.1f * early);

    // The session exported again by a fresh process: the same bits (a null test, a re-bounce), whatever
    // the host rendered in real time before the export started.
    const fs::path again = home.path() / "export-again.wav";
    exportTo(again);
    ASSERT_EQ(status, 0) << problems << output;
    int againRate = 0;
    const std::vector<float> second = waveLeft(again, againRate);
    const std::string firstBytes = readFile(wave), secondBytes = readFile(again);
    ASSERT_EQ(second.size(), left.size()) << output;
    std::size_t differing = 0, firstDifference = left.size();
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i] != second[i]) {
            firstDifference = std::min(firstDifference, i);
            ++differing;
        }
    }
    std::string levels;
    for (double from = 0.0; from < 2.0; from += 0.25) {
        char text[80];
        std::snprintf(text, sizeof text, " %.2f s: %.5f/%.5f", from, rmsOf(left, from, from + 0.25, rate),
                      rmsOf(second, from, from + 0.25, rate));
        levels += text;
    }
    EXPECT_EQ(differing, 0u) << "the two exports differ in " << differing << " of " << left.size()
                             << " frames of the left channel, first at " << firstDifference
                             << "; levels (first/second):" << levels << "\n"
                             << problems;
    EXPECT_TRUE(!waveAudio(firstBytes).empty() && waveAudio(firstBytes) == waveAudio(secondBytes))
        << "the two exports' audio differs (both channels compared as bytes)";
}

} // namespace

namespace {

// Qt on xcb in this process, on `display` (the first display asked for stays).
void ensureXcbApplication(const std::string& display) {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 5;
        static std::string name = "orvane-test", platformFlag = "-platform", xcb = "xcb",
                           displayFlag = "-display";
        static std::string where;
        where = display;
        static char* argv[] = {name.data(),        platformFlag.data(), xcb.data(),
                               displayFlag.data(), where.data(),        nullptr};
        new QGuiApplication(argc, argv);
    }
}

// The whole screen of `display` as a PNG.
bool grabScreen(const std::string& display, const std::string& path) {
    ensureXcbApplication(display);
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
}

} // namespace

// jalv's GTK host (jalv.gtk3 -d, which dumps what the window and the plug-in say to each other) with the
// plug-in's window under Xvfb, on a JACK server of its own with the dummy driver; `why` says why it
// could not run here: a program not installed (`installed` false) or a server that did not start.
struct JalvWindow {
    orvane::testing::TemporaryDirectory home;
    std::string display;
    std::string why;
    bool installed = true;
    orvane::testing::ServerName serverName;
    std::optional<orvane::testing::JackServer> jackd;
    std::unique_ptr<Child> jalv;
    fs::path frames = home.path() / "frames.json";
    Frames f;

    explicit JalvWindow(const std::string& name) {
        if (why = notInstalled({"jalv.gtk3", "jackd", "Xvfb", "xdotool", "stdbuf"}); !why.empty()) {
            installed = false;
            return;
        }
        if (why = sharedDisplay(display); !why.empty())
            return;
        Player probe;
        if (why = startTestJack(serverName, jackd, home.path() / "jackd.log", [&] { return probe.open(); });
            !why.empty())
            return;
        ::setenv("LV2_PATH", fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
        ::setenv("ORVANE_UI_FRAMES", frames.c_str(), 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        // Line-buffered, so the dump shows each message as it passes.
        jalv = std::make_unique<Child>(
            std::vector<std::string>{"stdbuf", "-oL", "-eL", "jalv.gtk3", "-d", "-n", name, "urn:orvane:pro"},
            home.path() / "jalv.log");
        ::unsetenv("ORVANE_UI_FRAMES");
    }
    std::string log() const { return readFile(home.path() / "jalv.log"); }
    // Waits until the window shows `cls` (with `text`, or the `skip`-th one) and the plug-in announced
    // its program; its centre.
    bool waitFor(const std::string& cls, const std::string& text, double& x, double& y, int skip = 0,
                 std::chrono::seconds within = 60s) {
        bool shown = false;
        for (const auto deadline = std::chrono::steady_clock::now() + within;
             !shown && std::chrono::steady_clock::now() < deadline && jalv->running();) {
            std::this_thread::sleep_for(200ms);
            shown = readFrames(frames, f) && findView(f.tree, cls, text, x, y, nullptr, skip) &&
                    log().find("urn:orvane:pro#programName") != std::string::npos;
        }
        return shown;
    }
};

// jalv's GTK host shows the plug-in's window (our X11 UI) under Xvfb; clicking the program section opens
// the browser, clicking a program there loads it, and the plug-in's current-program message with that
// name shows in jalv's dump of the notify port. The window's picture is kept next to the bundle.
TEST(JalvUi, AProgramChosenInTheWindowIsLoadedAndAnnouncedOnTheNotifyPort) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    JalvWindow w("orvane-jalv-ui");
    if (!w.installed)
        GTEST_SKIP() << w.why;
    if (!w.why.empty())
        ORVANE_SERVER_MISSING() << w.why;
    Child& jalv = *w.jalv;
    Frames& f = w.f;
    const std::string& display = w.display;
    auto jalvLog = [&] { return w.log(); };
    const fs::path& frames = w.frames;

    // The window is up once it shows the program section.
    double x = 0, y = 0;
    ASSERT_TRUE(w.waitFor("Label", "Category", x, y))
        << "the window did not open: " << jalvLog().substr(0, 4000);
    std::this_thread::sleep_for(1s);
    const std::string picture =
        (fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().parent_path() / "jalv-orvane-pro.png").string();
    EXPECT_TRUE(grabScreen(display, picture)) << "no picture of the screen";

    ASSERT_TRUE(click(display, f.window, x, y)) << "xdotool failed";
    // The browser lists programs; the second one (not the loaded first) is clicked.
    std::string name;
    bool listed = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         !listed && std::chrono::steady_clock::now() < deadline && jalv.running();) {
        std::this_thread::sleep_for(200ms);
        listed = readFrames(frames, f) && findView(f.tree, "ProgramCell", "", x, y, &name, 1);
    }
    ASSERT_TRUE(listed) << "the browser did not open";
    const std::string expected = "<urn:orvane:pro#programName> \"" + name + "\"";
    ASSERT_EQ(jalvLog().find(expected), std::string::npos) << name << " was announced before the click";
    ASSERT_TRUE(click(display, f.window, x, y));
    bool announced = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         !announced && std::chrono::steady_clock::now() < deadline && jalv.running();) {
        std::this_thread::sleep_for(200ms);
        announced = jalvLog().find(expected) != std::string::npos;
    }
    EXPECT_TRUE(announced) << "no current-program message for " << name;
    std::printf("jalv: the window loaded \"%s\"; picture in %s\n", name.c_str(), picture.c_str());
    // The browser stays open.
    ASSERT_TRUE(readFrames(frames, f));
    EXPECT_TRUE(findView(f.tree, "ProgramCell", name, x, y));
    EXPECT_TRUE(jalv.running()) << jalvLog().substr(0, 2000);
}

// The acoustic piano's panel in jalv's window: a mouse drag up its level knob (the sixth knob) sends the
// parameter to the plug-in as patch:Set, and the plug-in echoes it on its notify port.
TEST(JalvUi, DraggingThePianosLevelKnobSetsItsParameterInThePluginAndComesBackAsAnEcho) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    JalvWindow w("orvane-jalv-knob");
    if (!w.installed)
        GTEST_SKIP() << w.why;
    if (!w.why.empty())
        ORVANE_SERVER_MISSING() << w.why;
    double x = 0, y = 0;
    ASSERT_TRUE(w.waitFor("PXSliderButton", "*", x, y, 5))
        << "no piano panel in the window: " << w.log().substr(0, 4000);
    std::this_thread::sleep_for(1s);
    // The level knob is the piano's index 6: its parameter's address is (type 0 << 16) | 6.
    const std::string level = "urn:orvane:pro#param6";
    const std::size_t before = w.log().size();
    std::string command = "DISPLAY=" + w.display + " xdotool mousemove --window " +
                          std::to_string(w.f.window) + " " + std::to_string(static_cast<int>(x)) + " " +
                          std::to_string(static_cast<int>(y)) + " mousedown 1 sleep 0.3";
    for (int i = 0; i < 15; ++i)
        command += " mousemove_relative -- 0 -6 sleep 0.06";
    command += " mouseup 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "xdotool failed";
    // jalv's dump: a block from the window to the plug-in that sets the parameter, then one from the
    // plug-in back to the window that carries it.
    auto blocks = [&](const std::string& text) {
        std::vector<std::pair<bool, std::string>> out; // (from the window, block)
        for (std::size_t at = text.find("## ", before); at != std::string::npos;) {
            const std::size_t next = text.find("\n## ", at + 3);
            const std::string block =
                text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
            out.emplace_back(block.rfind("## UI => Plugin", 0) == 0, block);
            at = next == std::string::npos ? next : next + 1;
        }
        return out;
    };
    bool sent = false, echoed = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         !(sent && echoed) && std::chrono::steady_clock::now() < deadline && w.jalv->running();) {
        std::this_thread::sleep_for(200ms);
        sent = echoed = false;
        for (const auto& [fromWindow, block] : blocks(w.log())) {
            if (block.find("<" + level + ">") == std::string::npos ||
                block.find("patch:Set") == std::string::npos)
                continue;
            if (fromWindow)
                sent = true;
            else if (sent)
                echoed = true;
        }
    }
    EXPECT_TRUE(sent) << "no patch:Set of " << level << " from the window: " << w.log().substr(before, 3000);
    EXPECT_TRUE(echoed) << "no echo of " << level << " from the plug-in";
    EXPECT_TRUE(w.jalv->running());
}

// The mouse wheel over the piano's level knob in the window turns it: the window sends the parameter
// to the plug-in.
TEST(JalvUi, TurningTheMouseWheelOverTheLevelKnobSetsItsParameterInThePlugin) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    JalvWindow w("orvane-jalv-wheel");
    if (!w.installed)
        GTEST_SKIP() << w.why;
    if (!w.why.empty())
        ORVANE_SERVER_MISSING() << w.why;
    double x = 0, y = 0;
    ASSERT_TRUE(w.waitFor("PXSliderButton", "*", x, y, 5))
        << "no piano panel in the window: " << w.log().substr(0, 4000);
    std::this_thread::sleep_for(1s);
    const std::string level = "urn:orvane:pro#param6";
    const std::size_t before = w.log().size();
    // Two notches up and four down: whatever the knob's value, it moves.
    const std::string command =
        "DISPLAY=" + w.display + " xdotool mousemove --window " + std::to_string(w.f.window) + " " +
        std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
        " sleep 0.2 click --repeat 2 --delay 100 4 click --repeat 4 --delay 100 5 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "xdotool failed";
    bool sent = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         !sent && std::chrono::steady_clock::now() < deadline && w.jalv->running();) {
        std::this_thread::sleep_for(200ms);
        const std::string text = w.log();
        for (std::size_t at = text.find("## UI => Plugin", before); at != std::string::npos && !sent;
             at = text.find("## UI => Plugin", at + 3)) {
            const std::string block = text.substr(at, text.find("\n## ", at + 3) - at);
            sent = block.find("<" + level + ">") != std::string::npos &&
                   block.find("patch:Set") != std::string::npos;
        }
    }
    EXPECT_TRUE(sent) << "no patch:Set of " << level << " from the window: " << w.log().substr(before, 3000);
    EXPECT_TRUE(w.jalv->running());
}

namespace {

// A small LV2 UI host of the test's own: loads the window module, gives it a parent window of ours and
// a URID map, records what it writes to the control port and hands it notify messages.
struct UiHost {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) {
                         auto& m = static_cast<UiHost*>(h)->ids;
                         return m.emplace(uri, static_cast<LV2_URID>(m.size() + 1)).first->second;
                     }};
    LV2_URID id(const char* uri) { return map.map(map.handle, uri); }
    void* module = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    UiHost() {
        module =
            ::dlopen((fs::path(ORVANE_LV2_BUNDLE_DIR) / "orvane-pro-ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) {
            auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(std::uint32_t)>(
                ::dlsym(module, "lv2ui_descriptor"));
            descriptor = entry != nullptr ? entry(0) : nullptr;
        }
    }
    struct Window {
        UiHost* host = nullptr;
        LV2UI_Handle handle = nullptr;
        LV2UI_Widget widget = nullptr;
        std::vector<LV2_URID> written; // object types written to the control port
        int idle() {
            auto* i = static_cast<const LV2UI_Idle_Interface*>(
                host->descriptor->extension_data(LV2_UI__idleInterface));
            return i != nullptr ? i->idle(handle) : -1;
        }
        void current(const std::string& name) {
            orvane::lv2ui::WireWriter w;
            vesk::uilayer::TotalDescriptor d;
            d.Program.ProgramName = name;
            w.descriptor(d);
            std::vector<std::uint8_t> buffer(256 + w.size());
            LV2_Atom_Forge forge;
            lv2_atom_forge_init(&forge, &host->map);
            lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object(&forge, &frame, 0, host->id(orvane::lv2ui::kCurrent));
            lv2_atom_forge_key(&forge, host->id(orvane::lv2ui::kDataKey));
            lv2_atom_forge_atom(&forge, static_cast<std::uint32_t>(w.size()), host->id(LV2_ATOM__Chunk));
            lv2_atom_forge_write(&forge, w.bytes().data(), static_cast<std::uint32_t>(w.size()));
            lv2_atom_forge_pop(&forge, &frame);
            const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
            host->descriptor->port_event(handle, 1, sizeof(LV2_Atom) + atom->size,
                                         host->id(LV2_ATOM__eventTransfer), atom);
        }
    };
    std::unique_ptr<Window> open(void* parent) {
        auto w = std::make_unique<Window>();
        w->host = this;
        LV2_Feature mapFeature{LV2_URID__map, &map};
        LV2_Feature parentFeature{LV2_UI__parent, parent};
        LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature* features[] = {&mapFeature, &parentFeature, &idleFeature, nullptr};
        auto write = [](LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t,
                        const void* buffer) {
            const auto* atom = static_cast<const LV2_Atom_Object*>(buffer);
            if (port == 0 && size >= sizeof(LV2_Atom_Object))
                static_cast<Window*>(const_cast<void*>(c))->written.push_back(atom->body.otype);
        };
        w->handle = descriptor->instantiate(descriptor, "urn:orvane:pro", ORVANE_LV2_BUNDLE_DIR, write,
                                            w.get(), &w->widget, features);
        return w->handle != nullptr ? std::move(w) : nullptr;
    }
    void close(std::unique_ptr<Window>& w) {
        if (w)
            descriptor->cleanup(w->handle);
        w.reset();
    }
};

// Turns the windows' loops a few times.
void turn(std::initializer_list<UiHost::Window*> windows) {
    for (int i = 0; i < 20; ++i) {
        for (auto* w : windows)
            w->idle();
        std::this_thread::sleep_for(10ms);
    }
}

bool framesShow(const fs::path& frames, const std::string& text) {
    Frames f;
    double x = 0, y = 0;
    return readFrames(frames, f) && findView(f.tree, "Label", text, x, y);
}

} // namespace

// The window module in a host of the test's own, under Xvfb: it opens, closes and opens again three
// times, two windows live at once, and each shows only the messages of its own plug-in.
TEST(Lv2UiHost, TheWindowReopensAndTwoWindowsEachShowTheirOwnPlugin) {
    orvane::testing::TemporaryDirectory home;
    std::string display;
    if (const std::string why = notInstalled({"Xvfb"}); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = sharedDisplay(display); !why.empty())
        ORVANE_SERVER_MISSING() << why;
    ::setenv("DISPLAY", display.c_str(), 1);
    ensureXcbApplication(display);
    UiHost host;
    ASSERT_NE(host.descriptor, nullptr) << ::dlerror();
    QWindow parentA, parentB;
    for (QWindow* p : {&parentA, &parentB}) {
        p->resize(1024, 335);
        p->show();
    }
    QCoreApplication::processEvents();
    const LV2_URID hello = host.id(orvane::lv2ui::kHello);
    for (int round = 0; round < 3; ++round) {
        const fs::path frames = home.path() / ("round" + std::to_string(round) + ".json");
        ::setenv("ORVANE_UI_FRAMES", frames.c_str(), 1);
        auto w = host.open(reinterpret_cast<void*>(parentA.winId()));
        ASSERT_TRUE(w) << "round " << round;
        EXPECT_NE(w->widget, nullptr);
        turn({w.get()});
        EXPECT_NE(std::find(w->written.begin(), w->written.end(), hello), w->written.end())
            << "no hello in round " << round;
        w->current("Round " + std::to_string(round));
        turn({w.get()});
        EXPECT_TRUE(framesShow(frames, "Round " + std::to_string(round)));
        host.close(w);
    }
    const fs::path framesA = home.path() / "a.json", framesB = home.path() / "b.json";
    ::setenv("ORVANE_UI_FRAMES", framesA.c_str(), 1);
    auto a = host.open(reinterpret_cast<void*>(parentA.winId()));
    ::setenv("ORVANE_UI_FRAMES", framesB.c_str(), 1);
    auto b = host.open(reinterpret_cast<void*>(parentB.winId()));
    ::unsetenv("ORVANE_UI_FRAMES");
    ASSERT_TRUE(a && b);
    a->current("Alpha");
    b->current("Beta");
    turn({a.get(), b.get()});
    EXPECT_TRUE(framesShow(framesA, "Alpha"));
    EXPECT_FALSE(framesShow(framesA, "Beta"));
    EXPECT_TRUE(framesShow(framesB, "Beta"));
    EXPECT_FALSE(framesShow(framesB, "Alpha"));
    host.close(a);
    host.close(b);
}

namespace {

// Every view of class `cls` in the tree: its text (or "") and its frame (x, y, w, h), hidden ones left out.
struct FoundView {
    std::string text;
    double x, y, w, h;
};
std::vector<FoundView> viewsOf(const picojson::value& v, const std::string& cls) {
    std::vector<FoundView> out;
    std::vector<const picojson::value*> stack{&v};
    while (!stack.empty()) {
        const picojson::value* at = stack.back();
        stack.pop_back();
        if (!at->is<picojson::object>())
            continue;
        const auto& o = at->get<picojson::object>();
        if (o.count("hidden") && o.at("hidden").evaluate_as_boolean())
            continue;
        if (o.count("class") && o.at("class").to_str() == cls && o.count("frame")) {
            const auto& f = o.at("frame").get<picojson::array>();
            out.push_back({o.count("text") ? o.at("text").to_str() : std::string(), f[0].get<double>(),
                           f[1].get<double>(), f[2].get<double>(), f[3].get<double>()});
        }
        if (o.count("subviews") && o.at("subviews").is<picojson::array>())
            for (const auto& s : o.at("subviews").get<picojson::array>())
                stack.push_back(&s);
    }
    return out;
}

} // namespace

// The master-effect panel in jalv's window: the header's effect button shows it, its modulation button
// opens the type list, and a picked type goes to the plug-in as a knob message; the plug-in reports the
// new type back, and only then does the window send the type's default edits (patch:Set).
TEST(JalvUi, AnEffectTypePickedInTheWindowComesBackFromThePluginBeforeItsDefaultEditsAreSent) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    JalvWindow w("orvane-jalv-fx");
    if (!w.installed)
        GTEST_SKIP() << w.why;
    if (!w.why.empty())
        ORVANE_SERVER_MISSING() << w.why;
    double x = 0, y = 0;
    ASSERT_TRUE(w.waitFor("Label", "Category", x, y))
        << "the window did not open: " << w.log().substr(0, 4000);
    std::this_thread::sleep_for(1s);
    // The effect button: the header's right-most button.
    ASSERT_TRUE(readFrames(w.frames, w.f));
    std::optional<FoundView> effect;
    for (const FoundView& b : viewsOf(w.f.tree, "Button"))
        if (b.y < 44 && (!effect || b.x > effect->x))
            effect = b;
    ASSERT_TRUE(effect);
    ASSERT_TRUE(click(w.display, w.f.window, effect->x + effect->w / 2, effect->y + effect->h / 2));
    ASSERT_TRUE(w.waitFor("Label", "Modulation Effect", x, y, 0, 20s)) << "no master-effect panel";
    std::this_thread::sleep_for(1s); // the panel slides in
    ASSERT_TRUE(w.waitFor("Label", "Modulation Effect", x, y, 0, 5s));
    // The modulation type button sits 30 points below its title.
    ASSERT_TRUE(click(w.display, w.f.window, x, y + 30));
    static const char* names[] = {"Compressor",      "2Band EQ",        "Peaking EQ", "Lowpass Filter",
                                  "Highpass Filter", "Bandpass Filter", "Auto Wah",   "Talking Mod",
                                  "Decimator",       "Drive",           "Distortion", "Tube Drive",
                                  "Flanger"};
    std::optional<FoundView> row;
    std::string current;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         !row && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(300ms);
        if (!readFrames(w.frames, w.f))
            continue;
        for (const FoundView& b : viewsOf(w.f.tree, "Button"))
            if (std::fabs(b.x + b.w / 2 - x) < 2 && std::fabs(b.y + b.h / 2 - (y + 30)) < 2)
                current = b.text;
        for (const FoundView& l : viewsOf(w.f.tree, "Label")) {
            std::string upper = l.text;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            const bool listed = std::find(std::begin(names), std::end(names), l.text) != std::end(names);
            if (listed && upper != current && l.y > 60 && l.y + l.h < 330)
                row = l;
        }
    }
    ASSERT_TRUE(row) << "no type list";
    const std::size_t before = w.log().size();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(click(w.display, w.f.window, row->x + row->w / 2, row->y + row->h / 2));
    // jalv's dump: our knob message from the window, the plug-in's knob notice, then the edits' patch:Set.
    std::size_t knob = std::string::npos, notice = std::string::npos, edits = std::string::npos;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         edits == std::string::npos && std::chrono::steady_clock::now() < deadline && w.jalv->running();) {
        std::this_thread::sleep_for(200ms);
        const std::string log = w.log();
        knob = log.find("<urn:orvane:pro#Knob>", before);
        notice = knob == std::string::npos ? knob : log.find("<urn:orvane:pro#Knobs>", knob);
        for (std::size_t at = notice; at != std::string::npos && edits == std::string::npos;) {
            at = log.find("## UI => Plugin", at);
            if (at == std::string::npos)
                break;
            const std::size_t end = log.find("\n## ", at + 3);
            if (log.substr(at, end == std::string::npos ? std::string::npos : end - at).find("patch:Set") !=
                std::string::npos)
                edits = at;
            at = end;
        }
    }
    EXPECT_NE(knob, std::string::npos)
        << "no knob message for " << row->text << ": " << w.log().substr(before, 3000);
    EXPECT_NE(notice, std::string::npos) << "no knob notice from the plug-in";
    EXPECT_NE(edits, std::string::npos) << "no default edits after the notice";
    std::printf("jalv: picked \"%s\" in place of \"%s\"\n", row->text.c_str(), current.c_str());
    EXPECT_TRUE(w.jalv->running());
}

namespace {

// jalv's GTK host with the plug-in's window (under Xvfb, on a JACK server of its own with the dummy
// driver), started on `preset`, with the test's player playing notes into it and listening to it.
struct JalvPlayedWindow {
    orvane::testing::TemporaryDirectory home;
    std::string display, why, client;
    bool installed = true;
    orvane::testing::ServerName serverName;
    std::optional<orvane::testing::JackServer> jackd;
    std::unique_ptr<Child> jalv;
    Player player;
    fs::path frames = home.path() / "frames.json";
    Frames f;

    JalvPlayedWindow(const std::string& name, const std::string& preset) {
        if (why = notInstalled({"jalv.gtk3", "jackd", "Xvfb", "xdotool", "stdbuf"}); !why.empty()) {
            installed = false;
            return;
        }
        if (why = sharedDisplay(display); !why.empty())
            return;
        if (why = startTestJack(serverName, jackd, home.path() / "jackd.log", [&] { return player.open(); });
            !why.empty())
            return;
        ::setenv("LV2_PATH", fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
        ::setenv("ORVANE_UI_FRAMES", frames.c_str(), 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        jalv = std::make_unique<Child>(std::vector<std::string>{"stdbuf", "-oL", "-eL", "jalv.gtk3", "-d",
                                                                "-n", name, "-p", preset, "urn:orvane:pro"},
                                       home.path() / "jalv.log");
        ::unsetenv("ORVANE_UI_FRAMES");
    }
    std::string log() const { return readFile(home.path() / "jalv.log"); }
    // The window is up (it shows the program section and the plug-in announced its program), and the
    // player plays into the plug-in and hears it.
    bool start(std::string& failure) {
        double x = 0, y = 0;
        bool shown = false;
        for (const auto deadline = std::chrono::steady_clock::now() + 60s;
             !shown && std::chrono::steady_clock::now() < deadline && jalv->running();) {
            std::this_thread::sleep_for(200ms);
            shown = readFrames(frames, f) && findView(f.tree, "Label", "Category", x, y) &&
                    log().find("urn:orvane:pro#programName") != std::string::npos;
        }
        if (!shown) {
            failure = "the window did not open: " + log().substr(0, 4000);
            return false;
        }
        // jalv's client has the only other control port.
        bool connected = false;
        for (const auto deadline = std::chrono::steady_clock::now() + 20s;
             !connected && std::chrono::steady_clock::now() < deadline;) {
            client = player.clientWithPort(":control$");
            connected = !client.empty() && player.connect("orvane-player:midi_out", client + ":control") &&
                        player.connect(client + ":out_l", "orvane-player:in_l") &&
                        player.connect(client + ":out_r", "orvane-player:in_r");
            if (!connected)
                std::this_thread::sleep_for(200ms);
        }
        if (!connected)
            failure = "the player could not be connected to " + client;
        return connected;
    }
    // The mean of the 10 ms peaks of the second from window `from` on (waits for it).
    float levelOfSecond(std::size_t from) {
        while (player.windows.load(std::memory_order_acquire) < from + 100 && jalv->running())
            std::this_thread::sleep_for(50ms);
        double sum = 0;
        for (std::size_t i = from; i < from + 100; ++i)
            sum += player.levels[i].load(std::memory_order_relaxed);
        return static_cast<float>(sum / 100);
    }
    std::size_t now() const { return player.windows.load(std::memory_order_acquire); }
    // The values of a parameter in jalv's dump from `offset` on: (from the window, value), in order.
    std::vector<std::pair<bool, float>> values(const std::string& property, std::size_t offset) const {
        const std::string text = log();
        std::vector<std::pair<bool, float>> out;
        for (std::size_t at = text.find("## ", offset); at != std::string::npos;) {
            const std::size_t next = text.find("\n## ", at + 3);
            const std::string block =
                text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
            const std::size_t value = block.find("patch:value \"");
            if (block.find("<" + property + ">") != std::string::npos && value != std::string::npos)
                out.emplace_back(block.rfind("## UI => Plugin", 0) == 0, std::stof(block.substr(value + 13)));
            at = next == std::string::npos ? next : next + 1;
        }
        return out;
    }
    // The value the plug-in last reported to the host for a parameter, from `offset` on (NaN: none).
    float reported(const std::string& property, std::size_t offset) const {
        float last = std::nanf("");
        for (const auto& [fromWindow, value] : values(property, offset))
            if (!fromWindow)
                last = value;
        return last;
    }
    // A vertical mouse drag of `steps` moves of `dy` pixels from (x, y), released at its end.
    bool drag(double x, double y, int steps, int dy) {
        return drag(x, y, std::vector<std::pair<int, int>>(static_cast<std::size_t>(steps), {0, dy}), "0.03");
    }
    // A mouse drag from (x, y) by each of `moves` (dx, dy) in turn, `pause` seconds apart, released at
    // its end.
    bool drag(double x, double y, const std::vector<std::pair<int, int>>& moves, const char* pause) {
        std::string command = "DISPLAY=" + display + " xdotool mousemove --window " +
                              std::to_string(f.window) + " " + std::to_string(static_cast<int>(x)) + " " +
                              std::to_string(static_cast<int>(y)) + " mousedown 1 sleep 0.3";
        for (const auto& [dx, dy] : moves)
            command +=
                " mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy) + " sleep " + pause;
        command += " mouseup 1 >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

// Every view of class `cls` in the window, hidden ones left out, left to right (top to bottom).
std::vector<FoundView> shownViews(JalvPlayedWindow& w, const std::string& cls) {
    std::vector<FoundView> views =
        readFrames(w.frames, w.f) ? viewsOf(w.f.tree, cls) : std::vector<FoundView>{};
    std::sort(views.begin(), views.end(),
              [](const FoundView& a, const FoundView& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return views;
}

// The organ's rotary switch: the left-most touch surface of its panel that is wider than high.
std::optional<FoundView> organRotary(JalvPlayedWindow& w) {
    std::optional<FoundView> rotary;
    for (const FoundView& s : shownViews(w, "BramelTouchPanel"))
        if (s.w > s.h && (!rotary || s.x < rotary->x))
            rotary = s;
    return rotary;
}

} // namespace

// Starts `window`, a played jalv window (a name of its own, a preset): skips where jalv cannot load this
// build's plug-in (the sanitized build) or is not installed, fails where its servers do not start under CI.
#ifdef ORVANE_SANITIZER_BUILD
#define ORVANE_SKIP_JALV_IN_SANITIZED_BUILD()                                                                \
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in"
#else
#define ORVANE_SKIP_JALV_IN_SANITIZED_BUILD() static_cast<void>(0)
#endif
#define ORVANE_START_JALV_WINDOW(window, name, preset)                                                       \
    ORVANE_SKIP_JALV_IN_SANITIZED_BUILD();                                                                   \
    JalvPlayedWindow window(name, preset);                                                                   \
    if (!window.installed)                                                                                   \
        GTEST_SKIP() << window.why;                                                                          \
    if (!window.why.empty())                                                                                 \
        ORVANE_SERVER_MISSING() << window.why;                                                               \
    if (std::string failure; !window.start(failure))                                                         \
    FAIL() << failure

// The plug-in's window in jalv, as a musician tries it with notes playing: the piano's LEVEL knob dragged
// to its minimum and released stays there (the host reads it back at 0) and the notes are at least 20 dB
// quieter two seconds after the release; a modulation edit knob of the master-effect panel dragged to
// its minimum stays there too.
TEST(JalvUi, APianoLevelAndAMasterEffectKnobDraggedToTheirMinimumStayThereAfterTheRelease) {
    ORVANE_START_JALV_WINDOW(w, "orvane-jalv-level", kPianoPreset);
    std::vector<FoundView> knobs;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         knobs.size() < 6 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(200ms);
        knobs = shownViews(w, "PXSliderButton");
    }
    ASSERT_GE(knobs.size(), 6u) << "no piano panel";
    std::this_thread::sleep_for(2s); // the notes settle
    const float before = w.levelOfSecond(w.now());
    ASSERT_GT(before, 1e-3f) << "the notes do not sound";

    // The level knob is the piano's index 6: parameter (type 0 << 16) | 6.
    const std::string level = "urn:orvane:pro#param6";
    std::size_t offset = w.log().size();
    const FoundView& knob = knobs.back();
    ASSERT_TRUE(w.drag(knob.x + knob.w / 2, knob.y + knob.h / 2, 40, 14)) << "xdotool failed";
    const std::size_t released = w.now();
    const float after = w.levelOfSecond(released + 200);
    std::this_thread::sleep_for(500ms);
    const float readBack = w.reported(level, offset);
    std::printf("jalv: level knob released at %.3f (host reads back); output %.4f before, %.4f two seconds "
                "after (%.1f dB)\n",
                readBack, before, after, 20 * std::log10(std::max(after, 1e-9f) / before));
    EXPECT_LE(readBack, 0.01f) << w.log().substr(offset, 3000);
    EXPECT_LE(20 * std::log10(std::max(after, 1e-9f) / before), -20.0f);

    // The master-effect panel: the header's right-most button shows it; its first edit knob
    // (modulation edit 1, the piano's index 8) is dragged to its minimum.
    std::optional<FoundView> effect;
    for (const FoundView& b : shownViews(w, "Button"))
        if (b.y < 44 && (!effect || b.x > effect->x))
            effect = b;
    ASSERT_TRUE(effect);
    ASSERT_TRUE(click(w.display, w.f.window, effect->x + effect->w / 2, effect->y + effect->h / 2));
    std::vector<FoundView> edits;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         edits.empty() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(300ms);
        edits = shownViews(w, "PXHovastoKnob");
    }
    ASSERT_FALSE(edits.empty()) << "no master-effect panel";
    std::this_thread::sleep_for(1s); // the panel slides in
    edits = shownViews(w, "PXHovastoKnob");
    const std::string edit = "urn:orvane:pro#param8";
    offset = w.log().size();
    ASSERT_TRUE(w.drag(edits[0].x + edits[0].w / 2, edits[0].y + edits[0].h / 2, 40, 14));
    std::this_thread::sleep_for(2s);
    const auto seen = w.values(edit, offset);
    ASSERT_FALSE(seen.empty()) << "the knob sent nothing: " << w.log().substr(offset, 3000);
    std::printf("jalv: master-effect edit knob released at %.3f (host reads back)\n",
                w.reported(edit, offset));
    EXPECT_LE(w.reported(edit, offset), 0.01f) << w.log().substr(offset, 3000);
    EXPECT_TRUE(w.jalv->running());
}

// The organ's rotary switch in jalv's window: touched to Fast and then to Slow, each stays as set after
// the release (the host reads it back).
TEST(JalvUi, TheOrgansRotarySetToFastThenSlowStaysAsSet) {
    ORVANE_START_JALV_WINDOW(w, "orvane-jalv-rotary", kOrganPreset);
    std::optional<FoundView> rotary;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         !rotary && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(200ms);
        rotary = organRotary(w);
    }
    ASSERT_TRUE(rotary) << "no organ panel";
    std::this_thread::sleep_for(1s);
    // Its left 78 of 127 points choose Slow, 78 to 108 Stop, the rest Fast.
    const std::string speed = "urn:orvane:pro#param196609"; // (type 3 << 16) | 1
    struct Step {
        const char* name;
        double at; // in the surface's own 127 points
        float value;
    };
    for (const Step& s : {Step{"Fast", 118, 1.0f}, Step{"Slow", 40, 0.5f}}) {
        SCOPED_TRACE(s.name);
        const std::size_t offset = w.log().size();
        const double x = rotary->x + s.at * rotary->w / 127, y = rotary->y + rotary->h / 2;
        const std::string command = "DISPLAY=" + w.display + " xdotool mousemove --window " +
                                    std::to_string(w.f.window) + " " + std::to_string(static_cast<int>(x)) +
                                    " " + std::to_string(static_cast<int>(y)) +
                                    " mousedown 1 sleep 0.2 mousemove_relative -- 1 0 sleep 0.2 "
                                    "mousemove_relative -- -1 0 sleep 0.2 mouseup 1 >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::this_thread::sleep_for(2s);
        std::printf("jalv: rotary %s reads back %.3f two seconds after the release\n", s.name,
                    w.reported(speed, offset));
        EXPECT_EQ(w.reported(speed, offset), s.value) << w.log().substr(offset, 3000);
    }
    EXPECT_TRUE(w.jalv->running());
}

// A drag in jalv's window sends a parameter only when the value the plug-in keeps changes, and sends that
// value (the plug-in's echo is what was sent): the organ's rotary switch swept from Slow across Stop to
// Fast and back, two pixels a move, and its LEVEL knob turned at a pace of about half a step a move.
TEST(JalvUi, ADragSendsEachChangeOnceAndAtTheValueThePluginKeeps) {
    ORVANE_START_JALV_WINDOW(w, "orvane-jalv-sent", kOrganPreset);
    std::optional<FoundView> rotary;
    std::vector<FoundView> knobs;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         (!rotary || knobs.size() < 2) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(200ms);
        rotary = organRotary(w);
        knobs = shownViews(w, "PXSliderButton");
    }
    ASSERT_TRUE(rotary && knobs.size() >= 2) << "no organ panel";
    std::this_thread::sleep_for(1s);

    // What the window sent, and whether each echo of the plug-in carried a value the window had sent (on a
    // loaded machine an echo may come after the next value was sent, so not always the last one).
    struct Sent {
        std::vector<float> values;
        bool echoesMatch = true;
    };
    auto sentSince = [&w](const std::string& property, std::size_t offset) {
        Sent out;
        for (const auto& [fromWindow, value] : w.values(property, offset)) {
            if (fromWindow)
                out.values.push_back(value);
            else if (!out.values.empty() &&
                     std::find(out.values.begin(), out.values.end(), value) == out.values.end())
                out.echoesMatch = false;
        }
        return out;
    };
    auto repeats = [](const std::vector<float>& v) {
        return std::adjacent_find(v.begin(), v.end()) != v.end();
    };

    const std::string speed = "urn:orvane:pro#param196609"; // (type 3 << 16) | 1: 0 stop, 0.5 slow, 1 fast
    const int sweep = static_cast<int>(rotary->w * 0.85 / 2);
    std::vector<std::pair<int, int>> moves(static_cast<std::size_t>(sweep), {2, 0});
    moves.insert(moves.end(), static_cast<std::size_t>(sweep), {-2, 0});
    std::size_t offset = w.log().size();
    ASSERT_TRUE(w.drag(rotary->x + rotary->w * 0.05, rotary->y + rotary->h / 2, moves, "0.02"));
    std::this_thread::sleep_for(2s);
    const Sent rotation = sentSince(speed, offset);
    std::printf("jalv: the rotary swept over %d moves each way sent %zu values\n", sweep,
                rotation.values.size());
    EXPECT_FALSE(repeats(rotation.values)) << "a move within one position was sent again";
    EXPECT_LE(rotation.values.size(), 5u);
    EXPECT_EQ(std::count_if(rotation.values.begin(), rotation.values.end(),
                            [](float v) { return v != 0.0f && v != 0.5f && v != 1.0f; }),
              0)
        << "values other than the switch's three (0, 0.5, 1): " << w.log().substr(offset, 3000);
    ASSERT_GE(rotation.values.size(), 3u) << w.log().substr(offset, 3000);
    EXPECT_EQ(rotation.values.back(), 0.5f) << "the sweep ends on Slow";
    EXPECT_TRUE(rotation.echoesMatch) << "the plug-in keeps another value than the window sent";
    EXPECT_EQ(w.reported(speed, offset), 0.5f);

    // The LEVEL knob (the panel's right-most): the speed rule makes six pixels in 50 ms about half a step
    // (a slower pace under load gives less, never nothing over the whole drag).
    const std::string level = "urn:orvane:pro#param196613"; // (type 3 << 16) | 5
    const FoundView& knob = knobs.back();
    constexpr int kMoves = 30;
    offset = w.log().size();
    ASSERT_TRUE(w.drag(knob.x + knob.w / 2, knob.y + knob.h / 2,
                       std::vector<std::pair<int, int>>(kMoves, {0, -6}), "0.05"));
    std::this_thread::sleep_for(2s);
    const Sent turned = sentSince(level, offset);
    std::printf("jalv: the level knob dragged over %d moves sent %zu values\n", kMoves, turned.values.size());
    ASSERT_FALSE(turned.values.empty()) << "the knob sent nothing: " << w.log().substr(offset, 3000);
    EXPECT_LT(turned.values.size(), static_cast<std::size_t>(kMoves)) << "every move was sent";
    EXPECT_FALSE(repeats(turned.values));
    EXPECT_EQ(std::count_if(turned.values.begin(), turned.values.end(),
                            [](float v) { return std::abs(v * 127 - std::round(v * 127)) > 1e-3f; }),
              0)
        << "values between the knob's 128 steps: " << w.log().substr(offset, 3000);
    EXPECT_TRUE(turned.echoesMatch) << "the plug-in keeps another value than the window sent";
    EXPECT_TRUE(w.jalv->running());
}
