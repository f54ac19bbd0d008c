// orvane-pro-render: plays a Standard MIDI File or a text event list through the instrument audio unit
// at a chosen host rate and block size and writes the result as a WAVE file.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "core/container/OrvaneAppGroupContainer.h"
#include "platform/foundation/FoundationConstants.h"
#include "tools/prorender/OfflineHost.h"

namespace {

using namespace orvane::tools::prorender;

constexpr const char* kUsage =
    "usage: orvane-pro-render [options] SCORE OUTPUT.wav\n"
    "Plays SCORE (a Standard MIDI File, or a text event list) through the Orvane Pro instrument and writes\n"
    "a stereo 32-bit float WAVE file.\n"
    "\n"
    "options:\n"
    "  --rate HZ           host sample rate (default 44100)\n"
    "  --block FRAMES      host block size (default 512)\n"
    "  --preset N|NAME     factory preset by number or name\n"
    "  --state FILE        restore a saved unit state before rendering\n"
    "  --save-state FILE   save the unit's state after rendering\n"
    "  --tail SECONDS      time rendered after the last event when the score sets no end (default 1)\n"
    "  --bundle DIR        folder with the instrument folders (default: the built bundle)\n"
    "  --list-presets      print the factory presets and exit\n"
    "  --quiet             no progress\n"
    "  --help              this text\n"
    "\n"
    "Event list lines: \"<seconds> on <note> <velocity>\", \"off <note>\", \"cc <number> <value>\",\n"
    "\"bend <0..16383>\", \"pressure <value>\", \"midi <bytes>\", \"param <address> <0..1>\", \"tempo "
    "<bpm>\",\n"
    "\"end\"; \"#\" starts a comment.\n";

// The optional members tell an option that was not given from one given with an empty value.
struct Arguments {
    HostOptions host;
    std::string score;
    std::string output;
    std::optional<std::string> preset;
    std::optional<std::string> state;
    std::optional<std::string> saveState;
    double tail = 1.0;
    bool listPresets = false;
    bool quiet = false;
};

// Exits with status 2 for every failure. std::exit does not unwind the stack, so main's local
// objects, the host among them, are not destroyed on this path.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "orvane-pro-render: %s\n", message.c_str());
    std::exit(2);
}

// Text that stod rejects and text with characters left over, such as "5s", both end in the fail
// call, which never returns; hence no return at the end. No range is checked here: parse does that
// for the block size and the tail, and the host's constructor for the rate.
double number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used == text.size()) {
            return v;
        }
    } catch (...) {
    }
    fail(option + " needs a number, not \"" + text + "\"");
}

Arguments parse(int argc, char** argv) {
    Arguments a;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference and moves it on, so the loop does not see the value as an
        // argument of its own. The next word is taken as it stands, even if it starts with a dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--rate") {
            a.host.sampleRate = number(arg, value());
        } else if (arg == "--block") {
            const double block = number(arg, value());
            // The range tests come before the cast, keeping negative and oversized numbers out of
            // it. A fraction fails the last test: 512.5 becomes 512, which differs.
            if (block < 1 || block > 1 << 20 || block != static_cast<std::uint32_t>(block)) {
                fail("--block needs a whole number of frames from 1 to 1048576");
            }
            a.host.blockFrames = static_cast<std::uint32_t>(block);
        } else if (arg == "--preset") {
            a.preset = value();
        } else if (arg == "--state") {
            a.state = value();
        } else if (arg == "--save-state") {
            a.saveState = value();
        } else if (arg == "--tail") {
            a.tail = number(arg, value());
            // Written as a negated range because a NaN fails every comparison; this form refuses
            // it, whereas testing for below 0 or above the limit would let it pass.
            if (!(a.tail >= 0.0 && a.tail <= kMaxScoreSeconds)) {
                fail("--tail needs a number of seconds from 0 to 3600");
            }
        } else if (arg == "--bundle") {
            a.host.resourceDirectory = value();
        } else if (arg == "--list-presets") {
            a.listPresets = true;
        } else if (arg == "--quiet") {
            a.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not get here; it counts as a positional argument.
            fail("unknown option " + arg + " (see --help)");
        } else {
            positional.push_back(arg);
        }
    }
    // Listing presets needs no score or output, so positional arguments are ignored then and both
    // strings stay empty.
    if (!a.listPresets) {
        if (positional.size() != 2) {
            fail("a score and an output file are needed (see --help)");
        }
        a.score = positional[0];
        a.output = positional[1];
    }
    return a;
}

// The instruments read shared sample files from the container; unless one is named, the generated
// content serves as it.
void useContentContainer() {
    namespace foundation = orvane::platform::foundation;
    // A container already named in the environment wins, then ORVANE_CONTENT_DIR, then the default
    // set at build time. main calls this before it creates the host, so the variable is in place
    // when the unit is set up.
    if (std::getenv(foundation::kEnvAppGroupDir) == nullptr) {
        const char* env = std::getenv("ORVANE_CONTENT_DIR");
        ::setenv(foundation::kEnvAppGroupDir, env != nullptr ? env : ORVANE_DEFAULT_CONTENT_DIR, 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    const Arguments args = parse(argc, argv);
    useContentContainer();
    try {
        std::string error;
        std::optional<Score> score;
        if (!args.listPresets) {
            // Read before the host is created, so a bad score ends the run without setting up the
            // unit.
            score = ReadScore(args.score, error);
            if (!score) {
                fail(error);
            }
        }
        OfflineHost host(args.host);
        // Setup problems are only printed as warnings; the run goes on.
        for (const std::string& problem : host.unit().kernel().setupErrors()) {
            std::fprintf(stderr, "orvane-pro-render: warning: %s\n", problem.c_str());
        }
        if (args.listPresets) {
            for (const auto& p : host.unit().factoryPresets()) {
                std::printf("%3lld  %s\n", static_cast<long long>(p.number), p.name.c_str());
            }
            return 0;
        }
        // The state goes in before the preset, so with both options the preset is selected on top
        // of the restored state.
        if (args.state && !host.restoreState(*args.state, error)) {
            fail(error);
        }
        if (args.preset && !host.selectPreset(*args.preset, error)) {
            fail(error);
        }
        // Comes after the state and the preset, so that the program they load is ready before the
        // score's first frame.
        if (!host.settle(error)) {
            fail(error);
        }
        const std::uint64_t frames = host.framesOf(*score, args.tail);
        std::uint64_t reported = 0;
        // Prints once for each tenth reached. With 44100 frames in blocks of 512, 4096 done gives
        // 0 and prints nothing, while 4608 gives 1 and prints 10%. The test for frames above zero
        // comes first and keeps the division valid.
        const Take take = host.render(*score, frames, [&](std::uint64_t done) {
            if (!args.quiet && frames > 0 && done * 10 / frames > reported) {
                reported = done * 10 / frames;
                std::fprintf(stderr, "\rrendering %3llu%%", static_cast<unsigned long long>(reported * 10));
            }
        });
        if (!args.quiet && frames > 0) {
            std::fputc('\n', stderr);
        }
        // Checked before WriteWave, so a refused call ends the run with no output file written.
        if (host.lastStatus() != 0) {
            fail("the unit refused a render call (code " + std::to_string(host.lastStatus()) + ")");
        }
        if (!WriteWave(args.output, take, args.host.sampleRate, error)) {
            fail(error);
        }
        // By now the audio is in place, so a state that cannot be saved fails the run but leaves
        // the WAVE file.
        if (args.saveState && !host.saveState(*args.saveState, error)) {
            fail(error);
        }
        if (!args.quiet) {
            std::fprintf(stderr, "wrote %s: %llu frames at %.0f Hz\n", args.output.c_str(),
                         static_cast<unsigned long long>(frames), args.host.sampleRate);
        }
    } catch (const std::exception& e) {
        // Brings exceptions, such as the host constructor's for a bad rate, to the same one-line
        // message and exit status as other failures.
        fail(e.what());
    }
    return 0;
}
