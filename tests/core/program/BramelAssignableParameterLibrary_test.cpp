// Assignable-parameter names: the name-file format, look-up and fallback, loading from the bundle's
// instrument folders, and the files shipped in the built bundle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/program/BramelAssignableParameterLibrary.h"

namespace {

namespace fs = std::filesystem;
using Library = BramelAssignableParameterLibrary;

// The dictionary and the ORVANE_BUNDLE_DIR variable belong to the whole process, so every test
// starts with an empty dictionary and its own folder, and TearDown puts both back for the tests
// that follow.
class AssignableNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bundle = std::getenv("ORVANE_BUNDLE_DIR");
        // The value is copied because a later setenv may invalidate the pointer that getenv
        // returned.
        savedBundle_ = bundle != nullptr ? bundle : "";
        root_ = fs::temp_directory_path() /
                ("orvane-assign-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that stopped before TearDown may have left files under the same folder name.
        fs::remove_all(root_);
        fs::create_directories(root_);
        Library::_dict.clear();
    }
    void TearDown() override {
        Library::_dict.clear();
        ::setenv("ORVANE_BUNDLE_DIR", savedBundle_.c_str(), 1);
        fs::remove_all(root_);
    }

    // Binary mode keeps the carriage returns of the test texts as written. The temporary stream
    // closes at the end of its statement, so the file is complete before its path is handed to
    // append.
    std::string Write(const fs::path& relative, const std::string& text) {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    void UseBundle(const fs::path& bundle) { ::setenv("ORVANE_BUNDLE_DIR", bundle.c_str(), 1); }

    fs::path root_;
    std::string savedBundle_;
};

TEST_F(AssignableNamesTest, ParsesFieldsTrimsLabelsAndSkipsShortLines) {
    // Commas split a line into a name and its labels. The name keeps its blanks, so " Spaced" is a
    // different key from "Spaced", while labels lose blanks, tabs and carriage returns at both
    // ends. An empty label between commas keeps its position, but the empty field after a final
    // comma is dropped, which leaves "Lead2," without labels and so without an entry.
    Library::append(5, Write("a.txt", "Warm Pad,Cutoff , Resonance,,Env\n"
                                      "Lead\n"
                                      "Lead2,\n"
                                      "Keys,\tTone\t\r\n"
                                      " Spaced,Label\n"
                                      "Tail,One,Two,\n"
                                      "\n"
                                      ",Unnamed"));
    const auto& dict = Library::_dict;
    ASSERT_TRUE(dict.count("5:Warm Pad"));
    EXPECT_EQ(dict.at("5:Warm Pad"), (std::vector<std::string>{"Cutoff", "Resonance", "", "Env"}));
    EXPECT_FALSE(dict.count("5:Lead"));
    EXPECT_FALSE(dict.count("5:Lead2"));
    EXPECT_EQ(dict.at("5:Keys"), (std::vector<std::string>{"Tone"}));
    EXPECT_EQ(dict.at("5: Spaced"), (std::vector<std::string>{"Label"}));
    EXPECT_EQ(dict.at("5:Tail"), (std::vector<std::string>{"One", "Two"}));
    // An empty name is still a valid key once a label follows it.
    EXPECT_EQ(dict.at("5:"), (std::vector<std::string>{"Unnamed"}));
    // Eight lines give five entries: "Lead", "Lead2," and the blank line add none.
    EXPECT_EQ(dict.size(), 5u);

    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", 0), "Cutoff");
    // An empty label that is present is returned as it is; the fallback is only for positions
    // outside the list.
    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", 2), "");
    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", 3), "Env");
    // The fallback counts from one: index 4 lies past the four labels and gives "Edit 5", and
    // index -1 gives "Edit 0".
    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", 4), "Edit 5");
    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", -1), "Edit 0");
    EXPECT_EQ(Library::getParameterName(4, "Warm Pad", 0), "Edit 1");
    EXPECT_EQ(Library::getParameterName(5, "Spaced", 0), "Edit 1");
    EXPECT_EQ(Library::getParameterName(5, " Spaced", 0), "Label");
}

TEST_F(AssignableNamesTest, CarriageReturnBeforeNewlineStaysWithTheLine) {
    Library::append(4, Write("crlf.txt", "Pad,A,B\r\nSolo\r\nNoLabel,\r\n"));
    EXPECT_EQ(Library::_dict.at("4:Pad"), (std::vector<std::string>{"A", "B"}));
    // "Solo\r" has one field; "NoLabel,\r" has two: its label is the blank "\r", trimmed to empty.
    EXPECT_FALSE(Library::_dict.count("4:Solo"));
    EXPECT_EQ(Library::_dict.at("4:NoLabel"), (std::vector<std::string>{""}));
}

TEST_F(AssignableNamesTest, LaterLinesAndFilesWinAndMissingFilesAddNothing) {
    Library::append(0, Write("one.txt", "Grand,A,B\nGrand,C\n"));
    // The second line replaces the whole list of the first, so label B does not survive behind C.
    EXPECT_EQ(Library::_dict.at("0:Grand"), (std::vector<std::string>{"C"}));
    Library::append(0, Write("two.txt", "Grand,D,E\n"));
    EXPECT_EQ(Library::getParameterName(0, "Grand", 1), "E");
    Library::append(0, (root_ / "missing.txt").string());
    Library::append(0, root_.string()); // a folder is no name file
    EXPECT_EQ(Library::_dict.size(), 1u);
}

TEST_F(AssignableNamesTest, FirstLookUpLoadsTheSampleAndSynthesizerFolders) {
    const fs::path bundle = root_ / "bundle";
    Write("bundle/BramelSample/assign/a.txt", "Strings,Bow,Vibrato\nShared,FromA\n");
    Write("bundle/BramelSample/assign/b.txt", "Shared,FromB\n");
    Write("bundle/BramelVA/assign/x.txt", "Warm Pad,Cutoff\n");
    Write("bundle/BramelAPiano/assign/p.txt", "Grand,Lid\n");
    UseBundle(bundle);

    EXPECT_EQ(Library::getParameterName(4, "Strings", 1), "Vibrato");
    // Both files name "Shared", so this answer depends on a.txt being loaded before b.txt.
    EXPECT_EQ(Library::getParameterName(4, "Shared", 0), "FromB");
    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", 0), "Cutoff");
    // "Strings" was loaded under instrument 4 only; the number in the key keeps the instruments
    // apart.
    EXPECT_EQ(Library::getParameterName(5, "Strings", 0), "Edit 1");
    // Instruments 0 to 3 load only through append.
    EXPECT_EQ(Library::getParameterName(0, "Grand", 0), "Edit 1");
}

TEST_F(AssignableNamesTest, MissingFoldersFallBackAndRetryUntilSomethingLoads) {
    UseBundle(root_ / "empty-bundle");
    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", 0), "Edit 1");
    EXPECT_EQ(Library::getParameterName(4, "Strings", 5), "Edit 6");
    // Failed look-ups must not store their fallback names, or the file written next would be
    // hidden by them.
    EXPECT_TRUE(Library::_dict.empty());

    Write("empty-bundle/BramelVA/assign/late.txt", "Warm Pad,Cutoff\n");
    EXPECT_EQ(Library::getParameterName(5, "Warm Pad", 0), "Cutoff");
}

TEST_F(AssignableNamesTest, TheBuiltBundleShipsNamesForTheEditKnobs) {
    ::setenv("ORVANE_BUNDLE_DIR", savedBundle_.empty() ? ORVANE_DEFAULT_BUNDLE_DIR : savedBundle_.c_str(), 1);
    EXPECT_EQ(Library::getParameterName(5, "Wide Pad", 0), "Cutoff");
    EXPECT_EQ(Library::getParameterName(5, "Wide Pad", 7), "Glide");
    // The shipped line has eight labels, at 0 to 7, so index 8 is the first to fall back.
    EXPECT_EQ(Library::getParameterName(5, "Wide Pad", 8), "Edit 9");
    EXPECT_EQ(Library::getParameterName(4, "Warm String Section", 0), "Brightness");
    EXPECT_EQ(Library::getParameterName(4, "Unknown Variation", 3), "Edit 4");
}

} // namespace
