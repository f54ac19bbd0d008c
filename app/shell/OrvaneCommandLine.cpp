/*
 * Turns the program's arguments into an options record or a one-line error, and builds the console
 * prompt used before shared data is removed. Parsing is one pass that checks each option as it
 * meets it, followed by checks between options once all are known, so their order on the line
 * doesn't matter. Parsing itself prints nothing; the caller gets the error text or the usage text
 * to show.
 */
#include "app/shell/OrvaneCommandLine.h"

#include "platform/audio/AudioConstants.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <istream>
#include <ostream>
#include <set>

namespace vesk::morv {

namespace {

constexpr std::array<std::string_view, 4> kAudioApis = {"jack", "alsa", "pulse", "offline"};
constexpr std::string_view kWaveExtension = ".wav";

std::string lowered(std::string text) {
    // tolower() is undefined for negative values, so each character goes through unsigned char
    // first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

OrvaneCommandLine::Result failure(std::string error) {
    return {std::nullopt, std::move(error)};
}

std::optional<std::uint32_t> parseFrames(const std::string& text) {
    std::uint32_t frames = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
    // The whole text must be a number in the closed range: "256" passes, while "256k" stops at the
    // k and "+256" doesn't start with a digit. A number too large for 32 bits comes back as an
    // error from from_chars.
    if (error != std::errc() || end != text.data() + text.size() ||
        frames < orvane::platform::audio::kMinBufferFrames ||
        frames > orvane::platform::audio::kMaxBufferFrames) {
        return std::nullopt;
    }
    return frames;
}

} // namespace

OrvaneCommandLine::Result OrvaneCommandLine::parse(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program name, which the other overload doesn't expect.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return parse(arguments);
}

OrvaneCommandLine::Result OrvaneCommandLine::parse(const std::vector<std::string>& arguments) {
    OrvaneOptions options;
    std::set<std::string> seen;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty string count as positional arguments too. They may stand between
        // options, so "song.mid --headless" still sets the flag; only "--" ends option parsing.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.urls.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign, so "--device=a=b" yields the value "a=b". Names with a
        // single dash aren't split, which leaves "-h=x" to be refused as unknown.
        if (const std::size_t equals = argument.find('=');
            equals != std::string::npos && argument.starts_with("--")) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        // Mapped before the duplicate check, so "-h --help" counts as the same option given twice.
        if (name == "-h") {
            name = "--help";
        }
        const bool takesValue = name == "--audio-api" || name == "--device" || name == "--buffer" ||
                                name == "--play" || name == "--render" || name == "--download-package" ||
                                name == "--idiom";
        const bool isFlag = name == "--help" || name == "--headless" || name == "--yes" ||
                            name == "--diagnostics" || name == "--developer-host";
        // The one option whose value is optional: "--voicing-editor" or "--voicing-editor=lower|upper".
        if (name == "--voicing-editor") {
            // Handled apart from the other options because it never takes the next argument:
            // "--voicing-editor upper" selects the lower layer and leaves "upper" as a positional
            // argument. An equals sign with nothing after it is an error.
            if (!seen.insert(name).second) {
                return failure(name + " is given twice");
            }
            const std::string layer = inlineValue ? lowered(*inlineValue) : "lower";
            if (layer != "lower" && layer != "upper") {
                return failure("--voicing-editor takes lower or upper, not \"" + inlineValue.value_or("") +
                               "\"");
            }
            options.voicingEditorLayer = layer == "upper" ? 1 : 0;
            continue;
        }
        // A new option must be added to one of the two lists above, or it ends here.
        if (!takesValue && !isFlag) {
            return failure("unknown option " + name + " (see --help)");
        }
        if (!seen.insert(name).second) {
            return failure(name + " is given twice");
        }
        if (isFlag) {
            if (inlineValue) {
                return failure(name + " takes no value");
            }
            if (name == "--help")
                options.help = true;
            if (name == "--headless")
                options.headless = true;
            if (name == "--yes")
                options.assumeYes = true;
            if (name == "--diagnostics")
                options.diagnostics = true;
            if (name == "--developer-host")
                options.developerHost = true;
            continue;
        }
        std::string value;
        // An inline value wins; otherwise the next argument is consumed and the index moves past
        // it. It is taken as it stands, even when it begins with a dash.
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return failure(name + " needs a value");
        }
        // Empty fields mean "not given" in the options, so an explicit empty value would be lost
        // without this check.
        if (value.empty()) {
            return failure(name + " needs a non-empty value");
        }
        if (name == "--audio-api") {
            // Stored in lower case for the comparison, while the error message quotes what was
            // typed.
            options.audioApi = lowered(value);
            if (std::find(kAudioApis.begin(), kAudioApis.end(), options.audioApi) == kAudioApis.end()) {
                return failure("--audio-api takes jack, alsa, pulse or offline, not \"" + value + "\"");
            }
        } else if (name == "--device") {
            options.device = value;
        } else if (name == "--buffer") {
            options.bufferFrames = parseFrames(value);
            if (!options.bufferFrames) {
                return failure("--buffer takes a number of frames from " +
                               std::to_string(orvane::platform::audio::kMinBufferFrames) + " to " +
                               std::to_string(orvane::platform::audio::kMaxBufferFrames) + ", not \"" +
                               value + "\"");
            }
        } else if (name == "--play") {
            options.playFile = value;
        } else if (name == "--idiom") {
            options.idiom = lowered(value);
            if (options.idiom != "pad" && options.idiom != "phone") {
                return failure("--idiom takes phone or pad, not \"" + value + "\"");
            }
        } else if (name == "--download-package") {
            options.downloadPackage = value;
        } else {
            // Reached by elimination for --render. A new option that takes a value needs a branch
            // of its own above, or its value would land here.
            options.renderFile = value;
            // The ending is compared in lower case, so "OUT.WAV" is accepted and the name keeps
            // its spelling.
            if (lowered(options.renderFile.extension().string()) != kWaveExtension) {
                return failure("--render writes a WAVE file; give a name ending in .wav");
            }
        }
    }
    // Help skips the checks between options, so "--help --render a.wav" succeeds without a song.
    // Errors found in the loop above still come first.
    if (options.help) {
        return {options, {}};
    }
    if (!options.renderFile.empty()) {
        if (options.playFile.empty()) {
            return failure("--render needs a song to render: add --play FILE.mid");
        }
        if (!options.audioApi.empty() || !options.device.empty()) {
            return failure("--render uses no sound card; --audio-api and --device don't apply");
        }
        // Rendering implies a run without a window, whether or not --headless was given.
        options.headless = true;
    }
    return {options, {}};
}

// The buffer range is written out in this text, while parseFrames() and its error message use the
// constants; a change to those must be repeated here.
std::string OrvaneCommandLine::usage() {
    return "usage: orvane [options] [URL or FILE ...]\n"
           "Plays both keyboard layers from MIDI input, a song, or renders a song to a WAVE file.\n"
           "\n"
           "  --headless          run without a window\n"
           "  --diagnostics       show the loads, voices, memory and view count over the window\n"
           "  --developer-host    open the developer host's mock studio in a second window\n"
           "  --idiom IDIOM       the window's layout: pad (1024 x 768 points, the default) or phone (736 x "
           "414)\n"
           "  --audio-api API     jack, alsa, pulse or offline (default: the settings', else the first that "
           "works)\n"
           "  --device NAME       output device (default: the default device)\n"
           "  --buffer FRAMES     frames per audio callback, 16 to 8192\n"
           "  --play FILE.mid     play a Standard MIDI File\n"
           "  --render OUT.wav    render the --play song offline as fast as possible, then exit\n"
           "  --yes               confirm what an opened URL asks to remove from the shared data\n"
           "  --download-package TITLE  download and install a content package from the content server\n"
           "  --voicing-editor[=lower|upper]  open the voicing editor for that keyboard layer's current\n"
           "                      instrument in a second window (default: lower); it follows the\n"
           "                      layer's instrument, and Ctrl+E in the main window opens it again\n"
           "  -h, --help          show this text\n"
           "\n"
           "URLs of the app's launch modes and files to store in Documents may follow the options.\n";
}

// The returned function keeps references to both streams, so they must outlive it. It ignores the
// mode and uses only the description; assumeYes is tested first and wins even without a terminal.
OrvaneURLScheme::ConfirmRemoval OrvaneCommandLine::makeConfirmation(bool assumeYes, bool interactive,
                                                                    std::istream& in, std::ostream& out) {
    return [assumeYes, interactive, &in, &out](int, std::string_view what) {
        if (assumeYes) {
            out << what << ": confirmed by --yes\n";
            return true;
        }
        if (!interactive) {
            out << what << ": not confirmed, nothing removed (run with --yes to confirm)\n";
            return false;
        }
        // Flushed so that the question is visible before the read blocks.
        out << what << "? [y/N] " << std::flush;
        std::string answer;
        // End of input counts as no; the line break closes the unanswered prompt.
        if (!std::getline(in, answer)) {
            out << "\n";
            return false;
        }
        answer = lowered(answer);
        // Only the exact words count, in either case: "Y" and "Yes" confirm, while an empty line
        // or "yes " with a trailing blank doesn't.
        const bool yes = answer == "y" || answer == "yes";
        if (!yes) {
            out << "nothing removed\n";
        }
        return yes;
    };
}

} // namespace vesk::morv
