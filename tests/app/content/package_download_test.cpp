// Package downloads and installation against a local HTTPS server: the server route's good archive
// (progress, "finished", installed for both deliverables), each bad answer or archive (nothing
// installed changes, "failed", nothing written elsewhere), a cancelled download, reinstallation over
// an older installation, the shared synthesizer folder, an unknown storage type, the asset-pack route
// and the hosted-content route driven by a scripted store.
#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "app/content/OrvaneAssetPackStore.h"
#include "app/content/OrvaneParse.h"
#include "app/content/PXStoreItemList.h"
#include "app/content/StoreItemReports.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ZipArchive.h"
#include "tests/app/content/ContentTestSupport.h"
#include "tests/app/hosting/AppFileTestSupport.h"
#include "tests/support/OrvaneProcess.h"

namespace {

namespace fs = std::filesystem;
using orvane::contenttest::folderHash;
using orvane::contenttest::generateArchive;
using orvane::contenttest::NotificationRecorder;
using orvane::contenttest::TestServer;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::UserDefaults;
using orvane::platform::net::DownloadTask;
using namespace vesk::morv;

constexpr const char* kPackage = "Chamber String Ensemble"; // sound-data package 16, its own folder
constexpr std::uint64_t kPackageIndex = 16;
// The reports the tests listen for. A recorder built on this list sees nothing else, so exact
// counts of its entries cover these names alone.
const std::vector<std::string> kReports = {kBramelStoreItemDownloadUpdated, kBramelStoreItemDownloadFinished,
                                           kBramelStoreItemDownloadFailed, kBramelStoreItemInstalling,
                                           kBramelStoreItemInstallProgress};

// The first part of the sample file names of the package. Its three files are this text followed
// by _mspara.bin.mod, _smplpara.bin.mod and _smpldata.bin.mod.
std::string stem() {
    return OrvanePCMFileNames::GetPCMName(kPackageIndex);
}

// A zip of (name, bytes) entries; a name ending in "@link" becomes a symbolic link to the bytes.
void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // Truncating starts from an empty archive even when the path already holds one, so entries of
    // an older file cannot survive.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The marker is cut from the stored name: "Contents/x@link" is written as "Contents/x". A
        // name that is only "@link" has exactly five characters and stays an ordinary file.
        const bool link = name.size() > 5 && name.substr(name.size() - 5) == "@link";
        const std::string entry = link ? name.substr(0, name.size() - 5) : name;
        // The last argument of zip_source_buffer hands the buffer to libzip, which releases it
        // with free, so it must come from malloc. The extra byte keeps the request above zero for
        // an empty entry.
        char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
        std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
        const zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << entry;
        // On Unix entries the upper 16 bits of the external attributes hold the file mode. S_IFLNK
        // | 0777 is 0xA1FF, stored as 0xA1FF0000, and the entry's bytes are then read as the
        // link's target.
        if (link) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
    }
    // libzip writes the file only on closing, so a bad source or an unwritable path can first show
    // up here.
    ASSERT_EQ(zip_close(archive), 0);
}

// A well-formed information file that names the single item x. The archives with a bad path or
// link carry it, so that their refusal is not due to a missing or malformed information file.
const char* kPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ContentNames</key>"
    "<array><string>x</string></array></dict></plist>\n";

// The archives and the HTTPS server are made once for the suite and shared by its tests, while the
// settings, the resource client and the pack store are built anew for each test. Tests get their
// folders from Root, so the base class must be set up first. Some tests add archives to the served
// folder while the server is running.
class PackageDownloadTest : public orvane::testsupport::AppRootsTest {
protected:
    static void SetUpTestSuite() {
        AppRootsTest::SetUpTestSuite();
        fixtures_ = new orvane::testing::TemporaryDirectory();
        const fs::path docs = fixtures_->path() / "docs" / "orvane";
        fs::create_directories(docs);
        const std::string s = stem();
        // The assertion needs a function returning void, which the lambda provides. A failure
        // leaves only the lambda, so the remaining archives are still made and the failure is
        // reported.
        auto make = [](std::vector<std::string> args) { ASSERT_TRUE(generateArchive(args)); };
        const std::string manifestNames =
            s + "_mspara.bin.mod," + s + "_smplpara.bin.mod," + s + "_smpldata.bin.mod";
        make({"--archive", (docs / "org.test.good.zip").string(), "--root", "org.test.good", "--pcm-index",
              "16", "--only", "9"});
        // The information file names more than the archive holds: "linked", "../victim.txt" and
        // ".." are there for the reinstallation test, which creates matching files and checks what
        // an old list may remove.
        make({"--archive", (docs / "org.test.first.zip").string(), "--root", "org.test.first", "--pcm-index",
              "16", "--only", "9", "--extra", "old-a,shared", "--content-names",
              manifestNames + ",old-a,shared,linked,../victim.txt,.."});
        // Shares the item "shared" with the first archive, drops "old-a" and adds "new-b", which
        // gives a reinstallation one item to replace, one to remove and one to add.
        make({"--archive", (docs / "org.test.second.zip").string(), "--root", "org.test.second",
              "--pcm-index", "16", "--only", "9", "--extra", "new-b,shared"});
        // Index 65536 is 0x10000 and the next archive's 65537 is 0x10001, the numbers the
        // synthesizer test asks about. Only "synth1-only" is listed, so the sample folder of this
        // package is not among the things a later installation clears.
        make({"--archive", (docs / "org.test.synth1.zip").string(), "--root", "org.test.synth1",
              "--pcm-index", "65536", "--only", "9", "--extra", "synth1-only", "--content-names",
              "synth1-only"});
        make({"--archive", (docs / "org.test.synth2.zip").string(), "--root", "org.test.synth2",
              "--pcm-index", "65537", "--only", "9"});
        // The archive is whole and the file is found under its identifier, but its top folder has
        // another name.
        make({"--archive", (docs / "org.test.wrongroot.zip").string(), "--root", "somewhere.else",
              "--pcm-index", "16", "--only", "9"});
        // These four archives are valid in themselves. What differs is the answer: a text file
        // named after the archive with ".mode" added tells the test server how to serve it.
        for (const char* id :
             {"org.test.notfound", "org.test.truncated", "org.test.nolength", "org.test.slow"}) {
            make({"--archive", (docs / (std::string(id) + ".zip")).string(), "--root", id, "--pcm-index",
                  "16", "--only", "9"});
        }
        orvane::testing::writeTextFile(docs / "org.test.notfound.zip.mode", "404");
        orvane::testing::writeTextFile(docs / "org.test.truncated.zip.mode", "truncate");
        orvane::testing::writeTextFile(docs / "org.test.nolength.zip.mode", "nolength");
        orvane::testing::writeTextFile(docs / "org.test.slow.zip.mode", "slow");
        // A full answer of 4096 bytes that is no zip, so the transfer succeeds and the failure
        // must come from opening the archive.
        orvane::testing::writeTextFile(docs / "org.test.notazip.zip", std::string(4096, 'x'));
        // An absolute path under the test's own roots, used both as an entry name and as a link
        // target. Anything written there shows in the hash of the outside folder.
        const std::string outside = (Root("outside") / "evil").string();
        // The last entry goes down one level and up two: joined to the extraction folder without a
        // check, it would land beside that folder.
        writeZip(docs / "org.test.dotdot.zip", {{"org.test.dotdot/ContentInfo.plist", kPlist},
                                                {"org.test.dotdot/Contents/x", "x"},
                                                {"org.test.dotdot/../../evil", "evil"}});
        writeZip(docs / "org.test.absolute.zip", {{"org.test.absolute/ContentInfo.plist", kPlist},
                                                  {"org.test.absolute/Contents/x", "x"},
                                                  {outside, "evil"}});
        writeZip(docs / "org.test.symlink.zip", {{"org.test.symlink/ContentInfo.plist", kPlist},
                                                 {"org.test.symlink/Contents/x@link", outside}});
        writeZip(docs / "org.test.noinfo.zip", {{"org.test.noinfo/Contents/x", "x"}});
        // The property list can be parsed, but its top value is an array where the valid file
        // above has a dictionary.
        writeZip(docs / "org.test.badinfo.zip",
                 {{"org.test.badinfo/ContentInfo.plist", "<plist><array/></plist>"},
                  {"org.test.badinfo/Contents/x", "x"}});
        server_ = new TestServer("files", fixtures_->path() / "cert", fixtures_->path() / "docs");
    }
    static void TearDownTestSuite() {
        // The server goes before the directory it serves, and the base class last, the reverse of
        // the order in which they were set up.
        delete server_;
        delete fixtures_;
        AppRootsTest::TearDownTestSuite();
    }
    void SetUp() override {
        AppRootsTest::SetUp();
        // Without the server each download would fail for the wrong reason, so the test ends here
        // with a clear message.
        ASSERT_TRUE(server_->running()) << "the test server did not start";
        defaults_ = std::make_unique<UserDefaults>("content-test", Root("config") / "content-test.plist");
        // The address ends in a slash here, while the test of the running program sets it without
        // one. Both forms have to lead to the same archive.
        defaults_->setString(kContentServerAddressKey, server_->base() + "/");
        defaults_->setString(kContentCAFileKey, (fixtures_->path() / "cert" / "cert.pem").string());
        parse_ =
            std::make_unique<OrvaneParse>(*defaults_, Root("library") / "Resource",
                                          orvane::platform::foundation::NotificationCenter::defaultCenter());
        packs_ = std::make_unique<OrvaneAssetPackStore>(*defaults_, Root("bundle") / "AssetPacks",
                                                        Root("library") / "AssetPacks");
    }
    // Gives each test its own list over the fixture's settings, resource client and pack store.
    // Reports go to the default notification center, the place where the recorders listen. The
    // list must not outlive the fixture's members it was built from.
    std::unique_ptr<PXStoreItemList> listOf(std::vector<PXStoreItem> items) {
        return std::make_unique<PXStoreItemList>(
            *defaults_, orvane::platform::foundation::NotificationCenter::defaultCenter(), *parse_, *packs_,
            std::move(items));
    }
    // Downloads `identifier` as the package `name` and waits for its end; the reports seen.
    std::vector<Notification> download(const std::string& identifier, const std::string& name = kPackage,
                                       std::uint32_t storageType = 0) {
        // Listens before the download is started, so that the first report cannot be missed.
        NotificationRecorder recorder(kReports);
        auto list = listOf({PXStoreItem(identifier, name, storageType)});
        EXPECT_TRUE(list->downloadPackageArchive(name));
        // Keeps the main run loop turning until either end report has arrived. After 60 seconds it
        // gives up, and the false result fails the expectation instead of hanging the suite.
        EXPECT_TRUE(orvane::platform::foundation::RunLoop::main().runUntil(std::chrono::seconds(60), [&] {
            return recorder.count(kBramelStoreItemDownloadFinished) +
                       recorder.count(kBramelStoreItemDownloadFailed) >
                   0;
        }));
        // Stops whatever is still pending before the list goes out of scope.
        list->cancelAll();
        return recorder.seen();
    }
    // Storage type 0 puts a package in a folder of its own name. Type 1 packages go into the one
    // fixed folder below.
    static fs::path packageFolder() { return Root("group") / "Expansion" / kPackage; }
    static fs::path synthFolder() { return Root("group") / "Expansion" / "TundrelSamples"; }
    // is_empty throws when the folder does not exist, so a removed temporary folder also fails the
    // test.
    static bool tmpIsEmpty() { return fs::is_empty(Root("tmp")); }

    // Static because the suite-level set-up runs without a fixture object. They are plain pointers
    // so that TearDownTestSuite can choose the moment and the order of their deletion.
    static inline orvane::testing::TemporaryDirectory* fixtures_ = nullptr;
    static inline TestServer* server_ = nullptr;
    // Keep this first of the three: parse_ and packs_ are built from the settings, and members are
    // destroyed in reverse order, so the settings go last.
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<OrvaneParse> parse_;
    std::unique_ptr<OrvaneAssetPackStore> packs_;
};

// Picks the progress values of one kind of report in order of arrival. Each report with that name
// must carry a float, since the value is read without a check.
std::vector<float> progressOf(const std::vector<Notification>& seen, const std::string& name) {
    std::vector<float> values;
    for (const Notification& n : seen) {
        if (n.name == name) {
            values.push_back(*n.value<float>(kBramelStoreItemProgress));
        }
    }
    return values;
}

// Gives an empty text when nothing was reported, so the comparison in the caller fails cleanly
// instead of reading the back of an empty list.
std::string lastName(const std::vector<Notification>& seen) {
    return seen.empty() ? "" : seen.back().name;
}

TEST_F(PackageDownloadTest, ServerArchiveInstallsWithProgressThenFinished) {
    const auto seen = download("org.test.good");
    ASSERT_EQ(lastName(seen), kBramelStoreItemDownloadFinished);
    EXPECT_EQ(*seen.back().value<std::string>(kBramelStoreItemName), kPackage);
    EXPECT_EQ(*seen.back().value<std::string>(kBramelStoreItemNameIdentifier), "org.test.good");
    const std::vector<float> progress = progressOf(seen, kBramelStoreItemDownloadUpdated);
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but must not go back, and it has to end at exactly 1, not merely
    // near it.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    const std::vector<float> install = progressOf(seen, kBramelStoreItemInstallProgress);
    ASSERT_FALSE(install.empty());
    EXPECT_EQ(install.front(), 0.0f);
    EXPECT_EQ(install.back(), 1.0f);
    EXPECT_EQ(seen.front().name == kBramelStoreItemInstalling ||
                  seen.front().name == kBramelStoreItemDownloadUpdated,
              true);

    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(kPackageIndex));
    // A new list, not the one that did the download, has to find the package deployed.
    auto list = listOf({PXStoreItem("org.test.good", kPackage, 0)});
    EXPECT_TRUE(list->wasContentDeployed("org.test.good"));
    EXPECT_TRUE(list->isContentAllSet(*list->storeItemByItemName(kPackage)));
    for (const char* suffix : {"_mspara.bin.mod", "_smplpara.bin.mod", "_smpldata.bin.mod"}) {
        // The result is optional. An empty one counts as a pass here through value_or(true), and
        // through value_or(false) in the check of the information file, so only a definite wrong
        // answer fails either of them.
        EXPECT_EQ(FileManager::isExcludedFromBackup(packageFolder() / (stem() + suffix)).value_or(true),
                  true);
    }
    EXPECT_NE(FileManager::isExcludedFromBackup(packageFolder() / "ContentInfo.plist").value_or(false), true);
    EXPECT_TRUE(tmpIsEmpty());
    // A package without sample data never counts as deployed.
    auto other = listOf({PXStoreItem("org.test.other", "Factory Sounds", 0)});
    EXPECT_FALSE(other->wasContentDeployed("org.test.other"));
}

TEST_F(PackageDownloadTest, UnknownLengthReportsZeroUntilTheEnd) {
    const auto seen = download("org.test.nolength");
    // The text after the comparison is evaluated only when it fails, so a successful run never
    // reads the error from a report without one.
    ASSERT_EQ(lastName(seen), kBramelStoreItemDownloadFinished)
        << *seen.back().value<std::string>(kBramelStoreItemError);
    const std::vector<float> progress = progressOf(seen, kBramelStoreItemDownloadUpdated);
    // At least two reports are needed, or the loop would check nothing. Writing i + 1 < size
    // leaves the last value out without subtracting from an unsigned number.
    ASSERT_GE(progress.size(), 2u);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_EQ(progress[i], 0.0f);
    }
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(kPackageIndex));
}

// Each bad answer or archive posts "failed" and leaves the installed package and everything outside the
// temporary folder as it was.
TEST_F(PackageDownloadTest, BadAnswersAndArchivesChangeNothing) {
    // A good installation comes first, so that each failure has something to damage.
    ASSERT_EQ(lastName(download("org.test.good")), kBramelStoreItemDownloadFinished);
    orvane::testing::writeTextFile(Root("outside") / "keep", "keep");
    // Both hashes are taken once and compared after each identifier, so a change is blamed on the
    // first archive that made it. The last identifier, org.test.missing, has no file on the server
    // at all.
    const std::string before = folderHash(Root("group"));
    const std::string outsideBefore = folderHash(Root("outside"));
    for (const char* id : {"org.test.notfound", "org.test.truncated", "org.test.notazip",
                           "org.test.wrongroot", "org.test.dotdot", "org.test.absolute", "org.test.symlink",
                           "org.test.noinfo", "org.test.badinfo", "org.test.missing"}) {
        const auto seen = download(id);
        // Guards the reads of the last report below, and ends the test when a download gave no
        // report.
        ASSERT_FALSE(seen.empty()) << id;
        EXPECT_EQ(lastName(seen), kBramelStoreItemDownloadFailed) << id;
        EXPECT_FALSE(seen.back().value<std::string>(kBramelStoreItemError)->empty()) << id;
        EXPECT_EQ(*seen.back().value<std::string>(kBramelStoreItemNameIdentifier), id);
        EXPECT_EQ(folderHash(Root("group")), before) << id;
        EXPECT_EQ(folderHash(Root("outside")), outsideBefore) << id;
        EXPECT_TRUE(tmpIsEmpty()) << id;
        for (const auto& p : progressOf(seen, kBramelStoreItemDownloadUpdated)) {
            EXPECT_TRUE(p >= 0.0f && p <= 1.0f) << id;
        }
    }
    // The folder above the group root is not covered by the hash of the group folder, so a file
    // that climbed out to there is looked for by name.
    EXPECT_FALSE(fs::exists(Root("group").parent_path() / "evil"));
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(kPackageIndex));
}

TEST_F(PackageDownloadTest, CancelledDownloadFailsAndInstallsNothing) {
    NotificationRecorder recorder(kReports);
    auto list = listOf({PXStoreItem("org.test.slow", kPackage, 0)});
    ASSERT_TRUE(list->downloadPackageArchive(kPackage));
    // Waits for the first progress report, because the report carries the task that is to be
    // cancelled. The slow answer leaves time to cancel before the archive is complete.
    ASSERT_TRUE(recorder.waitFor(kBramelStoreItemDownloadUpdated));
    const auto seen = recorder.seen();
    // Observers receive the shared task itself, so cancelling goes through the report and not
    // through the list. The list must still notice and post the failure.
    const auto* task = seen.front().value<std::shared_ptr<DownloadTask>>(kBramelStoreItemSKDownload);
    ASSERT_NE(task, nullptr);
    (*task)->cancel();
    ASSERT_TRUE(recorder.waitFor(kBramelStoreItemDownloadFailed));
    EXPECT_EQ(recorder.count(kBramelStoreItemDownloadFinished), 0u);
    EXPECT_EQ(recorder.count(kBramelStoreItemInstalling), 0u);
    // Not even an empty package folder may be left, since cancelling comes before any
    // installation.
    EXPECT_FALSE(fs::exists(packageFolder()));
    // Ends the remaining work first, so the check of the temporary folder sees its final state.
    list->cancelAll();
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(PackageDownloadTest, WithoutServerOrItemNothingStarts) {
    NotificationRecorder recorder(kReports);
    auto list = listOf({PXStoreItem("org.test.good", kPackage, 0)});
    // A name without an item only returns false. The two settings errors after it also post a
    // failure each, which is why exactly two reports are expected in the end.
    EXPECT_FALSE(list->downloadPackageArchive("No Such Package"));
    defaults_->setString(kContentServerAddressKey, "");
    EXPECT_FALSE(list->downloadPackageArchive(kPackage));
    defaults_->setString(kContentServerAddressKey, "http://127.0.0.1:1");
    EXPECT_FALSE(list->downloadPackageArchive(kPackage));
    // The result of the wait is not checked here: on a timeout the size assertion below fails.
    orvane::platform::foundation::RunLoop::main().runUntil(
        std::chrono::seconds(10), [&] { return recorder.count(kBramelStoreItemDownloadFailed) == 2; });
    const auto seen = recorder.seen();
    ASSERT_EQ(seen.size(), 2u);
    // The reports arrive in the order of the calls. The first must name the missing setting and
    // the second the required scheme, so a user can tell the two mistakes apart.
    EXPECT_NE(seen[0].value<std::string>(kBramelStoreItemError)->find("content_server_address"),
              std::string::npos);
    EXPECT_NE(seen[1].value<std::string>(kBramelStoreItemError)->find("https"), std::string::npos);
    EXPECT_FALSE(fs::exists(packageFolder()));
}

TEST_F(PackageDownloadTest, ReinstallReplacesListedItemsAndKeepsUnlistedOnes) {
    ASSERT_EQ(lastName(download("org.test.first")), kBramelStoreItemDownloadFinished);
    ASSERT_TRUE(fs::exists(packageFolder() / "old-a"));
    // Put in the package folder by hand and named in neither information file, so the
    // reinstallation has to leave it alone.
    orvane::testing::writeTextFile(packageFolder() / "unlisted.txt", "mine");
    orvane::testing::writeTextFile(Root("outside") / "victim" / "file", "keep");
    // "linked" is in the first package's list, so the reinstallation will remove it. As a link to
    // a folder it shows whether the removal takes only the link or follows it into the target.
    fs::create_directory_symlink(Root("outside") / "victim", packageFolder() / "linked");
    // Lies where the listed "../victim.txt" points when joined to the package folder. It also
    // stands for the parent folder, which the listed ".." would remove.
    orvane::testing::writeTextFile(packageFolder().parent_path() / "victim.txt", "keep");

    ASSERT_EQ(lastName(download("org.test.second")), kBramelStoreItemDownloadFinished);
    EXPECT_FALSE(fs::exists(packageFolder() / "old-a"));
    // symlink_status looks at the link itself. A plain exists follows the link, and would also say
    // false for a link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(packageFolder() / "linked")));
    EXPECT_TRUE(fs::exists(Root("outside") / "victim" / "file"));
    EXPECT_TRUE(fs::exists(packageFolder().parent_path() / "victim.txt"));
    EXPECT_EQ(orvane::testing::readTextFile(packageFolder() / "unlisted.txt"), "mine");
    EXPECT_EQ(orvane::testing::readTextFile(packageFolder() / "shared"), "item shared\n");
    EXPECT_TRUE(fs::exists(packageFolder() / "new-b"));
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(kPackageIndex));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(packageFolder())) {
        names.insert(entry.path().filename().string());
    }
    // The exact set of seven names proves that nothing else is left over, such as a backup or a
    // half-moved item.
    EXPECT_EQ(names, (std::set<std::string>{stem() + "_mspara.bin.mod", stem() + "_smplpara.bin.mod",
                                            stem() + "_smpldata.bin.mod", "ContentInfo.plist", "new-b",
                                            "shared", "unlisted.txt"}));
}

TEST_F(PackageDownloadTest, SynthesizerPackagesShareOneFolder) {
    // Storage type 1 sends both packages to the shared folder, the second on top of the first.
    ASSERT_EQ(lastName(download("org.test.synth1", "Guest Series 1", 1)), kBramelStoreItemDownloadFinished);
    ASSERT_EQ(lastName(download("org.test.synth2", "Guest Series 2", 1)), kBramelStoreItemDownloadFinished);
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(0x10000));
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(0x10001));
    // The first package's samples survive the second installation because its information file
    // listed only "synth1-only". Had it listed the sample folder, installing the second package
    // would have removed it.
    EXPECT_TRUE(fs::is_directory(synthFolder() / "0 Samples"));
    EXPECT_TRUE(fs::is_directory(synthFolder() / "1 Samples"));
    // What the first package's information file listed went; the second's information file is kept.
    EXPECT_FALSE(fs::exists(synthFolder() / "synth1-only"));
    EXPECT_NE(orvane::testing::readTextFile(synthFolder() / "ContentInfo.plist").find("org.test.synth2"),
              std::string::npos);
}

TEST_F(PackageDownloadTest, UnknownStorageTypeReportsPathIsNilAndTouchesNothing) {
    // Storage type 2 belongs to neither of the two known folders, so no destination can be worked
    // out.
    auto list = listOf({PXStoreItem("org.test.type2", kPackage, 2)});
    orvane::testing::TemporaryDirectory download;
    // The archive is unpacked by hand because the test calls the installation step directly,
    // without a download.
    ASSERT_TRUE(orvane::platform::foundation::ZipArchive::extract(
        fixtures_->path() / "docs" / "orvane" / "org.test.good.zip", download.path()));
    const std::string before = folderHash(Root("group"));
    const auto error = list->deployPackageFolder("org.test.type2", download.path() / "org.test.good");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, -1000);
    EXPECT_EQ(error->description,
              "Path is nil for item Chamber String Ensemble on identifier org.test.type2");
    EXPECT_EQ(folderHash(Root("group")), before);
    // The unpacked folder is still whole: the refusal comes before anything is moved out of it.
    EXPECT_TRUE(fs::exists(download.path() / "org.test.good" / "Contents" / (stem() + "_smpldata.bin.mod")));
    // An identifier without an item reads the same way.
    EXPECT_EQ(list->deployPackageFolder("org.test.none", download.path() / "org.test.good")->code, -1000);
}

// Route 1: a shipped pack installs at once; a missing one is fetched as "<tag>.zip" and cached.
TEST_F(PackageDownloadTest, AssetPacksInstallFromTheBundleOrTheServer) {
    const std::string tag = std::string("Sound_") + kPackage;
    // The shipped pack is a folder named by the tag with the package's zip inside. The top folder
    // in that zip is the package name here, not the identifier as in the server archives.
    ASSERT_TRUE(generateArchive(
        {"--archive", (Root("bundle") / "AssetPacks" / tag / (std::string(kPackage) + ".zip")).string(),
         "--root", kPackage, "--pcm-index", "16", "--only", "9"}));
    auto list = listOf({PXStoreItem("org.test.pack", kPackage, 0)});
    NotificationRecorder recorder(kReports);
    // Optional, so that a handler that was never called differs from one called with false.
    std::optional<bool> cancelled;
    list->deployContentViaODR(*list->storeItemByItemName(kPackage), [&](bool c) { cancelled = c; });
    // Checked right after the call without running the loop: for a shipped pack the handler has to
    // be called before deployContentViaODR returns.
    EXPECT_EQ(cancelled, std::optional<bool>(false));
    ASSERT_TRUE(recorder.waitFor(kBramelStoreItemDownloadFinished));
    // Nothing was transferred, so no download progress may be reported, only the end.
    EXPECT_EQ(recorder.count(kBramelStoreItemDownloadUpdated), 0u);
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(kPackageIndex));

    // Fetched: the server's pack is a folder named by the tag holding the package's archive.
    const std::string synthTag = "Sound_Guest Series 2";
    const fs::path staging = fixtures_->path() / "packstaging" / synthTag;
    ASSERT_TRUE(generateArchive({"--archive", (staging / "Guest Series 2.zip").string(), "--root",
                                 "Guest Series 2", "--pcm-index", "65537", "--only", "9"}));
    fs::create_directories(fixtures_->path() / "docs" / "orvane" / "packs");
    // Made while the server is already running, which must find the new file on request.
    ASSERT_TRUE(orvane::platform::foundation::ZipArchive::createFromFolder(
        staging, fixtures_->path() / "docs" / "orvane" / "packs" / (synthTag + ".zip")));
    auto synth = listOf({PXStoreItem("org.test.synthpack", "Guest Series 2", 1)});
    NotificationRecorder second(kReports);
    bool handled = false;
    synth->deployContentViaODR(*synth->storeItemByItemName("Guest Series 2"), [&](bool c) {
        EXPECT_FALSE(c);
        handled = true;
    });
    ASSERT_TRUE(second.waitFor(kBramelStoreItemDownloadFinished));
    // The handler writes to a local variable by reference, so the store's pending work is finished
    // before that variable is read and before the test returns.
    packs_->drain();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(0x10001));
    EXPECT_TRUE(fs::is_directory(Root("library") / "AssetPacks" / synthTag));
    EXPECT_TRUE(packs_->conditionallyAvailable(synthTag).has_value());
    // The same pack reached through a parent step must be refused, although the plain tag is
    // available. Otherwise a tag could name folders outside the cache.
    EXPECT_FALSE(packs_->conditionallyAvailable("../" + synthTag).has_value());
}

// Route 0: a scripted store reports progress and a finished download; the list posts and installs.
class ScriptedHostedContent : public HostedContentService {
public:
    // Only keeps the pointer and sends nothing by itself. The test plays the store by calling the
    // observer directly, which is why observer_ is public.
    void setObserver(HostedContentObserver* observer) override { observer_ = observer; }
    // Knows a single product, so a request for another identifier gets the empty answer.
    std::optional<HostedContentProduct> product(const std::string& identifier) override {
        if (identifier != "org.test.hosted") {
            return std::nullopt;
        }
        return HostedContentProduct{"1.2", 123456};
    }
    HostedContentObserver* observer_ = nullptr;
};

TEST_F(PackageDownloadTest, HostedContentReportsReachTheListAndInstall) {
    // The store hands over an unpacked folder instead of an archive, so the archive is extracted
    // first.
    orvane::testing::TemporaryDirectory hosted;
    ASSERT_TRUE(orvane::platform::foundation::ZipArchive::extract(
        fixtures_->path() / "docs" / "orvane" / "org.test.good.zip", hosted.path()));
    ScriptedHostedContent store;
    auto list = listOf({PXStoreItem("org.test.hosted", kPackage, 0)});
    list->setHostedContentService(&store);
    // Setting the service must make the list its observer, since the calls below reach the list
    // through this pointer.
    ASSERT_EQ(store.observer_, list.get());
    EXPECT_EQ(list->version(*list->storeItemByItemName(kPackage)), "1.2");
    EXPECT_EQ(list->size(*list->storeItemByItemName(kPackage)), 123456);
    EXPECT_FALSE(store.observer_->wasContentDeployed("org.test.hosted"));
    NotificationRecorder recorder(kReports);
    store.observer_->storeDownloadUpdated({"org.test.hosted", 0.5f, {}, {}});
    // An identifier without an item is still posted, with an empty name, and the undefined
    // progress is turned into 0 before observers see it.
    store.observer_->storeDownloadUpdated({"org.unknown", std::nanf(""), {}, {}});
    // The path is the package's top folder, the one holding ContentInfo.plist and Contents, not
    // the folder it was extracted into.
    store.observer_->storeDownloadFinished({"org.test.hosted", 1.0f, hosted.path() / "org.test.good", {}});
    ASSERT_TRUE(recorder.waitFor(kBramelStoreItemDownloadFinished));
    const auto seen = recorder.seen();
    EXPECT_EQ(*seen[0].value<std::string>(kBramelStoreItemName), kPackage);
    EXPECT_EQ(*seen[0].value<float>(kBramelStoreItemProgress), 0.5f);
    EXPECT_EQ(*seen[1].value<std::string>(kBramelStoreItemName), "");
    EXPECT_EQ(*seen[1].value<float>(kBramelStoreItemProgress), 0.0f); // never NaN
    EXPECT_TRUE(store.observer_->wasContentDeployed("org.test.hosted"));
    // Taking the service away must also clear its pointer to the list, or a store that lives
    // longer would call a destroyed object.
    list->setHostedContentService(nullptr);
    EXPECT_EQ(store.observer_, nullptr);
}

// The program a user starts: with the content server and the backend set in its settings, it installs
// a package asked for on its command line where both deliverables look, reports its audio set-up once
// and keeps the backend's resource files; the client key never reaches its output.
TEST_F(PackageDownloadTest, RunningProgramInstallsPackagesAndUsesTheBackend) {
    // The program is looked for in the working directory, and the test is skipped, not failed,
    // when it is not there.
    const fs::path program = fs::current_path() / "orvane";
    if (!fs::exists(program)) {
        GTEST_SKIP() << "the program is not built at " << program;
    }
    const fs::path docs = fixtures_->path() / "docs" / "orvane";
    // Only the package name is given on the command line, so the program itself has to arrive at
    // this identifier for the archive to be found.
    const std::string identifier = "org.orvane.content.chamber-string-ensemble";
    ASSERT_TRUE(generateArchive({"--archive", (docs / (identifier + ".zip")).string(), "--root", identifier,
                                 "--pcm-index", "16", "--only", "9"}));
    const fs::path cert = fixtures_->path() / "cert" / "cert.pem";
    const fs::path backendFiles = fixtures_->path() / "backendfiles";
    orvane::testing::writeTextFile(backendFiles / "info.json", "{}\n");
    TestServer backend("backend", fixtures_->path() / "cert", backendFiles);
    ASSERT_TRUE(backend.running());
    // The seeded record points back to the backend for its file. With name "info", extension
    // "json" and version "3", the program is expected to store it as info.json.3.
    orvane::contenttest::serverRequest(
        backend.base(), cert, "POST", "/_seed/Resource",
        "[{\"name\": \"info\", \"ext\": \"json\", \"version\": \"3\", \"data\": {\"url\": \"" +
            backend.base() + "/files/info.json\"}}]");
    orvane::testing::TemporaryDirectory home;
    {
        // The inner block ends this object before the program starts, so the two never work on the
        // settings file at the same time.
        UserDefaults settings(
            orvane::platform::foundation::kStandardSuiteName,
            home.path() / "config" /
                (UserDefaults::fileNameForSuite(orvane::platform::foundation::kStandardSuiteName) +
                 orvane::platform::foundation::kSuiteFileExtension));
        settings.setString(kContentServerAddressKey, server_->base());
        settings.setString(kContentCAFileKey, cert.string());
        settings.setString("backend_server_address", backend.base());
        settings.setString("backend_application_id", "program-test");
        settings.setString("backend_client_key", "program-test-client-value");
    }
    const fs::path log = home.path() / "orvane.log";
    // Everything the child needs is made before the fork: it only opens, duplicates and executes.
    std::vector<std::string> environment;
    // The child's environment is built from nothing instead of inherited. Each folder lies under
    // the temporary home, which keeps the run away from the user's own settings and files.
    for (const auto& [name, folder] :
         std::vector<std::pair<const char*, const char*>>{{"HOME", ""},
                                                          {"ORVANE_CONFIG_DIR", "config"},
                                                          {"ORVANE_LIBRARY_DIR", "Library"},
                                                          {"ORVANE_DOCUMENTS_DIR", "Documents"},
                                                          {"ORVANE_APP_GROUP_DIR", "group"},
                                                          {"ORVANE_TMPDIR", "tmp"}}) {
        environment.push_back(std::string(name) + "=" + (home.path() / folder).string());
    }
    for (const char* keep : {"PATH", "LANG"}) {
        if (const char* value = std::getenv(keep)) {
            environment.push_back(std::string(keep) + "=" + value);
        }
    }
    // Holds pointers into the strings of environment, so it is filled only after the last string
    // was added. Growing that vector afterwards could move the strings and leave these pointers
    // dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    // execle finds the end of the environment by this null pointer.
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    // Both output streams of the child go to the log, the only way the parent sees them. If the
    // program cannot be started, _exit ends the child at once with 127, so it does not run the
    // test program's exit handlers or go on with the tests as a second process.
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execle(program.c_str(), program.c_str(), "--headless", "--audio-api", "offline",
                 "--download-package", kPackage, static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const fs::path installed = home.path() / "group" / "Expansion" / kPackage;
    bool done = false;
    // At most 1200 rounds with a pause of 100 ms each, so about two minutes plus the time of the
    // requests.
    for (int i = 0; i < 1200 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string output = orvane::testing::readTextFile(log);
        const std::string dsp =
            orvane::contenttest::serverRequest(backend.base(), cert, "GET", "/_objects/DSP");
        // The three results come about independently and in no fixed order, so a round counts only
        // when all are there: the installation message, the audio record at the backend and the
        // stored resource file.
        done = output.find("is installed") != std::string::npos && dsp.find("latency") != std::string::npos &&
               fs::exists(home.path() / "Library" / "Resource" / "info.json.3");
        // A reported failure is final, so there is no use in waiting out the remaining rounds.
        if (output.find("was not installed") != std::string::npos) {
            break;
        }
    }
    // The child is ended before the log is read for the last time, so the text cannot grow any
    // more and includes what the program writes while stopping.
    orvane::testing::endChild(pid, SIGTERM, std::chrono::seconds(60));
    const std::string output = orvane::testing::readTextFile(log);
    EXPECT_TRUE(done) << output;
    for (const char* suffix : {"_mspara.bin.mod", "_smplpara.bin.mod", "_smpldata.bin.mod"}) {
        // file_size throws for a missing file, so this checks that each file exists as well as
        // that it holds data.
        EXPECT_GT(fs::file_size(installed / (stem() + suffix)), 0u) << suffix;
    }
    // This alone would also pass if the value were never used. The backend's own log must contain
    // it, which proves that the program did send it.
    EXPECT_EQ(output.find("program-test-client-value"), std::string::npos);
    EXPECT_EQ(orvane::contenttest::serverRequest(backend.base(), cert, "GET", "/_log")
                      .find("program-test-client-value") != std::string::npos,
              true); // it travels as the request header only
}

} // namespace
