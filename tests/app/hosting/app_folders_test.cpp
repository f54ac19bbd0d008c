// The app's folders and its hand-over to the plug-in, all under temporary roots: folder creation, the
// private edit buffer, the user program upload (replaced by rename), the sample path resolver's
// precedence, resources the backend may replace, the shared preset installation and the once-per-run
// error reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/hosting/AppPathResolver.h"
#include "app/hosting/OrvaneAUv3ExtensionCompanion.h"
#include "app/hosting/OrvaneAppErrorReporting.h"
#include "app/hosting/OrvaneAppSharedPreset.h"
#include "app/hosting/OrvaneCloudResource.h"
#include "app/hosting/VOApplicationPaths.h"
#include "core/container/OrvaneErrorReporter.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/PathResolver.h"
#include "tests/app/hosting/AppFileTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using orvane::testing::readTextFile;
using orvane::testing::writeTextFile;
using vesk::bramel::PCM::AppPathResolver;
using vesk::morv::OrvaneApplicationPaths;
using vesk::morv::OrvaneAUv3ExtensionCompanion;
using vesk::morv::VOApplicationPaths;

using AppFoldersTest = orvane::testsupport::AppRootsTest;

TEST_F(AppFoldersTest, FoldersSitUnderTheirRootsAndAreMadeWhenAskedFor) {
    EXPECT_EQ(VOApplicationPaths::applicationDocumentsDirectory(), Root("docs").string());
    EXPECT_EQ(OrvaneApplicationPaths::documentsDirectory(), Root("docs").string());
    EXPECT_EQ(VOApplicationPaths::applicationHiddenDataDirectory(), Root("library").string());
    EXPECT_EQ(OrvaneApplicationPaths::hiddenDataDirectory(), Root("library").string());

    // The two getters below are called before their directory checks, because the folder has to be
    // there once its path has been handed out. The paths are compared as exact strings, so a
    // trailing slash would fail.
    EXPECT_EQ(VOApplicationPaths::applicationVoicingBackupDirectory(), (Root("docs") / "Backup").string());
    EXPECT_TRUE(fs::is_directory(Root("docs") / "Backup"));
    EXPECT_EQ(VOApplicationPaths::applicationUserProgramsDirectory(),
              (Root("library") / "User Programs").string());
    EXPECT_TRUE(fs::is_directory(Root("library") / "User Programs"));
    EXPECT_EQ(VOApplicationPaths::userProgramFilePath("BramelAPiano"),
              (Root("library") / "User Programs" / "BramelAPiano_User.prog").string());
    // The name becomes the front part of a file name, as in BramelAPiano_User.prog. An empty name,
    // a dot name or one holding a separator gives an empty string instead of a path.
    for (const char* bad : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(VOApplicationPaths::userProgramFilePath(bad), "") << bad;
    }

    const std::string resource = (Root("library") / "Resource").string();
    EXPECT_EQ(OrvaneApplicationPaths::hiddenResourceDirectory(), resource);
    // Without an argument the call only names the folder. This check has to run before the call
    // with true, which creates it.
    EXPECT_FALSE(fs::exists(resource));
    EXPECT_EQ(OrvaneApplicationPaths::hiddenResourceDirectory(true), resource);
    EXPECT_TRUE(fs::is_directory(resource));
    // This test makes neither level beforehand, so the missing parent "a" has to be created along
    // with "b".
    OrvaneApplicationPaths::ensureDirectory((Root("docs") / "a" / "b").string());
    EXPECT_TRUE(fs::is_directory(Root("docs") / "a" / "b"));
}

TEST_F(AppFoldersTest, EditBufferIsPrivateAndRemovesNothingInItsWay) {
    // A plain file already holds the name EditBuffer. The call still has to return a usable
    // directory directly under tmp, so it must pick another name and leave this file's bytes as
    // they are.
    writeTextFile(Root("tmp") / "EditBuffer", "someone's file");
    const std::string folder = VOApplicationPaths::applicationEditBufferDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).parent_path(), Root("tmp"));
    EXPECT_TRUE(fs::is_directory(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask strips the file type bits that stat puts in st_mode. What remains must be exactly
    // 0700: read, write and search for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(readTextFile(Root("tmp") / "EditBuffer"), "someone's file");
    EXPECT_EQ(VOApplicationPaths::applicationEditBufferDirectory(), folder); // kept for the run
}

TEST_F(AppFoldersTest, UploadReplacesTheContainerCopyByRename) {
    const fs::path target =
        Root("group") / "Orvane Pro" / "AUv3 Extension" / "User Programs" / "BramelEPiano_User.prog";
    EXPECT_EQ(OrvaneAUv3ExtensionCompanion::retrieveUserProgramFilePathInAppGroups("BramelEPiano"),
              target.string());
    // A refused name gives nullopt here, whereas userProgramFilePath answers the same case with an
    // empty string.
    EXPECT_EQ(OrvaneAUv3ExtensionCompanion::retrieveUserProgramFilePathInAppGroups(".."), std::nullopt);

    // Without a source file nothing changes.
    writeTextFile(target, "old bank");
    // The source is the file at userProgramFilePath, which this test has not written yet. The
    // upload reports false and the container's older copy must survive.
    EXPECT_FALSE(OrvaneAUv3ExtensionCompanion::uploadUserProgramToAppGroups("BramelEPiano"));
    EXPECT_EQ(readTextFile(target), "old bank");

    // A reader holding the old file keeps reading it whole: the new one is renamed into place.
    std::ifstream reader(target, std::ios::binary);
    // The reader was opened on the old file before this point. A rename gives the name to a new
    // file while the open stream stays on the old one; writing over the target in place would
    // change the bytes under the reader.
    writeTextFile(VOApplicationPaths::userProgramFilePath("BramelEPiano"), "new bank");
    EXPECT_TRUE(OrvaneAUv3ExtensionCompanion::uploadUserProgramToAppGroups("BramelEPiano"));
    EXPECT_EQ(readTextFile(target), "new bank");
    // The stream is read for the first time here, after the upload, so its contents cannot come
    // from a buffer filled earlier.
    std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(old, "old bank");
    std::vector<std::string> leftovers;
    // Lists the whole target folder, so a temporary file left beside the finished copy would show
    // up as a second entry.
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        leftovers.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(leftovers, std::vector<std::string>{"BramelEPiano_User.prog"});
}

TEST_F(AppFoldersTest, PackageZeroComesOnlyFromThePluginsResources) {
    const std::vector<std::string> names = OrvanePCMFileNames::GetAllFileName(0);
    // Only in the container and the app's resources: not found.
    writeTextFile(Root("group") / OrvanePCMFileManager::relativePCMDirectory(0) / names[0], "x");
    writeTextFile(Root("bundle") / names[0], "x");
    EXPECT_EQ(AppPathResolver::ResolvePath(0, names[0].c_str()), "");
    writeTextFile(Root("appex") / names[0], "x");
    EXPECT_EQ(AppPathResolver::ResolvePath(0, names[0].c_str()), (Root("appex") / names[0]).string());
    // A null name gives an empty string, as does a relative path that climbs out of the plug-in's
    // folder.
    EXPECT_EQ(AppPathResolver::ResolvePath(0, nullptr), "");
    EXPECT_EQ(AppPathResolver::ResolveExtensionBundlePath("../bundle"), "");

    // Other packages only from their container folder, and only when installed.
    const std::vector<std::string> third = OrvanePCMFileNames::GetAllFileName(3);
    // Package 3 has the reverse rule of package 0: a copy in the plug-in's resources does not
    // count.
    writeTextFile(Root("appex") / third[1], "x");
    EXPECT_EQ(AppPathResolver::ResolvePath(3, third[1].c_str()), "");
    const fs::path folder = Root("group") / OrvanePCMFileManager::relativePCMDirectory(3);
    // Every file name of the package is written, so the lookup below does not depend on which of
    // them decide that it is installed.
    for (const std::string& name : third) {
        writeTextFile(folder / name, "x");
    }
    EXPECT_EQ(AppPathResolver::ResolvePath(3, third[0].c_str()), (folder / third[0]).string());

    // Installed as the process's resolver.
    AppPathResolver::Install();
    // names[1] was written nowhere in this test, so the installed resolver finds nothing.
    EXPECT_EQ(vesk::bramel::PCM::PathResolver::ResolvePath(0, names[1].c_str()), "");
    // The resolvers are shared by the process, so they are taken out again before the test ends.
    // The next lookup proves it: names[0] now comes from the bundle, while the app's resolver
    // would give the appex copy.
    vesk::bramel::PCM::PathResolver::InstallResolvers(nullptr, nullptr);
    EXPECT_EQ(vesk::bramel::PCM::PathResolver::ResolvePath(0, names[0].c_str()),
              (Root("bundle") / names[0]).string());
}

TEST_F(AppFoldersTest, SynthesizerSamplesPreferThePluginsResources) {
    const fs::path expansion = Root("group") / "Expansion" / "TundrelSamples";
    fs::create_directories(expansion);
    EXPECT_EQ(AppPathResolver::ResolveTundrelPath(), expansion.string());
    // The container folder stays in place, so both candidates exist and the second result shows
    // precedence, not just a fallback.
    fs::create_directories(Root("appex") / "TundrelSamples");
    EXPECT_EQ(AppPathResolver::ResolveTundrelPath(), (Root("appex") / "TundrelSamples").string());
}

TEST_F(AppFoldersTest, DownloadedResourcesWinOverShippedOnes) {
    using vesk::morv::OrvaneCloudResource;
    // With no lookups set, the shipped path is returned although this test writes no such file.
    // For an archive member, the path leaves out the archive's name.
    EXPECT_EQ(OrvaneCloudResource::getResourceFilePath("info", "json"),
              (Root("bundle") / "info.json").string());
    EXPECT_EQ(OrvaneCloudResource::getCompressedResourceFilePath("icons", "zip", "a.png"),
              (Root("bundle") / "a.png").string());
    // The first lookup answers for single files, the second for the folder an archive was unpacked
    // into. Returning nullopt makes the caller fall back to the shipped path, as "devices" does
    // below.
    OrvaneCloudResource::setDownloadLookups(
        [](const std::string& name, const std::string& extension) -> std::optional<std::string> {
            if (name == "info") {
                return "/dl/" + name + "." + extension + ".3";
            }
            return std::nullopt;
        },
        [](const std::string& name, const std::string& extension) -> std::optional<std::string> {
            return "/dl/" + name + "." + extension + ".2.dir";
        });
    EXPECT_EQ(OrvaneCloudResource::getResourceFilePath("info", "json"), "/dl/info.json.3");
    EXPECT_EQ(OrvaneCloudResource::getResourceFilePath("devices", "json"),
              (Root("bundle") / "devices.json").string());
    // The member name is appended to the folder the lookup returned: "/dl/icons.zip.2.dir" plus
    // "/a.png".
    EXPECT_EQ(OrvaneCloudResource::getCompressedResourceFilePath("icons", "zip", "a.png"),
              "/dl/icons.zip.2.dir/a.png");
    // The lookups outlive this test, so empty ones are put back to keep later tests on the shipped
    // paths.
    OrvaneCloudResource::setDownloadLookups({}, {});
}

TEST_F(AppFoldersTest, SharedPresetInstallCopiesWhatItFindsAndReplacesOlderCopies) {
    const std::vector<std::string> names = OrvanePCMFileNames::GetAllFileName(0);
    const fs::path preset = Root("group") / "Preset";
    // Each name covers one case: names[1] has an older copy to replace, names[2] has two sources
    // of which the plug-in's wins, and names[0] has no source yet.
    writeTextFile(preset / names[1], "older");
    writeTextFile(Root("bundle") / names[1], "from the app");
    writeTextFile(Root("appex") / names[2], "from the plug-in");
    writeTextFile(Root("bundle") / names[2], "from the app");
    // A missing file makes the result false but does not stop the copying: the names after it are
    // still installed.
    EXPECT_FALSE(vesk::morv::OrvaneAppSharedPreset::installSharedPreset()); // names[0] is nowhere
    EXPECT_FALSE(fs::exists(preset / names[0]));
    EXPECT_EQ(readTextFile(preset / names[1]), "from the app");
    EXPECT_EQ(readTextFile(preset / names[2]), "from the plug-in");

    // names[0] was all that was lacking, so the same call now returns true.
    writeTextFile(Root("appex") / names[0], "first");
    EXPECT_TRUE(vesk::morv::OrvaneAppSharedPreset::installSharedPreset());
    EXPECT_EQ(readTextFile(preset / names[0]), "first");
}

TEST(AppErrorReporting, EachKindReachesTheBackendOncePerRunWithItsCode) {
    using vesk::morv::OrvaneAppErrorReporting;
    struct Sent {
        std::string name;
        std::int32_t code;
        std::string info;
    };
    std::vector<Sent> sent;
    // The record of kinds already reported lives in the shared reporter. It is cleared first,
    // since a kind reported earlier in this process would otherwise be dropped, and again at the
    // end for later tests.
    OrvaneErrorReporter::sharedInstance().setReportedErrors({});
    OrvaneAppErrorReporting::install(
        [&](const std::string& name, std::int32_t code, const std::string& info, const std::string&) {
            sent.push_back({name, code, info});
        });
    OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::AppGroupResourceCopyFailed,
                                     std::string("first"));
    // Same kind with a different text: the kind alone decides what is a repeat, so "second" never
    // arrives.
    OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::AppGroupResourceCopyFailed,
                                     std::string("second"));
    OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::AppGroupResourceInvalidExpansionDirectory);
    OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::PcmInvalidZoneRecord); // not an app kind
    // The callback refers to the local vector, so it has to be removed before that vector goes out
    // of scope.
    OrvaneAppErrorReporting::install({});
    OrvaneErrorReporter::sharedInstance().setReportedErrors({});
    // Four reports leave two: one is a repeat and one is not an app kind. The assertion stops the
    // test here because the checks below index both entries.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "app_group.resource_copy_failed");
    EXPECT_EQ(sent[0].code, -890475520);
    EXPECT_EQ(sent[0].info, "first");
    EXPECT_EQ(sent[1].name, "app_group_resource_invalid_expansion_directory");
    EXPECT_EQ(sent[1].code, 92044217);
    EXPECT_EQ(sent[1].info, "");
    // Codes can be looked up with no callback installed and without reporting anything.
    EXPECT_EQ(OrvaneAppErrorReporting::codeForKind(OrvaneInternalErrorCode::Test), -812785394);
    EXPECT_EQ(OrvaneAppErrorReporting::codeForKind(OrvaneInternalErrorCode::AppGroupNotAccessible),
              577312007);
}

} // namespace
