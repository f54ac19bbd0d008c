// The control gallery in a real X window: a virtual X server (Xvfb) shows it, synthetic mouse drags and
// clicks (xdotool) move every control, typed keys reach the text field, the wheel scrolls the list,
// the pointer hovers it, and the gallery takes a screenshot from the display.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/TestServers.h"

extern char** environ;

namespace {

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;
    std::string buffer;

    // With `captureOutput` the child's standard output is read here and its standard input written
    // here; its errors go to `errorFile` (or nowhere).
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               bool captureOutput, const std::string& errorFile = "/dev/null") {
        int fds[2] = {-1, -1}, ins[2] = {-1, -1};
        if (captureOutput && (pipe(fds) != 0 || pipe(ins) != 0))
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (captureOutput) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            posix_spawn_file_actions_adddup2(&actions, ins[0], 0);
            posix_spawn_file_actions_addclose(&actions, ins[1]);
        }
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (captureOutput) {
            close(fds[1]);
            close(ins[0]);
            out = fds[0];
            in = ins[1];
        }
        return rc == 0;
    }
    // Waits up to `seconds` for a line starting with `prefix`; the line, or empty.
    std::string waitForLine(const std::string& prefix, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                lines.push_back(line);
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char chunk[512];
                const ssize_t n = read(out, chunk, sizeof chunk);
                if (n <= 0)
                    return {};
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
        }
        return {};
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            pid = -1;
        }
        if (out >= 0)
            close(out);
        if (in >= 0)
            close(in);
        out = in = -1;
    }
    ~Child() { stop(); }
    std::vector<std::string> lines;
};

} // namespace

TEST(GalleryWindow, ADragWithTheMouseTurnsTheKnobAndTheScreenshotShowsTheControls) {
    for (const char* program : {"Xvfb", "xdotool"})
        if (!onPath(program))
            GTEST_SKIP() << program << " is not installed (scripts/debian-packages.txt lists it)";
    const std::string gallery = "tools/gallery/orvane-ui-gallery";
    ASSERT_TRUE(std::filesystem::exists(gallery)) << "tests run in the build folder";

    orvane::testing::XvfbServer xvfb("800x600x24");
    if (!xvfb.start())
        ORVANE_SERVER_MISSING() << xvfb.why();
    const std::string name = xvfb.name();

    const std::string shot =
        (std::filesystem::temp_directory_path() / ("orvane-gallery-" + std::to_string(getpid()) + ".png"))
            .string();
    const std::vector<std::string> env{"DISPLAY=" + name, "QT_QPA_PLATFORM=xcb",
                                       "ASAN_OPTIONS=detect_leaks=0"};
    const std::string errors = shot + ".err";
    Child app;
    // The screenshot is asked for once every control has reported, so a slow machine still shows the
    // window drawn; the gallery runs until the test ends it.
    ASSERT_TRUE(app.start({gallery, "--events", "--screenshot", shot, "--commands"}, env, true, errors));
    const auto errorTail = [&] {
        std::string text;
        if (FILE* f = std::fopen(errors.c_str(), "r")) {
            char chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
                text.append(chunk, n);
            std::fclose(f);
        }
        return "\nthe gallery said:\n" + (text.size() > 3000 ? text.substr(text.size() - 3000) : text);
    };
    const std::string ready = app.waitForLine("ready knob", 60);
    ASSERT_FALSE(ready.empty()) << "the gallery did not come up" << errorTail();
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(ready.c_str(), "ready knob %d %d", &x, &y), 2);

    const std::string xdo = "DISPLAY=" + name + " xdotool ";
    // A drag as a user makes it: press on the control and, once the app has taken the press (its touch-down
    // report; a loaded machine may hand it over late), wait past the start delay, then move fast and let go.
    auto drag = [&](const std::string& control, int cx, int cy, int dx, int dy) {
        if (std::system((xdo + "mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " mousedown 1")
                            .c_str()) != 0)
            return -1;
        app.waitForLine(control + " touch-down", 30);
        std::string cmd = xdo + "sleep 0.25";
        for (int i = 1; i <= 5; ++i)
            cmd += " mousemove " + std::to_string(cx + dx * i) + " " + std::to_string(cy + dy * i) +
                   " sleep 0.02";
        cmd += " mouseup 1";
        return std::system(cmd.c_str());
    };
    // The knob, dragged upwards.
    ASSERT_EQ(drag("knob", x, y, 0, -12), 0);

    // A loaded machine may hand the app the drag late (after the screenshot, even): wait for the knob's
    // report rather than for a fixed time.
    const auto turnedBy = [](const std::string& line) {
        float v = 0;
        return std::sscanf(line.c_str(), "knob value-changed %f", &v) == 1 && v > 0.55f;
    };
    bool turned = std::any_of(app.lines.begin(), app.lines.end(), turnedBy);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!turned && std::chrono::steady_clock::now() < deadline) {
        const std::string line = app.waitForLine("knob value-changed", 1);
        turned = !line.empty() && turnedBy(line);
    }
    EXPECT_TRUE(turned) << "no value change of the knob was reported" << errorTail();

    // Every other control, clicked or dragged as a user would; each reports its new value.
    std::map<std::string, std::pair<int, int>> at;
    for (const auto& line : app.lines) {
        char name[64] = {0};
        int cx = 0, cy = 0;
        if (std::sscanf(line.c_str(), "ready %63s %d %d", name, &cx, &cy) == 3)
            at[name] = {cx, cy};
    }
    auto dragFrom = [&](const std::string& control, int dx, int dy) {
        const auto [cx, cy] = at[control];
        return drag(control, cx, cy, dx, dy);
    };
    auto clickAt = [&](const std::string& control, int dx = 0) {
        const auto [cx, cy] = at[control];
        return std::system(
            (xdo + "mousemove " + std::to_string(cx + dx) + " " + std::to_string(cy) + " click 1").c_str());
    };
    ASSERT_EQ(at.size(), 12u) << "the gallery names every control";
    EXPECT_EQ(dragFrom("vector", 0, -12), 0);
    EXPECT_EQ(dragFrom("oblique", 0, -12), 0);
    EXPECT_EQ(dragFrom("fader", 12, 0), 0);
    EXPECT_EQ(dragFrom("field", 0, -12), 0);
    EXPECT_EQ(dragFrom("slider", 10, 0), 0);
    for (const char* c : {"toggle", "titled", "switch"})
        EXPECT_EQ(clickAt(c), 0);
    EXPECT_EQ(clickAt("segments", 55), 0); // the last segment
    EXPECT_EQ(clickAt("text"), 0);
    EXPECT_EQ(
        std::system(
            (xdo + "search --sync --name 'Orvane controls' windowfocus --sync type --delay 40 'Piano 2'")
                .c_str()),
        0);
    const auto [lx, ly] = at["list"];
    EXPECT_EQ(std::system((xdo + "mousemove " + std::to_string(lx) + " " + std::to_string(ly) +
                           " click 5 click 5 click 5")
                              .c_str()),
              0);
    // The pointer moving over the list with no button held hovers it.
    EXPECT_EQ(std::system((xdo + "mousemove " + std::to_string(lx + 20) + " " + std::to_string(ly + 5) +
                           " sleep 0.1 mousemove " + std::to_string(lx + 40) + " " + std::to_string(ly + 5))
                              .c_str()),
              0);
    std::map<std::string, std::string> expected{{"vector", "vector value-changed"},
                                                {"oblique", "oblique value-changed"},
                                                {"fader", "fader value-changed"},
                                                {"field", "field value-changed"},
                                                {"slider", "slider value-changed"},
                                                {"toggle", "toggle value-changed"},
                                                {"titled", "titled value-changed"},
                                                {"switch", "switch value-changed 1"},
                                                {"segments", "segments value-changed 2"},
                                                {"text", "text editing-changed Piano 2"},
                                                {"list", "list scrolled"},
                                                {"hover", "list hover began"}};
    auto missing = [&] {
        std::vector<std::string> left;
        for (auto& entry : expected) {
            const auto& prefix = entry.second;
            if (std::none_of(app.lines.begin(), app.lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }))
                left.push_back(entry.first);
        }
        return left;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!missing().empty() && std::chrono::steady_clock::now() < until)
        app.waitForLine("\n", 0.5);
    EXPECT_TRUE(missing().empty()) << "no report from " << ::testing::PrintToString(missing()) << errorTail();
    // The list turned by three wheel notches of 40 points.
    EXPECT_TRUE(std::any_of(app.lines.begin(), app.lines.end(),
                            [](const std::string& l) { return l == "list scrolled 120.0000"; }));
    EXPECT_EQ(waitpid(app.pid, nullptr, WNOHANG), 0) << "the gallery ended (crashed?)" << errorTail();
    ASSERT_EQ(write(app.in, "screenshot\n", 11), 11);
    const std::string saved = app.waitForLine("screenshot", 60);
    ASSERT_EQ(saved, "screenshot saved") << errorTail();
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(shot), "PNG"));
    EXPECT_EQ(image.width(), 800);
    // The window's backdrop is the palette's dark blue; the knob's pointer is near white.
    const QColor backdrop(image.pixel(630, 340));
    EXPECT_LT(backdrop.blue(), 110);
    EXPECT_GT(backdrop.blue(), backdrop.red());
    int bright = 0;
    for (int py = 40; py < 136; ++py)
        for (int px = 40; px < 136; ++px)
            bright += QColor(image.pixel(px, py)).lightness() > 200;
    EXPECT_GT(bright, 20);
    std::filesystem::remove(shot);
    std::filesystem::remove(errors);
}
