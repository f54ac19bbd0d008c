/*
 * Sorts an opened URL into a launch mode or an incoming file and acts on it. Launch modes are
 * recognised by building the known URLs and comparing, so the code that makes them also defines
 * what is accepted. Installs and removals hop from the global queue to the main queue, where the
 * work and its progress alert run, and a shared counter covers both hops so that a caller can wait
 * for zero. Incoming files are stored before the call returns. Alerts, confirmation and contact
 * with other apps go through hooks in one process-wide configuration.
 */
#include "app/shell/OrvaneURLScheme.h"

#include "app/hosting/FileNameSafety.h"
#include "app/hosting/OrvaneAppSharedPreset.h"
#include "app/hosting/VOApplicationPaths.h"
#include "app/shell/ShellConstants.h"
#include "app/shell/VeskUtil.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "core/content/ContentManifest.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using orvane::platform::dispatch::DispatchQueue;
using orvane::platform::foundation::Bundle;
using orvane::platform::foundation::FileManager;

namespace vesk::morv {

namespace {

std::atomic<int> g_pendingWork{0};

// Counts one piece of queued work from its queueing to its end.
class PendingWork {
public:
    PendingWork() { g_pendingWork.fetch_add(1, std::memory_order_acq_rel); }
    // The last piece wakes the main run loop, so a caller spinning it until no work is left sees it.
    ~PendingWork() {
        // fetch_sub returns the count before the subtraction, so 1 means that nothing is left.
        if (g_pendingWork.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            orvane::platform::foundation::RunLoop::main().perform([] {});
        }
    }
    // A copy would lower the count a second time without ever having raised it.
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;
};

// Queues `task` on `queue`; pendingWork() counts it until it has run.
void queueCounted(DispatchQueue& queue, std::function<void()> task) {
    // Created before queueing, so the count is already up when this function returns. The shared
    // pointer lets the closure be copied although PendingWork can't be. A task that queues more
    // work raises the count again before its own token is released, so the count doesn't touch
    // zero between the two hops.
    auto token = std::make_shared<PendingWork>();
    queue.async([token, task = std::move(task)]() mutable {
        task();
        token.reset();
    });
}

// Changes ASCII letters only, whatever the locale; other bytes pass unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string withoutBlanks(std::string text) {
    // Titles go into URLs without their spaces: "Grand Piano" becomes "GrandPiano". Other blanks
    // such as tabs stay.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// A configured title wins over the manifest's. A package the manifest doesn't know gives an empty
// title.
std::string packTitle(const std::string& configured, std::int64_t pcmIndex) {
    if (!configured.empty()) {
        return configured;
    }
    const auto* package = orvane::content::ContentManifest::Shared().FindByPcmIndex(pcmIndex);
    return package != nullptr ? package->title : std::string();
}

std::string shortVersion() {
    const auto value = Bundle::infoDictionaryValue(shell::kShortVersionKey);
    const std::string* text = value ? value->getIf<std::string>() : nullptr;
    return text != nullptr ? *text : std::string();
}

// The progress alert around a piece of work; nothing is shown without a presenter.
void withProgressAlert(std::uint32_t titleId, std::string_view text, const std::function<void()>& work) {
    const auto& config = OrvaneURLScheme::configuration();
    // Noted before the work runs, so the alert is dismissed only if it was presented.
    const bool shown = static_cast<bool>(config.presentProgress);
    if (shown) {
        config.presentProgress(OrvaneLocalizedMessage::getText(titleId), text);
    }
    work();
    if (shown && config.dismissProgress) {
        config.dismissProgress();
    }
}

void queueRemoval(std::vector<std::uint64_t> packages) {
    // The list is moved into the closure because it is used after this function has returned. All
    // packages share one alert and one pause, and the pause holds up the main queue.
    queueCounted(DispatchQueue::main(), [packages = std::move(packages)] {
        withProgressAlert(shell::kRemoveAlertTitleId, shell::kRemoveAlertText, [&] {
            std::this_thread::sleep_for(OrvaneURLScheme::configuration().removalPause);
            for (std::uint64_t index : packages) {
                OrvanePCMFileManager::removeSharedPCM(index);
            }
        });
    });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Marks a character that isn't a hexadecimal digit; decodeSegment() tests for a negative
    // result.
    return -1;
}

// Percent-decodes one path segment; nothing for a bad escape.
std::optional<std::string> decodeSegment(std::string_view segment) {
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            out += segment[i];
            continue;
        }
        // Both digits must lie inside the segment, so "%4" at the end is refused.
        if (i + 2 >= segment.size()) {
            return std::nullopt;
        }
        const int high = hexValue(segment[i + 1]);
        const int low = hexValue(segment[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "%41" the digits give 4 * 16 + 1 = 65, the letter A. The index then moves by 2 here
        // and by 1 in the loop, past all three characters.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

struct FileURL {
    fs::path folder;  // decoded folder of the file
    std::string name; // decoded last component, unchecked
};

constexpr std::string_view kFileScheme = "file://";

bool isFileURL(std::string_view url) {
    return url.size() >= kFileScheme.size() &&
           equalsIgnoringCase(url.substr(0, kFileScheme.size()), kFileScheme);
}

// Splits a local file URL ("file:///path" or "file://localhost/path") into folder and name. Each
// segment is decoded on its own, so an encoded separator stays inside its name (and is refused there).
std::optional<FileURL> parseFileURL(std::string_view url, std::string& error) {
    std::string_view rest = url.substr(kFileScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        error = "the file URL has no path";
        return std::nullopt;
    }
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equalsIgnoringCase(host, "localhost")) {
        error = "the file URL names another host";
        return std::nullopt;
    }
    std::string_view path = rest.substr(slash);
    // npos is the largest value, so the minimum picks whichever mark comes first and keeps the
    // whole path when neither occurs: "/a/b?x#y" becomes "/a/b".
    path = path.substr(0, std::min(path.find('?'), path.find('#')));
    fs::path folder = "/";
    std::string name;
    // Starts behind the leading slash, which folder already holds. For "/srv/My%20Song.mid" the
    // loop appends "srv" to the folder, then finds no further slash and takes "My Song.mid" as the
    // name.
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view raw =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        auto decoded = decodeSegment(raw);
        if (!decoded) {
            error = "the file URL has a bad escape";
            return std::nullopt;
        }
        if (end == std::string_view::npos) {
            name = std::move(*decoded);
            break;
        }
        if (!isPlainFileName(*decoded)) {
            // Empty and "." segments add nothing and are skipped, so "/a//./b" reads as "/a/b".
            // Another segment that isPlainFileName() rejects ends the parse.
            if (!decoded->empty() && *decoded != ".") {
                error = "the file URL's folder is not a plain path";
                return std::nullopt;
            }
        } else {
            folder /= *decoded;
        }
        start = end + 1;
    }
    // The name is still unchecked and is empty for a URL that ends in a slash; storeIncomingFile()
    // tests it.
    return FileURL{folder, name};
}

// Compares whole components, so "/a/Inbox2" isn't inside "/a/Inbox" although the text begins
// alike. It looks at names only, so the caller must resolve links first.
bool isInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) {
            continue;
        }
        if (p == path.end() || *p != *f) {
            return false;
        }
    }
    return true;
}

} // namespace

// One instance for the process, created on first use. Queued work reads it when it runs, so a hook
// replaced after queueing still takes effect.
OrvaneURLScheme::Configuration& OrvaneURLScheme::configuration() {
    static Configuration config;
    return config;
}

std::optional<std::string> OrvaneURLScheme::schemeURL(int mode, std::string_view scheme) {
    if (mode < kInstallSharedPreset || mode > kRemovePack2Data) {
        return std::nullopt;
    }
    std::string url(scheme);
    switch (mode) {
    case kInstallSharedPreset:
        url += shell::kInstallPresetPath;
        break;
    case kRemoveAllSharedData:
        url += shell::kRemoveAllSharedPath;
        break;
    case kRemovePresetData:
        url += shell::kRemovePresetPath;
        break;
    // The range check above leaves the two pack modes for this branch. Pack 1 looks up its title
    // with index 1 and pack 2 with index 2; an unknown title leaves nothing between prefix and
    // suffix.
    default: {
        const Configuration& config = configuration();
        const bool first = mode == kRemovePack1Data;
        url += shell::kRemovePackPrefix;
        url += withoutBlanks(packTitle(first ? config.pack1Title : config.pack2Title, first ? 1 : 2));
        url += shell::kRemovePackSuffix;
    }
    }
    return url;
}

int OrvaneURLScheme::launchModeFromURL(const std::optional<std::string>& url) {
    if (!url) {
        return kNoLaunchMode;
    }
    for (int mode = kInstallSharedPreset; mode <= shell::kLaunchModeCount; ++mode) {
        for (std::string_view scheme : shell::kEditionSchemes) {
            // Compares the whole URL, so a trailing query or slash means no match. The dereference
            // relies on kLaunchModeCount not going beyond kRemovePack2Data, since schemeURL()
            // returns nothing past it.
            if (equalsIgnoringCase(*url, *schemeURL(mode, scheme))) {
                return mode;
            }
        }
    }
    return kNoLaunchMode;
}

std::string OrvaneURLScheme::baseFileName(std::string_view name, std::int64_t& index) {
    return VeskUtil::baseFileName(name, index);
}

// In the result, accepted says that the URL was understood and queued that work was started. A
// refused install or removal is therefore accepted, not queued, and carries an error text.
OrvaneURLScheme::Outcome OrvaneURLScheme::open(std::string_view url,
                                               const std::optional<std::string>& sourceApplication) {
    Outcome outcome;
    outcome.mode = launchModeFromURL(std::string(url));
    const Configuration& config = configuration();
    switch (outcome.mode) {
    case kInstallSharedPreset:
        outcome.accepted = true;
        // An empty sibling identifier matches no sender, so installs stay off until one is
        // configured.
        if (sourceApplication && !config.siblingIdentifier.empty() &&
            *sourceApplication == config.siblingIdentifier) {
            queueCounted(DispatchQueue::global(), [] {
                // Returns as soon as the install is queued on the main queue; launchPindle()
                // doesn't wait for it to finish.
                installSharedPreset();
                launchPindle();
            });
            outcome.queued = true;
        } else {
            outcome.error = "the install request does not come from the sibling app; ignored";
        }
        return outcome;
    case kRemoveAllSharedData:
    case kRemovePresetData:
    case kRemovePack1Data:
    case kRemovePack2Data: {
        outcome.accepted = true;
        const std::string what = outcome.mode == kRemoveAllSharedData
                                     ? "Remove all sample data shared with other apps"
                                     : "Remove sound-data package " +
                                           std::to_string(outcome.mode - kRemovePresetData) +
                                           " from the shared container";
        // Asked on the caller's thread before anything is queued. Without a confirmation hook the
        // answer counts as no.
        if (!config.confirmRemoval || !config.confirmRemoval(outcome.mode, what)) {
            outcome.error = "removal not confirmed; nothing was removed";
            return outcome;
        }
        const int mode = outcome.mode;
        queueCounted(DispatchQueue::global(), [mode] {
            if (mode == kRemoveAllSharedData) {
                removeAllSharedDataInSharedContainer();
            } else {
                removeSharedPCM(static_cast<std::uint64_t>(mode - kRemovePresetData));
            }
        });
        outcome.queued = true;
        return outcome;
    }
    default:
        break;
    }
    if (!isFileURL(url)) {
        outcome.error = "not a launch mode or a file URL";
        return outcome;
    }
    return storeIncomingFile(url, OrvaneApplicationPaths::documentsDirectory());
}

OrvaneURLScheme::Outcome OrvaneURLScheme::storeIncomingFile(std::string_view url, const fs::path& documents) {
    Outcome outcome;
    const std::optional<FileURL> file = parseFileURL(url, outcome.error);
    if (!file) {
        return outcome;
    }
    if (!isPlainFileName(file->name)) {
        outcome.error = "refused the file name \"" + file->name + "\"";
        return outcome;
    }
    const fs::path source = file->folder / file->name;
    std::error_code error;
    // Two views of the source: this one sees a link as a link, while the check below follows it. A
    // link to a regular file therefore passes the check but is copied, not moved.
    const fs::file_status entry = fs::symlink_status(source, error);
    if (!fs::is_regular_file(fs::status(source, error))) {
        outcome.error = "no regular file at " + source.string();
        return outcome;
    }
    // Only a file of our own inbox (not reached through a link) is moved; anything else is copied.
    const fs::path inbox = fs::weakly_canonical(documents / shell::kInboxFolder, error);
    // Resolved like the inbox path above, because isInside() compares only the names in the two
    // paths.
    const fs::path realSource = fs::weakly_canonical(source, error);
    const bool move = !error && entry.type() == fs::file_type::regular && isInside(realSource, inbox);
    fs::create_directories(documents, error); // a failure shows in the store below
    for (int attempt = 0; attempt < shell::kStoreAttempts; ++attempt) {
        // Chosen again on each attempt, since another file may take the name between the choice
        // and the store.
        const fs::path target = VeskUtil::getGoodPath(documents / file->name);
        const std::error_code stored =
            move ? FileManager::moveFile(source, target) : FileManager::copyFile(source, target);
        if (!stored) {
            outcome.accepted = true;
            outcome.storedPath = target;
            outcome.error.clear();
            return outcome;
        }
        outcome.error = std::string(move ? "moving " : "copying ") + source.string() + " to " +
                        target.string() + " failed: " + stored.message();
        if (stored != std::errc::file_exists) {
            break; // only a name taken meanwhile is worth another try
        }
    }
    // Reached only on failure: accepted is still unset and the error describes the last attempt.
    return outcome;
}

void OrvaneURLScheme::installSharedPreset() {
    queueCounted(DispatchQueue::main(), [] {
        withProgressAlert(shell::kInstallAlertTitleId, shell::kInstallAlertText, [] {
            // The version is recorded only after a successful install, and not at all when the
            // bundle has none.
            if (OrvaneAppSharedPreset::installSharedPreset()) {
                const std::string version = shortVersion();
                if (!version.empty()) {
                    OrvanePCMFileManager::writeInstalledVersion(version);
                }
            }
        });
    });
}

void OrvaneURLScheme::removePCMDataInSharedContainer() {
    // Collects the indexes from 0 up to the shared package count into one list, so the user sees
    // one alert rather than one for each package.
    std::vector<std::uint64_t> packages(shell::kSharedPackageCount);
    for (std::uint64_t i = 0; i < packages.size(); ++i) {
        packages[i] = i;
    }
    queueRemoval(std::move(packages));
}

void OrvaneURLScheme::removeSharedPCM(std::uint64_t index) {
    queueRemoval({index});
}

void OrvaneURLScheme::removeAllSharedDataInSharedContainer() {
    // This only queues the package removals, while the two calls after it act at once on the
    // calling thread. The version records can be gone before the packages are.
    removePCMDataInSharedContainer();
    OrvanePCMFileManager::removeAllVersionInfo();
    OrvanePCMFileManager::removeOrvaneDetected();
}

int OrvaneURLScheme::pendingWork() {
    // The acquire load pairs with the counter's release, so a caller that reads 0 also sees what
    // the finished work wrote.
    return g_pendingWork.load(std::memory_order_acquire);
}

namespace {
bool canOpen(std::string_view url) {
    const auto& opener = OrvaneURLScheme::configuration().canOpenURL;
    // Without a hook, no app counts as installed, and the launch functions then return false.
    return opener && opener(url);
}
std::string schemeRoot(std::string_view scheme) {
    return std::string(scheme) + "://";
}
} // namespace

bool OrvaneURLScheme::isOrvaneProInstalled() {
    // The fixed indexes here and in the next two functions tie them to the order of
    // kEditionSchemes.
    return canOpen(schemeRoot(shell::kEditionSchemes[0]));
}
bool OrvaneURLScheme::isOrvaneStandardInstalled() {
    return canOpen(schemeRoot(shell::kEditionSchemes[1]));
}
bool OrvaneURLScheme::isOrvaneLeInstalled() {
    return canOpen(schemeRoot(shell::kEditionSchemes[2]));
}
bool OrvaneURLScheme::isOrvaneInstalled() {
    // Leaves out the third edition, which isOrvanePindleInstallationAvailable() does count.
    return isOrvaneProInstalled() || isOrvaneStandardInstalled();
}
bool OrvaneURLScheme::isPindleInstalled() {
    return canOpen(shell::kSiblingScheme);
}
bool OrvaneURLScheme::isOrvanePindleInstallationAvailable() {
    return isOrvaneProInstalled() || isOrvaneStandardInstalled() || isOrvaneLeInstalled();
}

// Returns true whatever the hook answers, and even without a hook. For the launch functions, true
// therefore means that an installed app was found, not that it opened.
bool OrvaneURLScheme::openURL(std::string_view url) {
    const auto& opener = configuration().openURL;
    if (opener) {
        opener(url);
    }
    return true;
}

bool OrvaneURLScheme::launchOrvane() {
    if (!isOrvaneInstalled()) {
        return false;
    }
    return openURL(schemeRoot(shell::kEditionSchemes[0]));
}

bool OrvaneURLScheme::launchOrvane(int mode) {
    if (mode < kInstallSharedPreset || mode > kRemovePack2Data) {
        return false;
    }
    // Must list the editions in the order of kEditionSchemes and be at least as long, as one index
    // serves both. The first installed edition gets the URL, so with the second and third present
    // the second is chosen.
    const bool installed[] = {isOrvaneProInstalled(), isOrvaneStandardInstalled(), isOrvaneLeInstalled()};
    for (std::size_t i = 0; i < shell::kEditionSchemes.size(); ++i) {
        if (installed[i]) {
            return openURL(*schemeURL(mode, shell::kEditionSchemes[i]));
        }
    }
    return false;
}

bool OrvaneURLScheme::launchPindle() {
    if (!isPindleInstalled()) {
        return false;
    }
    // The sibling's constant is passed on as it stands, whereas the edition schemes first go
    // through schemeRoot().
    return openURL(shell::kSiblingScheme);
}

} // namespace vesk::morv
