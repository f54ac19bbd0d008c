// The orvane command line: accepted forms, clear one-line errors for bad input, the console
// confirmation of removals, and Ctrl-C / SIGTERM delivered to the main loop through the signal pipe, and
// the windowless main loop's wait, which work queued on the main run loop ends.
#include "app/shell/OrvaneCommandLine.h"
#include "app/shell/RunLoopWakeFd.h"
#include "app/shell/TerminationSignals.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sstream>
#include <thread>

using vesk::morv::OrvaneCommandLine;
using Args = std::vector<std::string>;

namespace {

TEST(CommandLine, AcceptsOptionsInBothForms) {
    // The arguments mix a value in the next argument (--buffer 256) with a value joined by "="
    // (--device=hw:1), so both readings must work within one command line.
    const auto result = OrvaneCommandLine::parse(
        Args{"--headless", "--audio-api", "JACK", "--device=hw:1", "--buffer", "256", "--play", "demo.mid",
             "--yes", "Orvane://launchModeRemoveAllSharedData", "--", "-odd.mid"});
    // Stops the test before the dereference below when parsing was refused, and prints the
    // parser's own message as the reason.
    ASSERT_TRUE(result.options) << result.error;
    const auto& o = *result.options;
    EXPECT_TRUE(o.headless);
    // The API name is folded to lower case, so "JACK" is stored as "jack".
    EXPECT_EQ(o.audioApi, "jack");
    EXPECT_EQ(o.device, "hw:1");
    EXPECT_EQ(o.bufferFrames, 256u);
    EXPECT_EQ(o.playFile, "demo.mid");
    EXPECT_TRUE(o.assumeYes);
    // Arguments that belong to no option collect here in the order given. After "--" the parser
    // stops looking for options, so "-odd.mid" is taken as a plain argument despite its leading
    // dash.
    EXPECT_EQ(o.urls, (Args{"Orvane://launchModeRemoveAllSharedData", "-odd.mid"}));

    // The ending is matched whatever its case, so ".WAV" passes while the name is stored as typed.
    // A buffer size may go with --render, whereas a device is refused in the error cases below.
    const auto render =
        OrvaneCommandLine::parse(Args{"--render", "out.WAV", "--play", "demo.mid", "--buffer=64"});
    ASSERT_TRUE(render.options) << render.error;
    EXPECT_TRUE(render.options->headless); // rendering needs no window
    EXPECT_EQ(render.options->renderFile, "out.WAV");

    const auto empty = OrvaneCommandLine::parse(Args{});
    // Having no arguments is valid input: the result carries options with nothing switched on, not
    // an error.
    ASSERT_TRUE(empty.options);
    EXPECT_FALSE(empty.options->headless);
    EXPECT_FALSE(empty.options->bufferFrames);
    EXPECT_TRUE(OrvaneCommandLine::parse(Args{"-h"}).options->help);
}

struct BadCase {
    Args arguments;
    // Any part of the message will do, so a case can quote the bad argument, the allowed range or
    // the option that is missing.
    const char* mentions; // the error names the culprit
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// BadCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    for (const std::string& argument : c.arguments) {
        *os << argument << ' ';
    }
}

class CommandLineErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(CommandLineErrors, RefusedWithOneClearLine) {
    const auto result = OrvaneCommandLine::parse(GetParam().arguments);
    // A refusal leaves the options empty and fills the error. An empty error would fail the next
    // check, because no expected text can be found in it.
    EXPECT_FALSE(result.options);
    EXPECT_NE(result.error.find(GetParam().mentions), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
}

// The buffer cases sit just outside the limits: 15 is one below 16 and 8193 one above 8192. "12x"
// shows that digits followed by other text are no number, and 99999999999 does not fit in 32 bits.
// The --render cases check rules between options, and the last case shows that the bare and the
// "=" form of one option count as the same option given twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    ::testing::Values(BadCase{{"--frobnicate"}, "--frobnicate"}, BadCase{{"-x"}, "-x"},
                      BadCase{{"--device"}, "--device needs a value"}, BadCase{{"--device="}, "non-empty"},
                      BadCase{{"--audio-api", "coreaudio"}, "coreaudio"},
                      BadCase{{"--buffer", "15"}, "16 to 8192"}, BadCase{{"--buffer", "8193"}, "8192"},
                      BadCase{{"--buffer", "12x"}, "12x"}, BadCase{{"--buffer", "-256"}, "-256"},
                      BadCase{{"--buffer", "99999999999"}, "99999999999"},
                      BadCase{{"--headless", "--headless"}, "twice"}, BadCase{{"--yes=no"}, "no value"},
                      BadCase{{"--render", "out.wav"}, "--play"},
                      BadCase{{"--render", "out.mp3", "--play", "a.mid"}, ".wav"},
                      BadCase{{"--render", "o.wav", "--play", "a.mid", "--device", "hw:0"}, "--device"},
                      BadCase{{"--voicing-editor=middle"}, "middle"},
                      BadCase{{"--voicing-editor", "--voicing-editor=upper"}, "twice"}));

// Without the option the field tests false. The bare option and "=lower" both give layer 0, and
// "=Upper" gives layer 1, so the case of the name does not matter.
TEST(CommandLine, VoicingEditorTakesAnOptionalLayer) {
    EXPECT_FALSE(OrvaneCommandLine::parse(Args{}).options->voicingEditorLayer);
    EXPECT_EQ(OrvaneCommandLine::parse(Args{"--voicing-editor"}).options->voicingEditorLayer, 0);
    EXPECT_EQ(OrvaneCommandLine::parse(Args{"--voicing-editor=lower"}).options->voicingEditorLayer, 0);
    EXPECT_EQ(OrvaneCommandLine::parse(Args{"--voicing-editor=Upper"}).options->voicingEditorLayer, 1);
    EXPECT_NE(OrvaneCommandLine::usage().find("--voicing-editor[=lower|upper]"), std::string::npos);
}

TEST(CommandLine, UsageNamesEveryOption) {
    const std::string usage = OrvaneCommandLine::usage();
    for (const char* option :
         {"--headless", "--audio-api", "--device", "--buffer", "--play", "--render", "--yes"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(RemovalConfirmation, YesFlagPromptAndNoTerminal) {
    std::istringstream none;
    std::ostringstream out;
    // The first flag answers yes by itself. The input stream is empty, so this answer cannot have
    // been read from it.
    EXPECT_TRUE(OrvaneCommandLine::makeConfirmation(true, false, none, out)(2, "Remove all"));
    // With neither the yes flag nor a terminal to ask on, the removal is refused and the output
    // points the user to --yes.
    EXPECT_FALSE(OrvaneCommandLine::makeConfirmation(false, false, none, out)(2, "Remove all"));
    EXPECT_NE(out.str().find("--yes"), std::string::npos);

    // The whole answer is compared without regard to case, so "YES" agrees but "yess" does not. An
    // empty line and the end of input, the last case, both count as no.
    for (const auto& [answer, yes] : std::vector<std::pair<std::string, bool>>{
             {"y\n", true}, {"YES\n", true}, {"n\n", false}, {"\n", false}, {"yess\n", false}, {"", false}}) {
        std::istringstream in(answer);
        std::ostringstream prompt;
        EXPECT_EQ(OrvaneCommandLine::makeConfirmation(false, true, in, prompt)(3, "Remove package 0"), yes)
            << answer;
        // The question is built from the second argument of the call, with "? [y/N]" added to show
        // that no is the default.
        EXPECT_NE(prompt.str().find("Remove package 0? [y/N]"), std::string::npos);
    }
}

TEST(TerminationSignals, DeliversEachSignalThroughThePipe) {
    // Keeps the action in force before the object exists, to compare with the one left after it is
    // destroyed.
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        vesk::morv::TerminationSignals termination;
        // This must hold before any raise below: without the handler, SIGTERM would end the test
        // process itself.
        ASSERT_TRUE(termination.valid());
        // A zero timeout makes the wait a plain look that returns empty when no signal has come.
        EXPECT_FALSE(termination.wait(std::chrono::milliseconds(0)));
        // The second object stays alive through the raises below, so they also show that a refused
        // object does not take signals from the first.
        vesk::morv::TerminationSignals second; // one owner of the handlers at a time
        EXPECT_FALSE(second.valid());
        // raise returns after the handler has run on this thread, so the signal is already waiting
        // when the next line asks for it. The 30 seconds there are just an upper bound.
        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_EQ(termination.wait(std::chrono::seconds(30)), SIGTERM);
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_EQ(termination.wait(std::chrono::seconds(30)), SIGINT);
        // Each signal is handed out once: after the two waits above nothing is left over.
        EXPECT_FALSE(termination.wait(std::chrono::milliseconds(0)));
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    // The destructor must put the earlier handler back, or code that runs later in this process
    // would still reach a handler whose owner is gone.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The windowless loop sleeps in TerminationSignals::wait on the run loop's descriptor: a task queued from
// another thread ends the wait at once, a cleared descriptor no longer does, and a signal still comes
// through.
TEST(TerminationSignals, AWaitOnTheRunLoopsDescriptorEndsWhenWorkIsQueued) {
    using orvane::platform::foundation::RunLoop;
    vesk::morv::TerminationSignals termination;
    ASSERT_TRUE(termination.valid());
    vesk::morv::RunLoopWakeFd wake;
    ASSERT_GE(wake.fd(), 0);
    // Looks at the descriptor without waiting and without reading from it, so asking does not
    // change the answer.
    auto readable = [&] {
        pollfd entry{wake.fd(), POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    };
    // Earlier work in this process may have left the descriptor readable. It is run and then
    // cleared first, otherwise the waiter below would return at once for the wrong reason.
    RunLoop::main().runPending();
    wake.clear();
    EXPECT_FALSE(readable());

    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        // The ten minutes lie far beyond the 30 second deadline below, so a timeout cannot pass
        // for a wake-up. The result is empty because the descriptor ended the wait; a signal would
        // have given its number.
        EXPECT_FALSE(termination.wait(std::chrono::minutes(10), wake.fd()));
        ended.store(true);
    });
    std::atomic<bool> ran{false};
    // The helper thread is joined at once, so the task is already queued when the polling below
    // starts. The task itself runs later, in runPending on this thread.
    std::thread([&] { RunLoop::main().perform([&] { ran.store(true); }); }).join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Copied before the rescue signal is raised, because that signal would end the wait too and
    // set the same flag.
    const bool endedByTheTask = ended.load();
    if (!endedByTheTask)
        std::raise(SIGTERM); // lets the waiter go
    // The join has to come before the assertion, which returns from the test on failure:
    // destroying a thread that is still joinable calls std::terminate.
    waiter.join();
    ASSERT_TRUE(endedByTheTask) << "the queued task did not end the wait";
    RunLoop::main().runPending();
    EXPECT_TRUE(ran.load());
    // Running the task does not by itself count as resetting the descriptor here; it is cleared
    // explicitly and must then be quiet.
    wake.clear();
    EXPECT_FALSE(readable());

    // Passing a descriptor to watch must not hide signals: with the descriptor quiet, the wait
    // still returns the signal's number.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(termination.wait(std::chrono::seconds(30), wake.fd()), SIGTERM);
}

} // namespace
