// How the app finds sample data: package 0 (the built-in sounds) only inside the plug-in's resources,
// every other package only in its container folder; the virtual-analogue samples in the plug-in's
// resources first, else in the container's expansion folder. Install() makes these the process's
// resolvers (vesk::bramel::PCM::PathResolver). Any thread; each answer is empty when nothing is found.
#pragma once

#include <string>

namespace vesk::bramel::PCM {

class AppPathResolver {
public:
    static std::string ResolvePath(int index, const char* name);
    static std::string ResolveTundrelPath();
    // The plug-in's resource folder + "/" + name when something is there (a plain name only).
    static std::string ResolveExtensionBundlePath(const char* name);
    // The app's resource folder + "/" + name, whether or not something is there.
    static std::string ResolveBundleResourcePath(const char* name);

    static void Install();
};

} // namespace vesk::bramel::PCM
