// The app's tip bubble, check mark, alert cards, item picker and dialog base: geometry from the tables,
// the show and dismiss rules driven by touches on the stepped clock, and pictures kept in
// tests/app/widgets/golden (regenerate with ORVANE_UPDATE_GOLDEN=1 after an intended change).
#include "app/widgets/BramelCustomAlertController.h"
#include "app/widgets/BramelSlideValueStepper.h"
#include "app/widgets/BramelUISettings.h"
#include "app/widgets/CheckMarkView.h"
#include "app/widgets/IZTCollectionViewController.h"
#include "app/widgets/PXMenuViewController.h"
#include "app/widgets/PXToggleButton.h"
#include "app/widgets/TipsViewButton.h"
#include "platform/ui/Device.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Switch.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// Opaque, so the see-through parts of a view always blend with the same colour in the golden
// pictures.
const Color kBackdrop = Color::rgb255(27, 33, 49, 1);

// Empty when the picture matches tests/app/widgets/golden/<name>.png.
std::string compareWithWidgetGolden(const QImage& image, const std::string& name) {
    // Points into the source tree and not the build folder, so regenerated pictures land where
    // they are kept.
    const std::filesystem::path path =
        std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/app/widgets/golden" / (name + ".png");
    // Only the exact value 1 regenerates. The picture is then written and counted as a match
    // without any comparison, so a run in this mode proves nothing about the drawing.
    const char* update = std::getenv("ORVANE_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        savePng(image, path.string());
        return {};
    }
    // A missing or unreadable golden is reported as a problem, so a new picture test fails until
    // its golden has been made.
    QImage golden;
    if (!golden.load(QString::fromStdString(path.string()), "PNG"))
        return "no golden picture " + path.string();
    // Small drawing differences pass in two steps: a pixel counts only when it differs by more
    // than 24, and up to 8 such pixels are accepted.
    const ImageDifference diff = compareImages(image, golden, 24);
    if (diff.pixelsOverTolerance <= 8)
        return {};
    // The new picture goes to the temporary folder, so a failing run leaves the golden untouched
    // and both can be compared by eye.
    const auto actual = std::filesystem::temp_directory_path() / (name + ".actual.png");
    savePng(image, actual.string());
    return name + ": " + std::to_string(diff.pixelsOverTolerance) + " pixels differ; the new picture is " +
           actual.string();
}

// Draws at scale 2, so goldens have two pixels per point and a 60 by 40 view gives 120 by 80
// pixels.
void expectGolden(View& view, const std::string& name) {
    const std::string problem = compareWithWidgetGolden(renderView(view, 2.0, kBackdrop), name);
    EXPECT_TRUE(problem.empty()) << problem;
}

// A window whose root screen presents what the test asks for.
struct PresentingWindow {
    // Members are initialised in the order of their declaration. The driver takes the window and
    // the clock, so both have to stand above it.
    UiTestClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    TouchDriver touch;
    explicit PresentingWindow(Size size)
        : window(std::make_shared<Window>(Rect({0, 0}, size))), touch(*window, clock) {
        // The root must be in place before the window is prepared, since the tests present from it
        // straight after construction.
        window->setRootViewController(root);
        window->prepareForDisplay();
    }
    // Returns the frame in window coordinates, so that it can be compared with the window's size
    // and used to aim touches.
    Rect presentedFrame(ViewController& vc) { return vc.view()->convertRect(vc.view()->bounds(), nullptr); }
};

} // namespace

// --- Tip bubble ---------------------------------------------------------------------------------

TEST(TipBubble, NineArrowPlacementsOnA300By70Bubble) {
    UiTestClock clock;
    struct Case {
        int direction;
        Rect arrow;
        Rect body;
    };
    // The bubble gives up 16 points on the side of its arrow and keeps its full length on the
    // other axis, so a height of 70 leaves 54 and a width of 300 leaves 284.
    const Rect top{0, 16, 300, 54}, bottom{0, 0, 300, 54}, left{16, 0, 284, 70}, right{0, 0, 284, 70};
    // Directions 0, 4 and 5 put the arrow on top, 1 and 6 at the bottom, 2 and 7 on the left, 3
    // and 8 on the right. Corner arrows keep 10 points from the edge, as in 300 - 16 - 10 = 274.
    // The middle ones have fixed offsets of their own, 145 on top but 140 at the bottom.
    const Case cases[] = {
        {0, {10, 0, 16, 16}, top},      {1, {10, 54, 16, 16}, bottom}, {2, {0, 10, 16, 16}, left},
        {3, {284, 10, 16, 16}, right},  {4, {274, 0, 16, 16}, top},    {5, {145, 0, 16, 16}, top},
        {6, {140, 54, 16, 16}, bottom}, {7, {0, 25, 16, 16}, left},    {8, {284, 25, 16, 16}, right},
    };
    // One bubble goes through all directions, so every change must also replace the geometry of
    // the one before.
    TipsViewButton tip(Rect(0, 0, 300, 70));
    for (const Case& c : cases) {
        tip.setArrowDirection(c.direction);
        ASSERT_TRUE(tip.arrowRect().has_value());
        EXPECT_EQ(*tip.arrowRect(), c.arrow) << c.direction;
        EXPECT_EQ(tip.bubbleRect(), c.body) << c.direction;
    }
    tip.setArrowDirection(0);
    // The first two points are the base on the bubble's edge and the third is the tip on the outer
    // edge. For direction 0 the tip is at x 10 + 8 = 18, halfway along the base.
    EXPECT_EQ(tip.arrowPoints(), (std::vector<Point>{{10, 16}, {26, 16}, {18, 0}}));
    tip.setArrowDirection(3);
    EXPECT_EQ(tip.arrowPoints(), (std::vector<Point>{{284, 10}, {284, 26}, {300, 18}}));
    // The directions end at 8. Any other number is expected to give no arrow and an empty bubble,
    // so callers must check arrowRect before they read it.
    tip.setArrowDirection(9);
    EXPECT_FALSE(tip.arrowRect().has_value());
    EXPECT_TRUE(tip.arrowPoints().empty());
    EXPECT_TRUE(tip.bubbleRect().isEmpty());
}

// The bubble shows when two flags are both set: it is wanted (setShowTips) and not covered
// (setVisible). Only the change to wanted plays the pop-up, and showingAnimationCount tells that
// apart from merely being unhidden.
TEST(TipBubble, ShowsOnlyWhileWantedAndVisibleAndPopsUpOnce) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 300));
    auto tip = std::make_shared<TipsViewButton>(Rect(20, 20, 300, 70));
    window->addSubview(tip);
    EXPECT_TRUE(tip->isHidden());
    tip->setShowTips(true);
    // The repeated call must not start the pop-up again, so the count stays at 1.
    tip->setShowTips(true);
    EXPECT_EQ(tip->showingAnimationCount(), 1);
    EXPECT_FALSE(tip->isHidden());
    // Half a second is enough for the pop-up to end, after which no scaling or transparency may be
    // left over.
    clock.advance(0.5);
    EXPECT_TRUE(tip->transform().isIdentity());
    EXPECT_DOUBLE_EQ(tip->alpha(), 1.0);
    // Covered: hidden at once; uncovered: shown at once without the pop-up.
    tip->setVisible(false);
    EXPECT_TRUE(tip->isHidden());
    tip->setVisible(true);
    EXPECT_FALSE(tip->isHidden());
    EXPECT_EQ(tip->showingAnimationCount(), 1);
    // Retired: fades and hides; retiring a hidden tip does nothing.
    tip->setShowTips(false);
    clock.advance(0.3);
    EXPECT_TRUE(tip->isHidden());
    // The fade runs on alpha, which has to be back at 1 once the bubble is hidden. Otherwise the
    // next showing would be invisible.
    EXPECT_DOUBLE_EQ(tip->alpha(), 1.0);
    tip->setShowTips(false);
    EXPECT_TRUE(tip->isHidden());
    // Not visible: wanting it shows nothing.
    tip->setVisible(false);
    tip->setShowTips(true);
    EXPECT_TRUE(tip->isHidden());
    EXPECT_EQ(tip->showingAnimationCount(), 1);
    // A touch that starts inside and ends outside.
    tip->setVisible(true);
    window->prepareForDisplay();
    std::vector<std::uint32_t> events;
    tip->addTarget(
        nullptr, [&](Control&, std::uint32_t e) { events.push_back(e); }, ControlEvent::AllEvents);
    TouchDriver touch(*window, clock);
    touch.down({100, 60});
    // The point is still inside the 400 by 300 window but outside the bubble, which ends at x 320
    // and y 90.
    touch.up({390, 290});
    EXPECT_EQ(events, (std::vector<std::uint32_t>{ControlEvent::TouchDown, ControlEvent::TouchUpOutside}));
}

TEST(TipBubble, ANoteMovesTheDescriptionUpByLanguage) {
    UiTestClock clock;
    // The distances by which a note moves the description up and itself down, for English and
    // Japanese.
    for (const auto& [language, raise, drop] : {std::tuple{"en", 13.0, 18.0}, std::tuple{"ja", 5.0, 20.0}}) {
        Device::setPreferredLanguage(language);
        TipsViewButton tip(Rect(0, 0, 300, 70));
        tip.setDescription("Tap here");
        // Without a note the label fills the bubble less 5 points on each side. The body under a
        // top arrow is (0, 16, 300, 54), which gives (5, 21, 290, 44).
        EXPECT_EQ(tip.descLabel().frame(), Rect(5, 21, 290, 44)) << language;
        tip.setNote("small print");
        // With a note the label takes the size of the whole view, arrow side included, and is
        // shifted up by the language's distance. The note gets the description's former frame,
        // moved down: y is 39 in English and 41 in Japanese.
        EXPECT_EQ(tip.descLabel().frame(), Rect(0, -raise, 300, 70)) << language;
        EXPECT_EQ(tip.noteLabel().frame(), Rect(5, 21 + drop, 290, 44)) << language;
        EXPECT_EQ(TipsViewButton::isPreferredLanguageJapanese(), std::string(language) == "ja");
    }
    // The language is shared by all tests and the loop leaves it on Japanese, so it is set anew
    // here.
    Device::setPreferredLanguage("");
}

// --- Check mark and alert cards -----------------------------------------------------------------

TEST(CheckMark, StaticMarkKeepsItsTickAndOnlyTheSelfDrawingMarkAnimates) {
    UiTestClock clock;
    // The mark has two layers. The initial one is a tick whatever shape is chosen, and the
    // animated one draws the chosen shape but exists only while setAnimated is on.
    CheckMarkView mark(Rect(0, 0, 60, 60));
    EXPECT_EQ(mark.initialLayer().path(), CheckMarkView::markPath("CheckMark", {60, 60}));
    mark.animateWithDuration(0.6); // no self-drawing mark yet: nothing
    EXPECT_EQ(mark.animatedLayer(), nullptr);
    mark.setShape("TimeOver");
    EXPECT_EQ(mark.animatedLayerColor(), Color::rgb255(225, 192, 76));
    EXPECT_EQ(mark.initialLayer().path(), CheckMarkView::markPath("CheckMark", {60, 60}));
    mark.setAnimated(false);
    EXPECT_EQ(mark.animatedLayer(), nullptr);
    mark.setAnimated(true);
    ASSERT_NE(mark.animatedLayer(), nullptr);
    EXPECT_EQ(mark.animatedLayer()->path(), CheckMarkView::markPath("TimeOver", {60, 60}));
    // The new layer starts with nothing drawn, so the shape stays unseen until animateWithDuration
    // is called.
    EXPECT_DOUBLE_EQ(mark.animatedLayer()->strokeEnd(), 0.0);
    mark.animateWithDuration(0.6);
    // The layer's own value jumps to the end at once and the animation only covers the way there.
    // Progress therefore has to be read from the presentation value, here at 0.3 of 0.6 seconds.
    EXPECT_DOUBLE_EQ(mark.animatedLayer()->strokeEnd(), 1.0);
    ASSERT_NE(mark.animatedLayer()->animationForKey(CheckMarkView::kAnimationKey), nullptr);
    EXPECT_LT(mark.animatedLayer()->presentationStrokeEnd(clock.clock().now() + 0.3), 0.9);
    EXPECT_NE(CheckMarkView::markPath("InfoMark", {60, 60}), CheckMarkView::markPath("CheckMark", {60, 60}));
    // A shape name the table does not know gets this fallback colour instead of an error.
    EXPECT_EQ(CheckMarkView::colorForShape("Other"), Color::rgb255(114, 190, 71));
}

TEST(AlertCard, CentredAtMost330By355AndAnOverlayTapCancels) {
    // In the large window the card has its full size and is centred: (1024 - 330) / 2 = 347 and
    // (768 - 355) / 2 = 206.5. The small window is below both limits, so the card fills it.
    for (const auto& [window, expected] : {std::pair{Size{1024, 768}, Rect{347, 206.5, 330, 355}},
                                           std::pair{Size{300, 200}, Rect{0, 0, 300, 200}}}) {
        PresentingWindow w(window);
        int handled = 0;
        auto alert = BramelCustomAlertController::customAlertController("Saved", "The set list was saved.", 0,
                                                                        [&] { ++handled; });
        ASSERT_TRUE(w.root->present(alert));
        EXPECT_EQ(w.presentedFrame(*alert), expected);
        // Here the card covers the whole window and leaves no overlay to tap.
        if (window.width < 330)
            continue;
        // Left of and above the card, so the tap lands on the overlay. It closes the alert and
        // must not run the handler.
        w.touch.tap({20, 20});
        EXPECT_EQ(w.root->presentedViewController(), nullptr);
        EXPECT_EQ(handled, 0);
    }
}

TEST(AlertCard, APlainCardRunsItsHandlerOnATapAndDrawsItsMark) {
    PresentingWindow w({1024, 768});
    int handled = 0;
    auto alert = BramelCustomAlertController::customAlertController("Note", "Something to know.", 5,
                                                                    [&] { ++handled; });
    ASSERT_TRUE(w.root->present(alert));
    EXPECT_EQ(alert->imageView().shape(), "InfoMark");
    // The mark has to be drawing itself right after presenting, without another call from the
    // test.
    ASSERT_NE(alert->imageView().animatedLayer(), nullptr);
    const Animation* drawing =
        alert->imageView().animatedLayer()->animationForKey(CheckMarkView::kAnimationKey);
    ASSERT_NE(drawing, nullptr);
    EXPECT_DOUBLE_EQ(drawing->duration, 0.6);
    EXPECT_DOUBLE_EQ(alert->imageView().strokeWidth(), 10.0);
    // The frames below are set by layout, which has to run first.
    w.window->prepareForDisplay();
    // Centred in the card, (330 - 60) / 2 = 135, and 10 points above its lower edge, 355 - 60 - 10
    // = 285. The text above it ends at exactly 90 + 195 = 285.
    EXPECT_EQ(alert->imageView().frame(), Rect(135, 285, 60, 60));
    EXPECT_EQ(alert->titleLabel().frame(), Rect(10, 10, 310, 70));
    EXPECT_EQ(alert->textLabel().frame(), Rect(10, 90, 310, 195));
    // The middle of the window is also the middle of the card. On this plain card any such tap
    // counts as the answer.
    w.touch.tap({512, 384});
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(BramelCustomAlertController::shapeForType(1), "TimeOver");
}

TEST(AlertCard, TheSettingsCardRunsItsHandlerOnlyFromOk) {
    for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
        Device::setIdiom(idiom);
        PresentingWindow w({1024, 768});
        int handled = 0;
        // The card gives the controls in its rows a size of its own, so the 51 by 31 set here must
        // come out as 100 by 44.
        auto toggle = std::make_shared<Switch>(Rect(0, 0, 51, 31));
        auto alert = BramelCustomSettingsAlertController::customAlertController(
            "Voicing", {{"Stretch", toggle}, {"Detune", std::make_shared<Switch>()}}, [&] { ++handled; });
        ASSERT_TRUE(w.root->present(alert));
        w.window->prepareForDisplay();
        EXPECT_EQ(alert->tableView().numberOfRows(0), 2);
        EXPECT_EQ(toggle->frame().size, (Size{100, 44}));
        EXPECT_DOUBLE_EQ(toggle->layer().borderWidth(), 1.0);
        EXPECT_TRUE(alert->imageView().isHidden());
        // Taken in window coordinates, because the driver's touches are given in the window and
        // the button's frame in its parent.
        const Rect ok = alert->okButton().convertRect(alert->okButton().bounds(), nullptr);
        // On the pad the button spans the card at the bottom, and on the phone it is a small one
        // in the title's corner.
        if (idiom == UserInterfaceIdiom::Pad)
            EXPECT_EQ(alert->okButton().frame(), Rect(10, 291, 310, 44));
        else
            EXPECT_EQ(alert->okButton().frame(), Rect(286, 4, 40, 30));
        const Rect card = w.presentedFrame(*alert);
        // Halfway across the card is x 165, well left of the phone's button, which starts at 286.
        // The tap hits the title on both idioms and must not run the handler.
        w.touch.tap({card.midX(), card.minY() + 30}); // the title
        EXPECT_EQ(handled, 0);
        w.touch.tap(ok.center());
        EXPECT_EQ(handled, 1);
        // The second tap runs the handler again, so OK does not close the card by itself and a
        // handler must cope with repeated calls.
        w.touch.tap(ok.center());
        EXPECT_EQ(handled, 2);
    }
    // The loop ends on the phone idiom, which later tests would otherwise inherit.
    Device::setIdiom(UserInterfaceIdiom::Pad);
    PresentingWindow w({1024, 768});
    // A card without settings must still be presented, with an empty table and its OK button.
    auto empty = BramelCustomSettingsAlertController::customAlertController("Nothing", {}, [] {});
    ASSERT_TRUE(w.root->present(empty));
    EXPECT_EQ(empty->tableView().numberOfRows(0), 0);
    EXPECT_EQ(empty->okButton().displayedText(), "OK");
}

// --- Item picker and dialog base ----------------------------------------------------------------

namespace {

struct PickerListener : IZTCollectionViewControllerDelegate {
    std::vector<std::pair<long, long>> picks; // tag, value
    void iztCollectionViewControllerValueSelected(IZTCollectionViewController& picker) override {
        picks.emplace_back(picker.tag(), picker.value());
    }
};

// 18 items in which row and value agree from 0 to 16. Row 17 repeats the value 3 to test which of
// two matches is marked.
std::vector<IZTCollectionItem> channels() {
    std::vector<IZTCollectionItem> items{{"Omni", 0}};
    for (long c = 1; c <= 16; ++c)
        items.push_back({"Ch " + std::to_string(c), c});
    items.push_back({"Again 3", 3});
    return items;
}

} // namespace

TEST(ItemPicker, SquareItemsMarkTheFirstMatchAndReportTouches) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto picker = std::make_shared<IZTCollectionViewController>(channels(), 7);
    auto listener = std::make_shared<PickerListener>();
    picker->setDelegate(listener);
    // The value is set before the picker is on screen, so the selection has to be made when its
    // view appears.
    picker->setValue(3);
    window->setRootViewController(picker);
    window->prepareForDisplay();
    // (320 - 6) / 6 = 52.33 points, the same for width and height.
    EXPECT_NEAR(picker->collectionView().layout().itemSize.width, (320.0 - 6) / 6, 1e-9);
    EXPECT_NEAR(picker->collectionView().layout().itemSize.height, 52.3333, 1e-4);
    ASSERT_TRUE(picker->collectionView().selectedItem().has_value());
    // Value 3 is found at rows 3 and 17, and the first one wins.
    EXPECT_EQ(picker->collectionView().selectedItem()->row, 3);
    TouchDriver touch(*window, clock);
    const Rect second = picker->collectionView().frameForItem({0, 1});
    // Item frames are in scrolled content coordinates, so the offset is taken off to get the point
    // in the window.
    touch.tap({second.midX(), second.midY() - picker->collectionView().contentOffset().y});
    // The pick carries the picker's tag 7, by which one listener can tell several pickers apart,
    // and the value 1 of the touched item.
    EXPECT_EQ(listener->picks, (std::vector<std::pair<long, long>>{{7, 1}}));

    auto unknown = std::make_shared<IZTCollectionViewController>(channels(), 1);
    // No item has the value 99. The picker then marks nothing instead of falling back to the first
    // row.
    unknown->setValue(99);
    auto other = std::make_shared<Window>(Rect(0, 0, 320, 480));
    other->setRootViewController(unknown);
    other->prepareForDisplay();
    EXPECT_FALSE(unknown->collectionView().selectedItem().has_value());
}

// A dialog refuses a second push while its first is still running, which keeps a double tap from
// stacking two screens.
TEST(MenuDialog, TwoQuickPushesPushOnceAndTheSizeHolds) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto first = std::make_shared<PXMenuViewController>();
    auto nav = std::make_shared<NavigationController>(first);
    window->setRootViewController(nav);
    window->prepareForDisplay();
    EXPECT_EQ(nav->preferredContentSize(), (Size{380, 350}));
    EXPECT_TRUE(first->view()->isDescendantOf(*window));
    auto second = std::make_shared<PXMenuViewController>();
    bool closed = false;
    second->setCloseHandler([&] { closed = true; });
    EXPECT_TRUE(first->transitToViewController(second, true));
    // The clock has not moved since the first push, so its transition is still under way. The call
    // returns false and the stack stays at two.
    EXPECT_FALSE(first->transitToViewController(std::make_shared<PXMenuViewController>(), true));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Long enough for the push to finish, which must clear the flag so that the dialog can push
    // again.
    clock.advance(0.5);
    EXPECT_FALSE(first->transitioning());
    EXPECT_TRUE(second->transitToViewController(std::make_shared<PXMenuViewController>(), false));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    window->prepareForDisplay();
    // The size is checked again after two pushes, since each new dialog could have changed what
    // the navigation controller asks for.
    EXPECT_EQ(nav->preferredContentSize(), (Size{380, 350}));
    second->closeHandler()();
    EXPECT_TRUE(closed);
    EXPECT_DOUBLE_EQ(BramelUISettings::fadeInDuration(), 0.4);
    EXPECT_DOUBLE_EQ(BramelUISettings::fadeOutDuration(), 0.3);
}

// --- Pictures -----------------------------------------------------------------------------------

TEST(ControlKitPictures, ToggleStepperTipAndMarks) {
    UiTestClock clock;
    PXToggleButton toggle(Rect(0, 0, 60, 40));
    // The toggle is drawn in both states from one object, so the second picture also shows that
    // setOn refreshes it.
    expectGolden(toggle, "toggle_off");
    toggle.setOn(true);
    expectGolden(toggle, "toggle_on");

    BramelSlideValueStepper stepper(Rect(0, 0, 160, 44));
    stepper.setKeyColor(Color::rgb255(10, 179, 199));
    stepper.setValue(64);
    expectGolden(stepper, "stepper_arrows");
    // The pressed arrow is drawn through its image function and an image view, so no touch has to
    // be held on the stepper.
    ImageView pressed(
        BramelSlideValueStepper::retrieveIncButtonImage({46, 22}, true, Color::rgb255(10, 179, 199)),
        Rect(0, 0, 46, 22));
    expectGolden(pressed, "stepper_arrow_pressed");

    TipsViewButton tip(Rect(0, 0, 300, 86));
    tip.setArrowDirection(1);
    tip.setDescription("Flick to change the program");
    tip.setNote("Tap to close this tip");
    // A new bubble is hidden. Unhiding it directly avoids the pop-up of setShowTips, so the
    // picture does not depend on the clock.
    tip.setHidden(false);
    expectGolden(tip, "tip_bubble");

    for (const char* shape : {"CheckMark", "TimeOver", "InfoMark"}) {
        CheckMarkView mark(Rect(0, 0, 60, 60));
        mark.setStrokeWidth(10);
        // The tick of the initial layer would show under every shape, so it is made clear and the
        // picture holds just the chosen mark.
        mark.setInitialLayerColor(Color::clear());
        mark.setShape(shape);
        mark.setAnimated(true);
        mark.animateWithDuration(0.6);
        // Goes past the 0.6 seconds of the drawing, so the golden shows the finished mark and not
        // a stage of it.
        clock.advance(1.0);
        expectGolden(mark, std::string("mark_") + shape);
    }
}
