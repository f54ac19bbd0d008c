// orvane-demosongs: the demo songs of the package page. For a few packages it plays our demo phrase on
// two factory programs of the package's instrument and writes each take as an MP3 (libsndfile through
// LAME) into the asset pack named after the package: <out>/<package title>/<NN Program>.mp3.
#include <sndfile.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/program/ProgramDescriptor.h"
#include "tools/demo/DemoTake.h"
#include "tools/demo/InstrumentRig.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane::tools::demo;

struct DemoPack {
    const char* title;  // the package, and the pack's name
    const char* folder; // the instrument folder whose factory programs play
    std::vector<std::size_t> programs;
};

const std::vector<DemoPack>& demoPacks() {
    static const std::vector<DemoPack> packs{
        {"Tine Electric", "BramelEPiano", {0, 1}},
        {"Stage Clav", "BramelClav", {0, 1}},
        {"Retro Synth Collection", "BramelVA", {0, 1}},
    };
    return packs;
}

std::string songName(std::size_t index, const std::string& program) {
    std::string clean;
    for (char c : program)
        clean += std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ? c : '_';
    char prefix[24]; // room for any size_t
    std::snprintf(prefix, sizeof prefix, "%02zu ", index + 1);
    return prefix + clean + ".mp3";
}

} // namespace

int main(int argc, char** argv) {
    fs::path bundle, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--bundle") == 0) {
            bundle = argv[i + 1];
        } else if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        } else {
            bundle.clear();
            break;
        }
    }
    if (bundle.empty() || out.empty()) {
        std::fprintf(stderr, "usage: orvane-demosongs --bundle DIR --out DIR\n");
        return 2;
    }
    try {
        for (const DemoPack& pack : demoPacks()) {
            if (!InstrumentRig::CanRender(pack.folder))
                continue;
            InstrumentRig rig(bundle, pack.folder);
            const fs::path folder = out / pack.title;
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (std::size_t n = 0; n < pack.programs.size(); ++n) {
                const std::size_t program = pack.programs[n];
                if (program >= rig.ProgramCount())
                    continue;
                const auto name = vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(program));
                const Take take = PlayDemoTake(rig, program, TransposeFor(rig.StoredName(program)));
                WriteTake(folder / songName(n, name.ProgramName), take,
                          SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-demosongs: %s\n", e.what());
        return 1;
    }
    return 0;
}
