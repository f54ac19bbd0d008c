// The view tree: geometry with transforms, hit testing and touch delivery, target-action, layout,
// timers and animations on the manual clock, presentation, navigation, text and fonts.
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Label.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// Builds small trees of views, layers and controllers in memory, drives them with synthetic
// touches and hand-set time, and checks the resulting geometry, callbacks and pixels. Every test
// creates a UiTestClock before anything else, so time passes under the test's control. Callbacks
// append to a log or bump a counter that the test owns, and a log is compared as a whole, so an
// extra, missing or reordered call fails as well. Points are compared with a tolerance of 1e-9,
// because a rotation leaves rounding errors that exact equality would reject.
void expectPoint(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

// Records the touch phases it gets.
class Recorder : public View {
public:
    using View::View;
    // The number in each entry is the size of the touch set delivered, not a finger's id, so
    // "began 2" means two fingers in one call.
    std::vector<std::string> log;
    void touchesBegan(const TouchSet& t, const TouchEvent&) override {
        log.push_back("began " + std::to_string(t.size()));
    }
    void touchesMoved(const TouchSet& t, const TouchEvent&) override {
        log.push_back("moved " + std::to_string(t.size()));
    }
    void touchesEnded(const TouchSet& t, const TouchEvent&) override {
        log.push_back("ended " + std::to_string(t.size()));
    }
    void touchesCancelled(const TouchSet& t, const TouchEvent&) override {
        log.push_back("cancelled " + std::to_string(t.size()));
    }
};

} // namespace

TEST(ViewTree, ConvertsPointsThroughFramesBoundsAndQuarterTurns) {
    UiTestClock clock;
    auto root = std::make_shared<View>(Rect(0, 0, 400, 300));
    auto a = std::make_shared<View>(Rect(100, 50, 200, 100));
    auto b = std::make_shared<View>(Rect(10, 20, 40, 30));
    root->addSubview(a);
    a->addSubview(b);
    // Passing nullptr converts to the coordinates at the top of the tree. Here that adds both
    // frame origins: 100 + 10 and 50 + 20. The next line takes the same path in reverse.
    expectPoint(b->convertPoint({0, 0}, nullptr), {110, 70});
    expectPoint(root->convertPoint({110, 70}, b.get()), {0, 0});
    // A view turned a quarter counterclockwise: its x axis points up on screen, its frame keeps its place.
    auto turned = std::make_shared<View>(Rect(0, 0, 100, 20));
    turned->setTransform(AffineTransform::rotation(-90));
    root->addSubview(turned);
    // The centre is the fixed point of the transform, so placing the view by it holds whatever the
    // rotation is.
    turned->setCenter({200, 200});
    // Both points lie on the view's horizontal midline, 50 to either side of the local centre (50,
    // 10). Turned by -90 degrees, the offset (-50, 0) becomes (0, 50), which gives (200, 250), and
    // (50, 0) becomes (0, -50), which gives (200, 150).
    const Point left = turned->convertPoint({0, 10}, nullptr),
                right = turned->convertPoint({100, 10}, nullptr);
    expectPoint(left, {200, 250});
    expectPoint(right, {200, 150});
    // The frame of a turned view is the box around it in its parent, so the 100 by 20 bounds come
    // out as 20 by 100.
    const Rect f = turned->frame();
    EXPECT_NEAR(f.width(), 20, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
    // Bounds origin shifts the content.
    a->setBounds({0, 10, 200, 100});
    // With a's bounds starting at y = 10, its content is drawn 10 higher, so b's origin moves from
    // 70 to 60 although b's own frame is unchanged.
    expectPoint(b->convertPoint({0, 0}, nullptr), {110, 60});
}

TEST(ViewTree, HitTestingFollowsZOrderAndSkipsHiddenDisabledAndNonInteractive) {
    UiTestClock clock;
    Window window(Rect(0, 0, 200, 200));
    auto below = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    auto above = std::make_shared<Recorder>(Rect(50, 50, 100, 100));
    window.addSubview(below);
    window.addSubview(above);
    // The point (60, 60) lies in both views, which overlap from 50 to 100, so only their order
    // among the subviews decides. The one added last is on top.
    EXPECT_EQ(window.hitTest({60, 60}, nullptr), above.get());
    window.bringSubviewToFront(*below);
    EXPECT_EQ(window.hitTest({60, 60}, nullptr), below.get());
    below->setHidden(true);
    EXPECT_EQ(window.hitTest({60, 60}, nullptr), above.get());
    above->setUserInteractionEnabled(false);
    // With one view hidden and the other not interactive, the search falls back to the window
    // itself rather than returning null.
    EXPECT_EQ(window.hitTest({60, 60}, nullptr), &window);
    auto button = std::make_shared<Button>(Rect(150, 150, 40, 40));
    window.addSubview(button);
    EXPECT_EQ(window.hitTest({160, 160}, nullptr), button.get());
    button->setEnabled(false);
    // A disabled control is passed over like a non-interactive view, so the touch goes to what
    // lies behind it.
    EXPECT_EQ(window.hitTest({160, 160}, nullptr), &window);
}

TEST(ViewTree, TouchesStayWithTheirViewAndSeveralFingersNeedMultipleTouch) {
    UiTestClock clock;
    Window window(Rect(0, 0, 200, 200));
    auto v = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    window.addSubview(v);
    // Both fingers land inside the view in the same dispatch, yet the set it receives holds one
    // touch, because multiple touch is off at this point.
    window.dispatchTouches({{1, TouchPhase::Began, {10, 10}}, {2, TouchPhase::Began, {20, 20}}}, 1.0);
    // A view without multiple touch gets only its first finger.
    window.dispatchTouches({{1, TouchPhase::Moved, {150, 150}}, {2, TouchPhase::Moved, {30, 30}}}, 1.1);
    // Finger 1 is now at (150, 150), outside the 100 by 100 view, and its move and end still
    // arrive there: the view is chosen when the touch begins and kept.
    window.dispatchTouches({{1, TouchPhase::Ended, {150, 150}}}, 1.2);
    EXPECT_EQ(v->log, (std::vector<std::string>{"began 1", "moved 1", "ended 1"}));
    // Finger 2 was never lifted, so a count of zero shows that a finger the view did not accept is
    // not tracked as live either.
    EXPECT_EQ(window.liveTouchCount(), 0u);
    v->log.clear();
    v->setMultipleTouchEnabled(true);
    window.dispatchTouches({{3, TouchPhase::Began, {10, 10}}, {4, TouchPhase::Began, {20, 20}}}, 2.0);
    window.cancelAllTouches(2.1);
    EXPECT_EQ(v->log, (std::vector<std::string>{"began 2", "cancelled 2"}));
}

TEST(ViewTree, ButtonSendsActionsByEventMask) {
    UiTestClock clock;
    Window window(Rect(0, 0, 300, 300));
    auto button = std::make_shared<Button>(Rect(10, 10, 50, 50));
    window.addSubview(button);
    std::vector<std::uint32_t> events;
    int removed = 0;
    // The address passed first serves as the target's identity, and removeTarget below uses the
    // same kind of key to find its entry. The lambda runs only for events whose bit is in the
    // mask.
    button->addTarget(
        &events, [&](Control&, std::uint32_t e) { events.push_back(e); },
        ControlEvent::TouchDown | ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside);
    button->addTarget(
        &removed, [&](Control&, std::uint32_t) { ++removed; }, ControlEvent::AllEvents);
    // Removal comes before any touch, so the counter must still be zero at the end even though its
    // mask covered all events.
    button->removeTarget(&removed, ControlEvent::AllEvents);
    TouchDriver touch(window, clock);
    touch.down({20, 20});
    EXPECT_TRUE(button->isHighlighted());
    touch.up({25, 25});
    touch.down({20, 20});
    touch.move({250, 250});
    // Dragging out of the button drops the highlight while the finger is still down. The touch
    // still belongs to the button, which is why lifting at (250, 250) reports TouchUpOutside.
    EXPECT_FALSE(button->isHighlighted());
    touch.up({250, 250});
    EXPECT_EQ(events, (std::vector<std::uint32_t>{ControlEvent::TouchDown, ControlEvent::TouchUpInside,
                                                  ControlEvent::TouchDown, ControlEvent::TouchUpOutside}));
    EXPECT_EQ(removed, 0);
}

TEST(ViewTree, LayoutRunsForMarkedViewsParentsFirst) {
    UiTestClock clock;
    struct Counting : View {
        using View::View;
        // Must be set before the first layout pass, since layoutSubviews dereferences it without a
        // check.
        std::vector<std::string>* log = nullptr;
        std::string name;
        void layoutSubviews() override { log->push_back(name); }
    };
    std::vector<std::string> log;
    auto parent = std::make_shared<Counting>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<Counting>(Rect(0, 0, 10, 10));
    parent->log = child->log = &log;
    parent->name = "parent";
    child->name = "child";
    parent->addSubview(child);
    parent->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
    log.clear();
    parent->layoutIfNeeded();
    // The first pass cleared the marks, so a second call with nothing changed lays out nothing.
    EXPECT_TRUE(log.empty());
    child->setFrame({0, 0, 20, 10}); // a new size asks for a layout; a move alone does not
    child->setFrame({5, 5, 20, 10});
    parent->layoutIfNeeded();
    // The pass starts at the parent, which is not marked itself, and still reaches the marked
    // child below it. The two setFrame calls leave a single entry because layouts are collected
    // until the pass runs.
    EXPECT_EQ(log, (std::vector<std::string>{"child"}));
}

TEST(ViewTree, TimersFireOnTheManualClockAndRepeatWithoutPilingUp) {
    UiTestClock clock;
    int once = 0, repeats = 0, cancelled = 0;
    // The returned handle is dropped and the timer still fires later, so a scheduled timer does
    // not depend on the caller keeping it.
    Timer::schedule(0.5, false, [&](Timer&) { ++once; });
    auto rep = Timer::schedule(0.1, true, [&](Timer&) { ++repeats; });
    auto gone = Timer::schedule(0.2, false, [&](Timer&) { ++cancelled; });
    gone->invalidate();
    for (int i = 0; i < 4; ++i)
        clock.advance(0.1);
    // Time stands at 0.4, reached in steps of one interval each, so every step yields one firing.
    EXPECT_EQ(repeats, 4);
    clock.advance(0.09);
    EXPECT_EQ(once, 0);
    // Moves the time from 0.49 to 0.501, just past 0.5, where the one-shot timer and the fifth
    // repeat are both due.
    clock.advance(0.011);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 5);
    // From 0.501 to 1.501 the due times 0.6 to 1.5 all pass in one step. The timer catches up with
    // a single call, so the count goes from 5 to 6, not to 15.
    clock.advance(1.0); // ten missed firings fire once
    EXPECT_EQ(repeats, 6);
    rep->invalidate();
    clock.advance(1.0);
    EXPECT_EQ(repeats, 6);
    EXPECT_EQ(cancelled, 0);
    // Nothing may stay queued: the one-shot has fired, and the other two timers were invalidated.
    EXPECT_EQ(TimerQueue::main().pendingCount(), 0u);
}

TEST(ViewTree, AnimationsMoveThePresentationValueOnly) {
    UiTestClock clock;
    auto layer = Layer::make();
    layer->setOpacity(1);
    layer->addAnimation(Animation::group({{"opacity", 0, 1, 0.15, TimingFunction::EaseOut},
                                          {"transform.scale", 0.1, 1, 0.15, TimingFunction::EaseOut}},
                                         0.15),
                        "fadeIn");
    // Read after the animation was added but with no advance in between, so it equals the
    // animation's start. Later moments are passed as arguments and the clock itself stays put.
    const double t0 = clock.clock().now();
    EXPECT_NEAR(layer->presentationOpacity(t0), 0, 1e-9);
    EXPECT_NEAR(layer->presentationScale(t0), 0.1, 1e-9);
    const double mid = layer->presentationOpacity(t0 + 0.075);
    EXPECT_GT(mid, 0.5); // ease-out runs ahead of linear
    EXPECT_LT(mid, 1.0);
    EXPECT_TRUE(layer->hasRunningAnimations(t0 + 0.1));
    // The end is exclusive: at exactly 0.15 the animation no longer counts as running. Past it,
    // the opacity reads 1, which is both the animation's final value and the layer's own.
    EXPECT_FALSE(layer->hasRunningAnimations(t0 + 0.15));
    EXPECT_NEAR(layer->presentationOpacity(t0 + 0.2), 1.0, 1e-9);
    layer->pruneAnimations(t0 + 0.2);
    // Finished animations are dropped by pruneAnimations, after which the key finds nothing.
    EXPECT_EQ(layer->animationForKey("fadeIn"), nullptr);
    EXPECT_DOUBLE_EQ(applyTiming(TimingFunction::Linear, 0.25), 0.25);
}

TEST(ViewTree, PopoversSitBesideTheirSourceAndDismissOnATouchOutside) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    struct Life : ViewController {
        // Holds the four appearance callbacks in order. Each popover gets a fresh controller, so a
        // log covers one presentation.
        std::vector<std::string> log;
        void viewWillAppear(bool) override { log.push_back("willAppear"); }
        void viewDidAppear(bool) override { log.push_back("didAppear"); }
        void viewWillDisappear(bool) override { log.push_back("willDisappear"); }
        void viewDidDisappear(bool) override { log.push_back("didDisappear"); }
    };
    struct Case {
        Rect source;
        // A mask of allowed directions, whereas the expected value is the single one chosen. The
        // arrow points from the popover to its source, so Up means the popover sits below.
        std::uint32_t permitted;
        std::uint32_t expected;
    };
    // The popover is 300 by 200 in a 1024 by 768 window. Below y = 60 there is room, hence Up;
    // below y = 740 only 28 remain, hence Down. In the third case Down would need 200 above a
    // source at y = 20, so Left wins, with 484 free to the right. In the last only 4 remain right
    // of x = 1020, so the popover goes left and its arrow points Right.
    for (const Case& c :
         {Case{{500, 20, 40, 40}, ArrowDirection::Any, ArrowDirection::Up},
          Case{{500, 700, 40, 40}, ArrowDirection::Any, ArrowDirection::Down},
          Case{{500, 20, 40, 40}, ArrowDirection::Down | ArrowDirection::Left, ArrowDirection::Left},
          Case{{980, 300, 40, 40}, ArrowDirection::Left | ArrowDirection::Right, ArrowDirection::Right}}) {
        auto pop = std::make_shared<Life>();
        pop->setModalPresentationStyle(PresentationStyle::Popover);
        pop->setPreferredContentSize({300, 200});
        pop->popoverPresentation().sourceView = root->view();
        pop->popoverPresentation().sourceRect = c.source;
        pop->popoverPresentation().permittedArrowDirections = c.permitted;
        // Presenting again on the same root works because each round ends with the popover
        // dismissed. The ASSERT stops the test if it fails, as the checks below need a placed
        // popover.
        ASSERT_TRUE(root->present(pop));
        EXPECT_EQ(pop->popoverPresentation().arrowDirection, c.expected);
        const Rect f = pop->popoverPresentation().frameInWindow;
        EXPECT_GE(f.minX(), 0);
        EXPECT_LE(f.maxX(), 1024);
        EXPECT_GE(f.minY(), 0);
        EXPECT_LE(f.maxY(), 768);
        // The source is in the coordinates of root's view and the frame in those of the window, so
        // this comparison relies on that view sitting at the window's origin.
        EXPECT_TRUE(f.intersection(c.source).isEmpty());
        // A touch on the popover does not dismiss; one outside does, once the delegate agrees.
        bool allow = false;
        int dismissed = 0;
        // Both callbacks capture locals of this loop round by reference, so the popover has to be
        // dismissed before the round ends.
        pop->popoverPresentation().shouldDismiss = [&] { return allow; };
        pop->popoverPresentation().didDismiss = [&] { ++dismissed; };
        TouchDriver touch(*window, clock);
        touch.down(f.center());
        touch.up(f.center());
        // Picks the window's left edge when the popover starts beyond x = 100, otherwise the right
        // edge, so that the touch misses it.
        const Point outside = f.minX() > 100 ? Point{10, 384} : Point{1010, 384};
        touch.down(outside);
        touch.up(outside);
        // The touch on the popover and the refused one outside both leave it presented. Only the
        // same touch repeated with allow set removes it.
        EXPECT_EQ(root->presentedViewController(), pop.get());
        allow = true;
        touch.down(outside);
        touch.up(outside);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(pop->log,
                  (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
    }
}

TEST(ViewTree, NavigationStackPushesAndPopsWithLifecycle) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    struct Life : ViewController {
        std::string* log = nullptr;
        std::string name;
        // Only willAppear (+) and didDisappear (-) are logged, which is enough to show how the
        // incoming and outgoing controllers interleave.
        void viewWillAppear(bool) override { *log += name + "+ "; }
        void viewDidDisappear(bool) override { *log += name + "- "; }
    };
    std::string log;
    auto first = std::make_shared<Life>();
    first->log = &log;
    first->name = "a";
    auto nav = std::make_shared<NavigationController>(first);
    window->setRootViewController(nav);
    auto second = std::make_shared<Life>();
    second->log = &log;
    second->name = "b";
    second->setTitle("Second");
    nav->push(second);
    EXPECT_EQ(nav->topViewController(), second.get());
    EXPECT_EQ(second->navigationController(), nav.get());
    // The frame is read only after the window has been prepared; the content then starts below the
    // bar and loses the bar's height.
    window->prepareForDisplay();
    EXPECT_EQ(second->view()->frame(),
              Rect(0, NavigationController::kBarHeight, 320, 480 - NavigationController::kBarHeight));
    EXPECT_EQ(nav->pop(), second);
    // Only the root is left by now, so this changes nothing and adds nothing to the log.
    nav->popToRoot();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // In both directions the incoming controller is told it will appear before the outgoing one is
    // told it has disappeared: the push gives "b+ a-" and the pop "a+ b-".
    EXPECT_EQ(log, "a+ b+ a- a+ b- ");
}

TEST(ViewTree, LabelsShrinkToFitOrTruncateAndFontsComeFromTheAliasTable) {
    UiTestClock clock;
    auto label = std::make_shared<Label>(Rect(0, 0, 60, 20));
    label->setFont(Font::named("HelveticaNeue", 17));
    label->setText("A rather long program name");
    EXPECT_EQ(label->fittedFont().pointSize(), 17);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    // Shrinking stops at the minimum scale, 17 * 0.5 = 8.5, even though the text is still too wide
    // there.
    EXPECT_DOUBLE_EQ(label->fittedFont().pointSize(), 8.5); // the text needs far more than twice the width
    label->setText("Short");
    // The fit is worked out from the current text, so a short one gets the full size back.
    EXPECT_EQ(label->fittedFont().pointSize(), 17);
    // Measurement scales with the size; every name the screens use resolves to a shipped face.
    const Size small = Font::named("HelveticaNeue", 10).measure("Grand Piano");
    const Size big = Font::named("HelveticaNeue", 20).measure("Grand Piano");
    EXPECT_GT(small.width, 30);
    // Glyph widths need not scale exactly with the point size, hence the loose tolerance around 2.
    EXPECT_NEAR(big.width / small.width, 2.0, 0.15);
    EXPECT_EQ(Font::named("HelveticaNeue-Thin", 10).resolvedFamily(), "DejaVu Sans ExtraLight");
    EXPECT_EQ(Font::named("New X Digital tfb", 8).resolvedFamily(), "DejaVu Sans Mono");
    // A name that the table does not know still gives a usable face, the plain sans.
    EXPECT_EQ(Font::named("Unknown-Face", 8).resolvedFamily(), "DejaVu Sans");
    EXPECT_EQ(Font::named("Cochin", 11).resolvedFamily(), "DejaVu Serif");
    // Every alias is a face that was really loaded (not a silent fallback of the font system), and the
    // step buttons' arrows have glyphs in the "Symbol" stand-in.
    for (const std::string& name : Font::aliasNames()) {
        const QFont qfont = Font::named(name, 12).toQFont();
        const std::string family = Font::named(name, 12).resolvedFamily();
        // rfind with position 0 tests for a prefix. The resolved name may carry style words, as in
        // "DejaVu Sans Bold Oblique", while Qt may report just "DejaVu Sans". A substituted family
        // would not match at the start.
        EXPECT_EQ(family.rfind(QFontInfo(qfont).family().toStdString(), 0), 0u) << name;
    }
    // Emphasis has slanted faces of its own.
    EXPECT_EQ(Font::named("Helvetica-Oblique", 12).resolvedFamily(), "DejaVu Sans Oblique");
    EXPECT_EQ(Font::named("Helvetica-BoldOblique", 12).resolvedFamily(), "DejaVu Sans Bold Oblique");
    EXPECT_TRUE(QFontInfo(Font::named("Helvetica-Oblique", 12).toQFont()).italic());
    EXPECT_FALSE(QFontInfo(Font::named("Helvetica", 12).toQFont()).italic());
    const QFontMetricsF symbol(Font::named("Symbol", 30).toQFont());
    // These code points are the small left-pointing and right-pointing triangles.
    EXPECT_TRUE(symbol.inFont(QChar(0x25C2)) && symbol.inFont(QChar(0x25B8)));
    // A truncated label draws within its bounds.
    label->setAdjustsFontSizeToFitWidth(false);
    label->setText("A rather long program name");
    label->setTextColor({1, 1, 1, 1});
    // At scale 1 one point is one pixel, so the image has the label's own 60 by 20 size however
    // long the text is.
    const QImage image = renderView(*label, 1.0);
    EXPECT_EQ(image.width(), 60);
    EXPECT_EQ(image.height(), 20);
}

TEST(ViewTree, HeadlessRenderDrawsLayersWithCornersBordersAndClearedPixels) {
    UiTestClock clock;
    auto v = std::make_shared<View>(Rect(0, 0, 40, 40));
    v->setBackgroundColor({1, 0, 0, 1});
    v->layer().setCornerRadius(10);
    v->layer().setBorderWidth(2);
    v->layer().setBorderColor({0, 0, 1, 1});
    auto child = std::make_shared<View>(Rect(10, 10, 20, 20));
    child->setBackgroundColor({0, 1, 0, 1});
    child->setAlpha(0.5);
    v->addSubview(child);
    // At scale 2 every pixel coordinate below is twice the point coordinate, so the 40 point view
    // gives 80 pixels.
    const QImage image = renderView(*v, 2.0);
    ASSERT_EQ(image.width(), 80);
    // Pixel (0, 0) lies outside the corner's 20 pixel arc, so not even the background may reach
    // it.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);           // rounded corner stays clear
    // The border is 4 pixels thick here, so row 2 is inside it, and column 40 is far from the
    // rounded corners.
    EXPECT_EQ(QColor(image.pixel(40, 2)).blue(), 255); // border on top
    // Column 12 is point 6, between the border's inner edge at 2 and the child's left edge at 10,
    // so only the background shows.
    EXPECT_EQ(QColor(image.pixel(12, 40)).red(), 255); // background
    // The centre lies inside the child, which spans points 10 to 30. At alpha 0.5 each colour
    // contributes 255 * 0.5 = 127.5, and the tolerance of 2 absorbs the rounding.
    const QColor mixed(image.pixel(40, 40));           // half green over red
    EXPECT_NEAR(mixed.red(), 128, 2);
    EXPECT_NEAR(mixed.green(), 128, 2);
}
