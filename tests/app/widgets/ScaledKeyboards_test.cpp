// The scaled keyboard strip with synthetic touches on a stepped clock: the keyboard pad's keys, glides
// and fingers, the chord pad's one-chord rule, scrolling and reloading, the mini keyboard's merged note
// stream and its two faces, and the scale chooser's lists.
#include "app/widgets/ScaleHost.h"
#include "app/widgets/TransparentView.h"
#include "app/widgets/ZX9MiniKeyboardViewController.h"
#include "app/widgets/ZX9ScaleChooserViewController.h"
#include "app/widgets/ZX9ScaledChordPad.h"
#include "app/widgets/ZX9ScaledKeyView.h"
#include "app/widgets/ZX9ScaledKeyboardPad.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orvane::app::widgets;
using namespace orvane::platform::ui;
using namespace vesk::zx9app::scale;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::TemporaryDirectory;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// What a keyboard sent, as "on 48 100 @5" and "off 48 @6".
struct NoteLog {
    std::vector<std::string> events;
    void on(int note, int velocity, std::uint64_t t) {
        events.push_back("on " + std::to_string(note) + " " + std::to_string(velocity) + " @" +
                         std::to_string(t));
    }
    void off(int note, std::uint64_t t) {
        events.push_back("off " + std::to_string(note) + " @" + std::to_string(t));
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

struct PadLog : ZX9ScaledKeyboardPadDelegate, ZX9ScaledChordPadDelegate, NoteLog {
    void scaledKeyboardNoteOn(ZX9ScaledKeyboardPad&, int n, int v, std::uint64_t t) override { on(n, v, t); }
    void scaledKeyboardNoteOff(ZX9ScaledKeyboardPad&, int n, std::uint64_t t) override { off(n, t); }
    void scaledChordPadNoteOn(ZX9ScaledChordPad&, int n, int v, std::uint64_t t) override { on(n, v, t); }
    void scaledChordPadNoteOff(ZX9ScaledChordPad&, int n, std::uint64_t t) override { off(n, t); }
};

struct KeyboardLog : Bramel3DKeyboardViewDelegate, NoteLog {
    void triggerNoteOn(View*, int n, int v, std::uint64_t t) override { on(n, v, t); }
    void triggerNoteOff(View*, int n, std::uint64_t t) override { off(n, t); }
};

// A stepped UI clock, a stepped host clock, and a scale host over a store of its own.
struct ScaleBench {
    UiTestClock clock;
    std::uint64_t hostTime = 1000;
    TemporaryDirectory dir;
    UserDefaults defaults{"standard", dir.path() / "standard.plist"};
    ScaleHostEventListener listener;
    ScaleHost host{&listener, defaults};

    ScaleBench() {
        ZX9ScaledPad::setHostTimeSource([this] { return hostTime; });
    }
    ~ScaleBench() { ZX9ScaledPad::setHostTimeSource(nullptr); }
    // C Ionian, range 1, position 4 (the notifications of setting it up are delivered here).
    void cIonian() {
        host.SetScaleType(1);
        host.SetKey(0);
        host.SetOctaveRange(1);
        host.SetOctavePosition(4);
        deliver();
    }
    void deliver() { clock.advance(0); }
};

// A pad of 800 x 100 points in a window.
template <class Pad> struct PadInWindow {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 800, 100));
    std::shared_ptr<Pad> pad = std::make_shared<Pad>(Rect(0, 0, 800, 100));
    std::shared_ptr<PadLog> log = std::make_shared<PadLog>();
    explicit PadInWindow(ScaleHost& host, int instrumentType = 0) {
        pad->setInstrumentType(instrumentType);
        pad->setScale(&host);
        pad->setDelegate(log);
        window->addSubview(pad);
        window->prepareForDisplay();
    }
    // The centre of visible key `i` (counted from the left edge) in window points.
    Point key(int i) const { return {(i + 0.5) * pad->keyWidth(), 50}; }
    std::vector<ZX9ScaledKeyView*> visibleKeys() const {
        std::vector<ZX9ScaledKeyView*> keys;
        for (auto& k : pad->keyLayers())
            if (k && !k->isHidden() &&
                pad->baseView()->convertRect(k->frame(), pad.get()).intersection(pad->bounds()).width() > 0)
                keys.push_back(k.get());
        return keys;
    }
};

} // namespace

TEST(ScaledKeyboardPad, ShowsOneOctaveOfKeysWithRootMarkersAndBlackKeys) {
    ScaleBench bench;
    bench.cIonian();
    PadInWindow<ZX9ScaledKeyboardPad> strip(bench.host);
    EXPECT_EQ(strip.pad->noteTable().size(), 75u);
    EXPECT_EQ(strip.pad->noteTable().front(), 0);
    EXPECT_EQ(strip.pad->noteTable().back(), 127);
    EXPECT_EQ(strip.pad->numberOfKey(), 8);
    EXPECT_DOUBLE_EQ(strip.pad->keyWidth(), 100.0);
    std::vector<int> notes, marked;
    for (auto* k : strip.visibleKeys()) {
        notes.push_back(k->noteNumber());
        if (k->isKey())
            marked.push_back(k->noteNumber());
        EXPECT_FALSE(k->black());
        EXPECT_DOUBLE_EQ(k->frame().width(), 100.0);
        EXPECT_EQ(k->keyIndicator() != nullptr, k->isKey());
    }
    EXPECT_EQ(notes, (std::vector<int>{48, 50, 52, 53, 55, 57, 59, 60}));
    EXPECT_EQ(marked, (std::vector<int>{48, 60}));
    // Only keys in sight have layers until the first scroll.
    EXPECT_EQ(strip.pad->keyLayerCount(), 8u);
    // The marker is a 6-point dot 16 to 22 points above the key's foot.
    const auto* c = strip.visibleKeys().front();
    EXPECT_EQ(c->keyIndicator()->frame(), Rect(47, 78, 6, 6));
    EXPECT_DOUBLE_EQ(c->keyIndicator()->cornerRadius(), 3.0);
    // The key picture stretches as nine slices around its 40/18-point caps.
    const Rect centre = c->imageLayer()->contentsCenter();
    EXPECT_FALSE(c->imageLayer()->contents().isNull());
    EXPECT_NEAR(centre.minX(), 18.0 / c->imageLayer()->contents().size().width, 1e-9);
    EXPECT_NEAR(centre.minY(), 40.0 / c->imageLayer()->contents().size().height, 1e-9);
    // At a width of no whole pixels the slices still meet without a seam: across the key's middle row
    // every pixel of its face has the same colour.
    {
        View holder(Rect(0, 0, 42.37, 103.5));
        auto key = ZX9ScaledKeyView::make(0);
        holder.layer().addSublayer(key);
        key->setKeyFrame(holder.bounds());
        const QImage face = renderView(holder, 2.0, Color::rgb255(40, 40, 44));
        const int y = face.height() / 2;
        const QColor middle(face.pixel(face.width() / 2, y));
        for (int x = 8; x < face.width() - 8; ++x)
            EXPECT_LE(std::abs(QColor(face.pixel(x, y)).red() - middle.red()), 6) << "x " << x;
    }

    // D Ionian: the markers move to D, and F sharp and C sharp are black.
    bench.host.SetKey(2);
    strip.pad->reloadKeyboard();
    strip.window->prepareForDisplay();
    std::vector<int> black;
    marked.clear();
    for (auto* k : strip.visibleKeys()) {
        if (k->black())
            black.push_back(k->noteNumber());
        if (k->isKey())
            marked.push_back(k->noteNumber());
    }
    EXPECT_EQ(black, (std::vector<int>{54, 61}));
    EXPECT_EQ(marked, (std::vector<int>{50, 62}));
    EXPECT_EQ(strip.pad->keyLayerCount(), 8u); // the same layers again
}

TEST(ScaledKeyboardPad, GlidesStartTheNewNoteATickBeforeTheOldOneStops) {
    ScaleBench bench;
    bench.cIonian();
    PadInWindow<ZX9ScaledKeyboardPad> strip(bench.host);
    TouchDriver touch(*strip.window, bench.clock);
    bench.hostTime = 10;
    touch.down(strip.key(0));
    bench.hostTime = 20;
    touch.move(strip.key(1));
    EXPECT_EQ(strip.log->take(), (std::vector<std::string>{"on 48 100 @10", "on 50 100 @20", "off 48 @21"}));
    EXPECT_TRUE(strip.visibleKeys()[1]->keyDown());
    EXPECT_FALSE(strip.visibleKeys()[0]->keyDown());
    // Off the pad the note stops; back on a key it starts again.
    bench.hostTime = 30;
    touch.move({400, 150});
    bench.hostTime = 40;
    touch.move(strip.key(2));
    bench.hostTime = 50;
    touch.up(strip.key(2));
    EXPECT_EQ(strip.log->take(), (std::vector<std::string>{"off 50 @31", "on 52 100 @40", "off 52 @50"}));
    EXPECT_FALSE(strip.pad->isTracking());

    // Two fingers on one key: two note-ons, the key stays lit until both lift, each lift sends an off.
    touch.down(strip.key(3), 1);
    touch.down(strip.key(3), 2);
    touch.up(strip.key(3), 1);
    EXPECT_TRUE(strip.visibleKeys()[3]->keyDown());
    touch.up(strip.key(3), 2);
    EXPECT_FALSE(strip.visibleKeys()[3]->keyDown());
    EXPECT_EQ(strip.log->take(),
              (std::vector<std::string>{"on 53 100 @50", "on 53 100 @50", "off 53 @50", "off 53 @50"}));

    // A cancelled sequence stops every held note; a pad torn down while touched sends its offs first.
    touch.down(strip.key(4), 1);
    touch.down(strip.key(5), 2);
    touch.cancel(strip.key(4), 1);
    EXPECT_EQ(strip.log->take(),
              (std::vector<std::string>{"on 55 100 @50", "on 57 100 @50", "off 55 @50", "off 57 @50"}));
    touch.up(strip.key(5), 2);
    strip.log->take();
    touch.down(strip.key(6), 3);
    strip.pad->removeFromSuperview();
    strip.pad.reset();
    EXPECT_EQ(strip.log->take(), (std::vector<std::string>{"on 59 100 @50", "off 59 @50"}));
}

TEST(ScaledKeyboardPad, ScrollsByOctavesAndStopsWithTheLastKeyAtTheRightEdge) {
    ScaleBench bench;
    bench.cIonian();
    PadInWindow<ZX9ScaledKeyboardPad> strip(bench.host);
    // Without a host there are no keys.
    ZX9ScaledKeyboardPad bare(Rect(0, 0, 100, 10));
    EXPECT_EQ(bare.numberOfKey(), 0);
    EXPECT_TRUE(bare.noteTable().empty());

    bench.host.SetOctaveRange(4);
    bench.deliver();
    strip.pad->reloadKeyboard();
    strip.window->prepareForDisplay();
    const double kw = strip.pad->keyWidth();
    EXPECT_DOUBLE_EQ(kw, 800.0 / 29);
    bench.host.SetOctavePosition(7);
    strip.pad->updateDisplay();
    EXPECT_TRUE(strip.pad->setUpAllFlag());
    EXPECT_EQ(strip.pad->keyLayerCount(), 75u); // the first scroll lays out every key
    bench.clock.advance(ZX9ScaledPad::kScrollSeconds + 0.01);
    // Position 7 would leave the strip short of keys: it stops where the last key (127) meets the edge.
    const Rect base = strip.pad->baseView()->frame();
    EXPECT_NEAR(base.minX(), -(75 - 29) * kw, 1e-6);
    const auto& last = strip.pad->keyLayers().back();
    EXPECT_EQ(last->noteNumber(), 127);
    EXPECT_NEAR(strip.pad->baseView()->convertRect(last->frame(), strip.pad.get()).maxX(), 800.0, 1e-6);
    // A key scrolled out of sight cannot be hit even though its layer exists.
    EXPECT_EQ(strip.pad->hitKeyboardTest({-5, 50}).first, -1);
    EXPECT_EQ(strip.pad->hitKeyboardTest({799, 50}).first, 127);
}

TEST(ScaledChordPad, PlaysOneChordLedByTheLastTouch) {
    ScaleBench bench;
    bench.cIonian();
    PadInWindow<ZX9ScaledChordPad> strip(bench.host);
    ASSERT_EQ(strip.pad->chordTable().size(), 75u);
    const Chord& top = strip.pad->chordTable().back();
    EXPECT_EQ(top.Key, 127);
    EXPECT_EQ(std::vector<int>(top.Notes, top.Notes + top.Count), (std::vector<int>{127, 134, 143, 149}));
    TouchDriver touch(*strip.window, bench.clock);
    bench.hostTime = 7;
    touch.down(strip.key(0), 1); // key 28, C maj7
    EXPECT_EQ(strip.log->take(),
              (std::vector<std::string>{"on 48 100 @7", "on 55 100 @7", "on 64 100 @7", "on 71 100 @7"}));
    EXPECT_TRUE(strip.visibleKeys()[0]->keyDown());
    bench.hostTime = 8;
    touch.move(strip.key(1), 1); // key 29, D min7: four offs, then four ons, one time stamp
    EXPECT_EQ(strip.log->take(),
              (std::vector<std::string>{"off 48 @8", "off 55 @8", "off 64 @8", "off 71 @8", "on 50 100 @8",
                                        "on 57 100 @8", "on 65 100 @8", "on 72 100 @8"}));
    // Only the root's key lights.
    EXPECT_FALSE(strip.visibleKeys()[0]->keyDown());
    EXPECT_TRUE(strip.visibleKeys()[1]->keyDown());
    int lit = 0;
    for (auto* k : strip.visibleKeys())
        lit += k->keyDown() ? 1 : 0;
    EXPECT_EQ(lit, 1);
    // A second finger on the sounding chord is not recorded and changes nothing.
    touch.down(strip.key(1), 2);
    touch.up(strip.key(1), 2);
    EXPECT_TRUE(strip.log->take().empty());
    EXPECT_EQ(strip.pad->recordedTouchCount(), 1u);
    // A second finger on another chord takes over; lifting it hands back to the first finger.
    bench.hostTime = 9;
    touch.down(strip.key(4), 3); // G dom7
    touch.up(strip.key(4), 3);
    auto events = strip.log->take();
    ASSERT_EQ(events.size(), 16u);
    EXPECT_EQ(events[4], "on 55 100 @9");
    EXPECT_EQ(events[12], "on 50 100 @9");
    // Sliding the leading finger off every key silences the chord; lifting it sends nothing more.
    touch.move({400, 150}, 1);
    EXPECT_EQ(strip.log->take(),
              (std::vector<std::string>{"off 50 @9", "off 57 @9", "off 65 @9", "off 72 @9"}));
    touch.up({400, 150}, 1);
    EXPECT_TRUE(strip.log->take().empty());
    EXPECT_EQ(strip.pad->recordedTouchCount(), 0u);
    // A pad torn down while a chord sounds sends its offs before it forgets its delegate.
    touch.down(strip.key(2), 4);
    strip.log->take();
    strip.pad->removeFromSuperview();
    strip.pad.reset();
    EXPECT_EQ(strip.log->take(),
              (std::vector<std::string>{"off 52 @9", "off 59 @9", "off 67 @9", "off 74 @9"}));
}

TEST(ScaledChordPad, RagaChordsRestrikeTheirDrone) {
    ScaleBench bench;
    bench.host.SetScaleType(16);
    bench.host.SetScaleSteps(7);
    bench.host.SetOctaveRange(1);
    bench.host.SetOctavePosition(4);
    bench.deliver();
    PadInWindow<ZX9ScaledChordPad> strip(bench.host);
    TouchDriver touch(*strip.window, bench.clock);
    touch.down(strip.key(0));
    touch.move(strip.key(1));
    EXPECT_EQ(strip.log->take(),
              (std::vector<std::string>{"on 36 100 @1000", "on 43 100 @1000", "on 48 100 @1000",
                                        "on 52 100 @1000", "off 36 @1000", "off 43 @1000", "off 48 @1000",
                                        "off 52 @1000", "on 36 100 @1000", "on 43 100 @1000",
                                        "on 49 100 @1000", "on 52 100 @1000"}));
}

namespace {

// A flat panel's body (736 x 378) with a button behind the strip, and the strip as its child.
struct Panel {
    ScaleBench& bench;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 736, 378));
    std::shared_ptr<ViewController> panel = std::make_shared<ViewController>();
    std::shared_ptr<Button> behind = std::make_shared<Button>(Rect(0, 0, 736, 378));
    std::shared_ptr<ZX9MiniKeyboardViewController> mini = std::make_shared<ZX9MiniKeyboardViewController>();
    std::shared_ptr<KeyboardLog> log = std::make_shared<KeyboardLog>();
    int behindTaps = 0;
    TouchDriver touch{*window, bench.clock};

    Panel(ScaleBench& b, int type) : bench(b) {
        mini->setDelegate(log);
        mini->setInstrumentType(type);
        mini->setScale(&bench.host);
        behind->addTarget(
            nullptr, [this](Control&, std::uint32_t) { ++behindTaps; }, ControlEvent::TouchUpInside);
        panel->view()->setFrame(window->bounds());
        panel->view()->addSubview(behind);
        panel->addChild(mini);
        mini->view()->setFrame(panel->view()->bounds());
        panel->view()->addSubview(mini->view());
        window->setRootViewController(panel);
        window->prepareForDisplay();
    }
    // The centre of visible key i of the strip's pads, in window points.
    Point key(int i) const {
        const Rect pads = mini->keyboardViewFrame();
        return {pads.minX() + (i + 0.5) * mini->scaledKeyboardView()->keyWidth(), pads.midY()};
    }
    Point centre(const View& v) const { return v.convertRect(v.bounds(), nullptr).center(); }
};

} // namespace

TEST(MiniKeyboard, MergesBothPadsIntoOneNoteStream) {
    ScaleBench bench;
    bench.cIonian();
    bench.host.SetChordMode(false);
    bench.deliver();
    Panel p(bench, 0);
    EXPECT_EQ(p.mini->keyboardViewFrame(), Rect(80, 254, 632, 103.5));
    EXPECT_EQ(p.mini->scaleButton()->frame(), Rect(28, 289, 47, 20));
    EXPECT_EQ(p.mini->modeButton()->frame(), Rect(28, 257, 47, 20));
    EXPECT_FALSE(p.mini->scaledKeyboardView()->isHidden());
    EXPECT_TRUE(p.mini->scaledChordKeyboardView()->isHidden());
    // Two fingers on one key: one note-on; the first lift ends it while the key still looks pressed.
    p.touch.down(p.key(0), 1);
    p.touch.down(p.key(0), 2);
    p.touch.up(p.key(0), 1);
    EXPECT_EQ(p.log->take(), (std::vector<std::string>{"on 48 100 @1000", "off 48 @1000"}));
    EXPECT_TRUE(p.mini->scaledKeyboardView()->keyLayers()[28]->keyDown());
    p.touch.up(p.key(0), 2);
    EXPECT_TRUE(p.log->take().empty());
    // A touch on the strip's empty area reaches the panel behind it.
    p.touch.tap({400, 100});
    EXPECT_EQ(p.behindTaps, 1);

    // The chord button (on touch-down) turns chord mode on: all notes off, and the chord face shows.
    p.touch.down(p.key(2), 1);
    EXPECT_EQ(p.log->take(), (std::vector<std::string>{"on 52 100 @1000"}));
    bench.hostTime = 2000;
    p.touch.down(p.centre(*p.mini->modeButton()), 2);
    EXPECT_TRUE(bench.host.chordMode());
    bench.deliver();
    EXPECT_EQ(p.log->take(), (std::vector<std::string>{"off 52 @2000"}));
    EXPECT_TRUE(p.mini->scaledKeyboardView()->isHidden());
    EXPECT_FALSE(p.mini->scaledChordKeyboardView()->isHidden());
    EXPECT_TRUE(p.mini->modeButton()->isSelected());
    p.touch.up(p.centre(*p.mini->modeButton()), 2);
    p.touch.up(p.key(2), 1); // the finger's own off was already sent
    EXPECT_TRUE(p.log->take().empty());
    // Leaving the panel while a chord sounds stops all its notes, stamped with the moment of leaving.
    p.touch.down(p.key(0), 3);
    EXPECT_EQ(p.log->take().size(), 4u);
    bench.hostTime = 3000;
    p.window->setRootViewController(nullptr);
    EXPECT_EQ(p.log->take(),
              (std::vector<std::string>{"off 48 @3000", "off 55 @3000", "off 64 @3000", "off 71 @3000"}));

    // A host given after the view has loaded makes the pads; the synthesizer's strip has no chord button.
    auto late = std::make_shared<ZX9MiniKeyboardViewController>();
    late->setInstrumentType(5);
    late->view()->setFrame(Rect(0, 0, 736, 378));
    EXPECT_EQ(late->scaledKeyboardView(), nullptr);
    late->setScale(&bench.host);
    ASSERT_NE(late->scaledKeyboardView(), nullptr);
    ASSERT_NE(late->scaledChordKeyboardView(), nullptr);
    late->view()->layoutNow();
    EXPECT_TRUE(late->modeButton()->isHidden());
    EXPECT_EQ(late->scaledChordKeyboardView()->frame(), Rect(86, 272, 616, 100));
    EXPECT_FALSE(late->scaledChordKeyboardView()->isHidden());

    // The sample instrument's two buttons share one plain picture: their captions are their titles.
    // Every other strip's pictures print their own captions.
    for (int type = 0; type <= 5; ++type) {
        auto strip = std::make_shared<ZX9MiniKeyboardViewController>();
        strip->setInstrumentType(type);
        strip->view();
        EXPECT_EQ(strip->scaleButton()->currentTitle(), type == 4 ? "SCALE" : "") << type;
        EXPECT_EQ(strip->modeButton()->currentTitle(), type == 4 ? "CHORD" : "") << type;
    }
}

TEST(MiniKeyboard, TheChooserSetsTheScaleAndBothPadsFadeAndReload) {
    ScaleBench bench;
    bench.cIonian();
    Panel p(bench, 0);
    EXPECT_FALSE(p.mini->scaledChordKeyboardView()->isHidden()); // chord mode is on when nothing is saved
    p.touch.down(p.centre(*p.mini->scaleButton()));
    auto* nav = dynamic_cast<NavigationController*>(p.mini->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* chooser = dynamic_cast<ZX9ScaleChooserViewController*>(nav->topViewController());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(nav->modalPresentationStyle(), PresentationStyle::Popover);
    EXPECT_EQ(nav->popoverPresentation().permittedArrowDirections, ArrowDirection::Down);
    ASSERT_EQ(nav->popoverPresentation().passthroughViews.size(), 2u);
    EXPECT_EQ(nav->popoverPresentation().passthroughViews[0].lock(), p.mini->scaledChordKeyboardView());
    EXPECT_EQ(nav->preferredContentSize(), (Size{394, 540}));
    p.touch.up(p.centre(*p.mini->scaleButton()));
    p.window->prepareForDisplay();
    EXPECT_TRUE(chooser->layouted());
    // Hold a chord through the chooser (the pads pass through the popover).
    p.touch.down(p.key(0), 5);
    EXPECT_EQ(p.log->take().size(), 4u);
    EXPECT_EQ(p.mini->presentedViewController(), nav);
    // "Dorian" in the scale-type list.
    auto& types = *chooser->typeTableView();
    const IndexPath dorian{0, 2};
    EXPECT_EQ(chooser->rowText(types, 2), "Dorian");
    types.scrollToRow(dorian, ScrollPosition::Middle, false);
    p.window->prepareForDisplay();
    p.touch.tap(types.convertRect(types.rectForRow(dorian), nullptr).center(), 6);
    EXPECT_EQ(bench.host.scaleType(), 2);
    bench.deliver();
    EXPECT_EQ(p.mini->scaledKeyboardView()->alpha(), 0.0);
    EXPECT_EQ(p.mini->scaledChordKeyboardView()->alpha(), 0.0);
    EXPECT_EQ(p.mini->scaledKeyboardView()->noteTable()[2], 4); // still Ionian while fading out
    bench.clock.advance(ZX9ScaledPad::kFadeOutSeconds + 0.01);
    bench.clock.advance(ZX9ScaledPad::kFadeInSeconds + 0.01);
    EXPECT_EQ(p.mini->scaledKeyboardView()->alpha(), 1.0);
    EXPECT_EQ(p.mini->scaledKeyboardView()->noteTable()[2], 3); // Dorian's E flat
    EXPECT_EQ(p.mini->scaledChordKeyboardView()->chordTable()[0].Key, 0);
    EXPECT_EQ(types.indexPathForSelectedRow(), dorian);
    // The held chord went on until its finger lifted.
    EXPECT_TRUE(p.log->take().empty());
    p.touch.up(p.key(0), 5);
    EXPECT_EQ(p.log->take().size(), 4u);
}

TEST(ScaleChooser, ListsFollowTheHostAndTheSwitchSetsChordMode) {
    ScaleBench bench;
    bench.cIonian();
    auto chooser = std::make_shared<ZX9ScaleChooserViewController>();
    chooser->setScale(&bench.host);
    auto nav = std::make_shared<NavigationController>(chooser);
    auto window = std::make_shared<Window>(Rect(0, 0, 394, 540 + NavigationController::kBarHeight));
    window->setRootViewController(nav);
    window->prepareForDisplay();
    EXPECT_EQ(nav->preferredContentSize(), (Size{394, 540}));
    EXPECT_EQ(nav->title().empty() ? chooser->title() : nav->title(), "Scale");
    // Widths 114 and four of 69, one point apart; rows 28.
    EXPECT_EQ(chooser->typeTableView()->frame().width(), 114);
    EXPECT_EQ(chooser->keyTableView()->frame().minX(), 115);
    EXPECT_EQ(chooser->numStepsTableView()->frame().maxX(), 394);
    EXPECT_EQ(chooser->typeTableView()->rowHeight(), 28);
    auto selected = [](const std::shared_ptr<TableView>& t) {
        return t->indexPathForSelectedRow() ? t->indexPathForSelectedRow()->row : -1;
    };
    EXPECT_EQ(selected(chooser->typeTableView()), 1);
    EXPECT_EQ(selected(chooser->octPositionTableView()), 4);
    EXPECT_EQ(chooser->rowText(*chooser->octPositionTableView(), 4), "3");
    EXPECT_EQ(chooser->rowText(*chooser->octPositionTableView(), 0), "-1");
    EXPECT_EQ(selected(chooser->octRangeTableView()), 0);
    EXPECT_EQ(chooser->rowText(*chooser->octRangeTableView(), 0), "1");
    EXPECT_EQ(chooser->numStepsTableView()->numberOfRows(0), 7);
    EXPECT_EQ(selected(chooser->numStepsTableView()), 6);
    // A smaller scale shows fewer step rows and selects the last; a larger one the earlier count again.
    bench.host.SetScaleType(14);
    bench.deliver();
    EXPECT_EQ(chooser->numStepsTableView()->numberOfRows(0), 5);
    EXPECT_EQ(selected(chooser->numStepsTableView()), 4);
    bench.host.SetScaleType(1);
    bench.deliver();
    EXPECT_EQ(selected(chooser->numStepsTableView()), 6);
    // The switch shows the host's chord mode and sets it.
    EXPECT_TRUE(chooser->chordSwitch()->isOn());
    EXPECT_EQ(chooser->chordSwitchLabel()->text(), "Chord On");
    EXPECT_NEAR(chooser->chordSwitch()->frame().width(), 51 * 0.75, 1e-9);
    chooser->chordSwitch()->setOn(false);
    chooser->chordSwitch()->sendActions(ControlEvent::ValueChanged);
    EXPECT_FALSE(bench.host.chordMode());
    EXPECT_EQ(chooser->chordSwitchLabel()->text(), "Chord Off");
    bench.host.SetChordMode(true); // changed elsewhere
    bench.deliver();
    EXPECT_TRUE(chooser->chordSwitch()->isOn());
    // Without a host: nothing selected, switch off.
    auto bare = std::make_shared<ZX9ScaleChooserViewController>();
    auto bareWindow = std::make_shared<Window>(Rect(0, 0, 394, 600));
    bareWindow->setRootViewController(std::make_shared<NavigationController>(bare));
    bareWindow->prepareForDisplay();
    EXPECT_FALSE(bare->typeTableView()->indexPathForSelectedRow());
    EXPECT_FALSE(bare->chordSwitch()->isOn());
    EXPECT_EQ(bare->numStepsTableView()->numberOfRows(0), 0);
}
