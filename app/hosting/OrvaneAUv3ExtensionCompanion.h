// Hands the app's user program files to the plug-in: the plug-in reads its user bank from
// "<container>/Orvane Pro/AUv3 Extension/User Programs/<plugin>_User.prog".
#pragma once

#include <optional>
#include <string>

namespace vesk::morv {

class OrvaneAUv3ExtensionCompanion {
public:
    // The container path of the plug-in's user program file; none for a name that is not a plain
    // file name or when the container is not available.
    static std::optional<std::string> retrieveUserProgramFilePathInAppGroups(const std::string& pluginName);
    // Copies Library/User Programs/<plugin>_User.prog to that path: written to a temporary file beside
    // the target and renamed over it, so the plug-in never sees a missing or partial file. Without a
    // source file or a container nothing changes. True when the copy is in place.
    static bool uploadUserProgramToAppGroups(const std::string& pluginName);
};

} // namespace vesk::morv
