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
#include <csignal>
#include <cmath>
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

#include <picojson.h>
#include <QGuiApplication>
#include <QWindow>
#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <map>

#include "extension/ui/OrvaneProMessages.h"
#include <QPixmap>
#include <QScreen>

#include "tests/extension/lv2/XWindowRig.h"
#include "tests/platform/audio/JackTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServers.h"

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
        if (!orvane::testing::installed(program)) return std::string(program) + " is not installed (scripts/debian-packages.txt lists it)";
    return {};
}

// A JACK server of the test pool (dummy driver), its name in JACK_DEFAULT_SERVER, with `ready` (a client
// of the test) opened on it. Empty when it runs; else why not.
std::string startTestJack(orvane::testing::ServerName& name, std::optional<orvane::testing::JackServer>& server,
                          const fs::path& log, const std::function<bool()>& ready) {
    if (!name.acquire(600s)) return "every test server name stayed in use";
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
        if (std::string why = startTestJack(serverName_, jackd_, home_.path() / "jackd.log", [&] { return player_.open(); });
            !why.empty()) {
            missing = true;
            return why;
        }
        ::setenv("LV2_PATH", fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
        jalv_ = std::make_unique<Child>(std::vector<std::string>{"jalv", "-x", "-n", kJalvClient, "urn:orvane:pro"},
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
    if (const std::string why = notInstalled({"jalv", "jackd"}); !why.empty()) GTEST_SKIP() << why;
    Player player;
    JalvRig rig(player);
    bool missing = false;
    if (const std::string why = rig.start(missing); !why.empty()) {
        if (missing) ORVANE_SERVER_MISSING() << why;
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
    std::printf("jalv: %d notes played, output peak %.3f, %d xruns seen by the test's client\n", player.notes.load(),
                player.peak.load(), player.xruns.load());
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
    if (const std::string why = notInstalled({"jalv", "jackd"}); !why.empty()) GTEST_SKIP() << why;
    Player player(true);
    JalvRig rig(player);
    bool missing = false;
    if (const std::string why = rig.start(missing); !why.empty()) {
        if (missing) ORVANE_SERVER_MISSING() << why;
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
    EXPECT_LE(changed - before, 100u) << "the sound changed " << (changed - before) * 10 << " ms after the preset";
    std::printf("jalv: the sound changed %zu ms after the preset command\n", (changed - before) * 10);
    const int status = rig.jalv().stop(SIGINT);
    EXPECT_TRUE(status == 0 || status == -SIGINT) << status << "\n" << rig.log();
}

// Ardour's headless Lua host: a session with the plug-in on a MIDI track, one parameter set, saved,
// closed and loaded again: the parameter shows the value set. Skipped where Ardour is not installed.
std::string ardourLua() {
    for (const char* name : {"ardour8-lua", "ardour7-lua", "ardour6-lua"}) {
        for (const char* folder : {"/usr/bin/", "/usr/local/bin/"}) {
            const std::string path = std::string(folder) + name;
            if (::access(path.c_str(), X_OK) == 0) {
                return path;
            }
        }
    }
    return {};
}

TEST(Ardour, ASetParameterShowsTheSameValueAfterTheSessionIsLoadedAgain) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "Ardour is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    const std::string lua = ardourLua();
    if (lua.empty()) {
        GTEST_SKIP() << "Ardour's Lua host (ardour7-lua or ardour8-lua) is not installed here";
    }
    orvane::testing::TemporaryDirectory home;
    const fs::path script = home.path() / "reload.lua";
    // The parameter "[E.Piano] Level", found by its name among the plug-in's parameters.
    std::ofstream(script) << R"(
local dir, name = ")" << (home.path() / "session").string() << R"(", "orvane"
local function plugin_of(s)
  for r in s:get_routes():iter() do
    local p = r:nth_plugin(0)
    if not p:isnil() then return p end
  end
end
local function control_of(p)
  local pi = p:to_insert():plugin(0)
  for i = 0, pi:parameter_count() - 1 do
    if pi:parameter_label(i) == "[E.Piano] Level" then return i end
  end
end
local s = create_session(dir, name, 48000)
local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, ARDOUR.PluginInfo(), nil, nil, 1, "Orvane", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local proc = ARDOUR.LuaAPI.new_plugin(s, "urn:orvane:pro", ARDOUR.PluginType.LV2, "")
tracks:front():add_processor_by_index(proc, 0, nil, true)
local index = control_of(proc)
ARDOUR.LuaAPI.set_processor_param(proc, index, 0.25)
s:save_state("", false, false, false, false, false)
close_session()
s = load_session(dir, name)
local p = plugin_of(s)
print("VALUE=" .. tostring(ARDOUR.LuaAPI.get_processor_param(p, control_of(p))))
close_session()
)";
    ::setenv("LV2_PATH", fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
    std::string output;
    FILE* pipe = ::popen((lua + " " + script.string() + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    const auto at = output.find("VALUE=");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_NEAR(std::stod(output.substr(at + 6)), 0.25, 1e-6) << output;
}

} // namespace

namespace {

// Qt on xcb in this process, on `display` (the first display asked for stays).
void ensureXcbApplication(const std::string& display) {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 5;
        static std::string name = "orvane-test", platformFlag = "-platform", xcb = "xcb", displayFlag = "-display";
        static std::string where;
        where = display;
        static char* argv[] = {name.data(), platformFlag.data(), xcb.data(), displayFlag.data(), where.data(), nullptr};
        new QGuiApplication(argc, argv);
    }
}

// The whole screen of `display` as a PNG.
bool grabScreen(const std::string& display, const std::string& path) {
    ensureXcbApplication(display);
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
}

}  // namespace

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
        if (why = sharedDisplay(display); !why.empty()) return;
        Player probe;
        if (why = startTestJack(serverName, jackd, home.path() / "jackd.log", [&] { return probe.open(); }); !why.empty()) return;
        ::setenv("LV2_PATH", fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
        ::setenv("ORVANE_UI_FRAMES", frames.c_str(), 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        // Line-buffered, so the dump shows each message as it passes.
        jalv = std::make_unique<Child>(std::vector<std::string>{"stdbuf", "-oL", "-eL", "jalv.gtk3", "-d", "-n", name, "urn:orvane:pro"},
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
    if (!w.installed) GTEST_SKIP() << w.why;
    if (!w.why.empty()) ORVANE_SERVER_MISSING() << w.why;
    Child& jalv = *w.jalv;
    Frames& f = w.f;
    const std::string& display = w.display;
    auto jalvLog = [&] { return w.log(); };
    const fs::path& frames = w.frames;

    // The window is up once it shows the program section.
    double x = 0, y = 0;
    ASSERT_TRUE(w.waitFor("Label", "Category", x, y)) << "the window did not open: " << jalvLog().substr(0, 4000);
    std::this_thread::sleep_for(1s);
    const std::string picture = (fs::path(ORVANE_LV2_BUNDLE_DIR).parent_path().parent_path() / "jalv-orvane-pro.png").string();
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
    if (!w.installed) GTEST_SKIP() << w.why;
    if (!w.why.empty()) ORVANE_SERVER_MISSING() << w.why;
    double x = 0, y = 0;
    ASSERT_TRUE(w.waitFor("PXSliderButton", "*", x, y, 5)) << "no piano panel in the window: " << w.log().substr(0, 4000);
    std::this_thread::sleep_for(1s);
    // The level knob is the piano's index 6: its parameter's address is (type 0 << 16) | 6.
    const std::string level = "urn:orvane:pro#param6";
    const std::size_t before = w.log().size();
    std::string command = "DISPLAY=" + w.display + " xdotool mousemove --window " + std::to_string(w.f.window) + " " +
                          std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
                          " mousedown 1 sleep 0.3";
    for (int i = 0; i < 15; ++i) command += " mousemove_relative -- 0 -6 sleep 0.06";
    command += " mouseup 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "xdotool failed";
    // jalv's dump: a block from the window to the plug-in that sets the parameter, then one from the
    // plug-in back to the window that carries it.
    auto blocks = [&](const std::string& text) {
        std::vector<std::pair<bool, std::string>> out;  // (from the window, block)
        for (std::size_t at = text.find("## ", before); at != std::string::npos;) {
            const std::size_t next = text.find("\n## ", at + 3);
            const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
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
            if (block.find("<" + level + ">") == std::string::npos || block.find("patch:Set") == std::string::npos) continue;
            if (fromWindow) sent = true;
            else if (sent) echoed = true;
        }
    }
    EXPECT_TRUE(sent) << "no patch:Set of " << level << " from the window: " << w.log().substr(before, 3000);
    EXPECT_TRUE(echoed) << "no echo of " << level << " from the plug-in";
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
        module = ::dlopen((fs::path(ORVANE_LV2_BUNDLE_DIR) / "orvane-pro-ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) {
            auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(std::uint32_t)>(::dlsym(module, "lv2ui_descriptor"));
            descriptor = entry != nullptr ? entry(0) : nullptr;
        }
    }
    struct Window {
        UiHost* host = nullptr;
        LV2UI_Handle handle = nullptr;
        LV2UI_Widget widget = nullptr;
        std::vector<LV2_URID> written;  // object types written to the control port
        int idle() {
            auto* i = static_cast<const LV2UI_Idle_Interface*>(host->descriptor->extension_data(LV2_UI__idleInterface));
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
            host->descriptor->port_event(handle, 1, sizeof(LV2_Atom) + atom->size, host->id(LV2_ATOM__eventTransfer), atom);
        }
    };
    std::unique_ptr<Window> open(void* parent) {
        auto w = std::make_unique<Window>();
        w->host = this;
        LV2_Feature mapFeature{LV2_URID__map, &map};
        LV2_Feature parentFeature{LV2_UI__parent, parent};
        LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature* features[] = {&mapFeature, &parentFeature, &idleFeature, nullptr};
        auto write = [](LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t, const void* buffer) {
            const auto* atom = static_cast<const LV2_Atom_Object*>(buffer);
            if (port == 0 && size >= sizeof(LV2_Atom_Object)) static_cast<Window*>(const_cast<void*>(c))->written.push_back(atom->body.otype);
        };
        w->handle = descriptor->instantiate(descriptor, "urn:orvane:pro", ORVANE_LV2_BUNDLE_DIR, write, w.get(), &w->widget, features);
        return w->handle != nullptr ? std::move(w) : nullptr;
    }
    void close(std::unique_ptr<Window>& w) {
        if (w) descriptor->cleanup(w->handle);
        w.reset();
    }
};

// Turns the windows' loops a few times.
void turn(std::initializer_list<UiHost::Window*> windows) {
    for (int i = 0; i < 20; ++i) {
        for (auto* w : windows) w->idle();
        std::this_thread::sleep_for(10ms);
    }
}

bool framesShow(const fs::path& frames, const std::string& text) {
    Frames f;
    double x = 0, y = 0;
    return readFrames(frames, f) && findView(f.tree, "Label", text, x, y);
}

}  // namespace

// The window module in a host of the test's own, under Xvfb: it opens, closes and opens again three
// times, two windows live at once, and each shows only the messages of its own plug-in.
TEST(Lv2UiHost, TheWindowReopensAndTwoWindowsEachShowTheirOwnPlugin) {
    orvane::testing::TemporaryDirectory home;
    std::string display;
    if (const std::string why = notInstalled({"Xvfb"}); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = sharedDisplay(display); !why.empty()) ORVANE_SERVER_MISSING() << why;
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
        EXPECT_NE(std::find(w->written.begin(), w->written.end(), hello), w->written.end()) << "no hello in round " << round;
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
        if (!at->is<picojson::object>()) continue;
        const auto& o = at->get<picojson::object>();
        if (o.count("hidden") && o.at("hidden").evaluate_as_boolean()) continue;
        if (o.count("class") && o.at("class").to_str() == cls && o.count("frame")) {
            const auto& f = o.at("frame").get<picojson::array>();
            out.push_back({o.count("text") ? o.at("text").to_str() : std::string(), f[0].get<double>(), f[1].get<double>(),
                           f[2].get<double>(), f[3].get<double>()});
        }
        if (o.count("subviews") && o.at("subviews").is<picojson::array>())
            for (const auto& s : o.at("subviews").get<picojson::array>()) stack.push_back(&s);
    }
    return out;
}

}  // namespace

// The master-effect panel in jalv's window: the header's effect button shows it, its modulation button
// opens the type list, and a picked type goes to the plug-in as a knob message; the plug-in reports the
// new type back, and only then does the window send the type's default edits (patch:Set).
TEST(JalvUi, AnEffectTypePickedInTheWindowComesBackFromThePluginBeforeItsDefaultEditsAreSent) {
#ifdef ORVANE_SANITIZER_BUILD
    GTEST_SKIP() << "jalv is not built with the sanitizers, so it cannot load this build's plug-in";
#endif
    JalvWindow w("orvane-jalv-fx");
    if (!w.installed) GTEST_SKIP() << w.why;
    if (!w.why.empty()) ORVANE_SERVER_MISSING() << w.why;
    double x = 0, y = 0;
    ASSERT_TRUE(w.waitFor("Label", "Category", x, y)) << "the window did not open: " << w.log().substr(0, 4000);
    std::this_thread::sleep_for(1s);
    // The effect button: the header's right-most button.
    ASSERT_TRUE(readFrames(w.frames, w.f));
    std::optional<FoundView> effect;
    for (const FoundView& b : viewsOf(w.f.tree, "Button"))
        if (b.y < 44 && (!effect || b.x > effect->x)) effect = b;
    ASSERT_TRUE(effect);
    ASSERT_TRUE(click(w.display, w.f.window, effect->x + effect->w / 2, effect->y + effect->h / 2));
    ASSERT_TRUE(w.waitFor("Label", "Modulation Effect", x, y, 0, 20s)) << "no master-effect panel";
    std::this_thread::sleep_for(1s);  // the panel slides in
    ASSERT_TRUE(w.waitFor("Label", "Modulation Effect", x, y, 0, 5s));
    // The modulation type button sits 30 points below its title.
    ASSERT_TRUE(click(w.display, w.f.window, x, y + 30));
    static const char* names[] = {"Compressor", "2Band EQ", "Peaking EQ", "Lowpass Filter", "Highpass Filter", "Bandpass Filter",
                                  "Auto Wah", "Talking Mod", "Decimator", "Drive", "Distortion", "Tube Drive", "Flanger"};
    std::optional<FoundView> row;
    std::string current;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s; !row && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(300ms);
        if (!readFrames(w.frames, w.f)) continue;
        for (const FoundView& b : viewsOf(w.f.tree, "Button"))
            if (std::fabs(b.x + b.w / 2 - x) < 2 && std::fabs(b.y + b.h / 2 - (y + 30)) < 2) current = b.text;
        for (const FoundView& l : viewsOf(w.f.tree, "Label")) {
            std::string upper = l.text;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            const bool listed = std::find(std::begin(names), std::end(names), l.text) != std::end(names);
            if (listed && upper != current && l.y > 60 && l.y + l.h < 330) row = l;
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
            if (at == std::string::npos) break;
            const std::size_t end = log.find("\n## ", at + 3);
            if (log.substr(at, end == std::string::npos ? std::string::npos : end - at).find("patch:Set") != std::string::npos) edits = at;
            at = end;
        }
    }
    EXPECT_NE(knob, std::string::npos) << "no knob message for " << row->text << ": " << w.log().substr(before, 3000);
    EXPECT_NE(notice, std::string::npos) << "no knob notice from the plug-in";
    EXPECT_NE(edits, std::string::npos) << "no default edits after the notice";
    std::printf("jalv: picked \"%s\" in place of \"%s\"\n", row->text.c_str(), current.c_str());
    EXPECT_TRUE(w.jalv->running());
}
