// orvane-uiassets: draws the screens' pictures into a folder (the bundle's "ui" folder at build time).
#include "tools/uiassets/UiAssets.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: orvane-uiassets --out FOLDER\nDraws the screens' pictures (film strips, switches, LEDs) as PNG files.\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
        else {
            std::fprintf(stderr, "orvane-uiassets: unknown argument %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "orvane-uiassets: --out FOLDER is required\n");
        return 2;
    }
    std::string error;
    if (!orvane::tools::uiassets::writeAssets(out, error)) {
        std::fprintf(stderr, "orvane-uiassets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
