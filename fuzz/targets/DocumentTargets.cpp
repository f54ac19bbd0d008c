// Targets over the app's documents and the sharing service: set lists (read, applied to the layers and the
// engine, saved and read back), every property-list reader at once, the service's answers and the stored
// account, the activity feed file, the session package, and package installation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/content/OrvaneAssetPackStore.h"
#include "app/content/OrvaneParse.h"
#include "app/content/PXStoreItemList.h"
#include "app/content/StoreItemReports.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/BramelSetListRecord.h"
#include "app/setlists/SetListFieldRanges.h"
#include "app/sharing/IZR30SharingDataProvider.h"
#include "app/sharing/SessionKeyedArchive.h"
#include "app/sharing/SoundCloudInfoPages.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "app/sharing/service/VQSoundCloudFetchedActivitiesStore.h"
#include "app/sharing/service/VQSoundCloudSupport.h"
#include "core/container/OrvaneAppGroupContainer.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/MultiSession.h"
#include "platform/services/JsonText.h"
#include "platform/services/OAuthRestClient.h"
#include "platform/services/TokenStore.h"

namespace orvane::fuzz {

namespace {

namespace fs = std::filesystem;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyValue;
using orvane::platform::foundation::UserDefaults;
namespace bramel = vesk::bramel;

std::string Text(const std::uint8_t* bytes, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Set lists
// ----------------------------------------------------------------------------------------------

// What the manager hands the engine and the layers must lie inside what the screens can set.
void Require(bool inRange) {
    if (!inRange)
        std::abort();
}

class CheckingEngine final : public bramel::SetListEngine {
public:
    void SetProgramVolume(float db) override {
        Require(db == float(bramel::kMutedProgramVolumeDb) || (db >= float(bramel::kLowestProgramVolumeDb) &&
                                                               db <= float(bramel::kHighestProgramVolumeDb)));
    }
    void SetProgramBoost(bool) override {}
    bool IsLayerEnabled(int) override { return true; }
    void SetLayerOctave(int, int octave) override {
        Require(octave >= bramel::kLowestLayerOctave && octave <= bramel::kHighestLayerOctave);
    }
    void SetLayerKeyRange(int, std::uint16_t) override {}
    void SetSplitMode(bool) override {}
    void AssignTrackToLayer(const std::string&, int) override {}
    std::uint64_t HostTime() override { return 0; }
    void SendMidiToTrack(const std::string&, std::uint64_t, const std::vector<std::uint8_t>& bytes) override {
        Require(bytes.size() == 3 && bytes[1] < 128);
    }
    void SetLayerMidiChannel(int, int rule) override {
        Require(rule >= 0 && rule <= bramel::kMaxLayerMidiChannel);
    }
    void SetLayerChannelMode(bool) override {}
};

class CheckingLayer final : public bramel::SetListProgramLayer {
public:
    BramelInstrumentType GetCurrentInstrument() const override { return instrument_; }
    vesk::uilayer::TotalDescriptor GetCurrentProgramDescriptor() const override { return {}; }
    std::int32_t GetFactoryProgramCount(BramelInstrumentType) const override { return 1; }
    vesk::uilayer::TotalDescriptor GetFactoryProgramDescriptor(BramelInstrumentType,
                                                               std::int32_t) const override {
        return {};
    }
    void LoadFactoryProgram(BramelInstrumentType type, std::int32_t) override {
        Require(type >= 0 && type < kBramelInstrumentCount);
        instrument_ = type;
    }
    void LoadProgramByDescriptor(const vesk::uilayer::TotalDescriptor& d,
                                 const std::vector<float>& values) override {
        Require(d.Macro.Instrument >= 0 && d.Macro.Instrument < kBramelInstrumentCount);
        for (float v : values)
            Require(v >= 0.0f && v <= 1.0f);
        instrument_ = BramelInstrumentType(d.Macro.Instrument);
    }
    void SetLayerLevel(float level) override { Require(level >= 0.0f && level <= 1.0f); }
    void EnableLayer() override {}
    void DisableLayer() override {}

private:
    BramelInstrumentType instrument_ = BramelInstrumentAPiano;
};

} // namespace

// Input: a set-list file. It is opened as the current set list, every song is loaded into checking layers
// and engine, and it is saved; what was saved reads back and saves to the same bytes.
void FuzzSetList(const std::uint8_t* bytes, std::size_t size) {
    const fs::path& roots = AppRoots();
    static UserDefaults defaults("fuzz-setlist", roots / "config" / "fuzz-setlist.plist");
    static orvane::platform::foundation::NotificationCenter center([](std::function<void()> f) { f(); });
    const fs::path path = roots / "docs" / "Fuzz.mdsl";
    WriteBytes(path, {bytes, size});
    bramel::BramelSetListDataManager manager(defaults, center);
    CheckingEngine engine;
    CheckingLayer first, second;
    manager.setEngine(&engine);
    manager.setFirstProgramLayer(&first);
    manager.setSecondProgramLayer(&second);
    // A file that is no set list is refused and changes nothing: there is nothing of it to play or save.
    if (!manager.changeCurrentSetListWithURL(path))
        return;
    for (const auto id : manager.songIDsSortedWithSongOrder()) {
        manager.setCurrentSongID(id);
        (void)manager.playerVolumeWithSongID(id);
        (void)manager.markPositionWithSongID(id);
        (void)manager.playerTimePitchRateWithSongID(id);
        (void)manager.totalDescriptorWithSongID(id, 1);
    }
    if (!manager.saveRecord())
        return;
    const std::string saved = ReadAll(path);
    auto again = bramel::BramelSetListRecord::initWithURL(path);
    if (!again.hasRoot() || again.numOfSongs() != manager.numOfSongs())
        std::abort();
    if (!again.writeToFile() || ReadAll(path) != saved)
        std::abort();
}

// Input: a property list (either form), read by every reader of property lists the app has: the plain
// reader (whose value must then write in both forms and read back the same), the user defaults, a set
// list, the activity feed file and the session archive.
void FuzzPropertyList(const std::uint8_t* bytes, std::size_t size) {
    const std::string text = Text(bytes, size);
    const auto value = PropertyList::fromXml(text);
    if (value) {
        // Whatever the readers accept, the writers hold whole.
        const std::string xml = PropertyList::toXml(*value);
        const std::string binary = PropertyList::toBinary(*value);
        if (xml.empty() || binary.empty())
            std::abort();
        const auto fromBinary = PropertyList::fromXml(binary);
        if (!fromBinary || PropertyList::toBinary(*fromBinary) != binary)
            std::abort();
        if (!PropertyList::fromXml(xml))
            std::abort();
    }
    const fs::path& roots = AppRoots();
    const fs::path file = roots / "docs" / "list.plist";
    WriteBytes(file, {bytes, size});
    {
        UserDefaults defaults("fuzz-plist", file);
        (void)defaults.stringForKey("Set List file name");
        (void)defaults.integerForKey("Midi Channel");
    }
    auto record = bramel::BramelSetListRecord::initWithURL(file);
    for (const auto id : record.songIDs())
        (void)record.getSongInformation(id, bramel::SongKeyProgramVolumedB);
    static bramel::VQSoundCloudFetchedActivitiesStore store(0);
    store.clearActivities();
    if (store.restoreActivities(file)) {
        for (std::size_t i = 0; i < store.count(); ++i)
            (void)store.bodyAt(i);
    }
    if (auto archive = bramel::SessionKeyedArchive::read(text)) {
        bramel::SessionKeyedArchive::Lookup lookup;
        (void)archive->decodeString("name", lookup);
        (void)archive->decodeDate("created", lookup);
        (void)archive->decodeData("session_data", lookup);
    }
}

namespace {

class MemoryTokens final : public orvane::platform::services::TokenStore {
public:
    explicit MemoryTokens(std::string stored) : stored_(std::move(stored)) {}
    std::optional<std::string> load(const std::string&) override { return stored_; }
    bool save(const std::string&, const std::string& secret) override {
        stored_ = secret;
        return true;
    }
    void remove(const std::string&) override { stored_.clear(); }
    std::string kind() const override { return "memory"; }

private:
    std::string stored_;
};

} // namespace

// Input: one answer of the sharing service, read as each of its answers is read (a feed page and its
// activities, a track, a profile), and as the stored account the sign-in client starts from.
void FuzzSharingAnswers(const std::uint8_t* bytes, std::size_t size) {
    const std::string body = Text(bytes, size);
    namespace service = bramel::service;
    if (const auto page = service::parseObject(body)) {
        (void)service::textAt(*page, "next_href");
        (void)service::wholeNumberAt(*page, "id");
        if (const auto* origin = service::objectAt(*page, "origin"))
            (void)service::textAt(*origin, "body");
        if (auto it = page->find("collection"); it != page->end() && it->second.is<picojson::array>()) {
            for (const auto& element : it->second.get<picojson::array>()) {
                if (!element.is<picojson::object>())
                    continue;
                const auto record = bramel::VQSoundCloudFetchedActivitiesStore::recordFromActivity(
                    element.get<picojson::object>());
                // A record taken from an answer is one the feed file holds whole.
                if (record && PropertyList::toXml(PropertyValue(*record)).empty())
                    std::abort();
            }
        }
    }
    (void)bramel::SoundCloudInfoPageGeneralViewController::remixText(body);
    picojson::value any;
    (void)orvane::platform::services::parseJsonText(any, body);
    // The stored account.
    static orvane::platform::foundation::RunLoop loop;
    static orvane::platform::net::MultiSession session(loop);
    static orvane::platform::foundation::NotificationCenter center([](std::function<void()> f) { f(); });
    orvane::platform::services::OAuthRestClient client(session, std::make_unique<MemoryTokens>(body), center);
    if (const auto account = client.account()) {
        if (account->expiresAt < 0)
            std::abort();
    }
}

// Input: an activity feed file. What is restored is saved and restored again to the same records.
void FuzzActivityFeed(const std::uint8_t* bytes, std::size_t size) {
    const fs::path& roots = AppRoots();
    const fs::path file = roots / "docs" / "feed.plist";
    const fs::path saved = roots / "docs" / "feed-saved.plist";
    WriteBytes(file, {bytes, size});
    fs::remove(saved);
    static bramel::VQSoundCloudFetchedActivitiesStore store(0);
    store.clearActivities();
    if (!store.restoreActivities(file))
        return;
    for (std::size_t i = 0; i < store.count(); ++i) {
        (void)store.typeAt(i);
        (void)store.trackIdAt(i);
        (void)store.trackTitleAt(i);
        (void)store.dateAt(i);
        (void)store.usernameAt(i);
        (void)store.userIdAt(i);
        (void)store.bodyAt(i);
    }
    const auto records = store.activities();
    store.saveActivities(saved);
    store.clearActivities();
    if (records.empty())
        return;
    if (!store.restoreActivities(saved) || store.activities() != records)
        std::abort();
}

// Input: a session package (zipped or not) as it arrives; then the first bytes as the text fields of a
// package written and read back, which keeps every text whole or is refused.
void FuzzSessionPackage(const std::uint8_t* bytes, std::size_t size) {
    (void)AppRoots();
    {
        bramel::IZR30SharingDataProvider provider(std::vector<std::uint8_t>(bytes, bytes + size));
        if (provider.parse() && !provider.sessionInfo())
            std::abort();
    }
    ByteStream in(bytes, size);
    auto field = [&in] {
        const auto span = in.Take(in.Byte() % 24);
        return std::string(span.begin(), span.end());
    };
    bramel::SoundCloudInformationObject info(true, true);
    info.title = field();
    info.username = field();
    info.genre = field();
    info.tags = field();
    info.description = field();
    info.version = in.Word();
    const std::string archive = bramel::IZR30SharingDataProvider::archiveBytes(info, {1, 2, 3}, 1000.0);
    const bool writable = PropertyList::isText(*info.title) && PropertyList::isText(*info.username) &&
                          PropertyList::isText(info.genre) && PropertyList::isText(info.tags) &&
                          PropertyList::isText(info.description);
    if (archive.empty() != !writable)
        std::abort();
    if (archive.empty())
        return;
    bramel::IZR30SharingDataProvider back(std::vector<std::uint8_t>(archive.begin(), archive.end()));
    if (!back.parse())
        std::abort();
    const auto& read = *back.sessionInfo();
    if (read.name != *info.title || read.author != *info.username || read.genre != info.genre ||
        read.tags != info.tags || read.description != info.description || read.version != info.version) {
        std::abort();
    }
}

// Input: a package archive shipped as an asset pack. Its installation never writes outside the package's
// folder, and a failed one leaves no part of the package behind.
void FuzzPackageInstall(const std::uint8_t* bytes, std::size_t size) {
    const fs::path& roots = AppRoots();
    // The container is found once per process; installing into one outside these folders is not tried.
    auto* container = OrvanePCMFileManager::sharedOrvaneContainer();
    const auto containerRoot = container != nullptr ? container->rooturl() : std::nullopt;
    if (!containerRoot || fs::weakly_canonical(*containerRoot) != fs::weakly_canonical(roots / "group"))
        return;
    static const std::string kName = "Fuzz Package";
    const fs::path bundle = roots / "bundle";
    const fs::path pack = bundle / "AssetPacks" / ("Sound_" + kName);
    for (const auto& entry : fs::directory_iterator(roots / "group"))
        fs::remove_all(entry.path());
    fs::create_directories(pack);
    WriteBytes(pack / (kName + ".zip"), {bytes, size});
    static UserDefaults defaults("fuzz-packages", roots / "config" / "fuzz-packages.plist");
    static orvane::platform::foundation::NotificationCenter center([](std::function<void()> f) { f(); });
    static vesk::morv::OrvaneParse errors(defaults, roots / "library" / "Resource", center);
    static vesk::morv::OrvaneAssetPackStore packs(defaults, bundle / "AssetPacks",
                                                  roots / "library" / "AssetPacks");
    vesk::morv::PXStoreItemList list(defaults, center, errors, packs,
                                     {vesk::morv::PXStoreItem("org.fuzz.package", kName, 0)});
    bool failed = false;
    const auto token =
        center.addObserver(vesk::morv::kBramelStoreItemDownloadFailed,
                           [&](const orvane::platform::foundation::Notification&) { failed = true; });
    list.deployContentViaODR(*list.storeItemByItemName(kName), nullptr);
    packs.drain();
    center.removeObserver(token);
    // Nothing but the package's own folder below the container's expansion folder.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(roots / "group", ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), roots / "group").string();
        if (relative.find("..") != std::string::npos)
            std::abort();
        if (failed && it->is_regular_file(ec) && relative.find(kName) != std::string::npos)
            std::abort();
    }
    fs::remove_all(pack);
}

} // namespace orvane::fuzz
