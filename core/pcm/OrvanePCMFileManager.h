// Where the sound data of every package lives in the app-group container and whether it is installed:
// the folder of each package index, the numbered folders of the virtual-analogue sample sets, the
// install check, a path resolver with a cache shared by the sample-loading threads, removal, backup
// exclusion, free space, migration from the older folders, and three values of the app group's shared
// user defaults. Nothing under the container is reached through a symbolic link.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/pcm/PathResolver.h" // the engine-side front door of this manager

class OrvaneAppGroupContainer;

class OrvanePCMFileManager {
public:
    // Shared user-defaults keys.
    static constexpr const char* kGroupVersionKey = "Group Version";
    static constexpr const char* kInstalledVersionKey = "Installed Version";
    static constexpr const char* kOrvaneDetectedKey = "Orvane Detected";
    // Folder of an index outside the folder table.
    static constexpr const char* kUnknownFolder = "Expansion/Unknown";
    // Package index of virtual-analogue sample set 0.
    static constexpr std::uint64_t kTundrelIndexBase = 0x10000;

    static OrvanePCMFileManager& sharedInstance();
    static OrvaneAppGroupContainer* sharedOrvaneContainer();

    // "Preset" for 0, "Expansion/<title>" for 1..7 and 9..25; for 8 or 26 and above, code 14 is reported
    // and "Expansion/Unknown" given.
    static std::string relativePCMDirectory(std::uint64_t index);
    static std::string relativeTagPath(const std::string& name);
    static std::optional<std::string> absoluteTagPath(const std::string& name);
    static std::optional<std::string> expansionDirectory(const std::optional<std::string>& name);
    static std::optional<std::string> expansionTundrelDirectory();
    // The folder of virtual-analogue sample set index - 0x10000: the first directory of
    // "Expansion/TundrelSamples" (in listing order) whose name starts with that decimal number.
    static std::optional<std::string> getTundrelPCMFolder(std::uint64_t index);

    static bool isSharedPCMInstalled(std::uint64_t index, OrvaneAppGroupContainer* container);
    static bool isSharedPCMInstalled(std::uint64_t index);

    // The full path of an installed package file; cached per (index, name) for the run.
    static std::optional<std::string> resolveSharedPCMFilePath(const std::optional<std::string>& name,
                                                               std::int32_t index);
    std::optional<std::string> _resolveSharedPCMFilePathCached(const std::optional<std::string>& name,
                                                               std::uint64_t index);

    static bool removeSharedPCM(std::uint64_t index);
    static void removeSharedPreset();
    static bool removeTundrelPCM(std::uint64_t index);
    static void excludeAllFilesFromBackup();
    // The extension installs nothing (the app copies the built-in package itself).
    static bool installSharedPreset() { return false; }
    // Moves package files from "Preset_iPhone" and "Expansion_iPhone" into their current folders.
    static bool replaceOrvaneStandardFiles();

    static float availableSharedContainerSpaceInBytes();
    static float availableSharedContainerSpaceInGBs();

    static void writeGroupVersion(const std::string& version);
    static std::optional<std::string> groupVersion();
    static void writeInstalledVersion(const std::string& version);
    static std::optional<std::string> installedVersion();
    static void writeOrvaneDetected(bool detected);
    static bool isOrvaneDetected();
    static void removeOrvaneDetected();
    static void removeAllVersionInfo();

    // Free bytes of the volume holding `path` as a 32-bit float (0 when it can't be asked).
    static float FreeBytesOf(const std::string& path);
    // Bytes to gigabytes of 2^30 bytes, in 32-bit floats.
    static float GigabytesFromBytes(float bytes);

private:
    OrvanePCMFileManager() = default;

    std::recursive_mutex cacheLock_;
    std::map<std::pair<std::uint64_t, std::string>, std::string> pathCache_;
};
