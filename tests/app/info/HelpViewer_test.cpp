// The help viewer: its pages, title and segmented control; pages loaded through w3m from python3's
// web server on 127.0.0.1 (a page, a 404, a closed port, a listener that never answers); the hand-over
// to the browser through a recording xdg-open first on PATH, and the links it refuses.
#include "app/info/BramelActivityIndicatorView.h"
#include "app/info/BramelHelpWebViewController.h"
#include "app/info/ChildProcess.h"
#include "app/info/MarkdownText.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "tests/support/OrvaneProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

using namespace vesk::bramel;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using orvane::testing::waitFor;
namespace ui = orvane::platform::ui;
using namespace std::chrono_literals;

namespace {

// A listening socket on 127.0.0.1 with a free port (nothing accepts on it: connections wait forever).
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which lets the kernel pick a free one at bind;
        // getsockname below reads back which one it was. The kernel completes connections up to
        // the backlog by itself, so a client connects and then waits for an answer.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// A port nothing listens on.
int closedPort() {
    // The port number is copied out before the listener's destructor closes the socket, so the
    // caller gets a port that was free a moment ago and refuses connections.
    Listener listener;
    return listener.port; // closed again when the listener goes
}

// python3 -m http.server over a folder of pages.
class WebServer {
public:
    WebServer() {
        // The unnamed stream closes at the end of this statement, so the page is complete on disk
        // before the server starts.
        std::ofstream(m_folder / "page.html")
            << "<html><head><title>T</title></head><body><h1>Orvane help</h1>"
               "<p>Play the keys.</p></body></html>";
        // The server takes a port of its own: a free one is found first.
        port = Listener().port;
        // The port is chosen before the fork because both sides need it: the child passes it to
        // the server, the parent connects to it and builds addresses from it.
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only the child runs this. If python3 can't be started it leaves through _exit, which
            // skips the exit handlers and output buffers copied from the test process; the parent
            // then sees ready stay false.
            const std::string p = std::to_string(port), dir = m_folder.path().string();
            ::execlp("python3", "python3", "-m", "http.server", p.c_str(), "--bind", "127.0.0.1",
                     "--directory", dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The server needs a while to open its port, so connections are tried until one succeeds
        // or 20 seconds pass. Each try takes a new socket, since one whose connect failed can't be
        // relied on for another.
        ready = waitFor(20s, [this] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return ok;
        });
    }
    ~WebServer() {
        // A failed fork leaves -1 here, which as a signal target would mean far more than one
        // process. The folder is a member and is removed only after this body, so the server is
        // ended while its pages still exist.
        if (m_pid > 0) {
            orvane::testing::endChild(m_pid, SIGTERM, std::chrono::seconds(10));
        }
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/" + path;
    }
    int port = 0;
    bool ready = false;

private:
    TemporaryDirectory m_folder;
    pid_t m_pid = -1;
};

// The viewer in a navigation controller in a window on the stepped clock.
struct ViewerRig {
    // Declared first, so the stepped clock is in place before the navigation controller and window
    // are built and is still there when they are destroyed.
    orvane::testing::UiTestClock clock;
    std::shared_ptr<BramelHelpWebViewController> viewer;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    explicit ViewerRig(std::shared_ptr<BramelHelpWebViewController> v) : viewer(std::move(v)) {
        navigation = std::make_shared<ui::NavigationController>(viewer);
        window =
            ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), navigation);
        window->layoutIfNeeded();
    }
    // Takes the controllers out of the window while the clock and all other members are still
    // alive.
    ~ViewerRig() { window->setRootViewController(nullptr); }
    // Polls the running load (real time) while stepping the clock; false when it does not end.
    bool finish() {
        // Two kinds of time are involved: the child process runs in real time, while the viewer
        // looks at it on the stepped clock. Each try therefore steps the clock by one poll
        // interval, and the 30 seconds limit the real wait.
        return waitFor(30s, [this] {
            clock.advance(BramelHelpWebViewController::kPollSeconds);
            return !viewer->isLoading();
        });
    }
    ui::AlertController* alert() const {
        // Gives null both when nothing is presented and when something other than an alert is.
        return dynamic_cast<ui::AlertController*>(viewer->presentedViewController());
    }
};

std::shared_ptr<BramelHelpWebViewController>
viewerOf(std::vector<std::pair<std::string, std::string>> pages) {
    // Starts without a page and adds them one by one. The viewer is not in a window yet, so
    // callers can still change its settings before a rig shows it.
    auto viewer = std::make_shared<BramelHelpWebViewController>(nullptr, nullptr);
    for (const auto& [url, title] : pages)
        viewer->addUrl(url, title);
    return viewer;
}

// Goes through no page, one page with and without a title, three pages and a hidden open button.
// The segmented control is checked to be missing for none and one, and present for three.
TEST(HelpViewer, PagesTitleAndSegmentedControl) {
    {
        ViewerRig none(std::make_shared<BramelHelpWebViewController>(nullptr, nullptr));
        EXPECT_TRUE(none.viewer->pageUrls().empty());
        EXPECT_EQ(none.navigation->barTitle(), "");
        EXPECT_FALSE(none.viewer->isLoading());
        EXPECT_EQ(none.viewer->segmentedControl(), nullptr);
    }
    {
        const std::string url = "README.md";
        ViewerRig one(std::make_shared<BramelHelpWebViewController>(&url, nullptr));
        EXPECT_EQ(one.viewer->titles(), std::vector<std::string>{""});
        EXPECT_EQ(one.viewer->segmentedControl(), nullptr);
        ASSERT_NE(one.viewer->navigationItem().leftItem, nullptr);
        // Nothing is checked after this; it lets the load end before the rig is taken down.
        one.finish();
    }
    {
        ViewerRig one(viewerOf({{"README.md", "Manual"}}));
        EXPECT_EQ(one.navigation->barTitle(), "Manual");
        // Putting the viewer in the rig's window was enough to start the load; the indicator shows
        // for as long as it runs.
        EXPECT_TRUE(one.viewer->isLoading());
        EXPECT_FALSE(one.viewer->indicatorView().isHidden());
        ASSERT_TRUE(one.finish());
        EXPECT_TRUE(one.viewer->indicatorView().isHidden());
        // The installed manual, formatted: no Markdown marks, its wrapped source lines joined, wrapped
        // at the viewer's width instead.
        EXPECT_NE(one.viewer->pageText().find("Orvane"), std::string::npos);
        EXPECT_EQ(one.alert(), nullptr);
        ASSERT_NE(one.viewer->markdownView(), nullptr);
        EXPECT_EQ(one.viewer->pageText().find("## "), std::string::npos);
        EXPECT_NE(one.viewer->pageText().find("It plays six instruments from stored programs"),
                  std::string::npos);
        one.window->layoutIfNeeded();
        const double width = one.viewer->markdownView()->bounds().width();
        // Makes sure the page was laid out at a real width, as the limit on the pieces below is
        // measured against it. The 0.01 there leaves room for rounding.
        EXPECT_GT(width, 600.0);
        for (const auto& piece : one.viewer->markdownView()->pieces())
            EXPECT_LE(piece.frame.maxX(), width + 0.01) << piece.text;
    }
    {
        ViewerRig three(viewerOf({{"README.md", "A"}, {"README.md", "Longer title"}, {"README.md", "C"}}));
        auto* segments = three.viewer->segmentedControl();
        ASSERT_NE(segments, nullptr);
        EXPECT_EQ(segments->numberOfSegments(), 3);
        EXPECT_EQ(segments->selectedSegmentIndex(), 0);
        // The control is 3 x 80 points wider than its segments need.
        const ui::Font font = ui::Font::system(13);
        // All three segments are as wide as the widest title needs, its measured width plus 24,
        // and not each as wide as its own title.
        const double natural = (font.measure("Longer title").width + 24) * 3;
        EXPECT_DOUBLE_EQ(segments->bounds().width(), natural + 240);
        EXPECT_NE(ui::viewTreeJson(*three.window).find("SegmentedControl"), std::string::npos);
        three.finish();
    }
    {
        auto viewer = viewerOf({{"README.md", "Manual"}});
        // Set before the rig lays the viewer out, so the bar is built without the button.
        viewer->setOpenButtonHidden(true);
        ViewerRig hidden(viewer);
        EXPECT_EQ(hidden.viewer->navigationItem().leftItem, nullptr);
        hidden.finish();
    }
}

TEST(HelpViewer, LoadsThroughW3mAndReportsFailures) {
    WebServer server;
    ASSERT_TRUE(server.ready);
    {
        ViewerRig rig(viewerOf({{server.url("page.html"), "Page"}}));
        ASSERT_TRUE(rig.finish());
        EXPECT_NE(rig.viewer->pageText().find("Orvane help"), std::string::npos);
        EXPECT_NE(rig.viewer->pageText().find("Play the keys."), std::string::npos);
        // The page's text without its tags shows that it was formatted and not just fetched.
        EXPECT_EQ(rig.viewer->pageText().find("<h1>"), std::string::npos);
        EXPECT_EQ(rig.alert(), nullptr);
    }
    {
        // A missing page shows the server's own page, no alert.
        ViewerRig rig(viewerOf({{server.url("missing.html"), "Missing"}}));
        ASSERT_TRUE(rig.finish());
        EXPECT_NE(rig.viewer->pageText().find("404"), std::string::npos);
        EXPECT_EQ(rig.alert(), nullptr);
    }
    {
        // Nothing listens on this port, so the connection is refused at once and the load fails
        // without waiting for a time limit.
        const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
        ViewerRig rig(viewerOf({{url, "Closed"}}));
        ASSERT_TRUE(rig.finish());
        ASSERT_NE(rig.alert(), nullptr);
        EXPECT_EQ(rig.alert()->title(), "Cannot open web page");
        EXPECT_NE(rig.alert()->message().find("Can't load"), std::string::npos);
        EXPECT_NE(rig.alert()->message().find(url), std::string::npos);
        ASSERT_EQ(rig.alert()->actions().size(), 1u);
        EXPECT_EQ(rig.alert()->actions()[0].title, "OK");
        EXPECT_TRUE(rig.viewer->indicatorView().isHidden());
    }
}

TEST(HelpViewer, SwitchingPagesEndsAHeldLoadSilentlyAndLimitsEndSlowOnes) {
    WebServer server;
    ASSERT_TRUE(server.ready);
    Listener silent;
    // The listener's connection opens but no answer follows, so this page stays loading until
    // something ends it.
    const std::string held = "http://127.0.0.1:" + std::to_string(silent.port) + "/";
    ViewerRig rig(viewerOf({{held, "Held"}, {server.url("page.html"), "Page"}}));
    EXPECT_TRUE(rig.viewer->isLoading());
    rig.clock.advance(0.2);
    EXPECT_TRUE(rig.viewer->isLoading());
    auto* segments = rig.viewer->segmentedControl();
    ASSERT_NE(segments, nullptr);
    segments->setSelectedSegmentIndex(1);
    // Setting the index is followed by the action a touch on the control would send; it is this
    // pair that makes the viewer change pages.
    segments->sendActions(ui::ControlEvent::ValueChanged);
    EXPECT_EQ(rig.viewer->urlIndex(), 1u);
    ASSERT_TRUE(rig.finish());
    // The first load was cut off by the switch, and that must not be reported as a failure. The
    // same address does bring the alert below, where the limit ends it.
    EXPECT_EQ(rig.alert(), nullptr);
    EXPECT_NE(rig.viewer->pageText().find("Orvane help"), std::string::npos);

    // A page that never comes is ended by the time limit, with the alert.
    auto slow = viewerOf({{held, "Held"}});
    // The limits have to be in place before the rig is built, because showing the viewer starts
    // the load.
    slow->setLoadLimits({std::chrono::milliseconds(300), 1024});
    ViewerRig limited(slow);
    ASSERT_TRUE(limited.finish());
    ASSERT_NE(limited.alert(), nullptr);
}

TEST(HelpViewer, OpenButtonHandsOnlyAllowedAddressesToXdgOpen) {
    TemporaryDirectory folder;
    const auto record = folder / "opened.txt";
    {
        std::ofstream script(folder / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record.string() << "'\n";
    }
    // A file made by a stream has no execute permission, and without it the search along PATH
    // would pass over the script.
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The folder goes in front so that its xdg-open is found first; the old PATH stays behind it
    // because the shell tools and w3m are still needed.
    ScopedEnvironment onPath("PATH", folder.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    const auto recorded = [&record] {
        // Before the first call the file does not exist; the failed stream then reads as an empty
        // string, which is what the wait further down relies on.
        std::ifstream in(record);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // Each refused address shows the alert when it would load and when it would be handed on.
    for (const char* link :
         {"https://orvane.org/a b", "javascript:alert(1)", "file:///etc/passwd", "-dump_source"}) {
        ViewerRig rig(viewerOf({{link, "Refused"}}));
        EXPECT_FALSE(rig.viewer->isLoading()) << link;
        rig.clock.advance(0.1);
        ASSERT_NE(rig.alert(), nullptr) << link;
        // The first alert is closed and given a second to go away, so that the next one can only
        // come from pressing the open button.
        rig.alert()->performAction(0);
        rig.clock.advance(1.0);
        ASSERT_EQ(rig.alert(), nullptr);
        rig.viewer->navigationItem().leftItem->sendActions(ui::ControlEvent::TouchUpInside);
        ASSERT_NE(rig.alert(), nullptr) << link;
        EXPECT_EQ(rig.alert()->title(), "Cannot open web page");
    }
    // The question mark and ampersand would mean something to a shell, so this address also shows
    // that it arrives whole, as a single argument. The closed port makes the page itself fail
    // quickly; its alert is dismissed before the button is pressed.
    const std::string web = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x?y=1&z=2";
    ViewerRig rig(viewerOf({{web, "Web"}}));
    ASSERT_TRUE(rig.finish());
    if (auto* alert = rig.alert())
        alert->performAction(0);
    rig.clock.advance(1.0);
    rig.viewer->navigationItem().leftItem->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitFor(10s, [&] { return !recorded().empty(); }));
    // The record is compared as a whole: one line for this address, and so none for the refused
    // ones tried before it.
    EXPECT_EQ(recorded(), "1|" + web + "\n");
}

TEST(HelpViewer, ChildProcessCapsOutputAndReportsMissingPrograms) {
    std::string error;
    EXPECT_EQ(vesk::morv::ChildProcess::start({"orvane-no-such-program"}, {}, error), nullptr);
    EXPECT_NE(error.find("orvane-no-such-program"), std::string::npos);
    // The program yes writes without end, so only a limit can stop it: 4096 bytes of output, or
    // ten seconds. The output is cut at exactly the cap, not at the end of the last chunk read.
    auto endless = vesk::morv::ChildProcess::start({"yes"}, {std::chrono::milliseconds(10000), 4096}, error);
    ASSERT_NE(endless, nullptr);
    ASSERT_TRUE(waitFor(10s, [&] { return endless->poll(); }));
    EXPECT_TRUE(endless->outputCapped());
    EXPECT_EQ(endless->output().size(), 4096u);
}

} // namespace
