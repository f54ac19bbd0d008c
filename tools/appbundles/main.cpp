// orvane-appbundles --bundle DIR: writes DIR/<name>/ (readme.json, program.bin, macro.bin, misc.bin) for
// each of the app's mixer and effect plug-ins. Each instance keeps its parameters' initial values, has
// one macro control per parameter and no stored programs, and ships switched on (the master limiter
// and the hall reverb start switched off without their bundle).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/hosting/PluginComponent.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/ProgramBundle.h"
#include "tools/appbundles/ShippedPlugins.h"

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: %s --bundle DIR\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(kUsage, argv[0]);
        std::printf("Writes the program bundles of the app's mixer and effects into DIR.\n");
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "--bundle") != 0) {
        std::fprintf(stderr, kUsage, argv[0]);
        return 2;
    }
    const std::filesystem::path bundle(argv[2]);
    for (const auto& plugin : orvane::tools::appbundles::shippedPlugins()) {
        auto component = vesk::morv::makePluginComponent(plugin.name, plugin.make());
        vesk::morv::PluginFileOperations(nullptr, {}).initializeMacroProgram(*component, true);
        component->plugin->enabled.store(true);
        const std::filesystem::path folder = bundle / plugin.name;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::string error = ec ? ec.message() : std::string();
        if (ec || !vesk::morv::ProgramBundleWriter(*component, folder.string(), &error)) {
            std::fprintf(stderr, "orvane-appbundles: %s: %s\n", folder.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
