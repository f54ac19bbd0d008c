// Repainting only what changed: the areas a layer tree reports after each kind of change, frames asked
// for only while an animation runs, and a window host that paints only those areas yet shows the same
// pixels as drawing the whole window afresh.
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace orvane::platform::ui;
using orvane::testing::UiTestClock;

namespace {

// A view that draws a filled square and counts its drawings.
class Square : public View {
public:
    using View::View;
    int draws = 0;
    Color color{0.2, 0.6, 0.9, 1};
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect&) override {
        ++draws;
        ctx.fillRect(bounds().insetBy(4, 4), color);
    }
};

Rect unionOf(const std::vector<Rect>& areas) {
    if (areas.empty())
        return {};
    double x0 = areas[0].minX(), y0 = areas[0].minY(), x1 = areas[0].maxX(), y1 = areas[0].maxY();
    for (const Rect& r : areas) {
        x0 = std::min(x0, r.minX());
        y0 = std::min(y0, r.minY());
        x1 = std::max(x1, r.maxX());
        y1 = std::max(y1, r.maxY());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool covers(const std::vector<Rect>& areas, const Rect& r) {
    for (const Rect& a : areas)
        if (a.intersection(r) == r)
            return true;
    return false;
}

// A 400 x 300 window: a panel at (50, 40) holding a small square at (10, 10); a clipping scroller at
// (200, 40) whose content (a tall square) reaches far below it.
struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 400, 300));
    std::shared_ptr<View> panel = std::make_shared<View>(Rect(50, 40, 120, 100));
    std::shared_ptr<Square> square = std::make_shared<Square>(Rect(10, 10, 30, 20));
    std::shared_ptr<View> scroller = std::make_shared<View>(Rect(200, 40, 100, 100));
    std::shared_ptr<Square> content = std::make_shared<Square>(Rect(0, 0, 100, 1000));
    Scene() {
        window->setBackgroundColor({0.1, 0.1, 0.1, 1});
        panel->setBackgroundColor({0.8, 0.8, 0.8, 1});
        window->addSubview(panel);
        panel->addSubview(square);
        scroller->setClipsToBounds(true);
        scroller->addSubview(content);
        window->addSubview(scroller);
        window->prepareForDisplay();
        collect();
    }
    Layer::RepaintAreas collect(double now = 0) {
        window->prepareForDisplay();
        return window->layer().collectRepaint(AffineTransform(), now);
    }
};

} // namespace

TEST(Repaint, EachKindOfChangeReportsOnlyTheAreaItTouches) {
    UiTestClock clock;
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        std::vector<Rect> mustCover; // window points that are painted again
        Rect within;                 // nothing outside this is painted again (empty: nothing at all)
    };
    const std::vector<Case> cases = {
        {"nothing", [](Scene&) {}, {}, {}},
        {"the same values again",
         [](Scene& s) {
             s.square->setFrame(s.square->frame());
             s.panel->setBackgroundColor(s.panel->backgroundColor());
             s.square->setHidden(false);
             s.square->setAlpha(1);
         },
         {},
         {}},
        {"a colour",
         [](Scene& s) {
             s.square->setBackgroundColor({1, 0, 0, 1});
         },
         {{60, 50, 30, 20}},
         {60, 50, 30, 20}},
        {"drawn contents",
         [](Scene& s) { s.square->setNeedsDisplay(); },
         {{60, 50, 30, 20}},
         {60, 50, 30, 20}},
        {"a move",
         [](Scene& s) {
             s.square->setFrame({70, 60, 30, 20});
         },
         {{60, 50, 30, 20}, {120, 100, 30, 20}},
         {60, 50, 90, 70}},
        {"hiding", [](Scene& s) { s.square->setHidden(true); }, {{60, 50, 30, 20}}, {60, 50, 30, 20}},
        {"leaving the tree",
         [](Scene& s) { s.square->removeFromSuperview(); },
         {{60, 50, 30, 20}},
         {60, 50, 30, 20}},
        {"joining the tree",
         [](Scene& s) { s.window->addSubview(std::make_shared<View>(Rect(5, 250, 10, 10))); },
         {{5, 250, 10, 10}},
         {5, 250, 10, 10}},
        // A moved panel takes what it holds along: both places of both.
        {"a move of a holder",
         [](Scene& s) {
             s.panel->setFrame({50, 140, 120, 100});
         },
         {{50, 40, 120, 100}, {50, 140, 120, 100}, {60, 150, 30, 20}},
         {50, 40, 120, 200}},
        // Scrolling repaints the scroller's own area, not its content's whole length.
        {"a scroll",
         [](Scene& s) {
             s.scroller->setBounds({0, 300, 100, 100});
         },
         {{200, 40, 100, 100}},
         {200, 40, 100, 100}},
        {"a shadow",
         [](Scene& s) {
             s.square->layer().setShadow({0, 0, 0, 1}, 0.5, {0, 4}, 3);
         },
         {{52, 46, 46, 36}},
         {52, 46, 46, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        EXPECT_FALSE(scene.window->layer().hasPendingRepaint());
        c.change(scene);
        const auto changed = scene.collect();
        EXPECT_FALSE(changed.moving);
        if (c.within.isEmpty()) {
            EXPECT_TRUE(changed.areas.empty());
            continue;
        }
        for (const Rect& r : c.mustCover)
            EXPECT_TRUE(covers(changed.areas, r)) << r.minX() << "," << r.minY();
        const Rect all = unionOf(changed.areas);
        EXPECT_EQ(all.intersection(c.within.insetBy(-1, -1)), all)
            << all.minX() << "," << all.minY() << " " << all.width() << "x" << all.height();
        // Reported once: the next collection finds nothing.
        EXPECT_TRUE(scene.collect().areas.empty());
    }
}

TEST(Repaint, AnAnimationAsksForFramesUntilItEndsAndAPendingLayoutAsksForAPass) {
    UiTestClock clock;
    Scene scene;
    int requests = 0;
    scene.window->layer().setRepaintRequestHandler([&] { ++requests; });
    View::animate(0.2, [&] { scene.square->setAlpha(0); });
    EXPECT_GT(requests, 0);
    const double start = clock.clock().now();
    for (double t : {0.0, 0.05, 0.1, 0.15}) {
        const auto frame = scene.collect(start + t);
        EXPECT_TRUE(frame.moving) << t;
        EXPECT_TRUE(covers(frame.areas, {60, 50, 30, 20})) << t;
        EXPECT_TRUE(scene.window->layer().hasPendingRepaint());
    }
    // The frame at the end shows the final value and asks for no more.
    const auto last = scene.collect(start + 0.2);
    EXPECT_FALSE(last.moving);
    EXPECT_TRUE(covers(last.areas, {60, 50, 30, 20}));
    scene.window->layer().pruneAnimations(start + 0.2);
    EXPECT_FALSE(scene.window->layer().hasPendingRepaint());
    EXPECT_TRUE(scene.collect(start + 0.3).areas.empty());
    // A layout that is only asked for still asks the root for a pass.
    requests = 0;
    scene.panel->setNeedsLayout();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(scene.window->layer().hasPendingRepaint());
    scene.window->layer().setRepaintRequestHandler({});
}

TEST(Repaint, AMaskThatChangesRepaintsTheLayerItMasks) {
    UiTestClock clock;
    Scene scene;
    auto mask = Layer::make();
    mask->setBackgroundColor({0, 0, 0, 1});
    mask->setFrame({0, 0, 30, 10});
    scene.square->layer().setMask(mask);
    EXPECT_TRUE(covers(scene.collect().areas, {60, 50, 30, 20}));
    mask->setFrame({0, 0, 30, 20});
    EXPECT_TRUE(covers(scene.collect().areas, {60, 50, 30, 20}));
}

namespace {

// What the host shows, from the offscreen platform's copy of the window.
QImage shown(WindowHost& host) {
    QScreen* screen = host.screen() ? host.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(host.winId())
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                  : QImage();
}

// Turns the host and lets Qt deliver the paint it asked for (none may be asked for).
void turnAndPaint(WindowHost& host) {
    host.turn();
    QElapsedTimer waited;
    waited.start();
    const auto before = host.paintCount();
    while (waited.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (host.paintCount() != before)
            break;
    }
}

// Shows the host and lets Qt paint it once; false when it never does.
bool showAndWaitForAPaint(WindowHost& host) {
    host.show();
    QElapsedTimer waited;
    waited.start();
    while (host.paintCount() == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return host.paintCount() > 0;
}

} // namespace

TEST(RepaintHost, PaintsOnlyWhatChangedAndShowsWhatAWholeDrawingShows) {
    UiTestClock clock;
    Scene scene;
    auto label = std::make_shared<Label>(Rect(20, 200, 200, 30));
    label->setText("Level 1");
    label->setTextColor({1, 1, 1, 1});
    scene.window->addSubview(label);
    WindowHost host(scene.window, 1.0);
    ASSERT_TRUE(showAndWaitForAPaint(host)) << "the window was never painted";

    // Qt paints what the first showing left marked with the first update after it.
    scene.square->setNeedsDisplay();
    turnAndPaint(host);

    // At rest: turns paint nothing.
    const auto painted = host.paintCount();
    for (int i = 0; i < 3; ++i)
        turnAndPaint(host);
    EXPECT_EQ(host.paintCount(), painted);
    EXPECT_FALSE(host.isAnimating());

    // A change paints its own area only.
    scene.square->color = {1, 0.5, 0, 1};
    scene.square->setNeedsDisplay();
    turnAndPaint(host);
    EXPECT_EQ(host.paintCount(), painted + 1);
    const QRect area = host.lastPaintedRegion().boundingRect();
    EXPECT_TRUE(area.contains(QRect(60, 50, 30, 20)))
        << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    EXPECT_LE(area.width() * area.height(), 40 * 30);

    // After moves, removals, scrolls, text and an animation in steps, the window shows what drawing it
    // whole shows.
    const std::vector<std::function<void()>> steps = {
        [&] {
            scene.square->setFrame({70, 60, 30, 20});
        },
        [&] {
            scene.panel->setFrame({60, 120, 120, 100});
        },
        [&] {
            scene.scroller->setBounds({0, 120, 100, 100});
        },
        [&] { label->setText("Level 22"); },
        [&] {
            View::animate(0.3, [&] {
                scene.square->setAlpha(0.2);
                scene.panel->setCenter({250, 200});
            });
        },
        [&] { clock.advance(0.1); },
        [&] { clock.advance(0.1); },
        [&] { scene.square->removeFromSuperview(); },
        [&] { clock.advance(0.2); },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        turnAndPaint(host);
        const QImage screen = shown(host);
        if (screen.isNull())
            GTEST_SKIP() << "the platform cannot copy a window";
        const QImage whole = renderView(*scene.window, 1.0, Color{0, 0, 0, 1});
        ASSERT_EQ(screen.size(), whole.size());
        const auto diff = compareImages(screen, whole, 2);
        EXPECT_EQ(diff.pixelsOverTolerance, 0)
            << "step " << i << ", largest difference " << diff.maxChannelDelta;
    }
    EXPECT_FALSE(host.isAnimating());
    host.hide();
}

TEST(RepaintHost, ASleepingHostWakesForATimerAddedLater) {
    UiTestClock clock;
    Scene scene;
    WindowHost host(scene.window, 1.0);
    host.show();
    for (int i = 0; i < 3; ++i)
        turnAndPaint(host);
    bool fired = false;
    auto timer = Timer::schedule(0.05, false, [&](Timer&) { fired = true; });
    clock.clock().advance(0.06);
    // Nobody turns the host by hand: its own wake-up fires the timer.
    QElapsedTimer waited;
    waited.start();
    while (!fired && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(fired);
    host.hide();
}

// A layer whose next painting takes `seconds` on the test clock (a slow repaint).
class SlowToPaint : public Layer {
public:
    ManualClock* clock = nullptr;
    double seconds = 0;
    void drawOwnContents(QPainter&, double) override {
        if (clock != nullptr)
            clock->advance(seconds);
        seconds = 0;
    }
};

// A short animation is seen from its start however long the time before its first frame is on screen:
// a busy main thread before that frame, or a long first repaint.
TEST(RepaintHost, AnAnimationRunsFromTheFirstFrameThatShowsIt) {
    UiTestClock clock;
    Scene scene;
    auto slow = std::make_shared<SlowToPaint>();
    slow->clock = &clock.clock();
    slow->setFrame({0, 0, 10, 10});
    scene.square->layer().addSublayer(slow);
    WindowHost host(scene.window, 1.0);
    ASSERT_TRUE(showAndWaitForAPaint(host)) << "the window was never painted";
    const auto opacity = [&] { return scene.square->layer().presentationOpacity(uiClock().now()); };

    struct Case {
        const char* what;
        double busySeconds, paintSeconds;
    };
    double from = 1.0;
    for (const Case& c : {Case{"a busy main thread", 1.0, 0.0}, Case{"a long first repaint", 0.0, 1.0}}) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i)
            turnAndPaint(host);
        ASSERT_FALSE(host.isAnimating());
        const double to = from > 0.5 ? 0.2 : 1.0;
        View::animate(0.3, [&] { scene.square->setAlpha(to); });
        clock.clock().advance(c.busySeconds);
        slow->seconds = c.paintSeconds;
        turnAndPaint(host);
        // The first frame on screen shows the start; the animation runs on from there.
        EXPECT_TRUE(host.isAnimating());
        EXPECT_NEAR(opacity(), from, 0.01);
        clock.clock().advance(0.15);
        turnAndPaint(host);
        EXPECT_GT(std::abs(opacity() - from), 0.1);
        EXPECT_GT(std::abs(opacity() - to), 0.1);
        clock.clock().advance(0.2);
        turnAndPaint(host);
        turnAndPaint(host);
        EXPECT_FALSE(host.isAnimating());
        EXPECT_NEAR(opacity(), to, 0.01);
        from = to;
    }
    host.hide();
}
