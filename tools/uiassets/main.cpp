// orvane-uiassets: draws the screens' named pictures into a folder (the bundle's "ui" folder at build
// time), lists them, or checks that every image name the code uses has a generator.
#include "tools/uiassets/UiAssets.h"

#include <cstdio>
#include <cstring>
#include <string>

// Reads the whole command line first, then runs one mode: listing wins over checking, and checking
// over drawing, so `--list --out ui` draws nothing. The exit status is 0 for success, 1 when the
// work fails or a used name has no generator, and 2 for a bad command line.
int main(int argc, char** argv) {
    std::string out, check;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf(
                "usage: orvane-uiassets --out FOLDER | --list | --check SOURCE_ROOT\n"
                "Draws the screens' named pictures (film strips, backgrounds, icons, symbols) as PNG files;\n"
                "--check fails when the sources use an image name that nothing draws.\n");
            return 0;
        }
        // The bound on `i` makes a trailing `--out` with no value fall through to the
        // unknown-argument branch and exit with 2.
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--check") && i + 1 < argc)
            check = argv[++i];
        else if (!std::strcmp(argv[i], "--list"))
            list = true;
        else {
            std::fprintf(stderr, "orvane-uiassets: unknown argument %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    using namespace orvane::tools::uiassets;
    if (list) {
        for (auto& a : assetList())
            std::printf("%s %d\n", a.name.c_str(), a.frames);
        return 0;
    }
    if (!check.empty()) {
        std::string error;
        const auto names = imageNamesInUse(check, error);
        // Test the message before the names: an empty list from a failed scan would have nothing
        // missing and pass the check.
        if (!error.empty()) {
            std::fprintf(stderr, "orvane-uiassets: %s\n", error.c_str());
            return 1;
        }
        const auto missing = missingImageNames(names);
        for (auto& n : missing)
            std::fprintf(stderr, "orvane-uiassets: image \"%s\" is used but nothing draws it\n", n.c_str());
        return missing.empty() ? 0 : 1;
    }
    // Running with no arguments ends here, as does an empty value for `--out`.
    if (out.empty()) {
        std::fprintf(stderr, "orvane-uiassets: --out FOLDER is required\n");
        return 2;
    }
    std::string error;
    if (!writeAssets(out, error)) {
        std::fprintf(stderr, "orvane-uiassets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
