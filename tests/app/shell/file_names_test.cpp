// The app's file-name utilities: numbered names, suffix splitting, illegal characters and the path
// below Documents.
#include "app/shell/VeskUtil.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

namespace fs = std::filesystem;
using vesk::morv::VeskUtil;

namespace {

// The stream is a temporary, so the file is written and closed by the end of the statement and
// exists when the next check runs.
void touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

struct SuffixCase {
    const char* name;
    const char* base;
    std::int64_t number; // what coreName gives (N + 1)
};

void PrintTo(const SuffixCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class CoreNameTest : public ::testing::TestWithParam<SuffixCase> {};

// Both functions must split off the same base but count differently. For "Take - 12" coreName
// gives 13, the next number to use, and baseFileName gives 12. A name without a suffix gives 1 and
// 0. The outputs start at -1, so one left unset would fail.
TEST_P(CoreNameTest, SplitsTrailingNumberSuffix) {
    const SuffixCase& c = GetParam();
    std::int64_t number = -1;
    EXPECT_EQ(VeskUtil::coreName(c.name, number), c.base);
    EXPECT_EQ(number, c.number);
    std::int64_t index = -1;
    EXPECT_EQ(VeskUtil::baseFileName(c.name, index), c.base);
    EXPECT_EQ(index, c.number - 1);
}

// A suffix is a space, a dash, a space and digits up to the end, so "Take -3" has none. Just the
// last suffix is removed: "a - 1 - 2" keeps "a - 1". The base may come out empty, as for " - 4".
INSTANTIATE_TEST_SUITE_P(
    Names, CoreNameTest,
    ::testing::Values(SuffixCase{"Take", "Take", 1}, SuffixCase{"Take - 12", "Take", 13},
                      SuffixCase{"Take -3", "Take -3", 1}, SuffixCase{"a - 1 - 2", "a - 1", 3},
                      SuffixCase{" - 4", "", 5}, SuffixCase{"Take - ", "Take - ", 1},
                      SuffixCase{"Take - 4x", "Take - 4x", 1},
                      // a number that can't be raised counts as no suffix
                      SuffixCase{"x - 9223372036854775807", "x - 9223372036854775807", 1},
                      SuffixCase{"x - 99999999999999999999", "x - 99999999999999999999", 1}));

// The number goes before the last extension, which is why "a.tar.gz" becomes "a.tar - 1.gz", and
// an existing number is raised instead of getting a second suffix.
TEST(FileNames, NextNumberedNameKeepsExtension) {
    EXPECT_EQ(VeskUtil::nextNumberedName("song.mid"), "song - 1.mid");
    EXPECT_EQ(VeskUtil::nextNumberedName("x - 7.pdf"), "x - 8.pdf");
    EXPECT_EQ(VeskUtil::nextNumberedName("notes"), "notes - 1");
    EXPECT_EQ(VeskUtil::nextNumberedName("a.tar.gz"), "a.tar - 1.gz");
}

TEST(FileNames, GoodPathWalksToFirstFreeName) {
    orvane::testing::TemporaryDirectory dir;
    // A name that is still free comes back unchanged.
    EXPECT_EQ(VeskUtil::getGoodPath(dir / "Set A.mdsl"), dir / "Set A.mdsl");
    touch(dir / "Set A.mdsl");
    EXPECT_EQ(VeskUtil::getGoodPath(dir / "Set A.mdsl"), dir / "Set A - 1.mdsl");
    touch(dir / "Set A - 1.mdsl");
    fs::create_directory(dir / "Set A - 2.mdsl");                // a folder takes a name too
    // A check that follows links would call this name free, since the target does not exist. The
    // link itself must be looked at.
    fs::create_symlink(dir / "missing", dir / "Set A - 3.mdsl"); // and so does a dangling link
    // The plain name and the numbers 1 to 3 are taken by now, so the walk ends at 4.
    EXPECT_EQ(VeskUtil::getGoodPath(dir / "Set A.mdsl"), dir / "Set A - 4.mdsl");
    touch(dir / "x - 7.pdf");
    // Counting goes on from the number already in the name, so the result is 8 and not "x - 7 -
    // 1".
    EXPECT_EQ(VeskUtil::getGoodPath(dir / "x - 7.pdf"), dir / "x - 8.pdf");
}

TEST(FileNames, IllegalCharactersAndDocumentsPath) {
    EXPECT_EQ(VeskUtil::stringByReplacingIllegalPathCharacters("A/B:C?", "_"), "A_B_C_");
    // Characters are replaced one for one: six illegal ones in a row give six underscores.
    EXPECT_EQ(VeskUtil::stringByReplacingIllegalPathCharacters("\"\\<>*|ok", "_"), "______ok");
    EXPECT_EQ(VeskUtil::stringByDeletingPathToDocuments("/home/u/Documents/Scores/a.pdf"), "/Scores/a.pdf");
    // The cut is made at the first "Documents" folder; a later one stays part of the result.
    EXPECT_EQ(VeskUtil::stringByDeletingPathToDocuments("/a/Documents/b/Documents/c"), "/b/Documents/c");
    // The folder name is matched with its case. A path without a match gives "/", as does one with
    // nothing below the folder.
    EXPECT_EQ(VeskUtil::stringByDeletingPathToDocuments("/home/u/documents/a.pdf"), "/");
    EXPECT_EQ(VeskUtil::stringByDeletingPathToDocuments("/home/u/Documents/"), "/");
}

} // namespace
