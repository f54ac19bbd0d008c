// The root folders of the system: the app-group container, Documents, the bundle's resources, the
// user's config folder and the temporary folder. Each can be moved by an environment variable, so
// tests run entirely inside temporary folders; the values are read anew on every call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform::foundation {

class Paths {
public:
    // $ORVANE_APP_GROUP_DIR, else $XDG_DATA_HOME/orvane/group.
    static std::filesystem::path appGroupContainerDirectory();
    // The container of an application group, created when missing; nothing when the group name is
    // empty or the folder can't be made.
    static std::optional<std::filesystem::path> containerForAppGroup(std::string_view groupName);
    // $ORVANE_DOCUMENTS_DIR, else $XDG_DATA_HOME/orvane/Documents.
    static std::filesystem::path documentsDirectory();
    // $ORVANE_LIBRARY_DIR, else $XDG_DATA_HOME/orvane/Library: the app's data the user does not see.
    static std::filesystem::path libraryDirectory();
    // $ORVANE_EXTENSION_BUNDLE_DIR, else the bundle's resource folder: the plug-in's own resources (both
    // deliverables install into one resource folder).
    static std::filesystem::path extensionBundleDirectory();
    // $ORVANE_TMPDIR, else $XDG_RUNTIME_DIR (the user's private runtime folder), else the temporary
    // folder: where private temporary folders are made.
    static std::filesystem::path runtimeDirectory();
    // $ORVANE_BUNDLE_DIR, else the build's share/orvane.
    static std::filesystem::path bundleResourceDirectory();
    // $ORVANE_CONFIG_DIR, else $XDG_CONFIG_HOME/orvane (~/.config/orvane).
    static std::filesystem::path configDirectory();
    // $ORVANE_TMPDIR, else $TMPDIR, else /tmp.
    static std::filesystem::path temporaryDirectory();
    // A new folder "<prefix>-<process id>" under the system's temporary folder ($TMPDIR, else /tmp),
    // removed with what it holds when the process ends through exit() (a child made by fork() leaves
    // it alone). For helpers that draw or read files and keep nothing.
    static std::filesystem::path makeProcessScratchDirectory(const std::string& prefix);

    // $XDG_DATA_HOME, else ~/.local/share.
    static std::filesystem::path dataHome();
    static std::filesystem::path homeDirectory();
};

} // namespace orvane::platform::foundation
