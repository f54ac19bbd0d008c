// Takes an earlier run left, offered back at the next start: those that cannot be played are refused
// with their reason and left where they lie, files that are no take are left too, and a Keep that fails
// says why and leaves the take to be offered again.
#include "app/engine/RecordingTakeFolder.h"
#include "app/recording/InterruptedRecordings.h"
#include "platform/ui/AlertController.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using vesk::bramel::InterruptedRecordings;
using vesk::morv::RecordingTakeFolder;

namespace {

// A take as the recorder's writer leaves it when the run is killed (sizes 0): 16-bit stereo at `rate`,
// `formatBytes` of format chunk (40 for an extensible one, whose sub-format GUID starts with `kind`).
std::vector<char> killedTake(std::uint32_t rate, std::size_t frames, std::uint16_t tag = 1,
                             std::uint8_t kind = 1) {
    std::vector<char> b;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(tag == 0xFFFE ? 40 : 16, 4);
    put(tag, 2);
    put(2, 2);
    put(rate, 4);
    put(rate * 4, 4);
    put(4, 2);
    put(16, 2);
    if (tag == 0xFFFE) {
        put(22, 2);
        put(16, 2);
        put(3, 4);
        const std::uint8_t guid[16] = {kind, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        b.insert(b.end(), std::begin(guid), std::end(guid));
    }
    b.insert(b.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
    for (std::size_t i = 0; i < frames * 4; ++i)
        b.push_back(char(i * 7));
    return b;
}

void writeFile(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// A run that ended left takes of a rate of 0 Hz, of an absurd rate and with an extensible header naming
// float samples, a note of the user's and one good take: only the good take is offered; the others stay
// in the run's folder as they were, the console giving the reason for each.
TEST(InterruptedRecordings, TakesThatCannotBePlayedAreRefusedWithTheirReasonAndLeftInPlace) {
    TemporaryDirectory home;
    ScopedEnvironment library{"ORVANE_LIBRARY_DIR", (home / "Library").string()};
    const fs::path ended = RecordingTakeFolder::root() / "ended-run";
    fs::create_directories(ended);
    std::ofstream(ended / RecordingTakeFolder::kLockFileName);
    const struct {
        const char* name;
        std::vector<char> bytes;
        const char* reason; // on the console
    } refused[] = {
        {"rate-0.wav", killedTake(0, 10), "has a sample rate of 0 Hz"},
        {"rate-absurd.wav", killedTake(2147483647u, 10), "has a sample rate of 2147483647 Hz"},
        {"float.wav", killedTake(44100, 10, 0xFFFE, 3), "its extensible format names another kind"},
    };
    for (const auto& r : refused)
        writeFile(ended / r.name, r.bytes);
    std::ofstream(ended / "readme.txt") << "the user's notes";
    writeFile(ended / "good.wav", killedTake(44100, 10));

    ::testing::internal::CaptureStderr();
    const std::vector<fs::path> offered = InterruptedRecordings::recover();
    const std::string console = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(offered.size(), 1u) << console;
    EXPECT_EQ(offered[0].filename(), "good.wav");
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(fileBytes(ended / r.name), r.bytes) << "left where it was, as it was";
        const auto line = console.find((ended / r.name).string());
        ASSERT_NE(line, std::string::npos) << console;
        const std::string said = console.substr(line, console.find('\n', line) - line);
        EXPECT_NE(said.find(r.reason), std::string::npos) << said;
        EXPECT_NE(said.find("it stays where it is"), std::string::npos) << said;
    }
    EXPECT_EQ(fileBytes(ended / "readme.txt"), (std::vector<char>{'t', 'h', 'e', ' ', 'u', 's', 'e', 'r',
                                                                  '\'', 's', ' ', 'n', 'o', 't', 'e', 's'}));
    EXPECT_NE(console.find((ended / "readme.txt").string() +
                           ", left by an earlier run, is no take; it stays where it is"),
              std::string::npos)
        << console;
}

// Keep that cannot move a take into Documents (a full disk, a Documents that is no folder) says why, and
// the take stays where it was, whole, to be offered again at the next start.
TEST(InterruptedRecordings, KeepThatFailsSaysWhyAndLeavesTheTake) {
    TemporaryDirectory home;
    orvane::testing::UiTestClock clock;
    const fs::path takes = home / "Takes";
    fs::create_directories(takes);
    const std::vector<char> bytes = killedTake(44100, 64 * 1024);
    struct Case {
        const char* what;
        fs::path documents;
        const char* reason;
    };
    std::vector<Case> cases;
    // A small tmpfs of its own, filled: the test needs the right to mount (root, or a user namespace).
    const fs::path volume = home / "volume";
    fs::create_directories(volume);
    const bool mounted = ::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=128k") == 0;
    struct Unmount {
        fs::path path;
        bool mounted;
        ~Unmount() {
            if (mounted)
                ::umount2(path.c_str(), MNT_DETACH);
        }
    } unmount{volume, mounted};
    if (mounted) {
        fs::create_directories(volume / "Documents");
        std::ofstream filler(volume / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), std::streamsize(block.size())).flush(); ++i) {
        }
        cases.push_back(
            {"a full disk", volume / "Documents", "could not be kept in My Recordings: the disk is full."});
    } else {
        std::printf("[ skipped  ] the full disk: cannot mount a tmpfs here (%s)\n", std::strerror(errno));
    }
    std::ofstream(home / "NotAFolder") << "x";
    cases.push_back(
        {"a Documents that is a file", home / "NotAFolder", "could not be kept in My Recordings: "});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path take = takes / "take.wav";
        writeFile(take, bytes);
        std::vector<std::string> told;
        auto alert = InterruptedRecordings::makeAlert({take}, c.documents,
                                                      [&](const std::string& text) { told.push_back(text); });
        const auto& actions = alert->actions();
        std::size_t keep = 0;
        while (keep < actions.size() && actions[keep].title != InterruptedRecordings::kKeepTitle)
            ++keep;
        ASSERT_LT(keep, actions.size());
        alert->performAction(keep);
        ASSERT_TRUE(orvane::testing::waitFor(std::chrono::seconds(60), [&] {
            clock.advance(0.05);
            return !told.empty();
        })) << "Keep said nothing";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("The interrupted recording could not be kept in My Recordings: ", 0), 0u)
            << told[0];
        EXPECT_NE(told[0].find(c.reason), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("offered again at the next start"), std::string::npos) << told[0];
        EXPECT_EQ(fileBytes(take), bytes) << "the take stays, whole";
        std::error_code ec;
        if (fs::is_directory(c.documents, ec)) {
            for (const auto& entry : fs::directory_iterator(c.documents))
                ADD_FAILURE() << "left in Documents: " << entry.path();
        }
    }
}
