// File operations: atomic whole-file writes, copies and moves that never replace, removal that never
// follows symbolic links, the backup-exclusion flag, and the environment overrides of the root folders.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace fs = std::filesystem;
using orvane::platform::foundation::Bundle;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::Paths;
using orvane::testing::readTextFile;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using orvane::testing::writeTextFile;

namespace {

// Counts the direct entries of a folder, hidden files included, without going into subfolders. It
// throws when the folder doesn't exist.
size_t entryCount(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileManager, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
    TemporaryDirectory dir;
    const fs::path file = dir / "settings.plist";
    // These functions return an error code, which converts to true on failure; ASSERT_FALSE
    // therefore means "succeeded" throughout these tests.
    ASSERT_FALSE(FileManager::writeFileAtomically(file, "first"));
    ASSERT_FALSE(FileManager::writeFileAtomically(file, "second, longer"));
    EXPECT_EQ(readTextFile(file), "second, longer");
    // The settings file is the one entry, so whatever the write used on the way is gone.
    EXPECT_EQ(entryCount(dir.path()), 1u);
    // A folder that doesn't exist fails cleanly.
    EXPECT_TRUE(FileManager::writeFileAtomically(dir / "missing" / "x", "y"));
}

TEST(FileManager, CopyAndMoveNeverReplaceAnExistingFile) {
    TemporaryDirectory dir;
    writeTextFile(dir / "src.bin", "new");
    writeTextFile(dir / "dst" / "src.bin", "old");
    EXPECT_EQ(FileManager::copyFile(dir / "src.bin", dir / "dst" / "src.bin"), std::errc::file_exists);
    // A plain POSIX rename would silently replace the target, so the move has to refuse that
    // itself. The source must survive the refusal too: the copy below still reads it.
    EXPECT_EQ(FileManager::moveFile(dir / "src.bin", dir / "dst" / "src.bin"), std::errc::file_exists);
    EXPECT_EQ(readTextFile(dir / "dst" / "src.bin"), "old");
    // A refused copy or move must not leave a partial or temporary file beside the old one.
    EXPECT_EQ(entryCount(dir / "dst"), 1u);

    ASSERT_FALSE(FileManager::copyFile(dir / "src.bin", dir / "dst" / "copy.bin"));
    EXPECT_EQ(readTextFile(dir / "dst" / "copy.bin"), "new");
    // Comes after the copy because it uses up the source.
    ASSERT_FALSE(FileManager::moveFile(dir / "src.bin", dir / "dst" / "moved.bin"));
    EXPECT_FALSE(fs::exists(dir / "src.bin"));
    EXPECT_EQ(readTextFile(dir / "dst" / "moved.bin"), "new");
    EXPECT_TRUE(FileManager::copyFile(dir / "absent", dir / "dst" / "absent"));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(dir / "dst" / "absent"));
}

TEST(FileManager, RecursiveRemovalNeverFollowsSymbolicLinks) {
    TemporaryDirectory dir;
    // The folder to protect stands beside the tree and is reached through links in three ways: a
    // folder link deep inside, a file link, and a link passed to removeItem directly.
    writeTextFile(dir / "outside" / "keep.txt", "keep");
    writeTextFile(dir / "tree" / "a" / "b" / "file.txt", "x");
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "a" / "link-to-outside");
    fs::create_symlink(dir / "outside" / "keep.txt", dir / "tree" / "file-link");
    fs::create_directory_symlink(dir / "outside", dir / "top-link");

    ASSERT_FALSE(FileManager::removeItem(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    // Removing a link to a folder removes the link only.
    ASSERT_FALSE(FileManager::removeItem(dir / "top-link"));
    // symlink_status looks at the link itself. Plain exists(path) would follow it and so answer
    // for the target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "top-link")));
    EXPECT_EQ(readTextFile(dir / "outside" / "keep.txt"), "keep");

    EXPECT_TRUE(FileManager::removeItem(""));
    // This path leads back to the temporary directory itself, so obeying it would delete
    // everything the test made. The check on "outside" below shows that the refusal came before
    // any removal.
    EXPECT_TRUE(FileManager::removeItem(dir / "outside" / ".."));
    // Removing something that isn't there is reported as an error, not taken as done.
    EXPECT_TRUE(FileManager::removeItem(dir / "nothing-here"));
    EXPECT_TRUE(fs::exists(dir / "outside"));
}

TEST(FileManager, BackupExclusionFlagIsSetAndCleared) {
    TemporaryDirectory dir;
    writeTextFile(dir / "f", "x");
    // A true result is an error here. Some file systems have no extended attributes, so the test
    // is skipped there and doesn't fail.
    if (FileManager::setExcludedFromBackup(dir / "f", true)) {
        GTEST_SKIP() << "extended attributes not supported here";
    }
    // The result is an optional, so this comparison also fails when the flag could not be read.
    EXPECT_EQ(FileManager::isExcludedFromBackup(dir / "f"), true);
    EXPECT_FALSE(FileManager::setExcludedFromBackup(dir / "f", false));
    EXPECT_EQ(FileManager::isExcludedFromBackup(dir / "f"), false);
    // Clearing a flag that is already clear succeeds, so callers needn't ask first.
    EXPECT_FALSE(FileManager::setExcludedFromBackup(dir / "f", false));
    // A missing file gives no value, which is distinct from false, "not excluded".
    EXPECT_FALSE(FileManager::isExcludedFromBackup(dir / "missing").has_value());
}

TEST(Paths, EveryRootFollowsItsEnvironmentVariable) {
    TemporaryDirectory dir;
    // Each root gets a folder of its own, so two variables mixed up in the code would show in the
    // comparisons.
    ScopedEnvironment group("ORVANE_APP_GROUP_DIR", (dir / "g").string());
    ScopedEnvironment docs("ORVANE_DOCUMENTS_DIR", (dir / "d").string());
    ScopedEnvironment bundle("ORVANE_BUNDLE_DIR", (dir / "b").string());
    ScopedEnvironment config("ORVANE_CONFIG_DIR", (dir / "c").string());
    ScopedEnvironment temp("ORVANE_TMPDIR", (dir / "t").string());
    EXPECT_EQ(Paths::appGroupContainerDirectory(), dir / "g");
    EXPECT_EQ(Paths::documentsDirectory(), dir / "d");
    EXPECT_EQ(Paths::bundleResourceDirectory(), dir / "b");
    EXPECT_EQ(Paths::configDirectory(), dir / "c");
    EXPECT_EQ(Paths::temporaryDirectory(), dir / "t");
    EXPECT_EQ(Paths::containerForAppGroup("group.x"), dir / "g");
    // Nothing in the test makes this folder; it exists because the lookups above created it.
    EXPECT_TRUE(fs::is_directory(dir / "g"));
    EXPECT_FALSE(Paths::containerForAppGroup("").has_value());
}

TEST(Paths, XdgFoldersAreUsedWithoutOverridesAndRelativeValuesAreIgnored) {
    TemporaryDirectory dir;
    // Unset explicitly, so a value in the developer's own environment can't decide the result.
    ScopedEnvironment group("ORVANE_APP_GROUP_DIR", std::nullopt);
    // A relative path would depend on the working directory. It is passed over as if unset, and
    // the documents folder comes from XDG_DATA_HOME below.
    ScopedEnvironment docs("ORVANE_DOCUMENTS_DIR", "relative/path");
    ScopedEnvironment config("ORVANE_CONFIG_DIR", std::nullopt);
    ScopedEnvironment data("XDG_DATA_HOME", (dir / "data").string());
    ScopedEnvironment xdgConfig("XDG_CONFIG_HOME", (dir / "cfg").string());
    EXPECT_EQ(Paths::appGroupContainerDirectory(), dir / "data" / "orvane" / "group");
    EXPECT_EQ(Paths::documentsDirectory(), dir / "data" / "orvane" / "Documents");
    EXPECT_EQ(Paths::configDirectory(), dir / "cfg" / "orvane");
}

TEST(Paths, NoContainerWhenItsFolderCannotBeMade) {
    TemporaryDirectory dir;
    writeTextFile(dir / "file", "x");
    // The parent is a regular file, so creating a folder under it fails for any user, root
    // included, which a test based on permissions could not promise.
    ScopedEnvironment group("ORVANE_APP_GROUP_DIR", (dir / "file" / "group").string());
    EXPECT_FALSE(Paths::containerForAppGroup("group.x").has_value());
}

// A scratch folder lasts as long as its process: removed with what it holds when the process exits, and
// left alone when a child made by fork() exits before it.
TEST(Paths, AProcessScratchFolderGoesWithItsProcessOnly) {
    TemporaryDirectory temp;
    ScopedEnvironment tmpdir("TMPDIR", temp.path().string());
    // Run in children, so that exit() here is a process's own end.
    const auto inChild = [](const std::function<void()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            // std::exit runs the exit handlers, and with them the removal of the folder; _Exit
            // would skip them.
            std::exit(0);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        // WIFEXITED comes first, because the exit status means something only for a child that
        // wasn't killed by a signal.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(inChild([&] {
        const fs::path folder = Paths::makeProcessScratchDirectory("orvane-scratch-test");
        writeTextFile(folder / "inner" / "file", "x");
        // Failures leave through _Exit with a code of their own, 2 here and 3 below, which inChild
        // turns into false.
        if (!fs::is_directory(folder) || folder.parent_path() != temp.path())
            std::_Exit(2);
        // A grandchild's exit leaves the folder of the process that made it.
        const pid_t grandchild = ::fork();
        // fork copies the registered exit handlers as well, so this exit runs them in the
        // grandchild. They must notice that the folder belongs to another process.
        if (grandchild == 0)
            std::exit(0);
        ::waitpid(grandchild, nullptr, 0);
        if (!fs::exists(folder / "inner" / "file"))
            std::_Exit(3);
    }));
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        left.push_back(entry.path());
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST(Bundle, ResourcesAreFoundByNameInsideTheBundleOnly) {
    TemporaryDirectory dir;
    ScopedEnvironment bundle("ORVANE_BUNDLE_DIR", (dir / "bundle").string());
    writeTextFile(dir / "bundle" / "assign" / "b.txt", "b");
    writeTextFile(dir / "bundle" / "assign" / "a.txt", "a");
    writeTextFile(dir / "bundle" / "assign" / "c.json", "c");
    // Lies beside the bundle and really exists, so the lookups with ".." below fail because they
    // leave the bundle, not for want of a file.
    writeTextFile(dir / "secret.txt", "s");
    writeTextFile(dir / "bundle" / "Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key>"
                  "<string>1.2.3</string></dict></plist>");

    EXPECT_EQ(Bundle::pathForResource("a", "txt", "assign"), dir / "bundle" / "assign" / "a.txt");
    EXPECT_EQ(Bundle::pathForResource("a.txt", "", "assign"), dir / "bundle" / "assign" / "a.txt");
    // Without a folder argument the search stays at the top of the bundle and doesn't descend into
    // "assign".
    EXPECT_FALSE(Bundle::pathForResource("a", "txt").has_value());
    EXPECT_FALSE(Bundle::pathForResource("secret", "txt", "..").has_value());
    EXPECT_FALSE(Bundle::pathForResource("../secret", "txt").has_value());
    // "assign" exists but is a folder, and a folder is no resource.
    EXPECT_FALSE(Bundle::pathForResource("assign", "").has_value());
    const auto texts = Bundle::pathsForResources("txt", "assign");
    // c.json is filtered out by its extension. The size is asserted because the next line indexes
    // the result.
    ASSERT_EQ(texts.size(), 2u);
    // b.txt was written first, so finding a.txt in front shows name order, not order of creation.
    EXPECT_EQ(texts[0].filename(), "a.txt");
    EXPECT_EQ(Bundle::infoDictionaryValue("CFBundleShortVersionString"),
              std::optional(orvane::platform::foundation::PropertyValue("1.2.3")));
}

} // namespace
