// The app's installation of the built-in sound data (package 0) into the shared container, where the
// sibling app reads it: each of the package's three files is copied from the plug-in's resources (else
// the app's) into the container's "Preset" folder, replacing an older copy by rename.
#pragma once

namespace vesk::morv {

class OrvaneAppSharedPreset {
public:
    // False without a container, when a source file is missing, or when a copy fails; the remaining
    // files are still processed.
    static bool installSharedPreset();
};

} // namespace vesk::morv
