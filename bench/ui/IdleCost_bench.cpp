// What the programs cost while nothing happens: `orvane` with its window, Orvane Pro's window in jalv's
// GTK host (and, for the host's own share, the plug-in there with jalv's generic window and with the
// plainest X11 window), Orvane Pro's window in a window process of our own beside the plug-in in a JACK
// client of ours, and `orvane --headless`, each on an X server (Xvfb) and a JACK server (dummy
// driver) of its own, measured over 30 seconds at rest (after the start has settled). Reported per run:
//   cpu_percent      the process's CPU time per second of wall time, in percent of one core
//   ui_cpu_percent   the same for its main thread (the one that paints)
//   wakeups_per_s    context switches per second summed over its threads (each is a wake-up)
// and for the headless program the wake-ups per second of the recorder and sequencer threads. The
// per-thread table is printed too. Figures come from /proc (CPU time, not wall time: each thread's run
// time in nanoseconds from its schedstat, or its clock ticks where that is missing), so they hold on a
// loaded machine as long as the processes are not starved.
//
// ORVANE_IDLE_SECONDS sets the measured span (30 by default); ORVANE_IDLE_PROGRAM runs another build of
// `orvane`, ORVANE_IDLE_LV2_DIR loads Orvane Pro from another folder of bundles and ORVANE_IDLE_UI_BRIDGE
// runs another build of the window process (copies kept from before a change, for interleaved runs).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitFor(std::chrono::nanoseconds timeout, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

bool onPath(const std::string& tool) {
    return std::system(("command -v '" + tool + "' > /dev/null 2>&1").c_str()) == 0;
}

// A child process with its output in a log; stopped (SIGTERM, then SIGKILL) when it goes.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const fs::path& log,
          const std::map<std::string, std::string>& environment) {
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ~Child() {
        if (!running())
            return;
        ::kill(m_pid, SIGTERM);
        if (!waitFor(10s, [&] { return !running(); })) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return m_pid; }
    bool running() {
        if (m_pid <= 0)
            return false;
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }

private:
    pid_t m_pid = -1;
};

// A folder of the run's own, removed at the end.
struct Home {
    fs::path path;
    Home() {
        std::string pattern = (fs::temp_directory_path() / "orvane-idle-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
        for (const char* sub : {"config", "Library", "Documents", "group", "tmp"})
            fs::create_directories(path / sub);
    }
    ~Home() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::map<std::string, std::string> environment() const {
        return {{"HOME", path.string()},
                {"ORVANE_CONFIG_DIR", (path / "config").string()},
                {"ORVANE_LIBRARY_DIR", (path / "Library").string()},
                {"ORVANE_DOCUMENTS_DIR", (path / "Documents").string()},
                {"ORVANE_APP_GROUP_DIR", (path / "group").string()},
                {"ORVANE_TMPDIR", (path / "tmp").string()}};
    }
};

// Xvfb on a free display.
struct Display {
    std::optional<Child> server;
    std::string name;
    explicit Display(const Home& home) {
        for (int n = 230; n < 300; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            name = ":" + std::to_string(n);
            server.emplace(
                std::vector<std::string>{"Xvfb", name, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                home.path / "xvfb.log", std::map<std::string, std::string>{});
            if (waitFor(20s,
                        [&] {
                            return fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || !server->running();
                        }) &&
                server->running())
                return;
            server.reset();
        }
        name.clear();
    }
    bool running() const { return !name.empty(); }
};

// jackd with the dummy driver, under a server name of the run's own.
struct Jack {
    std::optional<Child> server;
    std::string name = "orvane-idle-" + std::to_string(::getpid());
    explicit Jack(const Home& home, const char* frames) {
        server.emplace(
            std::vector<std::string>{"jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", frames},
            home.path / "jackd.log", std::map<std::string, std::string>{});
        // jack_wait answers once the server takes clients.
        const std::string ask =
            "JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER='" + name + "' jack_wait -w -t 10 > /dev/null 2>&1";
        waitFor(12s, [&] { return !server->running() || std::system(ask.c_str()) == 0; });
    }
    bool running() { return server && server->running(); }
};

// An X server and a JACK server (at `frames` a cycle) of the run's own, and the environment that points
// a program at them; null, with the reason given to `state`, when a tool is missing or a server did not
// start.
struct Servers {
    Home home;
    Display display{home};
    Jack jack;
    explicit Servers(const char* frames) : jack(home, frames) {}
    std::map<std::string, std::string> environment() const {
        auto env = home.environment();
        env["DISPLAY"] = display.name;
        env["JACK_DEFAULT_SERVER"] = jack.name;
        return env;
    }
};

std::unique_ptr<Servers> startServers(benchmark::State& state, const char* frames,
                                      const std::vector<std::string>& tools) {
    for (const auto& tool : tools) {
        if (!onPath(tool)) {
            state.SkipWithError((tool + " is not installed").c_str());
            return nullptr;
        }
    }
    auto servers = std::make_unique<Servers>(frames);
    if (!servers->display.running() || !servers->jack.running()) {
        state.SkipWithError("Xvfb or jackd did not start");
        return nullptr;
    }
    return servers;
}

// CPU time (seconds) and context switches of each thread of a process, by thread id.
struct ThreadSample {
    std::string name;
    double seconds = 0;
    double switches = 0;
};

std::map<int, ThreadSample> sampleThreads(pid_t pid) {
    std::map<int, ThreadSample> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const int tid = std::atoi(e.path().filename().c_str());
        ThreadSample s;
        const std::string stat = readFile(e.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        s.name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        // Fields 3.. after the name: utime and stime are the 14th and 15th of the line.
        std::vector<std::string> all;
        while (fields >> field)
            all.push_back(field);
        if (all.size() < 13)
            continue;
        // Run time in nanoseconds (the ticks of utime and stime are 10 ms each: too coarse for a thread
        // that runs for a fraction of a percent).
        std::istringstream schedstat(readFile(e.path() / "schedstat"));
        double nanoseconds = -1;
        if (schedstat >> nanoseconds && nanoseconds >= 0) {
            s.seconds = nanoseconds * 1e-9;
        } else {
            s.seconds = (std::stod(all[11]) + std::stod(all[12])) / double(::sysconf(_SC_CLK_TCK));
        }
        std::istringstream status(readFile(e.path() / "status"));
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                s.switches += std::stod(line.substr(line.find(':') + 1));
        }
        out[tid] = s;
    }
    return out;
}

struct IdleFigures {
    double cpuPercent = 0;
    double uiCpuPercent = 0;
    double wakeupsPerSecond = 0;
    std::map<std::string, double> threadWakeups; // by thread name (summed over threads of one name)
    std::map<std::string, double> threadCpu;
};

// Measures processes at rest over one span (from /proc), each with its title.
std::vector<IdleFigures> measure(const std::vector<std::pair<pid_t, std::string>>& processes) {
    const char* span = std::getenv("ORVANE_IDLE_SECONDS");
    const double seconds = span != nullptr && std::atof(span) > 0 ? std::atof(span) : 30.0;
    std::vector<std::map<int, ThreadSample>> before;
    for (const auto& [pid, title] : processes)
        before.push_back(sampleThreads(pid));
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<IdleFigures> figures;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const auto& [pid, title] = processes[i];
        const auto after = sampleThreads(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        IdleFigures& f = figures.emplace_back();
        std::printf("%s, %.0f s at rest:\n", title.c_str(), wall);
        for (const auto& [tid, s] : after) {
            const auto was = before[i].find(tid);
            const double seconds = s.seconds - (was != before[i].end() ? was->second.seconds : 0);
            const double switches = s.switches - (was != before[i].end() ? was->second.switches : 0);
            const double cpu = 100.0 * seconds / wall;
            f.cpuPercent += cpu;
            f.wakeupsPerSecond += switches / wall;
            f.threadWakeups[s.name] += switches / wall;
            f.threadCpu[s.name] += cpu;
            if (tid == pid)
                f.uiCpuPercent = cpu;
            if (cpu >= 0.05 || switches / wall >= 1)
                std::printf("  %-24s %6.2f %% CPU %8.1f wake-ups/s\n", s.name.c_str(), cpu, switches / wall);
        }
        std::printf("  %-24s %6.2f %% CPU %8.1f wake-ups/s\n", "(all threads)", f.cpuPercent,
                    f.wakeupsPerSecond);
    }
    std::fflush(stdout);
    return figures;
}

IdleFigures measure(pid_t pid, const std::string& title) {
    return measure({{pid, title}}).front();
}

void report(benchmark::State& state, const IdleFigures& f) {
    state.counters["cpu_percent"] = f.cpuPercent;
    state.counters["ui_cpu_percent"] = f.uiCpuPercent;
    state.counters["wakeups_per_s"] = f.wakeupsPerSecond;
}

std::string orvaneProgram() {
    const char* other = std::getenv("ORVANE_IDLE_PROGRAM");
    return other != nullptr && *other != 0 ? other : ORVANE_PROGRAM;
}

bool logSays(const fs::path& log, const std::string& text) {
    return readFile(log).find(text) != std::string::npos;
}

void OrvaneWindowAtRest(benchmark::State& state) {
    for (auto _ : state) {
        const auto servers = startServers(state, "1024", {"Xvfb", "jackd"});
        if (!servers)
            return;
        auto env = servers->environment();
        env["QT_QPA_PLATFORM"] = "xcb";
        const fs::path log = servers->home.path / "orvane.log";
        Child orvane({orvaneProgram(), "--audio-api", "jack"}, log, env);
        if (!waitFor(120s, [&] { return logSays(log, "Ctrl-C quits") || !orvane.running(); }) ||
            !orvane.running()) {
            state.SkipWithError(("orvane did not start: " + readFile(log)).c_str());
            return;
        }
        std::this_thread::sleep_for(5s); // the first screens' animations and loads end
        report(state, measure(orvane.pid(), "orvane with its window"));
    }
}

// Orvane Pro in jalv's GTK host with `window` as its window: its own (no flags), jalv's generic one
// ("-g") or the plainest X11 window ("-U" and the plain window's URI, from its own bundle), each measured
// the same way; the last two are the host's own cost at rest without our window.
void jalvAtRest(benchmark::State& state, const std::vector<std::string>& window, const std::string& title,
                bool plainWindowBundle = false) {
    for (auto _ : state) {
        const auto servers = startServers(state, "256", {"Xvfb", "jackd", "jalv.gtk3"});
        if (!servers)
            return;
        auto env = servers->environment();
        const char* bundles = std::getenv("ORVANE_IDLE_LV2_DIR");
        env["LV2_PATH"] = bundles != nullptr && *bundles != 0 ? bundles : ORVANE_LV2_DIR;
        // Only where it is asked for: with two windows for the plug-in, jalv would choose one itself.
        if (plainWindowBundle)
            env["LV2_PATH"] += std::string(":") + ORVANE_PLAIN_UI_LV2_DIR;
        const fs::path log = servers->home.path / "jalv.log";
        std::vector<std::string> arguments{"jalv.gtk3"};
        arguments.insert(arguments.end(), window.begin(), window.end());
        arguments.insert(arguments.end(), {"-n", "orvane-idle", "urn:orvane:pro"});
        Child jalv(arguments, log, env);
        // The plug-in and its window take a while to come up (the window's test hook, which writes the
        // view tree at every idle call, stays off: it would be measured too).
        waitFor(20s, [&] { return !jalv.running(); });
        if (!jalv.running()) {
            state.SkipWithError(("jalv ended: " + readFile(log)).c_str());
            return;
        }
        report(state, measure(jalv.pid(), title));
    }
}

void OrvaneProWindowInJalvAtRest(benchmark::State& state) {
    jalvAtRest(state, {}, "Orvane Pro's window in jalv.gtk3");
}

void PlainX11WindowInJalvAtRest(benchmark::State& state) {
    jalvAtRest(state, {"-U", "urn:orvane:bench:plain-x11-ui"},
               "Orvane Pro with a plain X11 window in jalv.gtk3", true);
}

void GenericUiInJalvAtRest(benchmark::State& state) {
    jalvAtRest(state, {"-g"}, "Orvane Pro with jalv's generic window in jalv.gtk3");
}

// Orvane Pro's window in the tests' window process (orvane-lv2-ui-bridge, which loads it through suil),
// with the plug-in run by a JACK client of ours in another process at jalv's conditions (48 kHz, 256
// frames), the two talking over pipes. Reported per process (host_ and window_ counters) and summed (the
// figure that compares with jalv's single process); ui_cpu_percent is the window process's main thread.
void OrvaneProWindowInBridgeAtRest(benchmark::State& state) {
    for (auto _ : state) {
        const auto servers = startServers(state, "256", {"Xvfb", "jackd"});
        if (!servers)
            return;
        const auto env = servers->environment();
        const char* bundles = std::getenv("ORVANE_IDLE_LV2_DIR");
        const fs::path bundle =
            fs::path(bundles != nullptr && *bundles != 0 ? bundles : ORVANE_LV2_DIR) / "orvane-pro.lv2";
        const fs::path log = servers->home.path / "host.log";
        const char* otherBridge = std::getenv("ORVANE_IDLE_UI_BRIDGE");
        const std::string windowProcess =
            otherBridge != nullptr && *otherBridge != 0 ? otherBridge : ORVANE_LV2_UI_BRIDGE;
        Child host({ORVANE_LV2_JACK_HOST, bundle.string(), windowProcess}, log, env);
        if (!waitFor(60s, [&] { return logSays(log, "window open") || !host.running(); }) ||
            !host.running()) {
            state.SkipWithError(("the plug-in's host or its window did not start: " + readFile(log)).c_str());
            return;
        }
        const std::string text = readFile(log);
        const auto at = text.find("window process ");
        const pid_t window = at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 15);
        if (window <= 0) {
            state.SkipWithError(("the host named no window process: " + text).c_str());
            return;
        }
        std::this_thread::sleep_for(10s); // the window's first screens and the plug-in's loads end
        const auto f = measure({{host.pid(), "Orvane Pro in a JACK client of ours"},
                                {window, "Orvane Pro's window in orvane-lv2-ui-bridge"}});
        // A process that ended during the span would show as one at rest.
        if (!host.running() || ::kill(window, 0) != 0) {
            state.SkipWithError(("the plug-in's host or its window ended: " + readFile(log)).c_str());
            return;
        }
        const IdleFigures& plugin = f[0];
        const IdleFigures& ui = f[1];
        std::printf("  both processes: %.2f %% CPU %.1f wake-ups/s\n", plugin.cpuPercent + ui.cpuPercent,
                    plugin.wakeupsPerSecond + ui.wakeupsPerSecond);
        state.counters["cpu_percent"] = plugin.cpuPercent + ui.cpuPercent;
        state.counters["ui_cpu_percent"] = ui.uiCpuPercent;
        state.counters["wakeups_per_s"] = plugin.wakeupsPerSecond + ui.wakeupsPerSecond;
        state.counters["host_cpu_percent"] = plugin.cpuPercent;
        state.counters["host_wakeups_per_s"] = plugin.wakeupsPerSecond;
        state.counters["window_cpu_percent"] = ui.cpuPercent;
        state.counters["window_wakeups_per_s"] = ui.wakeupsPerSecond;
    }
}

void OrvaneHeadlessAtRest(benchmark::State& state) {
    for (auto _ : state) {
        if (!onPath("jackd")) {
            state.SkipWithError("jackd is not installed");
            return;
        }
        Home home;
        Jack jack(home, "1024");
        if (!jack.running()) {
            state.SkipWithError("jackd did not start");
            return;
        }
        auto env = home.environment();
        env["JACK_DEFAULT_SERVER"] = jack.name;
        const fs::path log = home.path / "orvane.log";
        Child orvane({orvaneProgram(), "--headless", "--audio-api", "jack"}, log, env);
        if (!waitFor(120s, [&] { return logSays(log, "Ctrl-C quits") || !orvane.running(); }) ||
            !orvane.running()) {
            state.SkipWithError(("orvane did not start: " + readFile(log)).c_str());
            return;
        }
        std::this_thread::sleep_for(5s);
        const IdleFigures f = measure(orvane.pid(), "orvane --headless");
        report(state, f);
        auto named = [&](const char* part) {
            double sum = 0;
            for (const auto& [name, rate] : f.threadWakeups)
                if (name.find(part) != std::string::npos)
                    sum += rate;
            return sum;
        };
        state.counters["recorder_wakeups_per_s"] = named("recorder");
        state.counters["sequencer_wakeups_per_s"] = named("sequencer");
    }
}

} // namespace

BENCHMARK(OrvaneWindowAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(OrvaneProWindowInJalvAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(PlainX11WindowInJalvAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(GenericUiInJalvAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(OrvaneProWindowInBridgeAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(OrvaneHeadlessAtRest)->Iterations(1)->Unit(benchmark::kSecond);
