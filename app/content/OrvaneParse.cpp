/*
 * Sends usage and error records to the backend server and keeps local copies of a fixed list of
 * resource files. configure sets or clears the client under the mutex; the methods that need it
 * take their own reference through client_() and do without the server when there is none. fetch
 * queues fetchNow, which clears out unlisted entries, downloads changed versions, unpacks the zips
 * and then posts the update notification. A file's version is part of its name, as in
 * "info.json.12", so the lookups read the folder and no separate index is kept.
 */
#include "app/content/OrvaneParse.h"

#include "app/hosting/VOApplicationPaths.h"
#include "core/container/OrvaneErrorReporter.h"
#include "core/macro/ProgramUuid.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ZipArchive.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using orvane::platform::foundation::ZipArchive;
using orvane::platform::services::BackendClient;
using orvane::platform::services::BackendObject;
using orvane::platform::services::BackendQueryResult;
using orvane::platform::services::BackendSettings;

namespace {

// The unpacked folder sits beside its archive: "info-icon.zip.7" gives "info-icon.zip.7.dir". It
// shares the archive's prefix, so the clean-up of old versions catches it too.
constexpr const char* kUnpackedSuffix = ".dir";
constexpr const char* kDefaultAppIdentifier = "org.orvane.app";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// "name.ext." – the start of every local entry of a resource.
std::string resourcePrefix(const std::string& name, const std::string& ext) {
    // The closing dot keeps "info.json" from matching a file such as "info.jsonx.1".
    return name + "." + ext + ".";
}

std::string appIdentifier() {
    const auto value = orvane::platform::foundation::Bundle::infoDictionaryValue("CFBundleIdentifier");
    const std::string* text = value ? value->getIf<std::string>() : nullptr;
    return text != nullptr && !text->empty() ? *text : kDefaultAppIdentifier;
}

} // namespace

// Pairs of name and extension. The list decides both which server objects are downloaded and which
// local entries survive removeUnusedResourceFiles.
const OrvaneParse::Wanted& OrvaneParse::wantedResources() {
    static const Wanted wanted = {{"info", "json"}, {"info-icon", "zip"}};
    return wanted;
}

OrvaneParse& OrvaneParse::sharedInstance() {
    static OrvaneParse* shared =
        new OrvaneParse(UserDefaults::standard(), OrvaneApplicationPaths::hiddenResourceDirectory(false),
                        NotificationCenter::defaultCenter());
    return *shared;
}

OrvaneParse::OrvaneParse(UserDefaults& defaults, fs::path resourceDirectory, NotificationCenter& center)
    : defaults_(defaults), resourceDirectory_(std::move(resourceDirectory)), center_(center) {}

OrvaneParse::~OrvaneParse() {
    std::shared_ptr<BackendClient> client;
    {
        // The swap makes client_() return null from here on. The client is released after the lock
        // is gone, because its remaining work may call client_(), which takes the same mutex.
        std::lock_guard lock(mutex_);
        client.swap(client_ptr_);
    }
    client.reset(); // runs what its queue still holds, which may ask for the client
}

void OrvaneParse::configure(BackendSettings settings) {
    std::shared_ptr<BackendClient> client;
    // All three values are needed; with one of them empty the client stays null, and the swap
    // below turns the backend off.
    if (!settings.serverAddress.empty() && !settings.applicationId.empty() && !settings.clientKey.empty()) {
        if (settings.installationId.empty()) {
            settings.installationId = installationId();
        }
        client = std::make_shared<BackendClient>(std::move(settings));
    }
    {
        std::lock_guard lock(mutex_);
        client.swap(client_ptr_);
    }
    client.reset(); // the old client, outside the lock
}

bool OrvaneParse::isConfigured() const {
    return client_() != nullptr;
}

// The caller's copy keeps the client alive even if configure replaces it meanwhile.
std::shared_ptr<BackendClient> OrvaneParse::client_() const {
    std::lock_guard lock(mutex_);
    return client_ptr_;
}

// Reports are on unless the setting says otherwise: a missing value, or one that does not convert
// to a boolean, counts as true.
bool OrvaneParse::analyticsEnabled() const {
    const auto value = defaults_.objectForKey(kEnableAnalyticsKey);
    if (!value) {
        return true;
    }
    return value->toBool().value_or(true);
}

// The first call makes an identifier and stores it; later calls return the stored one, so the
// reports of one installation can be matched on the server.
std::string OrvaneParse::installationId() {
    const auto stored = defaults_.stringForKey(kInstallationIdKey);
    if (stored && !stored->empty()) {
        return *stored;
    }
    const std::string made = ProgramUuid::generateText();
    defaults_.setString(kInstallationIdKey, made);
    return made;
}

void OrvaneParse::drain() {
    // The empty block waits behind the work already queued; without a client there is nothing to
    // wait for.
    if (auto client = client_()) {
        client->queue().sync([] {});
    }
}

// ---- reports ----

std::int64_t OrvaneParse::latencyForBufferLength(std::int32_t frames) {
    if (frames <= 0) {
        return 0; // no logarithm of a length of zero or less
    }
    // Takes the nearest power of two on the logarithmic scale: 441 has a logarithm of about 8.78,
    // rounds to 9 and gives 512. Between 256 and 512 the switch lies between 362 and 363 frames.
    const double exponent = std::round(std::log2(static_cast<double>(frames)));
    return static_cast<std::int64_t>(std::ldexp(1.0, static_cast<int>(exponent)));
}

std::string OrvaneParse::deviceModelName() {
    // Uses the product name the Linux kernel exposes; if it is missing or blank, the machine type
    // from uname, such as "x86_64", takes its place.
    std::ifstream product("/sys/devices/virtual/dmi/id/product_name");
    std::string name;
    std::getline(product, name);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
        name.pop_back();
    }
    if (!name.empty()) {
        return name;
    }
    utsname machine{};
    return uname(&machine) == 0 ? std::string(machine.machine) : std::string("Linux");
}

void OrvaneParse::reportDSPSettings(std::int32_t bufferFrames, std::int64_t voices) {
    const std::int64_t latency = latencyForBufferLength(bufferFrames);
    if (latency <= 0) {
        return;
    }
    reportDSPSelection(latency, voices, deviceModelName(), OrvaneErrorReporter::versionString().value_or(""),
                       installationId(), appIdentifier());
}

// Keeps one object per installation on the server: it looks up the objects with this installation,
// creates one if there are none, and otherwise updates those found and deletes all but one.
void OrvaneParse::reportDSPSelection(std::int64_t latency, std::int64_t voices, const std::string& device,
                                     const std::string& version, const std::string& installation,
                                     const std::string& appIdentifier) {
    const auto client = client_();
    if (!analyticsEnabled() || client == nullptr) {
        return;
    }
    BackendObject fields;
    fields["latency"] = picojson::value(static_cast<double>(latency));
    fields["voice"] = picojson::value(static_cast<double>(voices));
    fields["appIdentifier"] = picojson::value(appIdentifier);
    fields["device"] = picojson::value(device);
    fields["version"] = picojson::value(version);
    // The callback gets its own copy of the fields, since this call returns without waiting for
    // the answer, and a plain client pointer, which does not prolong the client's life.
    client->queryInBackground(
        kDSPClass, std::make_pair(std::string("installation"), picojson::value(installation)),
        [client = client.get(), fields, installation](const BackendQueryResult& found) mutable {
            // A failed query must not pass for an empty result, or a second object would be
            // created for the installation.
            if (!found.ok()) {
                return;
            }
            if (found.objects.empty()) {
                fields["installation"] = picojson::value(installation);
                client->createInBackground(kDSPClass, fields);
                return;
            }
            // "installation" is not among the fields here, as the objects were found by it.
            // Updating all of them means the one that stays is current, whichever it is.
            for (const BackendObject& object : found.objects) {
                client->updateInBackground(kDSPClass, BackendClient::objectId(object), fields);
            }
            // One object per installation: the earliest created stays (the first of equal dates).
            std::size_t keep = 0;
            for (std::size_t i = 1; i < found.objects.size(); ++i) {
                const auto date = BackendClient::createdAt(found.objects[i]);
                const auto best = BackendClient::createdAt(found.objects[keep]);
                // An object without a date gives way to the first one with a date. For no date,
                // March and January, keep goes 0, 1, 2; if none has a date, the first object
                // stays.
                if (date && (!best || *date < *best)) {
                    keep = i;
                }
            }
            for (std::size_t i = 0; i < found.objects.size(); ++i) {
                if (i != keep) {
                    client->deleteInBackground(kDSPClass, BackendClient::objectId(found.objects[i]));
                }
            }
        });
}

// Each report becomes a new object, with no lookup first; missing info is sent as an empty text.
void OrvaneParse::reportInternalError(const std::string& name, std::int32_t code,
                                      const std::optional<std::string>& info, const std::string& version) {
    const auto client = client_();
    if (!analyticsEnabled() || client == nullptr) {
        return;
    }
    BackendObject fields;
    fields["name"] = picojson::value(name);
    fields["code"] = picojson::value(static_cast<double>(code));
    fields["info"] = picojson::value(info.value_or(std::string()));
    fields["version"] = picojson::value(version);
    fields["installationId"] = picojson::value(installationId());
    client->createInBackground(kErrorClass, fields);
}

// ---- resource files ----

void OrvaneParse::fetch() {
    const auto client = client_();
    // The client is tested first, so a call made before configure does not use up the flag. After
    // that only one call gets through, and a fetch that fails is not started again from here.
    if (client == nullptr || fetched_.exchange(true)) {
        return;
    }
    client->queue().async([this] { fetchNow(); });
}

bool OrvaneParse::fetchNow() {
    // Runs before the client check, so unlisted files go even when the server cannot be asked.
    removeUnusedResourceFiles(wantedResources());
    const auto client = client_();
    if (client == nullptr) {
        return false;
    }
    const BackendQueryResult found = client->query(kResourceClass);
    if (!found.ok()) {
        return false;
    }
    for (const BackendObject& object : found.objects) {
        updateResource_(*client, object);
    }
    prepareResourceFiles_(wantedResources());
    // Posted after the unpacking, so that receivers find the new folders in place; it is sent even
    // if no version changed.
    center_.post(kResourceFileDidUpdate);
    return true;
}

// Keeps entries that begin with a listed "name.ext", unpacked folders included. Leftover
// ".download-" and ".unpack-" entries from an interrupted run match nothing and are removed, which
// is why this must run before new downloads begin, never during them.
void OrvaneParse::removeUnusedResourceFiles(const Wanted& wanted) {
    std::error_code ec;
    fs::create_directories(resourceDirectory_, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(resourceDirectory_, ec)) {
        const std::string name = entry.path().filename().string();
        const bool used = std::any_of(wanted.begin(), wanted.end(), [&](const auto& resource) {
            return startsWith(name, resource.first + "." + resource.second);
        });
        if (!used) {
            FileManager::removeItem(entry.path());
        }
    }
}

// The version comes from the server and becomes part of a file name, so a slash or a zero byte is
// refused. The explicit length 2 is needed because the string would otherwise end before the zero
// byte.
bool OrvaneParse::isAcceptableVersion(const std::string& version) {
    return !version.empty() && version != "." && version != ".." &&
           version.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::optional<std::string> OrvaneParse::versionOfResourceFile(const std::string& name,
                                                              const std::string& ext) const {
    const std::string prefix = resourcePrefix(name, ext);
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(resourceDirectory_, ec)) {
        const std::string file = entry.path().filename().string();
        std::error_code typeError;
        // The unpacked ".dir" folder has the same prefix and is passed over as no regular file.
        // Links need their own test because is_regular_file follows them.
        if (startsWith(file, prefix) && entry.is_regular_file(typeError) && !entry.is_symlink(typeError)) {
            const std::string version = file.substr(prefix.size());
            if (isAcceptableVersion(version)) {
                return version;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> OrvaneParse::getResourceFilePath(const std::string& name,
                                                            const std::string& ext) const {
    const auto version = versionOfResourceFile(name, ext);
    if (!version) {
        return std::nullopt;
    }
    return (resourceDirectory_ / (resourcePrefix(name, ext) + *version)).string();
}

std::optional<std::string> OrvaneParse::getResourceDirPath(const std::string& name,
                                                           const std::string& ext) const {
    const auto file = getResourceFilePath(name, ext);
    // Only forms the name; the folder exists once prepareResourceFiles_ has unpacked the archive,
    // so callers must check for it.
    return file ? std::optional<std::string>(*file + kUnpackedSuffix) : std::nullopt;
}

// Removes every entry of the resource except the file named keep. Unpacked folders go as well, and
// prepareResourceFiles_ makes the current one afterwards.
void OrvaneParse::removeResourceFile_(const std::string& name, const std::string& ext,
                                      const std::string& keep) {
    const std::string prefix = resourcePrefix(name, ext);
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(resourceDirectory_, ec)) {
        const std::string file = entry.path().filename().string();
        if (startsWith(file, prefix) && file != keep) {
            FileManager::removeItem(entry.path());
        }
    }
}

void OrvaneParse::updateResource_(BackendClient& client, const BackendObject& object) {
    const std::string name = BackendClient::text(object, "name");
    const std::string ext = BackendClient::text(object, "ext");
    const std::string version = BackendClient::text(object, "version");
    const Wanted& wanted = wantedResources();
    // Name, extension and version end up in a local path, so an object outside the list or with an
    // unusable version is dropped before any path is formed.
    if (std::find(wanted.begin(), wanted.end(), std::make_pair(name, ext)) == wanted.end() ||
        !isAcceptableVersion(version)) {
        return;
    }
    // With no local copy the optional is empty and equals no version, so the download goes ahead.
    // Versions are compared only for equality: a server that goes back from 5 to 4 replaces the
    // file too.
    if (versionOfResourceFile(name, ext) == version) {
        return;
    }
    std::string url = BackendClient::fileURL(object, "data");
    if (url.empty()) {
        url = BackendClient::fileURL(object, "subdata");
    }
    if (url.empty()) {
        return;
    }
    // The new copy is complete and in place before the old one goes.
    std::error_code ec;
    fs::create_directories(resourceDirectory_, ec);
    // Loading into the same folder lets the rename below put the file in place in one step. Until
    // then the name lacks the resource's prefix, so lookups do not see a half-written file.
    const fs::path download = resourceDirectory_ / (".download-" + ProgramUuid::generateText());
    // downloadFile returns an error text, empty on success.
    if (!client.downloadFile(url, download).empty()) {
        fs::remove(download, ec);
        return;
    }
    const std::string fileName = resourcePrefix(name, ext) + version;
    fs::rename(download, resourceDirectory_ / fileName, ec);
    if (ec) {
        fs::remove(download, ec);
        return;
    }
    removeResourceFile_(name, ext, fileName);
}

// Unpacks each listed zip that has a local copy, on every fetch and not just after a new download,
// so a folder missing after an earlier failure gets another try.
void OrvaneParse::prepareResourceFiles_(const Wanted& wanted) {
    for (const auto& [name, ext] : wanted) {
        if (ext != "zip") {
            continue;
        }
        const auto file = getResourceFilePath(name, ext);
        if (!file) {
            continue;
        }
        const fs::path folder = *file + kUnpackedSuffix;
        std::string pattern = (resourceDirectory_ / ".unpack-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own buffer.
        if (::mkdtemp(pattern.data()) == nullptr) {
            continue;
        }
        const fs::path unpacked = pattern;
        if (ZipArchive::extract(*file, unpacked)) {
            // The old folder goes only after the archive has been extracted in full, so a bad
            // archive leaves it alone; it has to go before the rename, which cannot replace a
            // filled folder.
            FileManager::removeItem(folder);
            std::error_code ec;
            fs::rename(unpacked, folder, ec);
        }
        // Clears what a failed extraction or rename left behind; after a successful rename nothing
        // is left under this name.
        FileManager::removeItem(unpacked);
    }
}

} // namespace vesk::morv
