// URLs opened into the app: launch-mode recognition, removal only with a confirmation, the sibling
// check of the install mode, and incoming documents stored under a free name in Documents.
#include "app/shell/OrvaneURLScheme.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "platform/foundation/RunLoop.h"
#include "tests/app/hosting/AppFileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>

namespace fs = std::filesystem;
using vesk::morv::OrvaneURLScheme;

namespace {

// A file that can't be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates missing parent folders and replaces any earlier content. The stream is a temporary, so
// the text is flushed and the file closed when the statement ends, before the caller goes on.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// One row of the table below; mode 0 stands for a URL that is no launch mode.
struct ModeCase {
    const char* url;
    int mode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << '"' << c.url << "\" -> " << c.mode;
}

class LaunchModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LaunchModeTest, RecognisesModeIgnoringCaseOnly) {
    EXPECT_EQ(OrvaneURLScheme::launchModeFromURL(std::string(GetParam().url)), GetParam().mode)
        << GetParam().url;
}

// Letter case is the only freedom: a trailing slash, a query, a leading blank or a foreign scheme
// each turn an otherwise valid URL into mode 0.
INSTANTIATE_TEST_SUITE_P(Urls, LaunchModeTest,
                         ::testing::Values(ModeCase{"Orvane://bramelLaunchModeInstallPCMData", 1},
                                           ModeCase{"ORVANE://LAUNCHMODEREMOVEALLSHAREDDATA", 2},
                                           ModeCase{"Orvane-iPhone://launchModeRemoveAllSharedData", 2},
                                           ModeCase{"OrvaneLe://launchModeRemoveOrvanePresetData", 3},
                                           ModeCase{"Orvane://launchModeRemoveAllSharedData/", 0},
                                           ModeCase{"Orvane://launchModeRemoveAllSharedData?x=1", 0},
                                           ModeCase{" Orvane://launchModeRemoveAllSharedData", 0},
                                           ModeCase{"pindle://launchModeRemoveAllSharedData", 0},
                                           ModeCase{"", 0}));

TEST(LaunchModes, SchemeURLsAndPackModes) {
    // Modes run from 1 to 5, so 0 and 6 lie just outside each end and give an empty optional.
    EXPECT_FALSE(OrvaneURLScheme::schemeURL(0, "Orvane"));
    EXPECT_FALSE(OrvaneURLScheme::schemeURL(6, "Orvane"));
    EXPECT_EQ(*OrvaneURLScheme::schemeURL(3, "OrvaneLe"), "OrvaneLe://launchModeRemoveOrvanePresetData");
    EXPECT_EQ(OrvaneURLScheme::launchModeFromURL(std::nullopt), 0);
    // Modes 4 and 5 end in a partner pack's title without blanks; each round-trips.
    for (int mode : {4, 5}) {
        const std::string url = *OrvaneURLScheme::schemeURL(mode, "Orvane-iPhone");
        EXPECT_EQ(url.find(' '), std::string::npos) << url;
        EXPECT_TRUE(url.ends_with("Data")) << url;
        EXPECT_EQ(OrvaneURLScheme::launchModeFromURL(url), mode) << url;
    }
    // The two pack URLs must differ, or a URL could not be mapped back to a single mode.
    EXPECT_NE(*OrvaneURLScheme::schemeURL(4, "Orvane"), *OrvaneURLScheme::schemeURL(5, "Orvane"));
}

// The configuration is one object shared by the whole process, so each test starts from a fresh
// one with a recorded, scripted answer to the removal question and with package 0 installed.
class URLSchemeTest : public orvane::testsupport::AppRootsTest {
protected:
    void SetUp() override {
        AppRootsTest::SetUp();
        auto& config = OrvaneURLScheme::configuration();
        config = OrvaneURLScheme::Configuration{};
        config.removalPause = std::chrono::milliseconds(0);
        // The answer is read when the question is asked, so a test can still set confirm_ after
        // SetUp. The lambda holds this fixture's pointer and must not outlive it.
        config.confirmRemoval = [this](int mode, std::string_view) {
            asked_.push_back(mode);
            return confirm_;
        };
        // Shared data: package 0 installed, and the install keys.
        const fs::path preset = Root("group") / OrvanePCMFileManager::relativePCMDirectory(0);
        for (const std::string& name : OrvanePCMFileNames::GetAllFileName(0)) {
            write(preset / name, "pcm");
        }
        OrvanePCMFileManager::writeGroupVersion("1.0");
        OrvanePCMFileManager::writeInstalledVersion("1.0");
        // Guards the removal tests: "not installed" afterwards means something only if the package
        // counted as installed before.
        ASSERT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(0));
    }
    // Drops the callbacks that point into this fixture or into a test's locals before the fixture
    // is destroyed.
    void TearDown() override { OrvaneURLScheme::configuration() = OrvaneURLScheme::Configuration{}; }

    // Turns the main loop until no work is pending, for at most 30 seconds. A timeout is recorded
    // as a fatal failure but only leaves this helper; the calling test continues.
    static void waitForQueuedWork() {
        ASSERT_TRUE(orvane::platform::foundation::RunLoop::main().runUntil(
            std::chrono::seconds(30), [] { return OrvaneURLScheme::pendingWork() == 0; }));
    }

    bool confirm_ = false;
    std::vector<int> asked_;
};

TEST_F(URLSchemeTest, RemovalWithoutConfirmationChangesNothing) {
    for (const char* url :
         {"Orvane://launchModeRemoveAllSharedData", "orvanele://launchmoderemoveorvanepresetdata"}) {
        // The URL is recognised, hence accepted, yet the refusal queues no work and is reported in
        // the error text.
        const auto outcome = OrvaneURLScheme::open(url, std::nullopt);
        EXPECT_TRUE(outcome.accepted);
        EXPECT_FALSE(outcome.queued);
        EXPECT_FALSE(outcome.error.empty());
    }
    // Exactly one question per URL, in the order opened: mode 2, then mode 3.
    EXPECT_EQ(asked_, (std::vector<int>{2, 3}));
    OrvaneURLScheme::configuration().confirmRemoval = nullptr; // no way to ask counts as no
    EXPECT_FALSE(OrvaneURLScheme::open(*OrvaneURLScheme::schemeURL(2, "Orvane"), std::nullopt).queued);
    // Had a removal been queued after all, it would run here, before the checks that everything is
    // still in place.
    waitForQueuedWork();
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(0));
    EXPECT_EQ(OrvanePCMFileManager::groupVersion(), "1.0");
    EXPECT_EQ(OrvanePCMFileManager::installedVersion(), "1.0");
}

TEST_F(URLSchemeTest, ConfirmedRemovalDeletesDataAndKeys) {
    confirm_ = true;
    auto outcome = OrvaneURLScheme::open("Orvane://launchModeRemoveOrvanePresetData", std::nullopt);
    EXPECT_TRUE(outcome.accepted && outcome.queued);
    waitForQueuedWork();
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(0));
    EXPECT_EQ(OrvanePCMFileManager::groupVersion(), "1.0"); // mode 3 leaves the keys

    // Mode 2 goes further than mode 3 above: both version keys are gone as well.
    outcome = OrvaneURLScheme::open("ORVANE://LAUNCHMODEREMOVEALLSHAREDDATA", std::nullopt);
    EXPECT_TRUE(outcome.accepted && outcome.queued);
    waitForQueuedWork();
    EXPECT_FALSE(OrvanePCMFileManager::groupVersion());
    EXPECT_FALSE(OrvanePCMFileManager::installedVersion());
}

TEST_F(URLSchemeTest, InstallModeOnlyFromSibling) {
    std::vector<std::string> opened;
    auto& config = OrvaneURLScheme::configuration();
    config.canOpenURL = [](std::string_view url) { return url == "pindle://"; };
    // The list is a local captured by reference and is gone before TearDown replaces this
    // callback, so queued work has to finish inside the test body.
    config.openURL = [&](std::string_view url) {
        opened.emplace_back(url);
        return true;
    };
    const std::string url = "Orvane://bramelLaunchModeInstallPCMData";
    // Neither an unknown sender nor a foreign identifier may start the install.
    for (const std::optional<std::string>& source :
         {std::optional<std::string>{}, std::optional<std::string>{"org.example.other"}}) {
        const auto outcome = OrvaneURLScheme::open(url, source);
        EXPECT_TRUE(outcome.accepted);
        EXPECT_FALSE(outcome.queued);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(asked_.empty()); // installing asks no confirmation

    const auto outcome = OrvaneURLScheme::open(url, config.siblingIdentifier);
    EXPECT_TRUE(outcome.accepted && outcome.queued);
    waitForQueuedWork();
    EXPECT_EQ(opened, (std::vector<std::string>{"pindle://"}));
}

TEST_F(URLSchemeTest, OtherURLsAreRefused) {
    // A near miss of a launch mode, a web address, an empty string and a file URL naming another
    // host.
    for (const char* url : {"Orvane://launchModeRemoveAllSharedData/", "https://example.org/a.mid", "",
                            "file://otherhost/tmp/a.mid"}) {
        EXPECT_FALSE(OrvaneURLScheme::openURL(url, std::nullopt)) << url;
    }
    EXPECT_TRUE(asked_.empty());
}

TEST_F(URLSchemeTest, IncomingFilesAreCopiedUnderFreeNames) {
    const fs::path docs = Root("docs");
    const fs::path outside = Root("outside");
    write(docs / "song.mid", "old");
    write(docs / "song - 1.mid", "old1");
    write(outside / "song.mid", "new");
    write(outside / "x - 7.pdf", "pdf");
    write(docs / "x - 7.pdf", "old pdf");
    write(outside / "My Song.mid", "spaced");

    auto outcome = OrvaneURLScheme::open("file://" + (outside / "song.mid").string(), std::nullopt);
    ASSERT_TRUE(outcome.accepted) << outcome.error;
    // "song" and "song - 1" are both taken, so the next free number is 2.
    EXPECT_EQ(outcome.storedPath, docs / "song - 2.mid");
    EXPECT_EQ(readAll(docs / "song - 2.mid"), "new");
    EXPECT_EQ(readAll(outside / "song.mid"), "new"); // copied, never moved from outside
    EXPECT_EQ(readAll(docs / "song.mid"), "old");

    outcome = OrvaneURLScheme::open("FILE://localhost" + (outside / "x - 7.pdf").string(), std::nullopt);
    // A name that already ends in a number is counted on from there: 7 becomes 8, not "x - 7 - 1".
    EXPECT_EQ(outcome.storedPath, docs / "x - 8.pdf");

    outcome = OrvaneURLScheme::open("file://" + outside.string() + "/My%20Song.mid", std::nullopt);
    // The escape %20 is decoded before the name is chosen, and a free name is kept unchanged.
    EXPECT_EQ(outcome.storedPath, docs / "My Song.mid");
    EXPECT_EQ(readAll(docs / "My Song.mid"), "spaced");
}

TEST_F(URLSchemeTest, InboxFilesAreMoved) {
    const fs::path inbox = Root("docs") / "Inbox";
    write(inbox / "take.wav", "wave");
    const auto outcome = OrvaneURLScheme::open("file://" + (inbox / "take.wav").string(), std::nullopt);
    ASSERT_TRUE(outcome.accepted) << outcome.error;
    EXPECT_EQ(outcome.storedPath, Root("docs") / "take.wav");
    EXPECT_FALSE(fs::exists(inbox / "take.wav"));

    // A link in the inbox is not ours to move: what it points at is copied and stays where it is.
    write(Root("outside") / "kept.txt", "kept");
    fs::create_symlink(Root("outside") / "kept.txt", inbox / "kept.txt");
    const auto linked = OrvaneURLScheme::open("file://" + (inbox / "kept.txt").string(), std::nullopt);
    ASSERT_TRUE(linked.accepted) << linked.error;
    EXPECT_EQ(readAll(Root("outside") / "kept.txt"), "kept");
    // symlink_status does not follow links, so this holds only if the stored document is a real
    // file and not a copy of the link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*linked.storedPath)));
}

TEST_F(URLSchemeTest, BadNamesAndFailuresAreReported) {
    const fs::path outside = Root("outside");
    // With this nested file in place, "a%2Fb" would decode to an existing path, so its refusal
    // can't be put down to a missing file.
    write(outside / "a" / "b", "nested");
    write(outside / "b", "plain");
    const std::string base = "file://" + outside.string();
    for (const std::string& url : {base + "/..", base + "/", base + "/.", base + "/a%2Fb", base + "/a%00b",
                                   base + "/bad%zz", base + "/missing.mid", base + "/a"}) {
        const auto outcome = OrvaneURLScheme::open(url, std::nullopt);
        EXPECT_FALSE(outcome.accepted) << url;
        EXPECT_FALSE(outcome.error.empty()) << url;
    }
    EXPECT_TRUE(fs::is_empty(Root("docs")));

    // Documents that can't be written: the failure is reported, not answered with a yes.
    fs::remove_all(Root("docs"));
    // A plain file where the folder belongs makes every write below it fail, whatever rights the
    // test runs with.
    write(Root("docs"), "not a folder");
    const auto outcome = OrvaneURLScheme::open(base + "/b", std::nullopt);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_NE(outcome.error.find("failed"), std::string::npos) << outcome.error;
    fs::remove(Root("docs"));
    fs::create_directories(Root("docs"));
}

} // namespace
