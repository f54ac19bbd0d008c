// orvane-initarchives: writes the program archives the voicing editor initialises the sample instrument
// ("torb2.BramelSample") and the synthesizer ("Tundrel Init.BramelVA") from into the bundle: each
// instrument rebuilt as its initial macro program (one control per parameter, one program and one
// variation), written as a program bundle and zipped with a fixed entry time.
#include "app/hosting/PrivateTemporaryFolder.h"
#include "app/hosting/ProgramBundle.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "core/macro/MacroFormat.h"
#include "platform/foundation/ZipArchive.h"

#include <cstdint>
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

// The program records' UUIDs are random when a program is made; the archives take ones derived from the
// archive's name, bank and record (FNV-1a, version 4), so two builds write the same bytes.
void giveRecordsReproducibleUuids(vesk::morv::AppPluginComponent& component, const std::string& name) {
    using namespace vesk::morv::macroformat;
    auto& controller = *component.plugin->macroController;
    for (std::size_t b = 0; b < 2; ++b) {
        auto& bank = controller.getBank(b);
        if (bank.getNumPrograms() == 0)
            continue;
        std::vector<std::uint8_t> chunk = bank.getChunk();
        const std::uint64_t recordSize = bank.getRecordSize();
        for (std::size_t i = 0; i < bank.getNumPrograms(); ++i) {
            std::uint64_t h = 1469598103934665603ull;
            auto mix = [&](std::uint8_t byte) {
                h ^= byte;
                h *= 1099511628211ull;
            };
            for (char c : name)
                mix(static_cast<std::uint8_t>(c));
            std::uint8_t* uuid = chunk.data() + kBankHeaderBytes + i * recordSize + kRecordUuidOffset;
            for (int round = 0; round < 2; ++round) {
                mix(static_cast<std::uint8_t>(b));
                mix(static_cast<std::uint8_t>(i));
                mix(static_cast<std::uint8_t>(round));
                for (int k = 0; k < 8; ++k)
                    uuid[round * 8 + k] = static_cast<std::uint8_t>(h >> (8 * k));
            }
            uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);
            uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
        }
        const auto controls = static_cast<std::uint32_t>(controller.getNumControls());
        bank.loadChunk(chunk.data(), controls, chunk.size());
    }
}

bool writeArchive(const Archive& archive, const fs::path& bundle) {
    vesk::voicing::VoicingInstrumentSet set(archive.type);
    auto& component = set.component(archive.type);
    const std::string plugin = component.plugin->name;
    vesk::morv::PrivateTemporaryFolder temporary("orvane-initarchives");
    if (!temporary.valid()) {
        std::fprintf(stderr, "orvane-initarchives: can't make a temporary folder\n");
        return false;
    }
    giveRecordsReproducibleUuids(component, archive.name);
    const fs::path folder = fs::path(temporary.path()) / (std::string(archive.name) + "." + plugin);
    std::error_code ec;
    fs::create_directory(folder, ec);
    std::string error;
    if (ec || !vesk::morv::ProgramBundleWriter(component, folder.string(), &error)) {
        std::fprintf(stderr, "orvane-initarchives: %s: %s\n", archive.name,
                     ec ? ec.message().c_str() : error.c_str());
        return false;
    }
    const auto zipped = orvane::platform::foundation::ZipArchive::createFromFolder(
        folder, bundle / folder.filename(), std::time_t{0});
    if (!zipped) {
        std::fprintf(stderr, "orvane-initarchives: %s: %s\n", archive.name, zipped.error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--bundle") != 0) {
        std::fprintf(stderr, "usage: orvane-initarchives --bundle DIR\n");
        return 2;
    }
    const fs::path bundle = argv[2];
    // The instruments read the bundle; the user's folders stay out of it.
    ::setenv("ORVANE_BUNDLE_DIR", bundle.c_str(), 1);
    vesk::morv::PrivateTemporaryFolder home("orvane-initarchives-home");
    if (!home.valid())
        return 1;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    for (const Archive& archive : kArchives)
        if (!writeArchive(archive, bundle))
            return 1;
    return 0;
}
