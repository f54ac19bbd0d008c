// The documents list model: which files a fetch lists and in what order, and what rename, remove and
// import do on disk and tell their observers.
#include "app/content/FileInDocuments.h"
#include "platform/foundation/FoundationConstants.h"
#include "tests/app/content/DocumentsTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;
using orvane::testing::readTextFile;
using orvane::testing::TemporaryDirectory;
using orvane::testing::writeTextFile;
using vesk::morv::FileIndexPath;
using vesk::morv::FileInDocumentsManagedContext;

// Leaves the content of an existing file alone and changes only its times, so a file written
// earlier can be redated without losing its text.
void touchAt(const fs::path& path, long seconds) {
    if (!fs::exists(path))
        writeTextFile(path, "x");
    // The two fields are the access and the modification time. They hold whole seconds, so files
    // that must sort apart by date need to differ by at least one.
    utimbuf times{seconds, seconds};
    ::utime(path.c_str(), &times);
}

// Reads the rows by index in the context's current order and does not sort them. The names come
// with their extension, unlike those from fileNameAt, which the rename test reads as "zz" for
// "zz.mid".
std::vector<std::string> listed(const FileInDocumentsManagedContext& context) {
    std::vector<std::string> names;
    for (long i = 0; i < context.count(); ++i)
        names.push_back(context.fileObjectAt(i).fileName());
    return names;
}

// Records what a context tells its observers.
struct Recorder : vesk::morv::FileInDocumentsObserver {
    // One pair per notification in order of arrival: the notification's name and the row it was
    // about.
    std::vector<std::pair<std::string, long>> heard;
    void fileInDocumentsFileWasUpdated(const orvane::platform::foundation::Notification& n) override {
        record(n);
    }
    void fileInDocumentsFileWasRemoved(const orvane::platform::foundation::Notification& n) override {
        record(n);
    }
    void record(const orvane::platform::foundation::Notification& n) {
        // A notification without an index path is recorded as row -100, so a missing path shows up
        // in the comparison instead of crashing. The value cannot be mistaken for a row, nor for
        // the -1 that indexForFileURL gives for an unknown file.
        const auto* path = n.value<FileIndexPath>(FileInDocumentsManagedContext::kIndexPathKey);
        heard.emplace_back(n.name, path ? path->row : -100);
    }
};

using orvane::testsupport::UnwritableFolder;

// Points the Documents folder of the process at a temporary one for as long as the object lives.
// Declare it before the context under test, because the context takes its default location from
// this setting.
struct DocumentsFolder {
    DocumentsFolder() : env(orvane::platform::foundation::kEnvDocumentsDir, (home / "Documents").string()) {
        fs::create_directories(home / "Documents");
    }
    fs::path operator/(const std::string& name) const { return home / "Documents" / name; }
    // Must stay declared before env: members are built in declaration order, and env's value is
    // computed from home. On destruction the environment goes back first and the folder disappears
    // after it.
    TemporaryDirectory home;
    orvane::testing::ScopedEnvironment env;
};

// One row of the fetch table. The text in what is printed when the row fails, since the test name
// carries only the row's number.
struct FetchCase {
    const char* what;
    std::vector<std::string> extensions;
    std::vector<std::string> files; // created in this order with rising dates; "x/" makes a folder
    std::string query;
    // 0 sorts by date with the newest first and 1 by name. Other values keep reading order, which
    // the test sorts by itself before comparing.
    int sort;
    std::vector<std::string> expected;
};

class DocumentsFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(DocumentsFetch, ListsTheMatchingFilesInOrder) {
    const FetchCase& c = GetParam();
    DocumentsFolder docs;
    // The step is added before the call, so the first file is dated 1'700'000'060, the second
    // 1'700'000'120, and so on. Folders do not advance the clock. The dates are fixed, so the
    // order does not depend on how fast the files are written.
    long when = 1'700'000'000;
    for (const std::string& f : c.files) {
        if (f.back() == '/')
            fs::create_directories(docs / f.substr(0, f.size() - 1));
        else
            touchAt(docs / f, when += 60);
    }
    FileInDocumentsManagedContext context(c.extensions);
    context.fetch(c.query, c.sort);
    std::vector<std::string> got = listed(context);
    if (c.sort != 0 && c.sort != 1)
        std::sort(got.begin(), got.end()); // reading order is the file system's
    EXPECT_EQ(got, c.expected) << c.what;
}

// Tests are named Case0, Case1 and so on by position, because the descriptions hold blanks and
// commas that a test name may not contain. Inserting a row therefore renames those after it. In
// the case-sensitive row, B (66) and C (67) come before a (97) by character code.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentsFetch,
    ::testing::Values(
        FetchCase{"extensions in any case, no folders, nothing else",
                  {"mid", "midi", "smf"},
                  {"song.MID", "b.Smf", "readme.txt", "old.mid/", "c.midi"},
                  "",
                  1,
                  {"b.Smf", "c.midi", "song.MID"}},
        FetchCase{"trimmed query, any case, anywhere in the name",
                  {"mid", "smf"},
                  {"Grand Piano.mid", "PIANO.smf", "Organ.mid"},
                  "  piano \n",
                  1,
                  {"Grand Piano.mid", "PIANO.smf"}},
        FetchCase{
            "a query of blanks lists everything", {"mid"}, {"a.mid", "b.mid"}, "   ", 1, {"a.mid", "b.mid"}},
        FetchCase{"the query matches inside the extension",
                  {"mid", "smf"},
                  {"a.mid", "b.smf"},
                  "mid",
                  1,
                  {"a.mid"}},
        FetchCase{"by name is case-sensitive",
                  {"mid"},
                  {"a.mid", "B.mid", "C.mid"},
                  "",
                  1,
                  {"B.mid", "C.mid", "a.mid"}},
        FetchCase{"by date, newest first",
                  {"mid"},
                  {"old.mid", "mid.mid", "new.mid"},
                  "",
                  0,
                  {"new.mid", "mid.mid", "old.mid"}},
        FetchCase{"no extensions list nothing", {}, {"a.mid"}, "", 1, {}}),
    [](const ::testing::TestParamInfo<FetchCase>& info) { return "Case" + std::to_string(info.index); });

TEST(DocumentsContext, LocationsReadInOrderAndFallBackToDocuments) {
    DocumentsFolder docs;
    TemporaryDirectory other;
    writeTextFile(docs / "same.mid", "1");
    writeTextFile(docs / "z.mid", "1");
    writeTextFile(other / "same.mid", "2");
    writeTextFile(other / "a.mid", "2");

    // Sort 2 keeps the folder order: the first location's rows before the second's.
    FileInDocumentsManagedContext both({"mid"}, std::vector<fs::path>{docs.home / "Documents", other.path()});
    both.fetch("", 2);
    // Stops here if a row is missing, since the following lines read rows by index. Only the
    // parent folders are compared because the order inside one folder is up to the file system.
    ASSERT_EQ(both.count(), 4);
    EXPECT_EQ(both.fileUrlAt(0).parent_path(), docs.home / "Documents");
    EXPECT_EQ(both.fileUrlAt(1).parent_path(), docs.home / "Documents");
    EXPECT_EQ(both.fileUrlAt(2).parent_path(), other.path());
    // The same name in two folders is listed twice; the first row answers for it, whatever its folder.
    both.fetch("", 1);
    // Sorting by name mixes the two folders: a.mid from the second location comes before z.mid
    // from the first.
    EXPECT_EQ(listed(both), (std::vector<std::string>{"a.mid", "same.mid", "same.mid", "z.mid"}));
    EXPECT_EQ(both.indexForFileURL("/nowhere/same.mid"), 1);
    EXPECT_EQ(both.indexForFileURL("/nowhere/gone.mid"), -1);

    // A path to a file, or to nothing, lists Documents.
    for (const fs::path& bad : {other / "a.mid", other / "missing"}) {
        FileInDocumentsManagedContext context({"mid"}, bad);
        // Guards the element access on the next line and shows that the bad path was replaced, not
        // kept beside Documents.
        ASSERT_EQ(context.locations().size(), 1u);
        EXPECT_EQ(context.locations()[0], docs.home / "Documents");
    }
    FileInDocumentsManagedContext inOther({"mid"}, other.path());
    inOther.fetch("", 1);
    EXPECT_EQ(listed(inOther), (std::vector<std::string>{"a.mid", "same.mid"}));
}

TEST(DocumentsContext, RemoveDeletesTheFileOrKeepsTheRow) {
    DocumentsFolder docs;
    for (const char* f : {"a.mid", "b.mid", "c.mid"})
        writeTextFile(docs / f, "x");
    FileInDocumentsManagedContext context({"mid"});
    context.fetch("", 1);
    Recorder recorder;
    // The context is handed a pointer to recorder, which is declared later and so destroyed first.
    // The test therefore unregisters it before the end.
    context.addObserver(&recorder);

    // Rows are sorted by name, so row 1 is b.mid. Once it is gone, c.mid moves up from row 2 to
    // row 1, the row the second removal asks for.
    ASSERT_TRUE(context.removeFileAt(1));
    EXPECT_FALSE(fs::exists(docs / "b.mid"));
    EXPECT_EQ(listed(context), (std::vector<std::string>{"a.mid", "c.mid"}));
    // Heard before the call returned.
    EXPECT_EQ(recorder.heard, (std::vector<std::pair<std::string, long>>{{"file_remove", 1}}));

    // Deleted by someone else meanwhile: false, the row stays, nothing is heard.
    fs::remove(docs / "c.mid");
    EXPECT_FALSE(context.removeFileAt(1));
    EXPECT_EQ(listed(context), (std::vector<std::string>{"a.mid", "c.mid"}));
    EXPECT_EQ(recorder.heard.size(), 1u);

    context.removeObserver(&recorder);
    // The removal itself still works without an observer, and the count stays at the one
    // notification heard earlier.
    ASSERT_TRUE(context.removeFileAt(0));
    EXPECT_EQ(recorder.heard.size(), 1u);
}

TEST(DocumentsContext, RenameKeepsTheRowAndNeverReplaces) {
    DocumentsFolder docs;
    writeTextFile(docs / "a.mid", "A");
    writeTextFile(docs / "b.mid", "B");
    writeTextFile(docs / "c.mid", "C");
    FileInDocumentsManagedContext context({"mid"});
    context.fetch("", 1);
    Recorder recorder;
    context.addObserver(&recorder);

    // Would sort last, keeps its index.
    EXPECT_EQ(context.renameFileAt(0, "zz.mid"), (docs / "zz.mid").string());
    EXPECT_EQ(context.fileNameAt(0), "zz");
    EXPECT_EQ(readTextFile(docs / "zz.mid"), "A");
    EXPECT_FALSE(fs::exists(docs / "a.mid"));
    EXPECT_EQ(recorder.heard, (std::vector<std::pair<std::string, long>>{{"file_updated", 0}}));

    // A taken name, a path, NUL, "." and "..": the current name back, both files kept, nothing heard.
    for (const std::string& bad : {std::string("c.mid"), std::string("a/b"), std::string("x\0y.mid", 7),
                                   std::string("."), std::string(".."), std::string("")}) {
        // The NUL case is built with an explicit length of 7, as a plain literal would end after
        // the "x" and test an ordinary name. Row 1 is still b.mid, because the rename of row 0 did
        // not move any row.
        EXPECT_EQ(context.renameFileAt(1, bad), "b") << bad;
    }
    EXPECT_EQ(readTextFile(docs / "b.mid"), "B");
    EXPECT_EQ(readTextFile(docs / "c.mid"), "C");
    EXPECT_EQ(recorder.heard.size(), 1u);
    // The list is not sorted again after a rename: zz.mid stays in row 0, ahead of b.mid.
    EXPECT_EQ(listed(context), (std::vector<std::string>{"zz.mid", "b.mid", "c.mid"}));
    context.removeObserver(&recorder);
}

TEST(DocumentsImport, TakesTheFirstFreeNameAndTouchesNoOtherFile) {
    DocumentsFolder docs;
    TemporaryDirectory outside;
    writeTextFile(outside / "score.pdf", "new score");
    std::string error;

    // The result is empty on failure and then error holds the reason, so each result is asserted
    // before it is read.
    auto first = vesk::morv::importFileIntoDocuments(outside / "score.pdf", docs.home / "Documents", error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(*first, docs / "score.pdf");

    writeTextFile(docs / "score 1.pdf", "older copy");
    // Overwrites the copy just imported, so that an import replacing score.pdf would be seen in
    // its text. With "score.pdf" and "score 1.pdf" both taken, the search must go on to "score
    // 2.pdf".
    writeTextFile(docs / "score.pdf", "original");
    auto third = vesk::morv::importFileIntoDocuments(outside / "score.pdf", docs.home / "Documents", error);
    ASSERT_TRUE(third) << error;
    EXPECT_EQ(*third, docs / "score 2.pdf");
    EXPECT_EQ(readTextFile(docs / "score 2.pdf"), "new score");
    EXPECT_EQ(readTextFile(docs / "score.pdf"), "original");
    EXPECT_EQ(readTextFile(docs / "score 1.pdf"), "older copy");
    // Exactly the three known files, so no temporary copy was left either.
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.home / "Documents"), {}), 3);
}

TEST(DocumentsImport, FailuresLeaveNothingBehind) {
    DocumentsFolder docs;
    TemporaryDirectory outside;
    writeTextFile(outside / "score.pdf", "new score");
    fs::create_directories(outside / "folder.pdf");
    std::string error;

    // Only regular files, and only files that are there.
    EXPECT_FALSE(vesk::morv::importFileIntoDocuments(outside / "folder.pdf", docs.home / "Documents", error));
    EXPECT_FALSE(vesk::morv::importFileIntoDocuments(outside / "gone.pdf", docs.home / "Documents", error));
    EXPECT_FALSE(error.empty());

    // Every name taken.
    writeTextFile(docs / "score.pdf", "0");
    // Together with the plain name this makes 101 files, which uses up each name the import tries:
    // "score.pdf" and then numbers 1 to 100.
    for (int n = 1; n <= 100; ++n)
        writeTextFile(docs / ("score " + std::to_string(n) + ".pdf"), "0");
    // Drops the message of the earlier failures, so the text checked next can only come from this
    // call.
    error.clear();
    EXPECT_FALSE(vesk::morv::importFileIntoDocuments(outside / "score.pdf", docs.home / "Documents", error));
    EXPECT_NE(error.find("100"), std::string::npos) << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.home / "Documents"), {}), 101);
    EXPECT_FALSE(fs::exists(docs / "score 101.pdf"));
}

TEST(DocumentsImport, ReadOnlyDocumentsGetsNoStrayFile) {
    DocumentsFolder docs;
    TemporaryDirectory outside;
    writeTextFile(outside / "score.pdf", "new score");
    std::string error;
    {
        // Holds only for the inner block, so its destructor has run before the folder is counted
        // and before the temporary directory is removed.
        UnwritableFolder lock(docs.home / "Documents");
        EXPECT_FALSE(
            vesk::morv::importFileIntoDocuments(outside / "score.pdf", docs.home / "Documents", error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.home / "Documents"), {}), 0);
}

} // namespace
