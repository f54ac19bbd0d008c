// The sample file manager and path resolver against packages laid out in a temporary container and a
// temporary bundle: folder table, install checks, numbered sample-set folders, the path cache, removal,
// migration, links that are never followed, and the shared version keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/container/OrvaneAppGroupContainer.h"
#include "core/content/ContentManifest.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "platform/foundation/FileManager.h"
#include "tests/core/container/ContainerTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using Code = OrvaneInternalErrorCode;
using orvane::testing::TemporaryDirectory;
using orvane::testing::writeTextFile;
using vesk::bramel::PCM::PathResolver;

// One container, bundle and config folder for the whole run (the container root is found once per
// process); each test starts from empty folders.
class FileManagerTest : public ::testing::Test {
protected:
    // The variables must be set before anything asks for the container, because its root is looked
    // up once and then kept. That is also why the folders stay at the same paths for every test
    // and only their content is cleared.
    static void SetUpTestSuite() {
        temp_ = new TemporaryDirectory();
        ::setenv("ORVANE_APP_GROUP_DIR", (temp_->path() / "group").string().c_str(), 1);
        ::setenv("ORVANE_BUNDLE_DIR", (temp_->path() / "bundle").string().c_str(), 1);
        ::setenv("ORVANE_CONFIG_DIR", (temp_->path() / "config").string().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete temp_;
        temp_ = nullptr;
    }
    void SetUp() override {
        for (const char* folder : {"group", "bundle", "config"}) {
            fs::remove_all(temp_->path() / folder);
            fs::create_directories(temp_->path() / folder);
        }
        // A fatal failure in SetUp skips the test's body, so no test runs without a container.
        ASSERT_NE(OrvanePCMFileManager::sharedOrvaneContainer(), nullptr);
    }
    static fs::path Root() { return temp_->path() / "group"; }
    static fs::path Bundle() { return temp_->path() / "bundle"; }
    // The result is used without a check, so the index must be one the manifest lists.
    static std::string Title(int index) {
        return orvane::content::ContentManifest::Shared().FindByPcmIndex(index)->title;
    }
    // Writes the package's three files (with the given sizes) into its container folder.
    static fs::path Install(int index, std::size_t size = 4, int emptyFile = -1) {
        // emptyFile picks one of the three files, 0 to 2, to be written with no bytes; the default
        // of -1 matches none. Calling this again for the same index overwrites the files, which
        // turns a broken install into a good one.
        const fs::path folder = Root() / OrvanePCMFileManager::relativePCMDirectory(index);
        const auto names = OrvanePCMFileNames::GetAllFileName(index);
        for (int i = 0; i < 3; ++i) {
            writeTextFile(folder / names[i], i == emptyFile ? std::string() : std::string(size, 'x'));
        }
        return folder;
    }
    static inline TemporaryDirectory* temp_ = nullptr;
};

TEST_F(FileManagerTest, FolderTableAndCodeFourteenForIndicesOutsideIt) {
    ReportRecorder recorder;
    EXPECT_EQ(OrvanePCMFileManager::relativePCMDirectory(0), "Preset");
    EXPECT_TRUE(recorder.reports.empty());
    for (std::uint64_t index : {1, 7, 9, 22, 25}) {
        const std::string folder = OrvanePCMFileManager::relativePCMDirectory(index);
        EXPECT_EQ(folder, "Expansion/" + Title(static_cast<int>(index)));
        // "Expansion/" is 10 characters long, so the search starts at the title itself and finds
        // only a slash inside it.
        EXPECT_EQ(folder.find('/', 10), std::string::npos) << "a title must be one folder name: " << folder;
    }
    // These are a gap in the table, an index past its end and a numbered sample set, whose folder
    // is found by getTundrelPCMFolder instead.
    for (std::uint64_t index : {8ull, 26ull, 0x10003ull}) {
        // The reporter's memory of reported errors and the recorder are both emptied for each
        // index, so that the same code can be reported again and exactly one report is expected
        // every time.
        OrvaneErrorReporter::sharedInstance().setReportedErrors({});
        recorder.reports.clear();
        EXPECT_EQ(OrvanePCMFileManager::relativePCMDirectory(index), "Expansion/Unknown");
        ASSERT_EQ(recorder.codes(), std::vector<Code>{Code::AppGroupResourceInvalidExpansionDirectory})
            << index;
    }
    EXPECT_EQ(OrvanePCMFileManager::relativeTagPath("a.bin"), "Preset/a.bin");
    EXPECT_EQ(OrvanePCMFileManager::absoluteTagPath("a.bin"), (Root() / "Preset" / "a.bin").string());
    EXPECT_EQ(OrvanePCMFileManager::expansionTundrelDirectory(),
              (Root() / "Expansion" / "TundrelSamples").string());
    EXPECT_FALSE(OrvanePCMFileManager::expansionDirectory(std::nullopt).has_value());
}

TEST_F(FileManagerTest, InstallCheckNeedsThreeNonEmptyFilesWithoutLinks) {
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(1));
    // All three files are there, but the last one is empty, which is enough to fail the check.
    Install(1, 4, 2);
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(1));
    Install(1);
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(1));
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(1, nullptr));
    // Files of index 23 or the foreign set 8 in their folders never count.
    Install(23);
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(23));
    // A package folder that is a link to a real folder with the files is not followed.
    const fs::path real = temp_->path() / "elsewhere";
    // The link's target lies outside the container and holds all three files with data, so the
    // link is the only reason left for the check to fail.
    fs::create_directories(real);
    for (const std::string& name : OrvanePCMFileNames::GetAllFileName(2)) {
        writeTextFile(real / name, "data");
    }
    fs::create_directories(Root() / "Expansion");
    fs::create_directory_symlink(real, Root() / OrvanePCMFileManager::relativePCMDirectory(2));
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(2));
    EXPECT_EQ(OrvanePCMFileManager::resolveSharedPCMFilePath(OrvanePCMFileNames::GetAllFileName(2)[0], 2),
              std::nullopt);
    // Removing it takes the link away and leaves what it pointed at.
    EXPECT_TRUE(OrvanePCMFileManager::removeSharedPCM(2));
    // symlink_status looks at the link itself. Plain fs::exists follows it and would also say
    // false for a link that is still there but points at nothing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() / OrvanePCMFileManager::relativePCMDirectory(2))));
    EXPECT_TRUE(fs::exists(real / OrvanePCMFileNames::GetAllFileName(2)[0]));
}

TEST_F(FileManagerTest, NumberedSampleSetFolders) {
    const fs::path samples = Root() / "Expansion" / "TundrelSamples";
    // The folders cover the ways a name can match or fail: a number with text after it, leading
    // zeros, a letter before the digit, and a number too large for 32 bits, which must not upset
    // the search for the others. The file and the link carry good numbers but are not real
    // folders, so sets 4 and 6 count as not installed.
    fs::create_directories(samples / "3 Bright Set");
    fs::create_directories(samples / "007");
    fs::create_directories(samples / "x5");
    fs::create_directories(samples / "99999999999 Huge");
    writeTextFile(samples / "4 notes.txt", "a file, not a folder");
    fs::create_directory_symlink(samples / "3 Bright Set", samples / "6 Link");
    // The low part of the index is the set number: 0x10003 is set 3 and finds the folder whose
    // name starts with 3.
    EXPECT_EQ(OrvanePCMFileManager::getTundrelPCMFolder(0x10003), (samples / "3 Bright Set").string());
    // The folder is empty here, so for a numbered set the folder alone counts as installed, unlike
    // a package, which needs its three files.
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(0x10003));
    EXPECT_EQ(OrvanePCMFileManager::getTundrelPCMFolder(0x10007), (samples / "007").string());
    EXPECT_FALSE(OrvanePCMFileManager::getTundrelPCMFolder(0x10005).has_value());
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(0x10004));
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(0x10006));
    // Without the 0x10000 part, 3 is an ordinary package index and has no numbered folder, even
    // though one for set 3 exists.
    EXPECT_FALSE(OrvanePCMFileManager::getTundrelPCMFolder(3).has_value());
    EXPECT_EQ(PathResolver::ResolveTundrelPath(), samples.string());
    // With two candidates the first one the listing gives wins.
    fs::create_directories(samples / "3b");
    std::string first;
    // The order of a directory listing is not specified, so the expected folder is taken from a
    // listing of the same directory and not written down.
    for (const auto& entry : fs::directory_iterator(samples)) {
        const std::string name = entry.path().filename().string();
        if (first.empty() && (name == "3b" || name == "3 Bright Set")) {
            first = entry.path().string();
        }
    }
    EXPECT_EQ(OrvanePCMFileManager::getTundrelPCMFolder(0x10003), first);
    EXPECT_TRUE(OrvanePCMFileManager::removeTundrelPCM(0x10007));
    EXPECT_FALSE(fs::exists(samples / "007"));
    // A second removal finds no folder and returns false. removeSharedPCM differs: it returns true
    // when nothing is installed.
    EXPECT_FALSE(OrvanePCMFileManager::removeTundrelPCM(0x10007));
}

TEST_F(FileManagerTest, ResolvedPathsAreCachedFailuresAreNotAndTheBundleComesFirst) {
    const auto names = OrvanePCMFileNames::GetAllFileName(3);
    // This failed lookup must not be remembered, or the same call after the install would still
    // give an empty path.
    EXPECT_EQ(PathResolver::ResolvePath(3, names[1].c_str()), "");
    const fs::path folder = Install(3);
    EXPECT_EQ(PathResolver::ResolvePath(3, names[1].c_str()), (folder / names[1]).string());
    fs::remove(folder / names[1]);
    // The file is gone by now, so only the cache can give this path. A caller may thus get a path
    // to a file that no longer exists.
    EXPECT_EQ(PathResolver::ResolvePath(3, names[1].c_str()), (folder / names[1]).string());
    // A name the package does not have is not found even in an installed package folder's neighbour.
    EXPECT_EQ(PathResolver::ResolvePath(3, "other.bin"), "");
    EXPECT_EQ(PathResolver::ResolvePath(3, nullptr), "");
    EXPECT_EQ(OrvanePCMFileManager::resolveSharedPCMFilePath(names[0], -1), std::nullopt);
    // A file the bundle holds resolves to the bundle's copy.
    Install(4);
    // Both the bundle and the container have the file now, so the result shows which is asked
    // first. Index 4 has not been resolved earlier in this test, which keeps the cache out of the
    // answer.
    writeTextFile(Bundle() / OrvanePCMFileNames::GetAllFileName(4)[2], "bundled");
    EXPECT_EQ(PathResolver::ResolvePath(4, OrvanePCMFileNames::GetAllFileName(4)[2].c_str()),
              (Bundle() / OrvanePCMFileNames::GetAllFileName(4)[2]).string());
}

TEST_F(FileManagerTest, RemovalMigrationAndBackupExclusion) {
    ReportRecorder recorder;
    EXPECT_TRUE(OrvanePCMFileManager::removeSharedPCM(5));   // nothing installed
    EXPECT_FALSE(OrvanePCMFileManager::removeSharedPCM(30)); // no stem
    const fs::path folder = Install(5);
    // A file outside the package's three shows that removal takes the whole folder and not just
    // the known names.
    writeTextFile(folder / "extra.txt", "kept until the folder goes");
    EXPECT_TRUE(OrvanePCMFileManager::removeSharedPCM(5));
    EXPECT_FALSE(fs::exists(folder));

    // Files in the older folders move into the current ones.
    const auto names = OrvanePCMFileNames::GetAllFileName(6);
    // Only the parent folder's name differs between the old and the current layout; the title and
    // the file names stay the same.
    const fs::path older = Root() / "Expansion_iPhone" / Title(6);
    for (const std::string& name : names) {
        writeTextFile(older / name, "old");
    }
    writeTextFile(Root() / "Preset_iPhone" / OrvanePCMFileNames::GetAllFileName(0)[0], "old preset");
    // One call moves both the expansion package and the preset file. The old path is checked as
    // well, since a copy would leave the file in both places.
    EXPECT_TRUE(OrvanePCMFileManager::replaceOrvaneStandardFiles());
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(6));
    EXPECT_FALSE(fs::exists(older / names[0]));
    EXPECT_TRUE(fs::exists(Root() / "Preset" / OrvanePCMFileNames::GetAllFileName(0)[0]));

    OrvanePCMFileManager::excludeAllFilesFromBackup();
    const auto flag = orvane::platform::foundation::FileManager::isExcludedFromBackup(
        Root() / OrvanePCMFileManager::relativePCMDirectory(6) / names[1]);
    // The flag has no value when it cannot be read, and then there is nothing to compare; where it
    // can be read it must be set.
    if (flag.has_value()) {
        EXPECT_TRUE(*flag);
    }
}

TEST_F(FileManagerTest, SharedVersionKeysAndSpace) {
    EXPECT_FALSE(OrvanePCMFileManager::groupVersion().has_value());
    OrvanePCMFileManager::writeGroupVersion("1.2.0");
    OrvanePCMFileManager::writeInstalledVersion("1.1.0");
    OrvanePCMFileManager::writeOrvaneDetected(true);
    EXPECT_EQ(OrvanePCMFileManager::groupVersion(), "1.2.0");
    EXPECT_EQ(OrvanePCMFileManager::installedVersion(), "1.1.0");
    EXPECT_TRUE(OrvanePCMFileManager::isOrvaneDetected());
    // This clears the two version keys but leaves the detected flag, which has its own removal
    // below.
    OrvanePCMFileManager::removeAllVersionInfo();
    EXPECT_FALSE(OrvanePCMFileManager::groupVersion().has_value());
    EXPECT_FALSE(OrvanePCMFileManager::installedVersion().has_value());
    EXPECT_TRUE(OrvanePCMFileManager::isOrvaneDetected());
    OrvanePCMFileManager::removeOrvaneDetected();
    EXPECT_FALSE(OrvanePCMFileManager::isOrvaneDetected());

    // The number is 2 to the power of 30, so a gigabyte here means 1024 * 1024 * 1024 bytes. A
    // float holds it exactly, which allows the comparison without a tolerance.
    EXPECT_EQ(OrvanePCMFileManager::GigabytesFromBytes(1073741824.0f), 1.0f);
    EXPECT_GT(OrvanePCMFileManager::availableSharedContainerSpaceInBytes(), 0.0f);
    // A path that does not exist counts as no free space, so the caller gets 0 and not an error.
    EXPECT_EQ(OrvanePCMFileManager::FreeBytesOf((Root() / "missing").string()), 0.0f);
}

} // namespace
