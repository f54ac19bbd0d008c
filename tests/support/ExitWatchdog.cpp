// Ends a test program that hangs in its own exit. A test program's exit has been seen to wait for ever on
// the standard error's lock, left held by a thread that had already ended (in a library's finaliser that
// flushes the C++ streams), after every test had run: the test then counts as timed out. Once the last
// test has ended, a watchdog gives the exit two minutes and then ends the process with the tests' result.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> testsResult{1};

class ResultListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override {
        testsResult.store(unitTest.Passed() ? 0 : 1);
        std::fflush(stdout);
        std::atexit([] {
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::minutes(2));
                static const char kSaid[] = "test program: its exit did not end within 2 minutes; ended\n";
                [[maybe_unused]] const auto written = ::write(2, kSaid, sizeof kSaid - 1);
                ::_exit(testsResult.load());
            }).detach();
        });
    }
};

const bool kListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResultListener);
    return true;
}();

} // namespace
