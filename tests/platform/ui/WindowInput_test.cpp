// Input from the window system into a window on screen (Qt's offscreen platform, events handed in as the
// window system hands them): a file dialog opened by a click, a double click or a tap lets nothing of
// that input reach the screen under it, and Escape closes the topmost popover, sheet or alert.
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointingDevice>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using namespace orvane::platform::ui;
using orvane::testing::TemporaryDirectory;
using orvane::testing::UiTestClock;
namespace fs = std::filesystem;

namespace {

// The screen under the dialogs: counts every touch that reaches it.
class Under : public View {
public:
    int began = 0;
    int ended = 0;
    void touchesBegan(const TouchSet&, const TouchEvent&) override { ++began; }
    void touchesEnded(const TouchSet&, const TouchEvent&) override { ++ended; }
};

class UnderScreen : public ViewController {
public:
    std::shared_ptr<Under> under = std::make_shared<Under>();
    void loadView() override { setView(under); }
};

// A 800 x 600 window shown by a host, with the counting screen at its root.
struct ShownWindow {
    ShownWindow() {
        window->setRootViewController(root);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        turn();
    }
    ~ShownWindow() { host.hide(); }
    void turn() {
        host.turn();
        QCoreApplication::processEvents();
    }
    // A point of a view, in the host's pixels.
    QPoint at(const View& view, Point local) const {
        const Point p = view.convertPoint(local, nullptr);
        return {int(p.x), int(p.y)};
    }
    QPoint centreOf(const View& view) const { return at(view, view.bounds().center()); }
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 800, 600));
    std::shared_ptr<UnderScreen> root = std::make_shared<UnderScreen>();
    WindowHost host{window, 1.0};
};

Button* buttonTitled(View& view, const std::string& title) {
    if (auto* b = dynamic_cast<Button*>(&view); b != nullptr && b->currentTitle() == title)
        return b;
    for (const auto& sub : view.subviews())
        if (Button* b = buttonTitled(*sub, title))
            return b;
    return nullptr;
}

} // namespace

TEST(WindowInput, OpeningAFileInTheDialogReachesNothingUnderIt) {
    UiTestClock clock;
    TemporaryDirectory dir;
    std::ofstream(dir / "a.pdf") << "a";
    std::ofstream(dir / "score.pdf") << "score";
    QPointingDevice* finger = QTest::createTouchDevice();
    struct Case {
        const char* what;
        // Opens the file at `row` with the dialog's Open button at `open`.
        std::function<void(ShownWindow&, QPoint row, QPoint open)> gesture;
    };
    const auto click = [](ShownWindow& shown, QPoint p) {
        QTest::mouseClick(&shown.host, Qt::LeftButton, {}, p);
        shown.turn();
    };
    const auto tap = [finger](ShownWindow& shown, QPoint p) {
        QTest::touchEvent(&shown.host, finger).press(0, p, &shown.host);
        QTest::touchEvent(&shown.host, finger).release(0, p, &shown.host);
        shown.turn();
    };
    const Case cases[] = {
        {"click the file, then Open",
         [&](ShownWindow& s, QPoint row, QPoint open) {
             click(s, row);
             click(s, open);
         }},
        {"double click the file",
         [&](ShownWindow& s, QPoint row, QPoint) {
             QTest::mouseDClick(&s.host, Qt::LeftButton, {}, row);
             s.turn();
         }},
        {"tap the file, then Open",
         [&](ShownWindow& s, QPoint row, QPoint open) {
             tap(s, row);
             tap(s, open);
         }},
        {"tap the file twice",
         [&](ShownWindow& s, QPoint row, QPoint) {
             tap(s, row);
             tap(s, row);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownWindow shown;
        int calls = 0;
        std::optional<fs::path> chosen;
        auto dialog = std::make_shared<FileDialogController>(FileDialogMode::Open, dir.path(),
                                                             [&](const std::optional<fs::path>& p) {
                                                                 ++calls;
                                                                 chosen = p;
                                                             });
        dialog->setExtensions({"pdf"});
        ASSERT_TRUE(shown.root->present(dialog));
        shown.turn();
        ASSERT_EQ(dialog->entries(), (std::vector<std::string>{"a.pdf", "score.pdf"}));
        TableView& table = dialog->table();
        const QPoint row = shown.at(table, table.rectForRow({0, 1}).center());
        Button* open = buttonTitled(*dialog->view(), "Open");
        ASSERT_NE(open, nullptr);
        const QPoint openAt = shown.centreOf(*open);
        // As in the program, only its presenter holds the dialog: it ends when it closes.
        std::weak_ptr<FileDialogController> held = dialog;
        dialog.reset();
        c.gesture(shown, row, openAt);
        EXPECT_TRUE(held.expired());
        // What lies where the dialog was is clicked once more: the screen under it hears that click only.
        click(shown, row);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(chosen, std::optional(fs::weakly_canonical(dir.path()) / "score.pdf"));
        EXPECT_EQ(shown.root->presentedViewController(), nullptr);
        EXPECT_EQ(shown.root->under->began, 1) << "touches that reached the screen under the dialog";
        EXPECT_EQ(shown.root->under->ended, 1);
    }
}

TEST(WindowInput, EscapeClosesTheTopmostPopoverSheetOrAlert) {
    UiTestClock clock;
    TemporaryDirectory dir;
    ShownWindow shown;
    const auto escape = [&] {
        QTest::keyClick(&shown.host, Qt::Key_Escape);
        shown.turn();
    };
    // A popover over a sheet: the first Escape closes the popover (as a touch outside does), the next
    // one cancels the sheet.
    std::optional<std::optional<fs::path>> ended;
    auto sheet = std::make_shared<FileDialogController>(FileDialogMode::Open, dir.path(),
                                                        [&](const std::optional<fs::path>& p) { ended = p; });
    ASSERT_TRUE(shown.root->present(sheet));
    auto popover = std::make_shared<ViewController>();
    popover->setModalPresentationStyle(PresentationStyle::Popover);
    popover->popoverPresentation().sourceRect = {100, 100, 10, 10};
    bool popoverClosed = false;
    popover->popoverPresentation().didDismiss = [&] { popoverClosed = true; };
    ASSERT_TRUE(sheet->present(popover));
    shown.turn();
    escape();
    EXPECT_TRUE(popoverClosed);
    EXPECT_EQ(sheet->presentedViewController(), nullptr);
    EXPECT_EQ(shown.root->presentedViewController(), sheet.get());
    EXPECT_FALSE(ended.has_value());
    escape();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, std::nullopt) << "Escape cancels the file dialog";
    EXPECT_EQ(shown.root->presentedViewController(), nullptr);

    // An alert: Escape is its cancel action (a plain alert's "OK"); an alert without one stays.
    struct AlertCase {
        const char* what;
        std::vector<std::pair<const char*, AlertActionStyle>> actions;
        const char* escapeRuns; // the action Escape runs; none: the alert stays
    };
    const AlertCase alerts[] = {
        {"save or cancel",
         {{"Save", AlertActionStyle::Default}, {"Cancel", AlertActionStyle::Cancel}},
         "Cancel"},
        {"plain", {{"OK", AlertActionStyle::Cancel}}, "OK"},
        {"no cancel action",
         {{"Replace", AlertActionStyle::Destructive}, {"Keep Both", AlertActionStyle::Default}},
         nullptr},
    };
    for (const AlertCase& c : alerts) {
        SCOPED_TRACE(c.what);
        std::string ran;
        auto alert = std::make_shared<AlertController>("Question", "");
        for (const auto& [title, style] : c.actions)
            alert->addAction({title, style, [&ran, title = title] { ran = title; }});
        ASSERT_TRUE(shown.root->present(alert));
        shown.turn();
        escape();
        EXPECT_EQ(ran, c.escapeRuns ? c.escapeRuns : "");
        EXPECT_EQ(shown.root->presentedViewController(), c.escapeRuns ? nullptr : alert.get());
        if (shown.root->presentedViewController() != nullptr)
            alert->performAction(0);
    }
    // Nothing presented: Escape does nothing.
    escape();
    EXPECT_EQ(shown.root->presentedViewController(), nullptr);
}
