// How the sound engine finds package files and the virtual-analogue sample folder: the app bundle's
// resources first, then the package's folder in the app-group container (through the sample file
// manager and its path cache).
#pragma once

#include <string>

namespace vesk::bramel::PCM {

class PathResolver {
public:
    using PathFunction = std::string (*)(int index, const char* name);
    using FolderFunction = std::string (*)();

    // Replaces both resolvers for the whole process (the app installs its own at start-up, before any
    // sample is loaded); null functions return to the ones below. Any thread may resolve meanwhile.
    static void InstallResolvers(PathFunction path, FolderFunction tundrel);

    // The bundle's resource of exactly that file name, else the installed file in the package's
    // container folder, else the empty string (also for a null name).
    static std::string ResolvePath(int index, const char* name);
    // The container's "Expansion/TundrelSamples" folder, or the empty string.
    static std::string ResolveTundrelPath();
};

} // namespace vesk::bramel::PCM
