// Finding the sub oscillator's sample by folder and file number.
#include <gtest/gtest.h>

#include "tonegen/va/TundrelSamplePath.h"

#include <filesystem>
#include <fstream>
#include <string>

using vesk::bramel::plugin::va::TundrelSamplePathIn;

namespace {

// Checks the lookup of a sample file against small directory trees built for each test. SetUp
// makes an empty root under the temporary directory, Touch adds files to it, and the tests call
// TundrelSamplePathIn with the root, file number, source and folder number; TearDown removes the
// tree.
class TundrelSamplePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("vasynth-paths-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left files under the same name, and these could match.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before a lookup.
    void Touch(const std::string& relative) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "x";
    }
    std::filesystem::path root_;
};

TEST_F(TundrelSamplePathTest, FindsFileByLeadingNumbers) {
    // Leading digits count as a whole number: 3 must not match 30_other.wav, and folder 000
    // answers to 0.
    Touch("12 Pads/3_pad.wav");
    Touch("12 Pads/30_other.wav");
    Touch("000/7 a.aiff");
    EXPECT_EQ(TundrelSamplePathIn(root_.string(), 3, 0, 12), (root_ / "12 Pads/3_pad.wav").string());
    EXPECT_EQ(TundrelSamplePathIn(root_.string(), 7, 0, 0), (root_ / "000/7 a.aiff").string());
}

TEST_F(TundrelSamplePathTest, EmptyForOtherSourceWrongExtensionOrNoMatch) {
    Touch("1 Set/2_a.WAV");
    Touch("1 Set/3_a.txt");
    Touch("Set 4/4_a.wav");
    const std::string root = root_.string();
    EXPECT_EQ(TundrelSamplePathIn(root, 2, 0, 1), ""); // extension is case-sensitive
    EXPECT_EQ(TundrelSamplePathIn(root, 3, 0, 1), "");
    EXPECT_EQ(TundrelSamplePathIn(root, 4, 0, 4), ""); // folder name must begin with digits
    EXPECT_EQ(TundrelSamplePathIn(root, 2, 1, 1), ""); // only source 0
    EXPECT_EQ(TundrelSamplePathIn("", 2, 0, 1), "");
    EXPECT_EQ(TundrelSamplePathIn((root_ / "missing").string(), 2, 0, 1), "");
}

TEST_F(TundrelSamplePathTest, EitherOfTwoMatchingFilesIsAcceptable) {
    Touch("12 Pads/3_pad.wav");
    Touch("12 Pads/3_pad.aif");
    const std::string found = TundrelSamplePathIn(root_.string(), 3, 0, 12);
    // Both names begin with 3 and no order between them is promised, so fixing one would make the
    // test depend on the file system.
    EXPECT_TRUE(found == (root_ / "12 Pads/3_pad.wav").string() ||
                found == (root_ / "12 Pads/3_pad.aif").string());
}

} // namespace
