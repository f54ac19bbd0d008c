// The command line of the `orvane` program: options, their checks and the usage text, and the console
// confirmation asked before a URL removes shared data.
#pragma once

#include "app/shell/OrvaneURLScheme.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vesk::morv {

struct OrvaneOptions {
    bool help = false;
    bool headless = false;
    bool diagnostics = false;                  // the developer's overlay over the window
    bool developerHost = false;                // the mock studio in a second window
    std::string idiom = "pad";                 // the window's layout: "pad" or "phone"
    std::string audioApi;                      // "jack", "alsa", "pulse" or "offline"; empty: the settings'
    std::string device;                        // output device name; empty: the default device
    std::optional<std::uint32_t> bufferFrames; // frames per callback
    std::filesystem::path playFile;            // a Standard MIDI File to play
    std::filesystem::path renderFile;          // render offline into this WAVE file, then exit
    bool assumeYes = false;                    // confirms removals asked for by a URL
    std::vector<std::string> urls;             // URLs and files opened into the app, in order
    std::string downloadPackage;               // a content package to download and install (its title)
    std::optional<int>
        voicingEditorLayer; // opens the voicing editor on this keyboard layer (0 lower, 1 upper)
};

class OrvaneCommandLine {
public:
    static constexpr std::string_view kProgramName = "orvane";

    struct Result {
        std::optional<OrvaneOptions> options;
        std::string error; // one line, when options is empty
    };

    static Result parse(const std::vector<std::string>& arguments); // without the program name
    static Result parse(int argc, const char* const* argv);
    static std::string usage();

    // The confirmation of removals: yes with --yes; otherwise asked on `in` when it is a terminal, and
    // no (with a line saying how to confirm) when it is not.
    static OrvaneURLScheme::ConfirmRemoval makeConfirmation(bool assumeYes, bool interactive,
                                                            std::istream& in, std::ostream& out);
};

} // namespace vesk::morv
