// orvane-screenshots: draws every registered screen (or the one named) offscreen in the phone and the
// pad idiom, writing NAME-IDIOM.png and NAME-IDIOM.json (the view tree) into a folder. Nothing else is
// written outside a scratch folder of its own: the screens' settings, Documents, library and app group
// (and every other per-user folder) are moved there, so the user's own stay untouched.
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "tools/screenshots/Screens.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace orvane::platform::ui;

namespace {

// Points every per-user folder the screens (or the libraries under them) could write to into a scratch
// folder that goes when the tool ends. Read-only roots (the bundle, the generated content) stay.
void moveUserFoldersToScratch() {
    namespace foundation = orvane::platform::foundation;
    const std::filesystem::path scratch =
        foundation::Paths::makeProcessScratchDirectory("orvane-screenshots-home");
    const std::pair<const char*, const char*> folders[] = {
        {foundation::kEnvHome, "home"},
        {foundation::kEnvXdgDataHome, "data"},
        {foundation::kEnvXdgConfigHome, "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {foundation::kEnvXdgRuntimeDir, "runtime"},
        {foundation::kEnvDocumentsDir, "Documents"},
        {foundation::kEnvLibraryDir, "Library"},
        {foundation::kEnvAppGroupDir, "group"},
        {foundation::kEnvConfigDir, "config/orvane"},
    };
    for (const auto& [variable, folder] : folders) {
        std::error_code ec;
        std::filesystem::create_directories(scratch / folder, ec);
        std::filesystem::permissions(scratch / folder, std::filesystem::perms::owner_all, ec);
        setenv(variable, (scratch / folder).c_str(), 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string out, only, idioms = "both", language;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: orvane-screenshots --out FOLDER [--screen NAME] [--idiom phone|pad|both]\n"
                "                         [--language CODE] | --list\n"
                "Draws the registered screens offscreen as PNG files with a JSON tree of their views.\n"
                "--language sets the preferred language (\"ja\" shows the Japanese texts).\n");
            return 0;
        }
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--screen" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--idiom" && i + 1 < argc)
            idioms = argv[++i];
        else if (a == "--language" && i + 1 < argc)
            language = argv[++i];
        else if (a == "--list")
            list = true;
        else {
            std::fprintf(stderr, "orvane-screenshots: unknown argument %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    if (idioms != "phone" && idioms != "pad" && idioms != "both") {
        std::fprintf(stderr, "orvane-screenshots: --idiom takes phone, pad or both\n");
        return 2;
    }
    // No display is needed: the pictures are drawn offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    moveUserFoldersToScratch(); // before any screen or library reads where the user's folders are
    ensureGuiApplication();
    if (!language.empty())
        Device::setPreferredLanguage(language);
    auto& registry = ScreenRegistry::shared();
    orvane::tools::screenshots::registerScreens(registry);
    if (list) {
        for (auto& s : registry.screens())
            std::printf("%s\n", s.name.c_str());
        return 0;
    }
    if (out.empty()) {
        std::fprintf(stderr, "orvane-screenshots: --out FOLDER is required\n");
        return 2;
    }
    std::vector<const ScreenEntry*> screens;
    for (auto& s : registry.screens())
        if (only.empty() || s.name == only)
            screens.push_back(&s);
    if (screens.empty()) {
        std::fprintf(stderr, "orvane-screenshots: no screen named %s (try --list)\n", only.c_str());
        return 1;
    }
    std::vector<UserInterfaceIdiom> which;
    if (idioms != "pad")
        which.push_back(UserInterfaceIdiom::Phone);
    if (idioms != "phone")
        which.push_back(UserInterfaceIdiom::Pad);
    int failures = 0;
    for (auto* s : screens) {
        for (auto idiom : which) {
            std::string error;
            if (!writeScreenCapture(*s, idiom, out, error)) {
                std::fprintf(stderr, "orvane-screenshots: %s (%s): %s\n", s->name.c_str(), idiomName(idiom),
                             error.c_str());
                ++failures;
            } else {
                std::printf("%s/%s-%s.png\n", out.c_str(), s->name.c_str(), idiomName(idiom));
            }
        }
    }
    return failures ? 1 : 0;
}
