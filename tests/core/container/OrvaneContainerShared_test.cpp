// The process's shared container: none for the whole run when the root can't be found at the first
// call (code 1 reported once), and one object for every caller otherwise. Each test runs in a process
// of its own (ctest runs tests one by one), so each sees a fresh first call.
#include "core/container/OrvaneAppGroupContainer.h"
#include "tests/core/container/ContainerTestSupport.h"

#include <thread>

namespace fs = std::filesystem;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using Code = OrvaneInternalErrorCode;

TEST(OrvaneContainerShared, FirstCallDecidesForTheWholeRun) {
    TemporaryDirectory temp;
    ReportRecorder recorder;
    const bool fresh = OrvaneErrorReporter::sharedInstance().reportedErrors().empty();
    orvane::testing::writeTextFile(temp / "blocker", "x");
    std::optional<ScopedEnvironment> env;
    env.emplace("ORVANE_APP_GROUP_DIR", (temp / "blocker" / "group").string());
    OrvaneAppGroupContainer* first = OrvaneAppGroupContainer::orvaneContainer();
    if (first != nullptr) {
        GTEST_SKIP() << "the shared container was made earlier in this process";
    }
    ASSERT_TRUE(fresh);
    env.reset();
    ScopedEnvironment good("ORVANE_APP_GROUP_DIR", (temp / "group").string());
    EXPECT_EQ(OrvaneAppGroupContainer::orvaneContainer(), nullptr);
    EXPECT_EQ(recorder.codes(), std::vector<Code>{Code::AppGroupNotAccessible});
}

TEST(OrvaneContainerShared, ConcurrentFirstCallsShareOneInstance) {
    TemporaryDirectory temp;
    ScopedEnvironment env("ORVANE_APP_GROUP_DIR", (temp / "group").string());
    std::vector<OrvaneAppGroupContainer*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = OrvaneAppGroupContainer::orvaneContainer(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    if (seen[0] == nullptr) {
        GTEST_SKIP() << "the shared container was refused earlier in this process";
    }
    for (auto* c : seen) {
        EXPECT_EQ(c, seen[0]);
    }
    EXPECT_EQ(seen[0]->groupName(), "group.org.orvane.Orvane");
}
