// The app-group container, run entirely in a temporary folder: path joining, presence checks, copies,
// moves and removals with their error codes, backup exclusion, and refusal of arguments that would
// reach the container root or beyond.
#include "core/container/OrvaneAppGroupContainer.h"
#include "platform/foundation/FileManager.h"
#include "tests/core/container/ContainerTestSupport.h"

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::testing::readTextFile;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using orvane::testing::writeTextFile;
using Code = OrvaneInternalErrorCode;

namespace {

// Runs the container against a folder named by an environment variable, so that real file
// operations stay inside a temporary directory. Each test prepares files with the standard
// library, calls the container, then checks three things: the result, what is on disk, and which
// error codes reached the recorder. Refused arguments and plain misses return false, zero or no
// path without a report, while failed operations on disk report a code. Tests that depend on
// extended attributes first probe whether the file system supports them.
class ContainerTest : public ::testing::Test {
protected:
    // Declaration order matters: the folder comes first, the environment variable is set before
    // the container is built, and the recorder is listening by then. Destruction runs in reverse,
    // so the folder goes last.
    TemporaryDirectory temp;
    fs::path root = temp / "group";
    ScopedEnvironment env{"ORVANE_APP_GROUP_DIR", root.string()};
    ReportRecorder recorder;
    OrvaneAppGroupContainer container{"group.org.orvane.Orvane"};

    // setExcludedFromBackup returns an error that is false on success, hence the negation. The
    // probe file lies beside the container root, not in it, so it cannot disturb the checks on its
    // contents.
    bool xattrsWork() {
        writeTextFile(temp / "probe", "p");
        return !FileManager::setExcludedFromBackup(temp / "probe", true);
    }
};

TEST_F(ContainerTest, RootIsFoundAndPathsAreJoined) {
    ASSERT_TRUE(container.isValidContainer());
    EXPECT_EQ(container.rootDirectory(), root.string());
    EXPECT_EQ(container.group(), "group.org.orvane.Orvane");
    EXPECT_EQ(container.directoryPath(""), root.string());
    EXPECT_EQ(container.directoryPath("Expansion/Grand"), (root / "Expansion" / "Grand").string());
    // Slashes at either end are dropped, so a leading one does not make the path absolute.
    EXPECT_EQ(container.directoryPath("/Preset/"), (root / "Preset").string());
    // Only the last component of a name counts.
    EXPECT_EQ(container.filePath("Preset", "one/two/Piano.pcm"), (root / "Preset" / "Piano.pcm").string());
    EXPECT_EQ(container.filePath("", "a.txt"), (root / "a.txt").string());
    // Nothing reaches outside the container.
    EXPECT_FALSE(container.directoryPath("Expansion/../..").has_value());
    // Only the last component is used, so a name that is empty or ends in ".." leaves no usable
    // file name and gives no path.
    EXPECT_FALSE(container.filePath("Preset", "..").has_value());
    EXPECT_FALSE(container.filePath("Preset", "").has_value());
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ContainerTest, PresenceChecksTellFilesFromDirectories) {
    writeTextFile(root / "Preset" / "p.bin", "12345");
    fs::create_directories(root / "Preset" / "sub");
    EXPECT_TRUE(container.hasDirectory("Preset"));
    EXPECT_TRUE(container.hasFile("Preset", "p.bin"));
    EXPECT_EQ(container.fileSize("Preset", "p.bin"), 5u);
    EXPECT_FALSE(container.hasFile("Preset", "sub"));
    EXPECT_FALSE(container.hasDirectory("Preset/p.bin"));
    // Zero stands for a directory and for a missing file alike, so callers cannot use the size to
    // test for presence.
    EXPECT_EQ(container.fileSize("Preset", "sub"), 0u);
    EXPECT_EQ(container.fileSize("Preset", "missing"), 0u);
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ContainerTest, EnsureDirectoryRefusesAFileInTheWay) {
    writeTextFile(root / "Expansion", "not a folder");
    // The optional from directoryPath is passed on unchecked; a refused path arrives as nullopt
    // and simply gives false, as the last line of this test shows.
    EXPECT_FALSE(container.ensureDirectoryAtPath(container.directoryPath("Expansion")));
    EXPECT_EQ(readTextFile(root / "Expansion"), "not a folder");
    EXPECT_EQ(recorder.codes(), std::vector<Code>{Code::AppGroupDirectoryCreationFailed});
    EXPECT_TRUE(container.ensureDirectoryAtPath(container.directoryPath("a/b/c")));
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
    EXPECT_FALSE(container.ensureDirectoryAtPath(std::nullopt));
}

TEST_F(ContainerTest, CopyIntoTheContainerExcludesTheFileFromBackup) {
    writeTextFile(temp / "download" / "Grand.pcm", "samples");
    // The target folders do not exist yet: the copy creates them and keeps the last component of
    // the source path as the file name.
    ASSERT_TRUE(container.copyFile("Expansion/Grand", (temp / "download" / "Grand.pcm").string()));
    EXPECT_EQ(readTextFile(root / "Expansion" / "Grand" / "Grand.pcm"), "samples");
    EXPECT_TRUE(fs::exists(temp / "download" / "Grand.pcm"));
    if (xattrsWork()) {
        EXPECT_EQ(FileManager::isExcludedFromBackup(root / "Expansion" / "Grand" / "Grand.pcm"), true);
    }
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ContainerTest, CopyOntoAnExistingFileFailsAndReportsOnce) {
    writeTextFile(temp / "Grand.pcm", "new");
    writeTextFile(root / "Preset" / "Grand.pcm", "old");
    EXPECT_FALSE(container.copyFile("Preset", (temp / "Grand.pcm").string()));
    // The same failure again returns false but adds no second report, since the reporter forwards
    // each code once.
    EXPECT_FALSE(container.copyFile("Preset", (temp / "Grand.pcm").string()));
    EXPECT_EQ(readTextFile(root / "Preset" / "Grand.pcm"), "old");
    ASSERT_EQ(recorder.codes(), std::vector<Code>{Code::AppGroupResourceCopyFailed});
    // The detail is the error category's name and number, here the generic category with EEXIST.
    // The ASSERT above protects this index.
    EXPECT_EQ(recorder.reports[0].info, "generic/" + std::to_string(EEXIST));
    if (xattrsWork()) {
        // Even though the copy failed, the file that was already there ends up excluded from
        // backup.
        EXPECT_EQ(FileManager::isExcludedFromBackup(root / "Preset" / "Grand.pcm"), true);
    }
}

TEST_F(ContainerTest, CopyOfADirectoryOrMissingSourceIsRefusedSilently) {
    fs::create_directories(temp / "folder");
    EXPECT_FALSE(container.copyFile("Preset", (temp / "folder").string()));
    EXPECT_FALSE(container.copyFile("Preset", (temp / "missing").string()));
    EXPECT_FALSE(container.copyFile("Preset", ""));
    EXPECT_TRUE(recorder.reports.empty());
    // The source is checked before the target folder is made, so a refused copy leaves no empty
    // folder behind.
    EXPECT_FALSE(fs::exists(root / "Preset"));
}

TEST_F(ContainerTest, MoveIntoTheContainerAndOntoAnExistingFile) {
    writeTextFile(temp / "a.pcm", "a");
    ASSERT_TRUE(container.moveFile("Expansion", (temp / "a.pcm").string()));
    EXPECT_FALSE(fs::exists(temp / "a.pcm"));
    EXPECT_EQ(readTextFile(root / "Expansion" / "a.pcm"), "a");
    writeTextFile(temp / "a.pcm", "again");
    EXPECT_FALSE(container.moveFile("Expansion", (temp / "a.pcm").string()));
    EXPECT_EQ(readTextFile(root / "Expansion" / "a.pcm"), "a");
    // A failed move must keep the source, or the only copy of the new data would be lost.
    EXPECT_TRUE(fs::exists(temp / "a.pcm"));
    EXPECT_EQ(recorder.codes(), std::vector<Code>{Code::AppGroupResourceMoveFailed});
}

TEST_F(ContainerTest, RemovalOfFilesAndDirectories) {
    writeTextFile(root / "Expansion" / "Pkg" / "x.pcm", "x");
    fs::create_directories(root / "Expansion" / "Pkg" / "inner");
    EXPECT_FALSE(container.removeFile("Expansion", "Pkg"));         // a directory is not a file
    EXPECT_FALSE(container.removeDirectory("Expansion/Pkg/x.pcm")); // a file is not a directory
    EXPECT_TRUE(container.removeFile("Expansion/Pkg", "x.pcm"));
    EXPECT_FALSE(container.removeFile("Expansion/Pkg", "x.pcm"));
    // Removal is recursive: the folder still holds "inner" at this point.
    EXPECT_TRUE(container.removeDirectory("Expansion/Pkg"));
    EXPECT_FALSE(fs::exists(root / "Expansion" / "Pkg"));
    EXPECT_FALSE(container.removeDirectory("Expansion/Pkg"));
    EXPECT_TRUE(recorder.reports.empty());
}

struct RefusedDirectory {
    const char* argument;
};

// Takes the fixture as it is and adds one argument per case, so each runs with a new root.
class ContainerRootRemoval : public ContainerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ContainerRootRemoval, IsRefused) {
    // The file shows that nothing was deleted before the refusal.
    writeTextFile(root / "Preset" / "keep.pcm", "keep");
    EXPECT_FALSE(container.removeDirectory(GetParam()));
    EXPECT_EQ(readTextFile(root / "Preset" / "keep.pcm"), "keep");
    EXPECT_TRUE(fs::is_directory(root));
}

// The first five name the root in different spellings, "Preset/.." comes back to it, and ".." is
// its parent.
INSTANTIATE_TEST_SUITE_P(Arguments, ContainerRootRemoval,
                         ::testing::Values("", ".", "/", "//", "./.", "Preset/..", ".."));

TEST_F(ContainerTest, RemovingADirectoryNeverFollowsLinksOutOfTheContainer) {
    writeTextFile(temp / "outside" / "precious.txt", "precious");
    writeTextFile(root / "Expansion" / "Pkg" / "x.pcm", "x");
    // Two cases: a link inside the removed folder, and below it a link that is itself the
    // argument. In both the link goes and its target stays.
    fs::create_directory_symlink(temp / "outside", root / "Expansion" / "Pkg" / "link");
    fs::create_directory_symlink(temp / "outside", root / "Expansion" / "Linked");
    EXPECT_TRUE(container.removeDirectory("Expansion/Pkg"));
    EXPECT_TRUE(container.removeDirectory("Expansion/Linked"));
    // symlink_status looks at the link itself; a plain exists would follow it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Expansion" / "Linked")));
    EXPECT_EQ(readTextFile(temp / "outside" / "precious.txt"), "precious");
}

TEST_F(ContainerTest, BackupFlag) {
    writeTextFile(root / "Preset" / "p.pcm", "p");
    EXPECT_FALSE(container.backupFile("Preset", "missing.pcm", true));
    // Names a directory where a file is needed. Together with the missing file above, it leaves a
    // single code in the recorder.
    EXPECT_FALSE(container.excludeFromBackup("", "Preset"));
    EXPECT_EQ(recorder.codes(), std::vector<Code>{Code::AppGroupResourceBackupAttrFileNotFound});
    // Skipping comes after the failure checks, which need no attribute support.
    if (!xattrsWork()) {
        GTEST_SKIP() << "extended attributes not supported here";
    }
    EXPECT_TRUE(container.excludeFromBackup("Preset", "p.pcm"));
    EXPECT_EQ(FileManager::isExcludedFromBackup(root / "Preset" / "p.pcm"), true);
    // The flag has the opposite sense to excludeFromBackup: true means the file is backed up, so
    // this clears the mark just set.
    EXPECT_TRUE(container.backupFile("Preset", "p.pcm", true));
    EXPECT_EQ(FileManager::isExcludedFromBackup(root / "Preset" / "p.pcm"), false);
}

TEST_F(ContainerTest, MissingRootIsAskedAgainAndReportedAsCode1) {
    // A regular file where a parent folder is needed makes it impossible to create the root,
    // whatever the permissions.
    writeTextFile(temp / "blocker", "x");
    // Has to be set before the container below is built; the fixture's own container keeps its
    // valid root.
    ScopedEnvironment bad{"ORVANE_APP_GROUP_DIR", (temp / "blocker" / "group").string()};
    OrvaneAppGroupContainer missing("group.org.orvane.Orvane");
    EXPECT_FALSE(missing.isValidContainer());
    EXPECT_FALSE(missing.directoryPath("Preset").has_value());
    EXPECT_FALSE(missing.hasFile("Preset", "a"));
    EXPECT_EQ(missing.fileSize("Preset", "a"), 0u);
    EXPECT_FALSE(missing.removeDirectory("Preset"));
    // Several calls met the missing root, yet one code was forwarded, and the reporter also
    // remembers it in its own list.
    EXPECT_EQ(recorder.codes(), std::vector<Code>{Code::AppGroupNotAccessible});
    EXPECT_EQ(OrvaneErrorReporter::sharedInstance().reportedErrors(),
              std::vector<Code>{Code::AppGroupNotAccessible});
}

} // namespace
