// orvane-initarchives: writes the program archives the voicing editor initialises the sample instrument
// ("torb2.BramelSample") and the synthesizer ("Tundrel Init.BramelVA") from into the bundle: each
// instrument rebuilt as its initial macro program (one control per parameter, one program and one
// variation), written as a program bundle and zipped with a fixed entry time.
#include "app/hosting/PrivateTemporaryFolder.h"
#include "app/hosting/ProgramBundle.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "platform/foundation/ZipArchive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Archive {
    BramelInstrumentType type;
    const char* name;
};
constexpr Archive kArchives[] = {{BramelInstrumentSample, "torb2"}, {BramelInstrumentVA, "Tundrel Init"}};

bool writeArchive(const Archive& archive, const fs::path& bundle) {
    vesk::voicing::VoicingInstrumentSet set(archive.type);
    auto& component = set.component(archive.type);
    const std::string plugin = component.plugin->name;
    vesk::morv::PrivateTemporaryFolder temporary("orvane-initarchives");
    if (!temporary.valid()) {
        std::fprintf(stderr, "orvane-initarchives: can't make a temporary folder\n");
        return false;
    }
    const fs::path folder = fs::path(temporary.path()) / (std::string(archive.name) + "." + plugin);
    std::error_code ec;
    fs::create_directory(folder, ec);
    std::string error;
    if (ec || !vesk::morv::ProgramBundleWriter(component, folder.string(), &error)) {
        std::fprintf(stderr, "orvane-initarchives: %s: %s\n", archive.name, ec ? ec.message().c_str() : error.c_str());
        return false;
    }
    const auto zipped = orvane::platform::foundation::ZipArchive::createFromFolder(folder, bundle / folder.filename(), std::time_t{0});
    if (!zipped) {
        std::fprintf(stderr, "orvane-initarchives: %s: %s\n", archive.name, zipped.error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--bundle") != 0) {
        std::fprintf(stderr, "usage: orvane-initarchives --bundle DIR\n");
        return 2;
    }
    const fs::path bundle = argv[2];
    // The instruments read the bundle; the user's folders stay out of it.
    ::setenv("ORVANE_BUNDLE_DIR", bundle.c_str(), 1);
    vesk::morv::PrivateTemporaryFolder home("orvane-initarchives-home");
    if (!home.valid()) return 1;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    for (const Archive& archive : kArchives)
        if (!writeArchive(archive, bundle)) return 1;
    return 0;
}
