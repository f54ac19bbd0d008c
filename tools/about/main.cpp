// Prints what this build of Orvane holds: its version, the instruments it plays and the folders it uses.
#include "core/container/OrvaneErrorReporter.h"
#include "platform/foundation/Paths.h"

#include <cstdio>

int main() {
    using orvane::platform::foundation::Paths;
    static const char* const kInstruments[] = {"A.Piano", "E.Piano", "Clav", "Organ", "Multi", "Hybrid"};
    const auto version = OrvaneErrorReporter::versionString();
    std::printf("Orvane %s\nInstruments:", version ? version->c_str() : "(no bundle information)");
    for (const char* name : kInstruments) {
        std::printf(" %s", name);
    }
    std::printf("\nBundle resources: %s\n", Paths::bundleResourceDirectory().c_str());
    std::printf("App-group container: %s\n", Paths::appGroupContainerDirectory().c_str());
    std::printf("Documents: %s\n", Paths::documentsDirectory().c_str());
    std::printf("Settings: %s\n", Paths::configDirectory().c_str());
    return 0;
}
