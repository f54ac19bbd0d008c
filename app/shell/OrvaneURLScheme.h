// URLs opened into the app: the five launch modes that install or remove the sample data shared with
// the sibling app in the app-group container, and file URLs of documents handed over by other programs,
// stored in Documents under a free name. Also the edition schemes' launch-mode URLs and the checks and
// launches of the other editions and the sibling app. Main thread, apart from the queued work.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::morv {

class OrvaneURLScheme {
public:
    // The launch modes; 0 is none.
    enum LaunchMode : int {
        kNoLaunchMode = 0,
        kInstallSharedPreset = 1,
        kRemoveAllSharedData = 2,
        kRemovePresetData = 3,
        kRemovePack1Data = 4,
        kRemovePack2Data = 5,
    };

    // Asked on the main thread before a launch mode that deletes shared data does anything; true lets it
    // go ahead. No caller of a URL can be verified here, so without a yes nothing is removed.
    using ConfirmRemoval = std::function<bool(int mode, std::string_view what)>;
    // Asks another program to open a URL (true when it was handed over) or tells whether one would.
    using URLOpener = std::function<bool(std::string_view url)>;
    // The progress alert of the queued work (title, text); shown on the main thread, closed after it.
    using PresentProgress = std::function<void(std::string_view title, std::string_view text)>;
    using DismissProgress = std::function<void()>;

    struct Configuration {
        // The sibling app's identifier that a mode-1 request must come from.
        std::string siblingIdentifier = "org.orvane.pindle";
        // Titles of the partner packs whose data are sound-data packages 1 and 2; the content
        // manifest's titles when empty.
        std::string pack1Title;
        std::string pack2Title;
        ConfirmRemoval confirmRemoval;
        URLOpener canOpenURL; // nobody answers: no other program is known
        URLOpener openURL;
        PresentProgress presentProgress;
        DismissProgress dismissProgress;
        std::chrono::milliseconds removalPause{2000};
    };

    // What became of an opened URL. `accepted` is the answer given to the platform.
    struct Outcome {
        bool accepted = false;
        int mode = kNoLaunchMode;
        bool queued = false;                             // launch-mode work was queued
        std::optional<std::filesystem::path> storedPath; // where an incoming document now is
        std::string error;                               // why a file URL or a refused mode did nothing
    };

    // The configuration every call uses (set it before the first URL arrives).
    static Configuration& configuration();

    static Outcome open(std::string_view url, const std::optional<std::string>& sourceApplication);
    // The platform's answer: true for a launch mode (honoured or not) or a stored document.
    static bool openURL(std::string_view url, const std::optional<std::string>& sourceApplication) {
        return open(url, sourceApplication).accepted;
    }

    // 0..5: the mode whose URL equals `url` apart from letter case, in any edition scheme.
    static int launchModeFromURL(const std::optional<std::string>& url);
    // The launch-mode URL of `mode` in `scheme`; nothing for a mode outside 1..5.
    static std::optional<std::string> schemeURL(int mode, std::string_view scheme);
    static std::string baseFileName(std::string_view name, std::int64_t& index);

    // The queued work of the modes.
    static void installSharedPreset();
    static void removePCMDataInSharedContainer();
    static void removeSharedPCM(std::uint64_t index);
    static void removeAllSharedDataInSharedContainer();
    // Launch-mode tasks queued and not yet finished.
    static int pendingWork();

    static bool isOrvaneProInstalled();
    static bool isOrvaneStandardInstalled();
    static bool isOrvaneLeInstalled();
    static bool isOrvaneInstalled();
    static bool isPindleInstalled();
    static bool isOrvanePindleInstallationAvailable();
    static bool openURL(std::string_view url);
    static bool launchOrvane();
    static bool launchOrvane(int mode);
    static bool launchPindle();

    // Stores the file of a file URL in `documents` under a free name: moved when it lies in the inbox
    // folder, copied from anywhere else. Refuses names that are empty, "." or "..", or hold a separator.
    static Outcome storeIncomingFile(std::string_view url, const std::filesystem::path& documents);
};

} // namespace vesk::morv
