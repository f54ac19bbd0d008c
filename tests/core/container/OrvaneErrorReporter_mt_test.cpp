// The error reporter forwards the first report of each code once per run, keeps nothing in the
// extension's build, and answers isAlreadyReported false exactly once per code, also under contention.
#include "core/container/OrvaneErrorReporter.h"
#include "tests/core/container/ContainerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using Code = OrvaneInternalErrorCode;

// Four calls must give two forwards: the second and third repeat a code and are dropped, so the
// info "posix/2" of the first call is the one kept. The exact sizes and lists below hold only if
// neither code was reported before the test starts.
TEST(OrvaneErrorReporter, AppForwardsEachCodeOnceWithItsReportName) {
    ReportRecorder recorder;
    OrvaneErrorReporter::reportError(Code::AppGroupResourceRemoveFailed, std::string("posix/2"));
    OrvaneErrorReporter::reportError(Code::AppGroupResourceRemoveFailed);
    OrvaneErrorReporter::reportError(Code::AppGroupResourceRemoveFailed);
    OrvaneErrorReporter::reportError(Code::AppGroupResourceRemoveThrow);
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[0].name, "app_group.resource_remove_failed");
    EXPECT_EQ(recorder.reports[0].info, "posix/2");
    EXPECT_EQ(recorder.reports[1].name, "app_group.resource_remove_throw");
    // A report made without info must arrive with an empty optional, not with an empty string.
    EXPECT_FALSE(recorder.reports[1].info.has_value());
    EXPECT_EQ(OrvaneErrorReporter::sharedInstance().reportedErrors(),
              (std::vector<Code>{Code::AppGroupResourceRemoveFailed, Code::AppGroupResourceRemoveThrow}));
}

TEST(OrvaneErrorReporter, VersionComesFromTheBundleInformation) {
    const auto version = OrvaneErrorReporter::versionString();
    // Must stop the test when there is no version, because the lines below dereference the
    // optional.
    ASSERT_TRUE(version.has_value());
    EXPECT_FALSE(version->empty());
    // Finding no character outside the set means the text holds digits and dots alone, so a suffix
    // such as "-beta" would fail.
    EXPECT_EQ(version->find_first_not_of("0123456789."), std::string::npos) << *version;
}

TEST(OrvaneErrorReporter, ExtensionBuildKeepsNoState) {
    OrvaneErrorReporter::setForwarder({});
    // Empties the list first, so the check below sees only what the next call adds.
    OrvaneErrorReporter::sharedInstance().setReportedErrors({});
    OrvaneErrorReporter::reportError(Code::AppGroupNotAccessible, std::string("x/1"));
    EXPECT_TRUE(OrvaneErrorReporter::sharedInstance().reportedErrors().empty());
}

TEST(OrvaneErrorReporter, IsAlreadyReportedAndListReplacement) {
    OrvaneErrorReporter& reporter = OrvaneErrorReporter::sharedInstance();
    reporter.setReportedErrors({});
    // The question also records the code: the first call answers false and adds it, so the same
    // question then gives true.
    EXPECT_FALSE(reporter.isAlreadyReported(Code::Test));
    EXPECT_TRUE(reporter.isAlreadyReported(Code::Test));
    EXPECT_TRUE(reporter.isAlreadyReported(Code::Test));
    reporter.setReportedErrors({Code::AppGroupResourceCopyFailed});
    // Setting the list replaces it instead of adding to it, so Test is forgotten and counts as new
    // again.
    EXPECT_FALSE(reporter.isAlreadyReported(Code::Test));
    EXPECT_TRUE(reporter.isAlreadyReported(Code::AppGroupResourceCopyFailed));
    // Leaves no codes behind, since the reporter is shared by the whole process.
    reporter.setReportedErrors({});
}

TEST(OrvaneErrorReporter, ReportNamesOfEveryCode) {
    EXPECT_EQ(OrvaneInternalErrorCodeReportName(Code::Test), "test.test");
    EXPECT_EQ(OrvaneInternalErrorCodeReportName(Code::AppGroupDirectoryCreationFailed),
              "app_group.directory_creation_failed");
    EXPECT_EQ(OrvaneInternalErrorCodeReportName(Code::AppGroupResourceBackupAttrThrow),
              "app_group.resource_backup_attr_throw");
    EXPECT_EQ(OrvaneInternalErrorCodeReportName(Code::AppGroupResourceInvalidExpansionDirectory),
              "app_group_resource_invalid_expansion_directory");
    EXPECT_EQ(OrvaneInternalErrorCodeReportName(Code::PcmInvalidZoneRecord), "pcm.invalid_zone_record");
    EXPECT_EQ(OrvaneInternalErrorCodeReportName(Code::PcmStreamFileSlotsExhausted),
              "pcm_stream.file_slots_exhausted");
    // The count is one past the last code, so this is the first value without a name, and it must
    // give an empty text.
    EXPECT_EQ(OrvaneInternalErrorCodeReportName(static_cast<Code>(kOrvaneInternalErrorCodeCount)), "");
    for (int i = 0; i < kOrvaneInternalErrorCodeCount; ++i) {
        EXPECT_FALSE(OrvaneInternalErrorCodeReportName(static_cast<Code>(i)).empty()) << i;
    }
}

// Makes 4 x 50 = 200 reports in which all threads walk the codes in the same order and so compete
// for each first report.
TEST(OrvaneErrorReporter, ConcurrentReportsForwardEachCodeOnce) {
    ReportRecorder recorder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int round = 0; round < 50; ++round) {
                // The remainder keeps the value a valid code. Every code is reached only while
                // there are at most 50 of them; with more, raise the number of rounds.
                OrvaneErrorReporter::reportError(static_cast<Code>(round % kOrvaneInternalErrorCodeCount));
            }
        });
    }
    // All threads must end before the recorder is read and before it goes out of scope.
    for (auto& t : threads) {
        t.join();
    }
    auto codes = recorder.codes();
    // Which thread forwards first varies, so the codes are sorted. With the right size and code i
    // at position i, none is missing or doubled.
    std::sort(codes.begin(), codes.end());
    ASSERT_EQ(codes.size(), static_cast<size_t>(kOrvaneInternalErrorCodeCount));
    for (int i = 0; i < kOrvaneInternalErrorCodeCount; ++i) {
        EXPECT_EQ(codes[static_cast<size_t>(i)], static_cast<Code>(i));
    }
}

} // namespace
