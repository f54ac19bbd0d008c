// The screen kit: geometry tables (safe areas, hit testing through overlays, conversions under scale and
// rotation, nine-slice pictures, text cutting), block animations and timers on the stepped clock, tables
// with cell reuse, selection and swiping, popovers, navigation and alerts, text fields, the device and
// the screenshot harness.
#include "core/container/OrvaneLocalizedMessage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

using namespace orvane::platform::ui;
using orvane::testing::TemporaryDirectory;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// Compares position and size one by one within a tolerance, because a rotation works through sines
// and cosines and may leave a rounding error in the last digits. A failure is reported at a line
// in this helper, so a caller that loops over cases needs its SCOPED_TRACE to tell which case
// failed.
void expectRect(const Rect& a, const Rect& b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.minX(), b.minX(), tolerance);
    EXPECT_NEAR(a.minY(), b.minY(), tolerance);
    EXPECT_NEAR(a.width(), b.width(), tolerance);
    EXPECT_NEAR(a.height(), b.height(), tolerance);
}

// A table of `rows` rows in one section, counting the cells it makes.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(long rows) : m_rows(rows) {}
    // The section argument is ignored: any section asked for would report the same count, so this
    // source fits a table of one section.
    long numberOfRows(TableView&, long) override { return m_rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        // The identifier asked for here must be the one given to a new cell below. With two
        // different names the queue would find nothing, and each row scrolled into sight would
        // cost a new cell.
        auto cell = table.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
            // Counts only the cells the reuse queue could not supply, so a test can tell reuse
            // from creation by comparing this number with the rows it scrolled past.
            ++made;
        }
        // The text is set on recycled cells as well as new ones, since a recycled cell still
        // carries the text of the row it showed before.
        cell->textLabel().setText("Row " + std::to_string(path.row));
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { selected.push_back(path.row); }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        if (path.row % 2)
            return {}; // odd rows have no actions
        // The order of this list is the order of the buttons the swipe test reads back, Rename
        // first and Delete second. The handlers capture this, so the Rows object has to live as
        // long as its actions can be run; TableInWindow holds it for that time.
        return {{"Rename", Color::rgb255(0, 122, 255),
                 [this](const IndexPath& p) { ran.push_back("rename " + std::to_string(p.row)); }},
                {"Delete", Color::rgb255(255, 59, 48),
                 [this](const IndexPath& p) { ran.push_back("delete " + std::to_string(p.row)); }}};
    }
    std::optional<MenuElement> contextMenuForRow(TableView&, const IndexPath& path, Point) override {
        if (path.row != 3)
            return std::nullopt;
        // The outer menu has an empty title and serves only to hold the action. The row number in
        // the logged text can be fixed because the check above lets no row but 3 get here.
        return MenuElement::menu("", {MenuElement::action("Delete row", [this] {
                                          ran.push_back("menu delete 3");
                                      }).withDestructive()});
    }
    long m_rows;
    int made = 0;
    // Rows reported through didSelectRow, in the order of the calls; ran below does the same for
    // swipe and menu actions, so a test can show that an action ran without also selecting its
    // row.
    std::vector<long> selected;
    std::vector<std::string> ran;
};

// A 320 x 440 window filled by a table of `count` rows, laid out.
struct TableInWindow {
    // The height is ten rows of 44 points, so at offset 0 exactly ten rows are in sight with none
    // cut at the edge. The scroll and selection tests count on this when they work out their
    // offsets.
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 440));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
    std::shared_ptr<Rows> rows;
    // The window and the table come from their member initialisers and exist before this body
    // runs. A test that passes false gets a table with a data source but no delegate, so nothing
    // offers swipe actions or menus.
    TableInWindow(long count, bool withDelegate) : rows(std::make_shared<Rows>(count)) {
        table->setDataSource(rows);
        if (withDelegate)
            table->setTableDelegate(rows);
        window->addSubview(table);
        // Lays the tree out once, so that cells and frames exist before a test reads them or sends
        // a touch.
        window->prepareForDisplay();
    }
};

class Page : public ViewController {
public:
    // The title is how the tests recognise a page: it comes back through the navigation bar,
    // through the titles Shown collects and through the pager's current controller.
    explicit Page(std::string t) { setTitle(std::move(t)); }
    std::vector<std::string> log;
    void viewDidAppear(bool) override { log.push_back("did-appear"); }
};

struct Shown : NavigationControllerDelegate {
    std::vector<std::string> titles;
    // Stores the title at the moment of the call, so a test can check when a page counts as shown:
    // for an animated push that is the end of the transition, not the push itself.
    void didShow(NavigationController&, ViewController& vc, bool) override { titles.push_back(vc.title()); }
};

} // namespace

// Each view's safe area is the part of the window's insets that overlaps the view. The table of
// cases checks that overlap through an intermediate view, and the second half checks that a change
// is passed down the tree once and that setting equal insets again tells nothing.
TEST(ScreenKitGeometry, SafeAreasOfViewsFollowTheWindowsInsets) {
    // Declared ahead of the views, the clock is destroyed after them, because locals go in reverse
    // order. Keep it as the first local when adding a test, so that nothing driven by it outlives
    // it.
    UiTestClock clock;
    struct Case {
        const char* name;
        Rect window;
        EdgeInsets insets;
        Rect child;
        EdgeInsets expected;
    };
    // Insets are listed as top, left, bottom, right. In the corner case the child covers y 300 to
    // 375 and the window's safe area ends at 375 - 21 = 354, so 21 points overlap at the bottom;
    // it starts at x 0 and so takes the full 44 on the left, but it ends at x 100, far from the
    // right inset. In the status strip case the child starts at y 10, so 20 - 10 = 10 points
    // remain.
    const Case cases[] = {
        {"phone, full screen", {0, 0, 812, 375}, {0, 44, 21, 44}, {0, 0, 812, 375}, {0, 44, 21, 44}},
        {"phone, inside", {0, 0, 812, 375}, {0, 44, 21, 44}, {100, 50, 200, 100}, {0, 0, 0, 0}},
        {"phone, lower left corner", {0, 0, 812, 375}, {0, 44, 21, 44}, {0, 300, 100, 75}, {0, 44, 21, 0}},
        {"pad, status strip", {0, 0, 1024, 768}, {20, 0, 0, 0}, {0, 10, 300, 100}, {10, 0, 0, 0}},
        {"no insets", {0, 0, 400, 300}, {0, 0, 0, 0}, {0, 0, 400, 300}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>(c.window);
        // A plain view between the window and the child, so the insets have to be worked out
        // across a level of the tree and not only for direct subviews of the window.
        auto outer = std::make_shared<View>(Rect(0, 0, c.window.width(), c.window.height()));
        auto child = std::make_shared<View>(c.child);
        outer->addSubview(child);
        window->addSubview(outer);
        // Set after the tree is built, so the values have to reach views that are already in
        // place.
        window->setSafeAreaInsets(c.insets);
        EXPECT_EQ(child->safeAreaInsets(), c.expected);
        EXPECT_EQ(child->safeAreaRect(), child->bounds().inset(c.expected));
    }
    // A change reaches every view of the tree.
    struct Counting : View {
        // Counts the calls of the hook. The counting view is made without a frame, which also
        // shows that a view is told of the change whatever its size.
        int changes = 0;
        void safeAreaInsetsDidChange() override { ++changes; }
    };
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto deep = std::make_shared<Counting>();
    auto middle = std::make_shared<View>(Rect(0, 0, 100, 100));
    middle->addSubview(deep);
    window->addSubview(middle);
    window->setSafeAreaInsets({5, 0, 0, 0});
    // The same insets a second time: nothing differs, so the hook must not run again and the count
    // stays at 1.
    window->setSafeAreaInsets({5, 0, 0, 0});
    EXPECT_EQ(deep->changes, 1);
}

// Siblings added later lie in front and are asked first. The overlay covers the whole window but
// answers only for its own subviews, so a point that misses the badge falls through to the view
// behind.
TEST(ScreenKitGeometry, HitTestingPassesThroughTheEmptyAreaOfAnOverlay) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto behind = std::make_shared<View>(Rect(0, 0, 300, 300));
    auto overlay = std::make_shared<PassthroughView>(Rect(0, 0, 300, 300));
    auto badge = std::make_shared<View>(Rect(250, 10, 40, 40));
    overlay->addSubview(badge);
    window->addSubview(behind);
    window->addSubview(overlay);
    struct Case {
        Point p;
        View* expected;
    };
    // The badge covers x 250 to 290 and y 10 to 50, so (260, 20) hits it, while (299, 299) lies in
    // the overlay but outside the badge and goes to the view behind. (-1, 5) is outside the window
    // and finds nothing at all.
    const Case cases[] = {
        {{100, 100}, behind.get()}, {{260, 20}, badge.get()}, {{299, 299}, behind.get()}, {{-1, 5}, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(window->hitTest(c.p, nullptr), c.expected) << c.p.x << "," << c.p.y;
    // A plain view of the same size takes them all.
    auto cover = std::make_shared<View>(Rect(0, 0, 300, 300));
    // Being added last, this view lies in front of the overlay too, and as a plain view it takes a
    // hit anywhere in its bounds.
    window->addSubview(cover);
    EXPECT_EQ(window->hitTest({100, 100}, nullptr), cover.get());
}

// A null target stands for window coordinates. Each case is converted both ways, and then to a
// sibling, so an error in the inverse transform shows up even when the forward one is right.
TEST(ScreenKitGeometry, RectsConvertUnderScaleAndRotation) {
    UiTestClock clock;
    struct Case {
        const char* name;
        AffineTransform t;
        Rect inChild;
        Rect inWindow;
    };
    // A 100 x 50 child centred at (200, 100) of the window.
    const Case cases[] = {
        {"identity", AffineTransform(), {0, 0, 100, 50}, {150, 75, 100, 50}},
        {"scale 2", AffineTransform::scale(2, 2), {0, 0, 100, 50}, {100, 50, 200, 100}},
        {"scale 2, a corner", AffineTransform::scale(2, 2), {0, 0, 10, 10}, {100, 50, 20, 20}},
        {"quarter turn", AffineTransform::rotation(90), {0, 0, 100, 50}, {175, 50, 50, 100}},
        {"quarter turn, a corner", AffineTransform::rotation(90), {0, 0, 10, 10}, {215, 50, 10, 10}},
        {"half turn and half size",
         AffineTransform::rotation(180).then(AffineTransform::scale(0.5, 0.5)),
         {0, 0, 100, 50},
         {175, 87.5, 50, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>(Rect(0, 0, 400, 200));
        auto child = std::make_shared<View>(Rect(150, 75, 100, 50));
        window->addSubview(child);
        // The transform acts about the child's centre, (200, 100), not its corner. In the quarter
        // turn's corner case the square spans -50 to -40 and -25 to -15 from the centre; turning
        // sends (x, y) to (-y, x), which gives 15 to 25 and -50 to -40, and so the window rect
        // (215, 50, 10, 10).
        child->setTransform(c.t);
        expectRect(child->convertRect(c.inChild, nullptr), c.inWindow);
        // Going back gives the original rect only because the turns are multiples of 90 degrees.
        // At another angle a converted rect would be the box around a tilted one, and converting
        // that back would give a larger rect.
        expectRect(child->convertRectFrom(c.inWindow, nullptr), c.inChild);
        // And between two views of the tree.
        auto other = std::make_shared<View>(Rect(10, 20, 50, 50));
        window->addSubview(other);
        // The sibling's origin is (10, 20) in the window and it has no transform, so its
        // coordinates are the window's moved by (-10, -20).
        expectRect(child->convertRect(c.inChild, other.get()), c.inWindow.offsetBy(-10, -20));
    }
}

TEST(ScreenKitGeometry, NineSlicePicturesKeepTheirCornersAndStretchTheMiddle) {
    UiTestClock clock;
    // A 30 x 30 picture at scale 1: red 10-point corners, green edges, blue middle.
    const Image picture = renderImage({30, 30}, 1, [](GraphicsContext& g) {
        // The order of the fills matters: green covers the whole picture first, then the red
        // corners and the blue middle are painted over it, which leaves green only along the
        // edges.
        g.fillRect({0, 0, 30, 30}, Color{0, 1, 0, 1});
        for (double x : {0.0, 20.0})
            for (double y : {0.0, 20.0})
                g.fillRect({x, y, 10, 10}, Color{1, 0, 0, 1});
        g.fillRect({10, 10, 10, 10}, Color{0, 0, 1, 1});
    });
    View view(Rect(0, 0, 120, 60));
    view.layer().setContents(picture);
    // The middle is given as fractions of the picture, so a third of 30 points is 10. In the 120 x
    // 60 view the corners stay 10 x 10 and the middle grows from 10 x 10 to 100 x 40.
    view.layer().setContentsCenter({1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3});
    const QImage image = renderView(view, 1.0);
    // The strongest channel of a pixel: 'r', 'g' or 'b'.
    auto hue = [&](int x, int y) {
        const QColor c(image.pixel(x, y));
        // The thresholds leave room for slight blending, while a clearly mixed colour comes out as
        // '?' and fails the comparison.
        return c.red() > 200 && c.green() < 60   ? 'r'
               : c.green() > 200 && c.red() < 60 ? 'g'
               : c.blue() > 200 && c.red() < 60  ? 'b'
                                                 : '?';
    };
    struct Case {
        int x, y;
        char hue;
    };
    // The points are picked where a plain stretch would give another colour. Without slicing, (15,
    // 30) would come from x 15 / 4 = 3.75 and y 30 / 2 = 15 of the picture, a green edge instead
    // of blue, and (100, 45) would come from the red lower right corner.
    const Case cases[] = {
        {2, 2, 'r'},   {117, 2, 'r'}, {2, 57, 'r'},   {117, 57, 'r'}, {8, 8, 'r'}, // corners stay 10 points
        {5, 30, 'g'},  {60, 5, 'g'},  {60, 55, 'g'},  {114, 30, 'g'},              // edges stretch one way
        {15, 30, 'b'}, {60, 30, 'b'}, {100, 45, 'b'},                              // the middle both ways
    };
    for (const auto& c : cases)
        EXPECT_EQ(hue(c.x, c.y), c.hue) << c.x << "," << c.y;
    // The layer counts its content changes: the same picture again is no change.
    const auto before = view.layer().contentChangeCount();
    view.layer().setContents(picture);
    EXPECT_EQ(view.layer().contentChangeCount(), before);
}

// The first half checks one line of text under each way of cutting, and shrinking with a limit;
// the second half checks wrapping, a limit on the number of lines, and where a single word may be
// broken. Widths are chosen so that each case needs one definite treatment.
TEST(ScreenKitText, LabelsTruncateWrapAndShrinkToFit) {
    UiTestClock clock;
    const std::string text = "Grand Piano Concert Hall Bright";
    struct Case {
        const char* name;
        LineBreakMode mode;
        double width;
        bool shrink;
        std::string starts, ends;
    };
    // Clip expects the whole text back although it does not fit, since the cut is left to drawing
    // and no ellipsis is put in. In the last two cases the same limit of half the font size is
    // enough at 200 points but not at 60, where the text is cut after shrinking.
    const Case cases[] = {
        {"fits", LineBreakMode::TruncateTail, 1000, false, text, "Bright"},
        {"tail", LineBreakMode::TruncateTail, 120, false, "Grand", "\u2026"},
        {"head", LineBreakMode::TruncateHead, 120, false, "\u2026", "Bright"},
        {"middle", LineBreakMode::TruncateMiddle, 160, false, "Gr", "ht"},
        {"clip", LineBreakMode::Clip, 120, false, text, "Bright"},
        {"shrinks within its limit", LineBreakMode::TruncateTail, 200, true, text, "Bright"},
        {"shrinks to its limit, then cuts", LineBreakMode::TruncateTail, 60, true, "Gr", "\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Label label(Rect(0, 0, c.width, 30));
        label.setText(text);
        label.setLineBreakMode(c.mode);
        label.setAdjustsFontSizeToFitWidth(c.shrink);
        label.setMinimumScaleFactor(0.5);
        const auto lines = label.visibleLines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(lines[0].rfind(c.starts, 0), 0u) << lines[0];
        EXPECT_GE(lines[0].size(), c.ends.size());
        // Compared by bytes: the ellipsis is one character but three bytes in UTF-8, and
        // ends.size() counts those bytes.
        EXPECT_EQ(lines[0].substr(lines[0].size() - c.ends.size()), c.ends) << lines[0];
        if (c.mode == LineBreakMode::TruncateMiddle) {
            EXPECT_NE(lines[0].find("\u2026"), std::string::npos);
        }
        if (c.shrink) {
            EXPECT_LT(label.fittedFont().pointSize(), label.font().pointSize());
            // The limit of 0.5 set above bounds the fitted size from below; the small allowance is
            // for rounding in the product.
            EXPECT_GE(label.fittedFont().pointSize(), label.font().pointSize() * 0.5 - 1e-9);
            if (lines[0] == text) {
                // The width is checked only when the text came back whole. When it was cut at the
                // smallest size, the full text is still too wide by definition.
                EXPECT_LE(label.fittedFont().measure(text).width, c.width);
            }
        }
    }
    // Several lines wrap at words; the last shown takes the rest with an ellipsis.
    Label wrapped(Rect(0, 0, 130, 200));
    wrapped.setFont(Font::system(15));
    wrapped.setText(text);
    // Zero means no limit on the number of lines.
    wrapped.setNumberOfLines(0);
    wrapped.setLineBreakMode(LineBreakMode::WordWrap);
    const auto all = wrapped.visibleLines();
    ASSERT_GE(all.size(), 2u);
    // The pieces are put together again with one space each. Equality with the text shows that
    // wrapping drops the space at a break and loses or repeats nothing else.
    std::string joined;
    for (auto& l : all)
        joined += (joined.empty() ? "" : " ") + l;
    EXPECT_EQ(joined, text);
    wrapped.setNumberOfLines(2);
    const auto two = wrapped.visibleLines();
    ASSERT_EQ(two.size(), 2u);
    // Three is the number of bytes of the ellipsis in UTF-8.
    EXPECT_EQ(two[1].substr(two[1].size() - 3), "\u2026");
    // More than one and a half line heights can only come from the second line, so the measured
    // height follows the limit of two lines and not just the first line.
    EXPECT_GT(wrapped.sizeThatFits({130, 1000}).height, wrapped.font().lineHeight() * 1.5);
    // A word too wide for the line breaks after its slashes; one that fits stays whole.
    struct Slash {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    // In the first case the slash stays at the end of its line. In the third the space is the
    // better break: each word fits into 120 points, so neither is split at its slash. The last
    // case ends in a slash and must not produce an empty second line.
    for (const Slash& c :
         {Slash{"Strings/Choir", 70, {"Strings/", "Choir"}}, Slash{"Strings/Choir", 400, {"Strings/Choir"}},
          Slash{"Bell/Mallet Strings/Choir", 120, {"Bell/Mallet", "Strings/Choir"}},
          Slash{"A/", 400, {"A/"}}}) {
        EXPECT_EQ(Font::system(15).wrapped(c.text, c.width), c.lines) << c.text;
    }
}

// Shrinking over several lines has to lower the font size until the text, wrapped anew at that
// size, meets both the height of the bounds and the limit on lines. The test checks the outcome
// without fixing an exact size, which would depend on the font's measures.
TEST(ScreenKitText, SeveralLinesShrinkUntilTheWrappedTextFitsTheBounds) {
    UiTestClock clock;
    const std::string text =
        "Variation Mode\n\nThe main mode for creating sound patches: curve the sound with the "
        "parameters and assign the knobs. Save a file every time you end this app.";
    struct Case {
        const char* name;
        double width, height;
        long lines;
        bool shrinks;
    };
    const Case cases[] = {
        {"fits as it is", 600, 300, 0, false},
        {"too short a box", 300, 90, 0, true},
        {"more lines than allowed", 600, 300, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Label label(Rect(0, 0, c.width, c.height));
        label.setFont(Font::system(16));
        label.setNumberOfLines(c.lines);
        label.setLineBreakMode(LineBreakMode::WordWrap);
        label.setAdjustsFontSizeToFitWidth(true);
        label.setText(text);
        const Font f = label.fittedFont();
        // 16 is the size set above, so the comparison tells whether any shrinking took place and
        // must agree with what the case expects.
        EXPECT_EQ(f.pointSize() < 16, c.shrinks) << f.pointSize();
        const auto lines = label.visibleLines();
        // Line height times the number of lines must stay within the box; the fitted font is used
        // here, since the label's own font would give the height before shrinking.
        EXPECT_LE(f.lineHeight() * double(lines.size()), c.height + 1e-6);
        if (c.lines > 0) {
            EXPECT_LE(long(lines.size()), c.lines);
        }
        // Joined with spaces so that the final words can be found even when a line break falls
        // between them.
        std::string joined;
        for (const auto& l : lines)
            joined += l + " ";
        EXPECT_EQ(joined.find("\u2026"), std::string::npos) << "nothing cut";
        EXPECT_NE(joined.find("end this app."), std::string::npos);
    }
}

// The first part treats the pictographs as text, for measuring, cutting and wrapping. The second
// renders them and looks at pixels, because a missing glyph could have the right width and still
// be drawn as an empty box.
TEST(ScreenKitText, PictographsNoFaceCarriesAreDrawnInTheirPlace) {
    UiTestClock clock;
    // Both characters lie above U+FFFF, so each takes four bytes in UTF-8 and two units in UTF-16.
    // Code that cuts by bytes or by units could split one in half.
    const std::string lock = "\U0001F512", noEntry = "\U0001F6AB";
    const Font font = Font::system(40);
    // They take the width of one em (their stand-in space), and cutting and wrapping keep them whole.
    EXPECT_DOUBLE_EQ(font.measure(lock).width, font.measure("\u2003").width);
    EXPECT_DOUBLE_EQ(font.measure("1:Release " + lock).width, font.measure("1:Release \u2003").width);
    const std::string title = "1:Keyoff Noise " + lock;
    EXPECT_EQ(font.elided(title, font.measure(title).width + 1, 1), title);
    // The limit leaves room for little more than the leading symbol, which must come through whole
    // at the start of the cut text.
    EXPECT_EQ(font.elided(lock + " Keyoff Noise", font.measure(lock + " Key").width, 1).rfind(lock, 0), 0u);
    const auto lines =
        font.wrapped("Keyoff " + lock + " Noise " + noEntry, font.measure("Keyoff " + lock).width + 1);
    // The width was taken from the first word with its padlock plus one point, so the next word
    // cannot join that line and the break has to fall after the symbol, not inside or before it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Keyoff " + lock);
    EXPECT_EQ(lines[1], "Noise " + noEntry);

    // Drawn, not as the empty box of a missing glyph: the padlock's body is solid ink across most of its
    // width, its shackle narrower above it; the no-entry sign is red.
    auto ink = [](const std::string& text) {
        // White text on black at scale 1 gives one pixel per point, so lightness alone separates
        // ink from background. The colour of the no-entry sign must come from the pictograph
        // itself, as the text colour is white.
        Label label(Rect(0, 0, 80, 60));
        label.setBackgroundColor(Color{0, 0, 0, 1});
        label.setTextColor(Color{1, 1, 1, 1});
        label.setFont(Font::system(40));
        label.setTextAlignment(TextAlignment::Center);
        label.setText(text);
        return renderView(label, 1.0);
    };
    const QImage padlock = ink(lock);
    // The box starts inside out, with the top and left at the far edges and the bottom and right
    // at -1, so the first inked pixel sets all four sides. If there is no ink, bottom stays -1.
    int top = padlock.height(), bottom = -1, left = padlock.width(), right = -1;
    auto inked = [&](int x, int y) { return QColor(padlock.pixel(x, y)).lightness() > 128; };
    for (int y = 0; y < padlock.height(); ++y)
        for (int x = 0; x < padlock.width(); ++x)
            if (inked(x, y))
                top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x),
                right = std::max(right, x);
    // Fatal on purpose: without ink the box is inside out, and the row counts below would look at
    // pixels beyond the picture.
    ASSERT_GE(bottom, 0) << "the padlock leaves ink";
    EXPECT_GT(bottom - top, 20);
    auto rowInk = [&](int y) {
        int n = 0;
        for (int x = left; x <= right; ++x)
            n += inked(x, y) ? 1 : 0;
        return n;
    };
    // Both edge columns are inked, hence the + 1. For a width of 30, a row of the body needs more
    // than 24 inked pixels and a row of the shackle fewer than 18.
    const int width = right - left + 1;
    EXPECT_GT(rowInk(bottom - 2), width * 8 / 10) << "a solid body";
    // One row down from the top, as the body's sample lies two rows up from the bottom, so that
    // the half-covered pixels of the outermost row do not decide the result.
    EXPECT_LT(rowInk(top + 1), width * 6 / 10) << "a shackle narrower than the body";
    const QImage sign = ink(noEntry);
    // A single clearly red pixel is enough; both loops carry the flag in their condition and stop
    // at the first one.
    bool red = false;
    for (int y = 0; y < sign.height() && !red; ++y)
        for (int x = 0; x < sign.width() && !red; ++x) {
            const QColor c(sign.pixel(x, y));
            red = c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(red);
}

// Checks the three states of fitting in a one-line field: off, on, and on with a lower limit. The
// limit wins over the width, so a field with a minimum size may still hold text too wide for it.
TEST(ScreenKitText, TextFieldsShrinkTheirTextToFitWhenAsked) {
    UiTestClock clock;
    const std::string text = "Single (1 > 2, 3, 4)";
    TextField field(Rect(0, 0, 96, 20));
    field.setFont(Font::system(14));
    field.setText(text);
    EXPECT_EQ(field.fittedFont(), field.font()) << "no shrinking unless asked";
    field.setAdjustsFontSizeToFitWidth(true);
    EXPECT_LT(field.fittedFont().pointSize(), 14);
    // The room for the text is the width less 7 points on each side: 96 - 14 = 82.
    EXPECT_LE(field.fittedFont().measure(text).width, 96 - 2 * 7) << "within the field's side margins";
    field.setMinimumFontSize(12);
    // Exactly 12 shows that the width alone would have asked for a smaller font and that the
    // minimum stopped it there.
    EXPECT_DOUBLE_EQ(field.fittedFont().pointSize(), 12);
    field.setText("Off");
    EXPECT_EQ(field.fittedFont(), field.font()) << "a text that fits keeps the font";
}

// Three animations start together and end at 0.15, 0.2 and 0.5 seconds. The clock is stepped to
// just before and just after each end, so both a completion that runs early and one that runs late
// would be caught.
TEST(ScreenKitAnimation, CompletionsRunWhenTheirAnimationsEndOnTheSteppedClock) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 400));
    auto a = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto b = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto c = std::make_shared<View>(Rect(0, 0, 100, 100));
    for (auto& v : {a, b, c})
        window->addSubview(v);
    std::vector<std::string> done;
    // The flag tells a finished animation from one cut short, and the two log texts keep them
    // apart; the expected "a" therefore also checks that finished was true.
    View::animate(
        0.15, [&] { a->setAlpha(0); }, [&](bool finished) { done.push_back(finished ? "a" : "a-cut"); });
    View::animate(
        0.1, 0.1, TimingFunction::Linear,
        [&] {
            b->setFrame({100, 0, 100, 100});
        },
        [&](bool) { done.push_back("b"); });
    View::animateWithSpring(
        0.5, 0, 0.6,
        [&] {
            c->setCenter({300, 300});
        },
        [&](bool) { done.push_back("c"); });
    // The model values are final at once; the drawn ones move.
    EXPECT_EQ(a->alpha(), 0.0);
    EXPECT_EQ(b->frame(), Rect(100, 0, 100, 100));
    // Kept for the last check below, which asks about a moment counted from the start of the
    // animations.
    const double start = clock.clock().now();
    clock.advance(0.05);
    // A third of the way through, the drawn opacity is still well above 0 although the view's
    // alpha already reads 0. Drawing follows the presentation value at a given time, and code that
    // reads the view gets the final one.
    EXPECT_GT(a->layer().presentationOpacity(clock.clock().now()), 0.2);
    EXPECT_TRUE(done.empty());
    // The steps add up: 0.05 + 0.09 = 0.14 is just short of the 0.15 at which the first animation
    // ends, and the next 0.02 takes the clock past it.
    clock.advance(0.09); // 0.14
    EXPECT_TRUE(done.empty());
    clock.advance(0.02); // 0.16
    EXPECT_EQ(done, (std::vector<std::string>{"a"}));
    clock.advance(0.03); // 0.19: b still runs (0.1 delay + 0.1)
    EXPECT_EQ(done.size(), 1u);
    clock.advance(0.02); // 0.21
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b"}));
    clock.advance(0.28); // 0.49
    EXPECT_EQ(done.size(), 2u);
    clock.advance(0.02); // 0.51
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "c"}));
    // The layer answers for the time it is handed, not for a time of its own, so the question can
    // be put for any moment; at 0.51 the longest animation has ended.
    EXPECT_FALSE(window->layer().hasRunningAnimations(start + 0.51));
    // Nothing that moves: the completion comes at the next turn of the main loop.
    bool immediate = false;
    View::animate(
        0.3, [] {}, [&](bool) { immediate = true; });
    // The completion must not run inside the call to animate, or a caller could be re-entered
    // before its own next line.
    EXPECT_FALSE(immediate);
    // Advancing by zero gives the main loop a turn without moving time, so the 0.3 seconds asked
    // for are not waited out.
    clock.advance(0);
    EXPECT_TRUE(immediate);
}

// Two things that go by the same clock: a layer animation read in the middle and after its end,
// and a repeating timer that must go on firing while a finger holds a scroll view.
TEST(ScreenKitAnimation, StrokeEndAnimatesAndTimersKeepFiringDuringADrag) {
    UiTestClock clock;
    auto shape = ShapeLayer::make();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(100, 0);
    shape->setPath(path);
    // The layer's own value is set to the end value first. The animation only covers it for its
    // duration, and when it is over the stroke stays at 1.0 instead of jumping back.
    shape->setStrokeEnd(1.0);
    Animation grow = Animation::single({"strokeEnd", 0.0, 1.0, 0.2, TimingFunction::Linear});
    shape->addAnimation(grow, "grow");
    clock.advance(0.1);
    // Linear from 0 to 1 over 0.2 seconds gives 0.5 at 0.1.
    EXPECT_NEAR(shape->presentationStrokeEnd(clock.clock().now()), 0.5, 1e-9);
    clock.advance(0.11);
    EXPECT_EQ(shape->presentationStrokeEnd(clock.clock().now()), 1.0);

    // A 1/30 s repeating timer fires while a finger drags a scroll view for one second.
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 300));
    scroll->setContentSize({300, 3000});
    window->addSubview(scroll);
    int fired = 0;
    // The returned timer is kept so that it can be stopped by hand below.
    auto timer = Timer::schedule(1.0 / 30.0, true, [&](Timer&) { ++fired; });
    TouchDriver touch(*window, clock);
    touch.down({150, 250});
    // Sixty steps of a sixtieth of a second make one second, in which a timer at 1/30 s is due
    // about 30 times. Each step moves the finger 3 points, 180 in all, from y 250 to 70.
    for (int i = 1; i <= 60; ++i) {
        touch.wait(1.0 / 60.0);
        touch.move({150, 250 - 3.0 * i});
    }
    EXPECT_TRUE(scroll->isDragging());
    touch.up({150, 70});
    // One firing more or less is allowed, because adding up sixtieths in floating point may put
    // the last due time just before or after the final step.
    EXPECT_GE(fired, 29);
    EXPECT_LE(fired, 31);
    // The offset equals the whole way of the finger, so nothing is held back for the distance at
    // which a touch turns into a drag.
    EXPECT_NEAR(scroll->contentOffset().y, 180, 1e-9);
    timer->invalidate();
    // A main-queue task after a delay, cancelled before it runs.
    bool ran = false, cancelledRan = false;
    // The returned handle is dropped here and the task still has to run: only an explicit
    // invalidate, as for the second task, takes a task back.
    MainQueue::after(0.2, [&] { ran = true; });
    auto cancelled = MainQueue::after(0.1, [&] { cancelledRan = true; });
    cancelled->invalidate();
    // Far enough for both due times, 0.1 and 0.2, so the cancelled task would have shown itself.
    clock.advance(0.25);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(cancelledRan);
}

// A list that scrolls up and down inside a row that scrolls sideways: each drag and wheel turn moves the
// view that has room along it; the list hands a sideways drag (and a wheel turn it has no room for) to
// the row, and a row with room only sideways turns a wheel's up and down into sideways.
TEST(ScreenKitScroll, NestedViewsEachTakeTheDragsAndWheelTurnsAlongTheirRoom) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 200));
    // The row has 900 - 300 = 600 points of room sideways and none up and down; the list below has
    // 400 - 100 = 300 up and down and none sideways. Their directions do not overlap, so it is
    // clear which of the two should take a movement.
    auto row = std::make_shared<ScrollView>(Rect(0, 0, 300, 200));
    row->setContentSize({900, 200});
    window->addSubview(row);
    auto list = std::make_shared<ScrollView>(Rect(50, 50, 100, 100));
    list->setContentSize({100, 400});
    row->addSubview(list);
    TouchDriver touch(*window, clock);
    // The way is split into ten moves, so the choice between row and list has to be made while the
    // finger is moving, from the first few points of its path.
    auto drag = [&](Point from, double dx, double dy) {
        touch.down(from);
        for (int i = 1; i <= 10; ++i)
            touch.move({from.x + dx * i / 10, from.y + dy * i / 10});
        touch.up({from.x + dx, from.y + dy});
    };
    drag({100, 100}, -80, 5);
    // The start point lies in the list, yet the row moves by the full 80 points. The 5 points
    // downwards are dropped, since the row has no room that way.
    EXPECT_EQ(row->contentOffset(), (Point{80, 0}));
    EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
    // Both offsets are put back so that the next drag starts from known positions; with the row
    // still scrolled, the list would lie elsewhere in the window.
    row->setContentOffset({0, 0});
    list->setContentOffset({0, 0});
    drag({100, 140}, 3, -60);
    EXPECT_EQ(list->contentOffset(), (Point{0, 60}));
    EXPECT_EQ(row->contentOffset(), (Point{0, 0}));
    // The wheel: up and down over the list moves the list; over the row, the row sideways.
    EXPECT_TRUE(window->dispatchWheel({100, 100}, 0, 40));
    // 60 from the drag before plus 40 from the wheel.
    EXPECT_EQ(list->contentOffset(), (Point{0, 100}));
    EXPECT_TRUE(window->dispatchWheel({250, 100}, 0, 40));
    EXPECT_EQ(row->contentOffset(), (Point{40, 0}));
    // A list whose songs all show has no room: the turn goes to the row.
    list->setContentSize({100, 100});
    list->setContentOffset({0, 0});
    EXPECT_TRUE(window->dispatchWheel({100, 100}, 0, 40)); // over the list (window x 10 to 110)
    // 40 from the earlier turn plus 40 handed on by the list, turned sideways as if the wheel had
    // been over the row itself.
    EXPECT_EQ(row->contentOffset(), (Point{80, 0}));
    // Nothing with room: the turn is not taken.
    row->setContentSize({300, 200});
    // The return value tells the caller whether some view used the turn. Now that the content is
    // as wide as the row, neither direction has room and the answer is false.
    EXPECT_FALSE(window->dispatchWheel({250, 100}, 0, 40));
}

// Pages are as wide as the view, so the four pages lie at offsets 0, 300, 600 and 900. The offset
// is read right after the finger lifts, without stepping the clock: the place where a drag ends is
// decided on release.
TEST(ScreenKitScroll, PagingEndsOnWholePagesAndZoomScalesItsViewWithinLimits) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 200));
    auto pages = std::make_shared<ScrollView>(Rect(0, 0, 300, 200));
    pages->setContentSize({1200, 200});
    pages->setPagingEnabled(true);
    window->addSubview(pages);
    TouchDriver touch(*window, clock);
    // The clock stands still during the drag, so the cases differ by their distance across the
    // page.
    auto drag = [&](double dx) {
        touch.down({150, 100});
        for (int i = 1; i <= 10; ++i)
            touch.move({150 + dx * i / 10, 100});
        touch.up({150 + dx, 100});
    };
    drag(-100); // a third of a page: turns
    EXPECT_EQ(pages->contentOffset().x, 300);
    drag(-50); // a sixth: springs back
    EXPECT_EQ(pages->contentOffset().x, 300);
    drag(120);
    EXPECT_EQ(pages->contentOffset().x, 0);
    drag(100); // before the first page: stays
    EXPECT_EQ(pages->contentOffset().x, 0);
    pages->scrollByWheel(0, 40); // a wheel notch turns a page too
    EXPECT_EQ(pages->contentOffset().x, 0);
    // A turn of only 40 points sideways brings a whole page, 300, while the up and down turn
    // before it left the page alone.
    pages->scrollByWheel(40, 0);
    EXPECT_EQ(pages->contentOffset().x, 300);

    struct Zoom : ScrollViewDelegate {
        std::shared_ptr<View> page = std::make_shared<View>(Rect(0, 0, 300, 200));
        int zooms = 0;
        // Names the view whose frame follows the zoom scale; the content size is then taken from
        // that view's scaled size, as the checks below show.
        std::shared_ptr<View> viewForZooming(ScrollView&) override { return page; }
        void scrollViewDidZoom(ScrollView&) override { ++zooms; }
    };
    auto zoomed = std::make_shared<ScrollView>(Rect(0, 0, 300, 200));
    auto z = std::make_shared<Zoom>();
    zoomed->addSubview(z->page);
    zoomed->setDelegate(z);
    // The limits are set before the scale, because setZoomScale clamps to whatever limits hold at
    // that moment.
    zoomed->setMinimumZoomScale(1);
    zoomed->setMaximumZoomScale(4);
    zoomed->setZoomScale(2);
    // 300 x 200 at scale 2.
    EXPECT_EQ(zoomed->contentSize(), (Size{600, 400}));
    EXPECT_EQ(z->page->frame(), Rect(0, 0, 600, 400));
    // The largest offset at scale 2: 600 - 300 and 400 - 200. At scale 1 the content fits exactly,
    // so the only offset left later is zero.
    zoomed->setContentOffset({300, 200});
    zoomed->setZoomScale(9); // clamped to 4
    EXPECT_EQ(zoomed->zoomScale(), 4);
    zoomed->setZoomScale(0.5); // clamped to 1: the offset comes back into range
    EXPECT_EQ(zoomed->zoomScale(), 1);
    EXPECT_EQ(zoomed->contentOffset(), (Point{0, 0}));
    // One call for each setZoomScale that changed the scale: 1 to 2, 2 to 4 after clamping, and 4
    // to 1. Setting the limits reported no zoom.
    EXPECT_EQ(z->zooms, 3);
}

// Scrolls through all thousand rows and checks at each stop that the cells in sight show the right
// rows, while the number of cells alive and the number ever made stay near a screenful. Touches on
// the scrolled table then check that positions are turned into content rows.
TEST(ScreenKitTable, AThousandRowsScrollWithABoundedNumberOfCells) {
    UiTestClock clock;
    TableInWindow t(1000, true);
    // The names refer to the members of t in the order they are declared, so reordering the fields
    // of TableInWindow would silently change which is which.
    auto& [window, table, rows] = t;
    EXPECT_EQ(table->contentSize().height, 44000);
    EXPECT_EQ(table->visibleCells().size(), 10u); // 440 / 44
    std::size_t most = 0;
    // 37 has no common factor with the row height of 44, so the stops fall at varying places
    // within a row and not only on row edges.
    for (double y = 0; y <= 44000 - 440; y += 37) {
        table->setContentOffset({0, y});
        most = std::max(most, table->liveCellCount());
        for (auto& path : table->indexPathsForVisibleRows()) {
            const Rect r = table->rectForRow(path);
            // A row counts as visible only if some part of it is in sight; one that merely touches
            // the edge does not.
            ASSERT_TRUE(r.maxY() > y && r.minY() < y + 440);
            // Catches a recycled cell that kept the text of its former row.
            ASSERT_EQ(table->cellForRow(path)->textLabel().text(), "Row " + std::to_string(path.row));
        }
    }
    // At most offsets eleven rows are partly in sight, so 13 leaves two spare cells. The same
    // bound on made, over the whole run, shows that cells are recycled and not thrown away and
    // made anew.
    EXPECT_LE(most, 13u);
    EXPECT_LE(rows->made, 13);
    // A finger drag scrolls too, and a tap selects the row under it.
    table->setContentOffset({0, 0});
    TouchDriver touch(*window, clock);
    touch.down({160, 400});
    touch.move({160, 300});
    touch.move({160, 200});
    touch.up({160, 200});
    EXPECT_EQ(table->contentOffset().y, 200);
    touch.tap({160, 30}); // content y 230: row 5
    // Only the tap is logged; the drag just before it started and ended on rows too and must not
    // select them.
    EXPECT_EQ(rows->selected, (std::vector<long>{5}));
    EXPECT_TRUE(table->cellForRow({0, 5})->isSelected());
    // Reuse clears the selection of a recycled cell.
    table->setContentOffset({0, 20000});
    // Row 5 stays far above these rows, so a cell that still looks selected here can only have
    // kept the state from its earlier use.
    for (auto& cell : table->visibleCells())
        EXPECT_FALSE(cell->isSelected());
}

TEST(ScreenKitTable, SelectingARowScrollsItToEachPosition) {
    UiTestClock clock;
    TableInWindow t(1000, false);
    auto& [window, table, rows] = t;
    struct Case {
        long row;
        ScrollPosition position;
        double offset;
    };
    // For row 500 the top is 500 x 44 = 22000. Middle sets the row's centre, 22022, on the view's
    // centre, 220 below its top. Bottom for row 0 would be 44 - 440 = -396 and is held at 0; Top
    // for row 999 would be 43956 and is held at 44000 - 440 = 43560.
    const Case cases[] = {
        {500, ScrollPosition::Top, 22000},
        {500, ScrollPosition::Middle, 22000 + 22 - 220},
        {500, ScrollPosition::Bottom, 22000 + 44 - 440},
        {0, ScrollPosition::Bottom, 0},           // clamped at the start
        {999, ScrollPosition::Top, 44000 - 440},  // and at the end
        {995, ScrollPosition::None, 44000 - 440}, // already in sight: no move
    };
    // The cases build on each other: the last one expects no move because the case before it left
    // the table at its end, where rows 990 to 999 are in sight. Reordering them would change the
    // expected offsets.
    for (const auto& c : cases) {
        table->selectRow(IndexPath{0, c.row}, false, c.position);
        EXPECT_EQ(table->contentOffset().y, c.offset) << c.row;
        EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, c.row}));
        // Fatal because the next line uses the cell; a row out of sight has none.
        ASSERT_TRUE(table->cellForRow({0, c.row}));
        EXPECT_TRUE(table->cellForRow({0, c.row})->isSelected());
    }
    // Selecting without a position never scrolls; scrolling to a row out of sight moves just enough.
    table->selectRow(IndexPath{0, 10}, false, ScrollPosition::None);
    EXPECT_EQ(table->contentOffset().y, 44000 - 440);
    // The selection belongs to the table and not to a cell: row 10 is selected although no cell
    // exists for it, and the cell made once it scrolls into sight shows the selection.
    EXPECT_FALSE(table->cellForRow({0, 10}));
    table->scrollToRow({0, 10}, ScrollPosition::None, false);
    EXPECT_EQ(table->contentOffset().y, 10 * 44);
    EXPECT_TRUE(table->cellForRow({0, 10})->isSelected());
    table->scrollToRow({0, 30}, ScrollPosition::None, false);
    // The view showed 440 to 880 and row 30 ends at 31 x 44 = 1364, so the shortest move puts that
    // end on the lower edge: 1364 - 440 = 924. For row 10 above the view, it was the top edge that
    // had to meet.
    EXPECT_EQ(table->contentOffset().y, 31 * 44 - 440);
    table->selectRow(IndexPath{0, 5000}, false, ScrollPosition::Top); // no such row
    // A row beyond the end is not selected, and the selection that stood before is cleared rather
    // than kept.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_TRUE(rows->selected.empty()); // selecting in code tells no delegate
}

TEST(ScreenKitTable, ASwipeToTheLeftShowsTheRowsActions) {
    UiTestClock clock;
    TableInWindow t(20, true);
    auto& [window, table, rows] = t;
    TouchDriver touch(*window, clock);
    // Moves 160 points to the left in steps of 20 at one height, wide enough to open the actions
    // and level enough not to scroll.
    auto swipe = [&](double y) {
        touch.down({300, y});
        for (double x = 280; x >= 140; x -= 20)
            touch.move({x, y});
        touch.up({140, y});
    };
    swipe(44 * 2 + 20); // row 2
    ASSERT_EQ(table->swipedRow(), (IndexPath{0, 2}));
    auto buttons = table->swipeActionButtons();
    // Fatal because the buttons are reached by index below.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->currentTitle(), "Rename");
    EXPECT_EQ(buttons[1]->currentTitle(), "Delete");
    EXPECT_EQ(table->cellForRow({0, 2})->frame().minX(), -148); // two actions of 74 points
    EXPECT_EQ(table->contentOffset().y, 0);                     // a sideways swipe does not scroll
    // The button lies inside the moved row, so its place is converted to window coordinates, the
    // ones a touch uses.
    const Rect del = buttons[1]->convertRect(buttons[1]->bounds(), nullptr);
    touch.tap(del.center());
    // The handler gets the path of the swiped row, and running an action closes the row again, as
    // the next two checks confirm.
    EXPECT_EQ(rows->ran, (std::vector<std::string>{"delete 2"}));
    EXPECT_FALSE(table->swipedRow());
    EXPECT_EQ(table->cellForRow({0, 2})->frame().minX(), 0);
    // A row without actions does not move; a short swipe springs back.
    swipe(44 * 3 + 20);
    EXPECT_FALSE(table->swipedRow());
    // Row 0 has actions, being even, so it is the distance of only 30 points that keeps it closed
    // here, unlike row 3 above.
    touch.down({300, 20});
    touch.move({285, 20});
    touch.move({270, 20});
    touch.up({270, 20});
    EXPECT_FALSE(table->swipedRow());
    EXPECT_TRUE(rows->selected.empty());
}

TEST(ScreenKitCollection, AFlowOfAThousandItemsReusesCellsCentresAndSelects) {
    UiTestClock clock;
    struct Items : CollectionViewDataSource, CollectionViewDelegate {
        int made = 0;
        std::vector<long> chosen;
        // As with the table's rows, the section is ignored; the items are not told apart by
        // content, since the test reads only frames, counts and selection.
        long numberOfItems(CollectionView&, long) override { return 1000; }
        std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& c, const IndexPath&) override {
            auto cell = c.dequeueReusableCell("item");
            if (!cell) {
                cell = std::make_shared<CollectionViewCell>("item");
                ++made;
            }
            return cell;
        }
        void didSelectItem(CollectionView&, const IndexPath& p) override { chosen.push_back(p.row); }
    };
    auto window = std::make_shared<Window>(Rect(0, 0, 500, 300));
    FlowLayout layout;
    layout.itemSize = {100, 120};
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 20;
    layout.sectionInset = {10, 10, 10, 10};
    // With sideways scrolling the items fill a column from top to bottom before the next column
    // starts. The space between items then runs up and down, and the line spacing runs between
    // columns.
    layout.scrollDirection = ScrollDirection::Horizontal;
    auto grid = std::make_shared<CollectionView>(Rect(0, 0, 500, 300), layout);
    auto items = std::make_shared<Items>();
    grid->setDataSource(items);
    grid->setCollectionDelegate(items);
    window->addSubview(grid);
    window->prepareForDisplay();
    // Two items per column (280 points across), 500 columns of 100 points with 20 between.
    EXPECT_EQ(grid->frameForItem({0, 0}), Rect(10, 10, 100, 120));
    // Of the 280 points between the insets two items take 240, and a third would not fit. The
    // remaining 40 go between the two, more than the minimum of 10, so the second starts at 10 +
    // 120 + 40 = 170.
    EXPECT_EQ(grid->frameForItem({0, 1}), Rect(10, 170, 100, 120));
    EXPECT_EQ(grid->frameForItem({0, 2}), Rect(130, 10, 100, 120));
    // Columns repeat every 120 points, but the last one has no spacing after it, hence 499 gaps
    // for 500 columns: 60000 points in all.
    EXPECT_EQ(grid->contentSize().width, 10 + 500 * 100 + 499 * 20 + 10);
    std::size_t most = 0;
    for (double x = 0; x < grid->maximumContentOffset().x; x += 53) {
        grid->setContentOffset({x, 0});
        most = std::max(most, grid->liveCellCount());
    }
    // A view 500 points wide meets at most five columns of 100 with gaps of 20, which is ten
    // items, so the bound leaves three spare columns of two.
    EXPECT_LE(most, 16u);
    EXPECT_LE(items->made, 16);
    // Centring an item, and selecting by a tap.
    grid->selectItem(IndexPath{0, 500}, false, CollectionScrollPosition::CenteredHorizontally);
    const Rect f = grid->frameForItem({0, 500});
    // Item 500 opens column 250, at x 10 + 250 x 120 = 30010, with its centre at 30060. Half the
    // view's width, 250, is taken off to centre it, which gives 29810.
    EXPECT_EQ(grid->contentOffset().x, f.midX() - 250);
    EXPECT_TRUE(grid->cellForItem({0, 500})->isSelected());
    grid->scrollToItem({0, 999}, CollectionScrollPosition::CenteredHorizontally, false);
    // The last column's centre is at 59940, so centring would ask for 59690; the largest offset is
    // 60000 - 500 = 59500, and the scroll stops there.
    EXPECT_EQ(grid->contentOffset().x, grid->maximumContentOffset().x);
    grid->setContentOffset({0, 0});
    TouchDriver touch(*window, clock);
    touch.tap({140, 200}); // second column, lower item
    // Only the tap is reported to the delegate, not the selection of item 500 made in code. The
    // tap also replaces that selection.
    EXPECT_EQ(items->chosen, (std::vector<long>{3}));
    EXPECT_EQ(grid->selectedItem(), (IndexPath{0, 3}));
    EXPECT_FALSE(grid->cellForItem({0, 0})->isSelected());
    touch.tap({120, 150}); // in the spacing: nothing
    EXPECT_EQ(items->chosen.size(), 1u);
}

TEST(ScreenKitTouch, TapsAndLongPressesAreRecognisedAndALongPressOpensAOneItemMenu) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 400));
    // Logs the raw touch calls, so the test can see which touches a recogniser leaves to the view
    // and which it takes away.
    class Cell : public View {
    public:
        using View::View;
        std::vector<std::string> log;
        void touchesBegan(const TouchSet&, const TouchEvent&) override { log.push_back("began"); }
        void touchesEnded(const TouchSet&, const TouchEvent&) override { log.push_back("ended"); }
        void touchesCancelled(const TouchSet&, const TouchEvent&) override { log.push_back("cancelled"); }
    };
    auto cell = std::make_shared<Cell>(Rect(100, 100, 200, 60));
    window->addSubview(cell);
    std::vector<std::string> heard;
    int deleted = 0;
    auto longPress = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
        // The handler runs at each change of state, so without this check the menu would be shown
        // again when the finger moves or lifts.
        if (g.state() != GestureState::Began)
            return;
        heard.push_back("long press");
        EditMenu::show(*window, cell->frame(), {{"Delete", [&] { ++deleted; }}});
    });
    auto doubleTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        const Point p = g.locationInView(cell.get());
        heard.push_back("double tap at " + std::to_string(static_cast<int>(p.x)));
    });
    doubleTap->setNumberOfTapsRequired(2);
    // The double tap only listens in: the cell keeps receiving its touches. The long press is left
    // at its default, and there the cell is expected to be cancelled.
    doubleTap->setCancelsTouchesInView(false);
    cell->addGestureRecognizer(longPress);
    cell->addGestureRecognizer(doubleTap);
    TouchDriver touch(*window, clock);
    // A short touch is no long press; two taps close together are a double tap.
    touch.down({150, 130});
    touch.wait(0.1);
    touch.up({150, 130});
    touch.wait(0.1);
    touch.tap({152, 131});
    // The place is given in the cell's own coordinates: 152 - 100 = 52. That there is just one
    // entry also shows that neither short touch counted as a long press.
    EXPECT_EQ(heard, (std::vector<std::string>{"double tap at 52"}));
    // Two taps too far apart are not.
    touch.wait(1.0);
    touch.tap({150, 130});
    touch.wait(0.5);
    touch.tap({150, 130});
    EXPECT_EQ(heard.size(), 1u);
    // A touch that rests half a second is a long press: the cell loses the touch, the menu shows.
    cell->log.clear();
    touch.down({200, 130});
    touch.wait(0.3);
    EXPECT_FALSE(EditMenu::isVisible());
    // 0.3 + 0.25 = 0.55 seconds in all, just past the half second, so the press is recognised by
    // the passing of time while the finger rests.
    touch.wait(0.25);
    EXPECT_EQ(heard.back(), "long press");
    EXPECT_EQ(cell->log, (std::vector<std::string>{"began", "cancelled"}));
    touch.up({200, 130});
    // Once cancelled, the cell must not hear the end of the same touch, or it could act on a press
    // that already opened the menu.
    EXPECT_EQ(cell->log.size(), 2u);
    ASSERT_TRUE(EditMenu::isVisible());
    const auto items = EditMenu::itemFrames();
    ASSERT_EQ(items.size(), 1u);
    // The cell's top edge is at y 100, so the menu lies wholly above it and does not cover what it
    // belongs to.
    EXPECT_LT(items[0].maxY(), 100); // above the cell
    touch.tap(items[0].center());
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(EditMenu::isVisible());
    // A touch that moves is no long press; a touch elsewhere hides a shown menu without running it.
    touch.down({200, 130});
    touch.move({240, 130});
    // Longer than a long press needs, so the 40 points of movement before it are what rules the
    // press out.
    touch.wait(0.6);
    touch.up({240, 130});
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "long press"), 1);
    EditMenu::show(*window, cell->frame(), {{"Delete", [&] { ++deleted; }}});
    touch.tap({10, 390});
    EXPECT_FALSE(EditMenu::isVisible());
    EXPECT_EQ(deleted, 1);
}

TEST(ScreenKitTouch, TwoFingersPinchAScrollViewAboutTheirMidpoint) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 200));
    struct Zoom : ScrollViewDelegate {
        std::shared_ptr<View> page = std::make_shared<View>(Rect(0, 0, 300, 200));
        std::shared_ptr<View> viewForZooming(ScrollView&) override { return page; }
    };
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 200));
    auto z = std::make_shared<Zoom>();
    scroll->addSubview(z->page);
    scroll->setDelegate(z);
    window->addSubview(scroll);
    TouchDriver touch(*window, clock);
    // The halves are the distance of each finger from the midpoint. The fingers have their own
    // numbers, 1 and 2, and move in turn, so the midpoint wanders slightly between two calls and
    // is back in place after each pair.
    auto pinch = [&](double fromHalf, double toHalf, Point mid) {
        touch.down({mid.x - fromHalf, mid.y}, 1);
        touch.down({mid.x + fromHalf, mid.y}, 2);
        for (int i = 1; i <= 10; ++i) {
            const double half = fromHalf + (toHalf - fromHalf) * i / 10;
            touch.move({mid.x - half, mid.y}, 1);
            touch.move({mid.x + half, mid.y}, 2);
        }
        touch.up({mid.x - toHalf, mid.y}, 1);
        touch.up({mid.x + toHalf, mid.y}, 2);
    };
    // Zooming is off until the maximum exceeds the minimum: a pinch changes nothing.
    pinch(40, 100, {150, 100});
    EXPECT_EQ(scroll->zoomScale(), 1.0);
    // The minimum is left alone, so the range is now 1 to 3 and the same spread that did nothing
    // before takes effect.
    scroll->setMaximumZoomScale(3);
    // Spreading the fingers zooms in (the scale counts from where the gesture began) and keeps the
    // content point under the fingers' midpoint where it was.
    pinch(40, 100, {100, 80});
    const double zoom = scroll->zoomScale();
    // The fingers spread from 40 to 100, at most 2.5 times. The lower bound leaves room for the
    // distance that passes before the gesture is recognised, since the scale is counted from
    // there.
    EXPECT_GT(zoom, 2.0);
    EXPECT_LE(zoom, 2.5);
    // The content point that lay at (100, 80) now lies at 100 x zoom and 80 x zoom; taking off the
    // midpoint puts it back under the fingers. At a zoom of 2.4, for example, the offset is 140
    // and 112.
    EXPECT_NEAR(scroll->contentOffset().x, 100 * zoom - 100, 1e-6);
    EXPECT_NEAR(scroll->contentOffset().y, 80 * zoom - 80, 1e-6);
    EXPECT_FALSE(scroll->isZooming());
    // Pinching further stays within the limits; pinching in goes back to the minimum.
    pinch(20, 140, {150, 100});
    // The spread from 20 to 140 would multiply the scale by up to 7, so it ends at the maximum.
    EXPECT_EQ(scroll->zoomScale(), 3.0);
    pinch(140, 10, {150, 100});
    EXPECT_EQ(scroll->zoomScale(), 1.0);
    // At the minimum scale the page just fills the view, so no offset other than zero is in range.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // Both fingers of each pinch must have been released in the window, or later touches would be
    // taken as part of an old gesture.
    EXPECT_EQ(window->liveTouchCount(), 0u);
}

TEST(ScreenKitTouch, HoverFollowsThePointerAndALongPressStepsAgainWhileItsFingerMoves) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 200));
    auto cellA = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto cellB = std::make_shared<View>(Rect(200, 0, 200, 200));
    auto knob = std::make_shared<View>(Rect(50, 50, 40, 40));
    cellA->addSubview(knob);
    window->addSubview(cellA);
    window->addSubview(cellB);
    std::vector<std::string> log;
    // The name is captured by value because the recogniser lives on after this call returns; the
    // log is captured by reference so that both recognisers write into one sequence.
    auto hoverOf = [&](const std::string& name) {
        return std::make_shared<HoverGestureRecognizer>([&log, name](GestureRecognizer& g) {
            const char* what = g.state() == GestureState::Began     ? "+"
                               : g.state() == GestureState::Changed ? "~"
                                                                    : "-";
            log.push_back(name + what);
        });
    };
    cellA->addGestureRecognizer(hoverOf("a"));
    cellB->addGestureRecognizer(hoverOf("b"));
    window->dispatchHover({60, 60}); // over the knob inside A: A's hover begins
    window->dispatchHover({70, 60});
    window->dispatchHover({250, 60}); // into B
    window->endHover();               // out of the window
    // Moving within A gives a change, not a new beginning. On crossing over, A's hover ends before
    // B's begins, and leaving the window ends B's although the pointer was never reported anywhere
    // else.
    EXPECT_EQ(log, (std::vector<std::string>{"a+", "a~", "a-", "b+", "b-"}));

    // A long press on a step button steps once when recognised and again at each move while held.
    int steps = 0;
    std::vector<GestureState> states;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
        states.push_back(g.state());
        if (g.state() == GestureState::Began || g.state() == GestureState::Changed)
            ++steps;
    });
    knob->addGestureRecognizer(press);
    TouchDriver touch(*window, clock);
    // (70, 70) is on the knob, which covers 50 to 90 both ways and has the press recogniser.
    touch.down({70, 70});
    touch.wait(0.6);
    EXPECT_EQ(steps, 1);
    touch.move({72, 70});
    touch.move({74, 71});
    touch.up({74, 71});
    // One step at recognition and one for each of the two moves. Lifting the finger adds an Ended
    // state, which the handler records but does not count.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(states.back(), GestureState::Ended);
}

// Changes handed to the transition coordinator must run with the transition's own timing. The test
// reads the drawn opacity halfway through and after the end, for a presentation, its dismissal and
// a push, and checks that the coordinator exists only while a transition runs.
TEST(ScreenKitControllers, ChangesAnimateAlongsidePresentationsDismissalsAndPushes) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    // A presentation controller that dims the screen with an overlay of its own, fading it in and out
    // alongside the transitions, and holds the presented view inside the overlay.
    struct Dimming : PresentationController {
        std::shared_ptr<View> overlay;
        std::vector<std::string> log;
        // Centred by taking off half of 330 and half of 355. In a window of 1024 x 768 that is 512
        // - 165 = 347 and 384 - 177.5 = 206.5.
        Rect frameOfPresentedView(const Rect& area, Size) const override {
            return {area.midX() - 165, area.midY() - 177.5, 330, 355};
        }
        // Clear, so the presentation adds no darkness of its own and the overlay alone dims the
        // screen.
        Color dimmingColor() const override { return Color::clear(); }
        // The order matters: the overlay gets its starting alpha of 0 and its place in the
        // container before the alongside block is registered, so the fade has something on screen
        // to start from. The presented view is moved into the overlay, so it leaves the window
        // together with it.
        void presentationTransitionWillBegin() override {
            auto container = containerView();
            overlay = std::make_shared<View>(container->bounds());
            overlay->setBackgroundColor({0, 0, 0, 1});
            overlay->setAlpha(0);
            container->addSubview(overlay);
            overlay->addSubview(presentedViewController()->view());
            presentedViewController()->transitionCoordinator()->animateAlongsideTransition(
                [this] { overlay->setAlpha(0.5); });
        }
        void presentationTransitionDidEnd(bool done) override {
            log.push_back(done ? "presented" : "cancelled");
        }
        void dismissalTransitionWillBegin() override {
            presentedViewController()->transitionCoordinator()->animateAlongsideTransition(
                [this] { overlay->setAlpha(0); });
        }
        void dismissalTransitionDidEnd(bool done) override { log.push_back(done ? "dismissed" : "kept"); }
    };
    auto dimming = std::make_shared<Dimming>();
    auto picker = std::make_shared<ViewController>();
    picker->setModalPresentationStyle(PresentationStyle::Custom);
    picker->setPresentationController(dimming);
    // Fatal, since the hooks that make the overlay run only if the presentation was accepted.
    ASSERT_TRUE(root->present(picker, true));
    const double t0 = clock.clock().now();
    ASSERT_TRUE(dimming->overlay);
    EXPECT_TRUE(picker->view()->isDescendantOf(*dimming->overlay));
    EXPECT_EQ(dimming->overlay->alpha(), 0.5); // the model value is final at once
    // Halfway. The bounds on the drawn opacity are wide, so the test does not depend on the shape
    // of the timing curve, only on the fade being under way between 0 and 0.5.
    clock.advance(ViewController::kPresentationSeconds / 2);
    const double halfway = dimming->overlay->layer().presentationOpacity(clock.clock().now());
    EXPECT_GT(halfway, 0.05);
    EXPECT_LT(halfway, 0.45);
    EXPECT_TRUE(dimming->log.empty());
    EXPECT_TRUE(picker->transitionCoordinator());
    // The extra hundredth takes the clock safely past the end, where the did-end hook runs and the
    // coordinator goes away.
    clock.advance(ViewController::kPresentationSeconds / 2 + 0.01);
    EXPECT_EQ(dimming->log, (std::vector<std::string>{"presented"}));
    EXPECT_EQ(dimming->overlay->layer().presentationOpacity(clock.clock().now()), 0.5);
    EXPECT_FALSE(picker->transitionCoordinator());
    EXPECT_EQ(picker->view()->frame(), Rect(347, 206.5, 330, 355));
    (void)t0;
    // Dismissing with animation: the overlay fades out on screen, then leaves the window.
    picker->dismiss(true);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // To the code the dismissal has already happened, as the presenter has no presented controller
    // any more, but the overlay must stay in the window until its fade is over.
    EXPECT_EQ(dimming->overlay->rootView(), window.get());
    clock.advance(ViewController::kPresentationSeconds / 2);
    EXPECT_GT(dimming->overlay->layer().presentationOpacity(clock.clock().now()), 0.05);
    clock.advance(ViewController::kPresentationSeconds / 2 + 0.01);
    EXPECT_NE(dimming->overlay->rootView(), window.get());
    EXPECT_EQ(picker->view()->superview(), nullptr);
    EXPECT_EQ(dimming->log, (std::vector<std::string>{"presented", "dismissed"}));

    // A pushed screen's own changes ride along the push; its completion runs when the push ends.
    struct Page2 : ViewController {
        std::shared_ptr<View> badge = std::make_shared<View>(Rect(0, 0, 10, 10));
        bool completed = false;
        void viewWillAppear(bool) override {
            badge->setAlpha(0);
            // There is a coordinator only when the appearance is part of a transition, so the
            // pointer is checked before use.
            if (auto tc = transitionCoordinator())
                tc->animateAlongsideTransition([this] { badge->setAlpha(1); },
                                               [this](bool) { completed = true; });
        }
    };
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    root->present(nav);
    auto page = std::make_shared<Page2>();
    // The badge is put into the page's view before the push, because viewWillAppear animates it
    // during the push.
    page->view()->addSubview(page->badge);
    ASSERT_TRUE(nav->push(page, true));
    // As with the overlay, the model value is final as soon as the push begins; the drawn value
    // checked halfway is the one that lags behind.
    EXPECT_EQ(page->badge->alpha(), 1.0);
    clock.advance(NavigationController::kTransitionSeconds / 2);
    EXPECT_LT(page->badge->layer().presentationOpacity(clock.clock().now()), 0.95);
    EXPECT_FALSE(page->completed);
    clock.advance(NavigationController::kTransitionSeconds / 2 + 0.01);
    EXPECT_TRUE(page->completed);
    EXPECT_FALSE(page->transitionCoordinator());
}

TEST(ScreenKitControllers, ActionSheetsShowAsPopoversWhereATouchOutsideCancels) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto root = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(root);
    auto file = std::make_shared<Button>();
    file->setTitle("File");
    // Set before the window lays out the bar, so the button has a place and a size when it is used
    // as the popover's source.
    root->navigationItem().rightItem = file;
    window->setRootViewController(nav);
    window->prepareForDisplay();
    const Rect fileRect = file->convertRect(file->bounds(), nullptr);
    EXPECT_EQ(fileRect.maxX(), 1024); // at the bar's right end
    std::vector<std::string> ran;
    // Cancel is added between the two other actions on purpose: the button list must leave it out
    // and close the gap, so Load becomes index 1.
    auto sheet = [&](bool withSource) {
        auto s = std::make_shared<AlertController>("Warm Pad", "", AlertStyle::ActionSheet);
        s->addAction({"Save", AlertActionStyle::Default, [&] { ran.push_back("save"); }});
        s->addAction({"Cancel", AlertActionStyle::Cancel, [&] { ran.push_back("cancel"); }});
        s->addAction({"Load", AlertActionStyle::Default, [&] { ran.push_back("load"); }});
        if (withSource) {
            // The source rect is given in the source view's coordinates, hence the button's bounds
            // and not its frame.
            s->popoverPresentation().sourceView = file;
            s->popoverPresentation().sourceRect = file->bounds();
        }
        return s;
    };
    auto a = sheet(true);
    EXPECT_EQ(a->modalPresentationStyle(), PresentationStyle::Popover);
    ASSERT_TRUE(root->present(a));
    window->prepareForDisplay();
    // Below the button, pointing up at it; the cancel action is not listed.
    EXPECT_EQ(a->popoverPresentation().arrowDirection, ArrowDirection::Up);
    // The popover starts at or below the button's lower edge, so the button stays visible above
    // the arrow.
    EXPECT_GE(a->popoverPresentation().frameInWindow.minY(), fileRect.maxY());
    ASSERT_EQ(a->actionButtons().size(), 2u);
    EXPECT_EQ(a->actionButtons()[1]->currentTitle(), "Load");
    TouchDriver touch(*window, clock);
    const auto load = a->actionButtons()[1];
    touch.tap(load->convertRect(load->bounds(), nullptr).center());
    EXPECT_EQ(ran, (std::vector<std::string>{"load"}));
    // Running an action also takes the sheet down, so the next sheet can be presented at once.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // A touch outside dismisses it as its cancel action.
    auto b = sheet(true);
    ASSERT_TRUE(root->present(b));
    touch.tap({500, 600});
    // The touch at (500, 600) lies well away from the sheet under the bar's right end. Cancel has
    // no button there, yet its handler runs, so a caller hears of the dismissal either way.
    EXPECT_EQ(ran, (std::vector<std::string>{"load", "cancel"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Without a source it rises from the bottom of the window, without an arrow.
    auto c = sheet(false);
    ASSERT_TRUE(root->present(c));
    const Rect f = c->popoverPresentation().frameInWindow;
    EXPECT_EQ(c->popoverPresentation().arrowDirection, ArrowDirection::Unknown);
    EXPECT_NEAR(f.midX(), 512, 1);
    // The sheet's lower edge keeps 10 points from the window's bottom, and it is centred across
    // the width.
    EXPECT_NEAR(f.maxY(), 768 - 10, 1);
}

TEST(ScreenKitTouch, ContextMenusOpenOnALongPressOverItemsAndFromButtons) {
    UiTestClock clock;
    struct Items : CollectionViewDataSource, CollectionViewDelegate {
        std::vector<std::string> log;
        long numberOfItems(CollectionView&, long) override { return 8; }
        std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& c, const IndexPath&) override {
            auto cell = c.dequeueReusableCell("item");
            return cell ? cell : std::make_shared<CollectionViewCell>("item");
        }
        void didSelectItem(CollectionView&, const IndexPath& p) override {
            log.push_back("select " + std::to_string(p.row));
        }
        std::optional<MenuElement> contextMenuForItem(CollectionView&, const IndexPath& p, Point) override {
            if (p.row != 1)
                return std::nullopt; // only the second item has a menu
            // The menu nested with the final true is listed in place, and its entry shows up with
            // a separator above it. The titled menu after it becomes one row that leads to a
            // submenu. An action with an empty handler is allowed and is shown here as disabled.
            return MenuElement::menu(
                "",
                {MenuElement::action("No modulatable", {}).withDisabled(),
                 MenuElement::menu(
                     "", {MenuElement::action("Reset value", [this] { log.push_back("reset"); })}, true),
                 MenuElement::menu("UI Knob Assignment",
                                   {MenuElement::action("Knob 1", [this] { log.push_back("knob 1"); }),
                                    MenuElement::action("Knob 2", [this] { log.push_back("knob 2"); })})});
        }
    };
    auto window = std::make_shared<Window>(Rect(0, 0, 600, 400));
    FlowLayout layout;
    layout.itemSize = {100, 100};
    auto grid = std::make_shared<CollectionView>(Rect(0, 0, 600, 300), layout);
    auto items = std::make_shared<Items>();
    grid->setDataSource(items);
    grid->setCollectionDelegate(items);
    window->addSubview(grid);
    window->prepareForDisplay();
    TouchDriver touch(*window, clock);
    // Holds for 0.6 seconds, past the half second that makes a long press, and lifts at the same
    // point.
    auto longPress = [&](Point p) {
        touch.down(p);
        touch.wait(0.6);
        touch.up(p);
    };
    // Turns each visible row into a text with marks for disabled, submenu and separator, so one
    // comparison checks the titles, their order and their state.
    auto rowTitles = [] {
        std::vector<std::string> titles;
        for (auto& r : ContextMenu::rows())
            titles.push_back(r.title + (r.enabled ? "" : " (off)") + (r.submenu ? " >" : "") +
                             (r.separatorAbove ? " |" : ""));
        return titles;
    };
    // Taken while the grid is not scrolled and sits at the window's origin, so these item centres
    // can be used as window points.
    const Point first = grid->frameForItem({0, 0}).center(), second = grid->frameForItem({0, 1}).center();
    // An item without a menu: the long press fails and the touch stays a selecting touch.
    longPress(first);
    EXPECT_FALSE(ContextMenu::isVisible());
    // The touch was as long as a long press and still selects on lifting, because a press that
    // finds no menu must not swallow it.
    EXPECT_EQ(items->log, (std::vector<std::string>{"select 0"}));
    // An item with one: the menu opens and the item is not selected.
    longPress(second);
    ASSERT_TRUE(ContextMenu::isVisible());
    EXPECT_EQ(rowTitles(),
              (std::vector<std::string>{"No modulatable (off)", "Reset value |", "UI Knob Assignment > |"}));
    EXPECT_GE(ContextMenu::rows()[0].frame.minY(), grid->frameForItem({0, 1}).maxY()); // below the item
    touch.tap(ContextMenu::rows()[0].frame.center()); // disabled: nothing happens, the menu stays
    EXPECT_TRUE(ContextMenu::isVisible());
    touch.tap(ContextMenu::rows()[2].frame.center()); // a submenu opens in its place
    // The submenu's rows take the place of the first ones, so the row indices now refer to the
    // submenu.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Knob 1", "Knob 2"}));
    touch.tap(ContextMenu::rows()[1].frame.center());
    EXPECT_FALSE(ContextMenu::isVisible());
    // No "select 1" appears: neither the press that opened the menu nor the taps on its rows
    // reached the item underneath.
    EXPECT_EQ(items->log, (std::vector<std::string>{"select 0", "knob 2"}));

    // A button whose menu is its primary action, with entries made afresh each time it opens.
    auto file = std::make_shared<Button>(Rect(20, 320, 120, 40));
    window->addSubview(file);
    int made = 0;
    // The deferred entries are built by the function at each opening. The counter in the title
    // makes that visible: Save 1 the first time, Save 2 the second.
    file->setMenu(MenuElement::menu("File", {MenuElement::deferred([&] {
                                        ++made;
                                        return std::vector<MenuElement>{
                                            MenuElement::action("Save " + std::to_string(made), {}),
                                            MenuElement::action(
                                                "Delete", [&] { items->log.push_back("delete"); },
                                                Image::named("trash"))
                                                .withDestructive()};
                                    })}));
    touch.tap(file->frame().center());
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Save 1", "Delete"}));
    EXPECT_TRUE(ContextMenu::rows()[1].destructive);
    // The button ends at y 360 and the window at 400, which leaves too little room below for two
    // rows.
    EXPECT_LT(ContextMenu::rows()[1].frame.maxY(), file->frame().minY()); // no room below: above it
    touch.tap({590, 10});                                                 // outside: hidden, nothing runs
    EXPECT_FALSE(ContextMenu::isVisible());
    touch.tap(file->frame().center());
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Save 2", "Delete"}));
    touch.tap(ContextMenu::rows()[1].frame.center());
    EXPECT_EQ(items->log.back(), "delete");

    // A table row's menu opens below the row; rows without one select as usual.
    TableInWindow list(20, true);
    // This table is in a window of its own, so it needs a driver that sends its touches there.
    TouchDriver onList(*list.window, clock);
    const Rect row3 = list.table->rectForRow({0, 3});
    onList.down(row3.center());
    onList.wait(0.6);
    onList.up(row3.center());
    // Row 3 is the one row for which the data source offers a menu, and its single action is
    // listed directly, without a row for the untitled menu around it.
    ASSERT_EQ(ContextMenu::rows().size(), 1u);
    EXPECT_GE(ContextMenu::rows()[0].frame.minY(), row3.maxY());
    onList.tap(ContextMenu::rows()[0].frame.center());
    EXPECT_EQ(list.rows->ran, (std::vector<std::string>{"menu delete 3"}));
    // Opening and using the menu must leave the row unselected, as with the collection.
    EXPECT_TRUE(list.rows->selected.empty());
}

TEST(ScreenKitControllers, PagesTurnByDragsFlicksAndEdgeTapsWithACurlOnTheClock) {
    UiTestClock clock;
    struct Book : PageViewControllerDataSource, PageViewControllerDelegate {
        std::vector<std::shared_ptr<ViewController>> pages;
        std::vector<std::string> log;
        // Finds a page by its address and returns -1 for a controller that is not in the book.
        long indexOf(ViewController& p) {
            for (std::size_t i = 0; i < pages.size(); ++i)
                if (pages[i].get() == &p)
                    return static_cast<long>(i);
            return -1;
        }
        std::shared_ptr<ViewController> viewControllerBefore(PageViewController&,
                                                             ViewController& p) override {
            const long i = indexOf(p);
            // The test for i > 0 covers both the first page and a page that was not found, so the
            // index cannot go below zero.
            return i > 0 ? pages[static_cast<std::size_t>(i - 1)] : nullptr;
        }
        std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& p) override {
            const long i = indexOf(p);
            // i >= 0 is needed as well as the upper bound: for a page not found, i + 1 would be 0
            // and the first page would be offered as its successor.
            return i >= 0 && i + 1 < static_cast<long>(pages.size()) ? pages[static_cast<std::size_t>(i + 1)]
                                                                     : nullptr;
        }
        void didFinishAnimating(PageViewController&, bool,
                                const std::vector<std::shared_ptr<ViewController>>& previous,
                                bool completed) override {
            log.push_back("from " + previous.front()->title() + (completed ? " done" : ""));
        }
    };
    auto book = std::make_shared<Book>();
    for (const char* t : {"1", "2", "3"}) {
        book->pages.push_back(std::make_shared<Page>(t));
    }
    auto window = std::make_shared<Window>(Rect(0, 0, 1000, 700));
    auto pager = std::make_shared<PageViewController>();
    pager->setDataSource(book);
    pager->setDelegate(book);
    pager->setViewControllers({book->pages[0]}, PageNavigationDirection::Forward, false);
    window->setRootViewController(pager);
    window->prepareForDisplay();
    auto shown = [&] { return pager->viewControllers().front()->title(); };
    EXPECT_EQ(shown(), "1");
    EXPECT_EQ(book->pages[0]->view()->frame(), Rect(0, 0, 1000, 700));
    TouchDriver touch(*window, clock);
    // The time is spread over the ten moves, so the same distance can be a slow drag or a flick.
    auto drag = [&](double fromX, double toX, double seconds) {
        touch.down({fromX, 350});
        for (int i = 1; i <= 10; ++i) {
            touch.wait(seconds / 10);
            touch.move({fromX + (toX - fromX) * i / 10, 350});
        }
        touch.up({toX, 350});
    };
    // A slow, short drag does not turn; a long one does, the page curling away to the spine.
    drag(600, 500, 1.0);
    // 100 points in one second is neither far nor fast enough, so the page falls back and no turn
    // is left running.
    EXPECT_FALSE(pager->isTurning());
    drag(800, 300, 1.0);
    ASSERT_TRUE(pager->isTurning());
    // The new page counts as shown as soon as the turn starts, while the old page's view is still
    // being drawn on its way out.
    EXPECT_EQ(shown(), "2");
    EXPECT_FALSE(pager->turnPage(PageNavigationDirection::Forward)); // one turn at a time
    clock.advance(PageViewController::kTurnSeconds / 2);
    const auto& old = book->pages[0]->view();
    // The curl narrows the old page towards the spine, so halfway its drawn width lies clearly
    // between none and the full 1000; the bounds leave the timing curve open.
    const double width = old->layer().presentationValue("bounds.width", clock.clock().now());
    EXPECT_GT(width, 100);
    EXPECT_LT(width, 900);
    EXPECT_EQ(old->superview(), pager->view().get());
    clock.advance(PageViewController::kTurnSeconds / 2 + 0.01);
    // At the end of the turn the old view leaves the pager, and its controller is no longer a
    // child either, as the count below shows; otherwise each turn would leave one more behind.
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(book->log, (std::vector<std::string>{"from 1 done"}));
    EXPECT_EQ(pager->children().size(), 1u);
    // A quick flick turns too; at the last page there is nothing further.
    drag(600, 560, 0.05);
    // The drag before covered only 40 points, but in 0.05 seconds, so it is the speed of 800
    // points a second that turns the page.
    clock.advance(PageViewController::kTurnSeconds + 0.01);
    EXPECT_EQ(shown(), "3");
    drag(800, 300, 1.0);
    clock.advance(PageViewController::kTurnSeconds + 0.01);
    // The data source has no page after the third, so even a long drag has nothing to turn to.
    EXPECT_EQ(shown(), "3");
    // A tap near the leading edge turns back; one in the middle does nothing.
    touch.tap({500, 350});
    clock.advance(PageViewController::kTurnSeconds + 0.01);
    EXPECT_EQ(shown(), "3");
    touch.tap({40, 350});
    clock.advance(PageViewController::kTurnSeconds + 0.01);
    EXPECT_EQ(shown(), "2");
    EXPECT_EQ(book->log.back(), "from 3 done");
    // Page 2 was curled away earlier and has now come back: its view must have the full frame
    // again, not the narrowed one of the curl.
    EXPECT_EQ(book->pages[1]->view()->frame(), Rect(0, 0, 1000, 700));
}

TEST(ScreenKitControllers, PopoversDismissOnATouchOutsideExceptOnPassthroughViews) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto source = std::make_shared<Button>(Rect(100, 100, 60, 40));
    auto pass = std::make_shared<Button>(Rect(900, 700, 80, 40));
    int passTaps = 0;
    // Counts full taps on the button, so the test can tell a touch that reached it from one that
    // was used up by the popover.
    pass->addTarget(
        nullptr, [&](Control&, std::uint32_t) { ++passTaps; }, ControlEvent::TouchUpInside);
    root->view()->addSubview(source);
    root->view()->addSubview(pass);
    auto popover = std::make_shared<ViewController>();
    popover->setModalPresentationStyle(PresentationStyle::Popover);
    popover->setPreferredContentSize({300, 200});
    popover->popoverPresentation().sourceView = source;
    popover->popoverPresentation().sourceRect = source->bounds();
    // Passthrough views are listed one by one; the rest of the screen behind the popover stays
    // closed to touches while it is shown.
    popover->popoverPresentation().passthroughViews.push_back(pass);
    int dismissed = 0;
    popover->popoverPresentation().didDismiss = [&] { ++dismissed; };
    ASSERT_TRUE(root->present(popover));
    TouchDriver touch(*window, clock);
    touch.tap({940, 720}); // the passthrough button takes it; the popover stays
    // The touch did its normal work on the button, and the popover was not dismissed by it.
    EXPECT_EQ(passTaps, 1);
    EXPECT_EQ(root->presentedViewController(), popover.get());
    const Rect inside = popover->popoverPresentation().frameInWindow;
    touch.tap(inside.center()); // inside: stays
    EXPECT_EQ(root->presentedViewController(), popover.get());
    touch.tap({600, 600}); // outside: dismissed, and the touch reaches nothing behind
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The callback runs once, at the dismissal, and not for the earlier touches that left the
    // popover open.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(passTaps, 1);
}

// While an animated push runs, further pushes are refused through the return value. The stack
// itself changes at once, the delegate is told when the transition ends, and the bar then takes
// its texts and buttons from the page on top.
TEST(ScreenKitControllers, NavigationPushesOnceWhileATransitionRunsAndShowsItsItems) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 812, 375));
    window->setSafeAreaInsets({0, 44, 21, 44});
    auto first = std::make_shared<Page>("Programs");
    auto nav = std::make_shared<NavigationController>(first);
    auto shown = std::make_shared<Shown>();
    nav->setDelegate(shown);
    window->setRootViewController(nav);
    window->prepareForDisplay();
    EXPECT_EQ(nav->barTitle(), "Programs");
    auto second = std::make_shared<Page>("Details");
    auto third = std::make_shared<Page>("More");
    // A double tap: two pushes at once push once.
    EXPECT_TRUE(nav->push(second, true));
    // The page already on its way in and a different one are both refused, so the rule goes by the
    // running transition and not by the page.
    EXPECT_FALSE(nav->push(third, true));
    EXPECT_FALSE(nav->push(second, true));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(shown->titles.empty());
    clock.advance(NavigationController::kTransitionSeconds + 0.01);
    // Only one title: neither of the refused pushes left anything that runs later.
    EXPECT_EQ(shown->titles, (std::vector<std::string>{"Details"}));
    EXPECT_FALSE(nav->push(second, false)); // already on the stack
    // A custom left item and an item title.
    third->navigationItem().title = "Edit";
    auto done = std::make_shared<Button>();
    done->setTitle("Done");
    third->navigationItem().leftItem = done;
    EXPECT_TRUE(nav->push(third, false));
    window->prepareForDisplay();
    // The item's title has precedence over the controller's own title in the bar, while the
    // delegate still sees the controller, whose title is "More".
    EXPECT_EQ(nav->barTitle(), "Edit");
    EXPECT_EQ(done->superview() != nullptr, true);
    EXPECT_EQ(done->convertRect(done->bounds(), nullptr).minX(), 44); // inside the safe area
    // The page's view starts below the bar; the top safe area inset is 0 here, so the bar's height
    // alone gives the position.
    EXPECT_EQ(third->view()->frame().minY(), NavigationController::kBarHeight);
    EXPECT_EQ(shown->titles.back(), "More");
    nav->pop(false);
    window->prepareForDisplay();
    EXPECT_EQ(nav->barTitle(), "Details");
    // The button belonged to the popped page's item and must leave the bar together with it.
    EXPECT_EQ(done->superview(), nullptr);
}

TEST(ScreenKitControllers, AlertsDismissAndThenRunTheTappedAction) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    std::vector<std::string> ran;
    auto alert = std::make_shared<AlertController>("Delete program?", "The program \"Warm Pad\" is removed.");
    alert->addAction({"Cancel", AlertActionStyle::Cancel, [&] { ran.push_back("cancel"); }});
    // The handler looks at the presenter while it runs. If the alert were still up, the log would
    // read "delete while shown", so the expected "delete" proves the order: dismiss first, then
    // run.
    alert->addAction({"Delete", AlertActionStyle::Destructive, [&] {
                          ran.push_back(root->presentedViewController() ? "delete while shown" : "delete");
                      }});
    ASSERT_TRUE(root->present(alert));
    window->prepareForDisplay();
    ASSERT_EQ(alert->actionButtons().size(), 2u);
    EXPECT_EQ(alert->actionButtons()[0]->currentTitle(), "Delete"); // the cancel action goes last
    const Rect box = alert->view()->frame();
    EXPECT_NEAR(box.midX(), 512, 1);
    EXPECT_NEAR(box.midY(), 384, 1);
    TouchDriver touch(*window, clock);
    // Unlike an action sheet, an alert is not cancelled by a touch outside; neither its cancel
    // action nor any other may run.
    touch.tap({20, 20}); // outside an alert: nothing
    EXPECT_EQ(root->presentedViewController(), alert.get());
    const auto b = alert->actionButtons()[0];
    touch.tap(b->convertRect(b->bounds(), nullptr).center());
    EXPECT_EQ(ran, (std::vector<std::string>{"delete"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    auto plain = AlertController::plain("Saved", "");
    ASSERT_TRUE(root->present(plain));
    // The plain alert adds its one button by itself, so it can be closed although the caller gave
    // no action.
    ASSERT_EQ(plain->actionButtons().size(), 1u);
    plain->performAction(0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// An action sheet with neither title nor message (a file menu before its file has a name) starts with its
// first action: no empty row above it; with a title, the title comes first.
TEST(ScreenKitControllers, AnActionSheetWithoutTitleStartsWithItsFirstAction) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    // The two passes differ only in the title, so a difference in the first button's position
    // comes from the title row.
    for (const char* title : {"", "Set1"}) {
        auto sheet = std::make_shared<AlertController>(title, "", AlertStyle::ActionSheet);
        sheet->addAction({"Save As", AlertActionStyle::Default, {}});
        sheet->addAction({"Load", AlertActionStyle::Default, {}});
        ASSERT_TRUE(root->present(sheet));
        window->prepareForDisplay();
        ASSERT_EQ(sheet->actionButtons().size(), 2u);
        // The frame is in the coordinates of the view that holds the buttons, where 0 is the top
        // of the content.
        const double top = sheet->actionButtons().front()->frame().minY();
        if (*title == '\0') {
            EXPECT_EQ(top, 0.0) << "no title row";
        } else {
            EXPECT_GT(top, 20.0) << "the title's row";
        }
        // The actions have empty handlers, so this also checks that choosing such an action simply
        // closes the sheet.
        sheet->performAction(0);
        // Lets whatever the dismissal started run out before the next pass presents from the same
        // root.
        clock.advance(1.0);
    }
}

TEST(ScreenKitText, TextFieldsTakeKeysSelectAllAndAskTheirDelegate) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 200));
    auto field = std::make_shared<TextField>(Rect(20, 20, 200, 30));
    auto other = std::make_shared<TextField>(Rect(20, 80, 200, 30));
    window->addSubview(field);
    window->addSubview(other);
    struct Digits : TextFieldDelegate {
        std::vector<std::string> log;
        // Judges only the text to be put in. A deletion replaces characters with an empty text, in
        // which no wrong character is found, so it is allowed.
        bool shouldChangeCharacters(TextField&, std::size_t, std::size_t, const std::string& r) override {
            return r.find_first_not_of("0123456789") == std::string::npos;
        }
        void didBeginEditing(TextField&) override { log.push_back("begin"); }
        void didEndEditing(TextField&) override { log.push_back("end"); }
        bool shouldReturn(TextField&) override {
            log.push_back("return");
            return true;
        }
    };
    auto digits = std::make_shared<Digits>();
    // Only the second field has the delegate, so the first accepts letters and the log holds the
    // second field's calls alone.
    other->setDelegate(digits);
    int changes = 0;
    field->addTarget(
        nullptr, [&](Control&, std::uint32_t) { ++changes; }, ControlEvent::EditingChanged);
    EXPECT_FALSE(window->dispatchKey({KeyInput::Key::Character, "x"})); // no focus yet
    TouchDriver touch(*window, clock);
    // The field covers y 20 to 50 and the other one 80 to 110, so the heights 35 and 95 used for
    // the taps pick one each.
    touch.tap({100, 35});
    ASSERT_TRUE(field->isEditing());
    for (const char* k : {"P", "i", "a", "n", "o", " ", "\u00e9"})
        window->dispatchKey({KeyInput::Key::Character, k});
    EXPECT_EQ(field->text(), "Piano \u00e9");
    // Takes away the whole accented letter, which is two bytes in UTF-8; removing one byte would
    // leave broken text behind.
    window->dispatchKey({KeyInput::Key::Backspace, ""});
    window->dispatchKey({KeyInput::Key::Left, ""});
    window->dispatchKey({KeyInput::Key::Character, "!"});
    // After the backspace the text ends in a space. Left puts the cursor before that space, so the
    // mark goes between the word and the space.
    EXPECT_EQ(field->text(), "Piano! ");
    window->dispatchKey({KeyInput::Key::SelectAll, ""});
    EXPECT_EQ(field->selectionLength(), 7u);
    window->dispatchKey({KeyInput::Key::Character, "E"});
    EXPECT_EQ(field->text(), "E");
    // Seven typed characters, one backspace, the inserted mark and the replacement of the
    // selection make ten. Moving the cursor and selecting change no text and are not counted.
    EXPECT_EQ(changes, 10);
    // Touching another field moves the focus; its delegate filters what is typed.
    touch.tap({100, 95});
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(other->isEditing());
    for (const char* k : {"4", "x", "2"})
        window->dispatchKey({KeyInput::Key::Character, k});
    // The letter is refused by the delegate, and the digits around it still go in, so a refusal
    // does not disturb the cursor.
    EXPECT_EQ(other->text(), "42");
    window->dispatchKey({KeyInput::Key::Return, ""});
    EXPECT_FALSE(other->isEditing());
    // The delegate is asked about Return first; as it agrees, the edit ends after that.
    EXPECT_EQ(digits->log, (std::vector<std::string>{"begin", "return", "end"}));
    // A field that selects its text a moment after editing begins; ending the edit first stops it.
    struct SelectLater : TextFieldDelegate {
        void didBeginEditing(TextField& f) override { f.selectAllAfter(0.1); }
    };
    auto later = std::make_shared<SelectLater>();
    other->setDelegate(later);
    // Return ended the last edit, so this tap begins a new one, and with it the delayed selection.
    touch.tap({100, 95});
    EXPECT_EQ(other->selectionLength(), 0u);
    clock.advance(0.05);
    EXPECT_EQ(other->selectionLength(), 0u);
    // 0.05 + 0.06 = 0.11 seconds, just past the delay of 0.1.
    clock.advance(0.06);
    EXPECT_EQ(other->selectionLength(), 2u);
    window->dispatchKey({KeyInput::Key::Character, "7"});
    EXPECT_EQ(other->text(), "7");
    other->resignFirstResponder();
    // Asked for while the field is not being edited, the selection must not come when its time is
    // up.
    other->selectAllAfter(0.1);
    clock.advance(0.2);
    EXPECT_EQ(other->selectionLength(), 0u);
    // A field that leaves the window loses the focus.
    ASSERT_TRUE(field->becomeFirstResponder());
    field->removeFromSuperview();
    // The window must not go on pointing at a field that is no longer in it; the key sent next
    // therefore finds no taker.
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(window->dispatchKey({KeyInput::Key::Character, "x"}));
}

TEST(ScreenKitDevice, IdiomLanguageAndBatteryFromPowerSupplyFiles) {
    UiTestClock clock;
    // Device is set through static calls, so the idiom and the language hold for the whole process
    // and not just for an object of this test.
    Device::setIdiom(UserInterfaceIdiom::Phone);
    EXPECT_TRUE(Device::isPhone());
    EXPECT_EQ(Device::screenSize(UserInterfaceIdiom::Pad), (Size{1024, 768}));
    Device::setIdiom(UserInterfaceIdiom::Pad);
    Device::setPreferredLanguage("ja_JP.UTF-8");
    // Only the language part of the locale name is kept, without region or encoding.
    EXPECT_EQ(Device::preferredLanguage(), "ja");
    // The localized texts follow the device's language at their next use.
    EXPECT_EQ(OrvaneLocalizedMessage::getText(30), "空き容量が足りません");
    Device::setPreferredLanguage("en_US.UTF-8");
    EXPECT_EQ(Device::preferredLanguage(), "en");
    EXPECT_FALSE(OrvaneLocalizedMessage::isPreferredLanguageJapanese());
    Device::setPreferredLanguage("");
    EXPECT_EQ(Device::preferredLanguage().size(), 2u);

    TemporaryDirectory dir;
    // Builds a folder per supply, laid out like Linux's power supply folder. The stream is a
    // temporary that closes at the end of the statement, so the text is on disk before the next
    // reading, and writing a file again replaces its contents.
    auto write = [&](const std::string& supply, const std::string& file, const std::string& text) {
        std::filesystem::create_directories(dir / supply);
        std::ofstream(dir / supply / file) << text;
    };
    EXPECT_EQ(Device::battery(dir.path().string()).state, BatteryState::Unknown); // a desktop: no supplies
    // A folder that does not exist is handled like one without a battery: the level is -1 and
    // nothing is thrown.
    EXPECT_EQ(Device::battery((dir / "missing").string()).level, -1);
    // The mains supply is no battery, so with an unusable capacity in the only battery the state
    // stays unknown although this supply is online.
    write("AC", "type", "Mains\n");
    write("AC", "online", "1\n");
    write("BAT0", "type", "Battery\n");
    write("BAT0", "capacity", "250\n"); // out of range: not a reading
    EXPECT_EQ(Device::battery(dir.path().string()).state, BatteryState::Unknown);
    write("BAT0", "capacity", "73\n");
    write("BAT0", "status", "Charging\n");
    const auto charging = Device::battery(dir.path().string());
    EXPECT_EQ(charging.state, BatteryState::Charging);
    // The file gives a percentage, the level a fraction of one.
    EXPECT_DOUBLE_EQ(charging.level, 0.73);
    write("BAT0", "status", "Discharging\n");
    // The mains file still says online, so the state follows the battery's own status and not the
    // presence of a supply.
    EXPECT_EQ(Device::battery(dir.path().string()).state, BatteryState::Unplugged);
}

TEST(ScreenKitFiles, FileDialogsOpenSaveAndPickFoldersInsideTheirRoot) {
    UiTestClock clock;
    TemporaryDirectory dir;
    const auto root = dir / "Documents";
    std::filesystem::create_directories(root / "Songs" / "Live");
    std::filesystem::create_directories(root / "Takes");
    // The names cover the rules of the listing: an extension in capitals, one that is not asked
    // for, a hidden file, and a file that should show only inside its folder.
    for (const char* f : {"x.mid", "Z.MID", "y.wav", ".hidden.mid", "Songs/set.mid"})
        std::ofstream(root / f) << "data";
    std::error_code ec;
    std::filesystem::create_directory_symlink(dir.path(), root / "escape", ec); // points outside the root
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto host = std::make_shared<ViewController>();
    window->setRootViewController(host);

    std::optional<std::filesystem::path> result;
    int calls = 0;
    // Counts the calls as well as keeping the result, since each dialog should report exactly
    // once, with an empty result when cancelled.
    auto done = [&](const std::optional<std::filesystem::path>& p) {
        result = p;
        ++calls;
    };
    auto open = std::make_shared<FileDialogController>(FileDialogMode::Open, root, done);
    open->setExtensions({"mid"});
    ASSERT_TRUE(host->present(open));
    window->prepareForDisplay();
    // Folders come first and are marked by a slash, then the files that match, whatever the case
    // of their extension. Within each group capitals sort before small letters, which puts Z.MID
    // ahead of x.mid. The hidden file and the wav are left out.
    const std::vector<std::string> top{"Songs/", "Takes/", "escape/", "Z.MID", "x.mid"};
    EXPECT_EQ(open->entries(), top);
    open->activateEntry(2); // the link out of the root is refused
    EXPECT_EQ(open->entries(), top);
    open->activateEntry(0);
    // Below the root the first entry leads back up. The root has no such entry, so the listing
    // offers no way above it.
    EXPECT_EQ(open->entries(), (std::vector<std::string>{"..", "Live/", "set.mid"}));
    open->activateEntry(0);
    EXPECT_EQ(open->entries(), top);
    EXPECT_FALSE(open->confirm()); // nothing chosen yet
    // A tap on a file row chooses it and leaves the dialog open (a click that follows still lands on
    // it); a second tap on the chosen row opens it.
    window->prepareForDisplay();
    auto& table = open->table();
    // Entry 4 is x.mid; its row is converted to window coordinates for the touch.
    const Rect row = table.convertRect(table.rectForRow({0, 4}), nullptr);
    TouchDriver(*window, clock).tap(row.center());
    // The first tap only chooses, so the callback has not run and the dialog is still presented.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(host->presentedViewController(), open.get());
    TouchDriver(*window, clock).tap(row.center());
    EXPECT_EQ(calls, 1);
    // The dialog hands back a resolved path, so the expected root is resolved too; the temporary
    // folder itself may be reached through a link.
    EXPECT_EQ(result, std::optional(std::filesystem::weakly_canonical(root) / "x.mid"));
    EXPECT_EQ(host->presentedViewController(), nullptr);

    auto save = std::make_shared<FileDialogController>(FileDialogMode::Save, root, done);
    save->setSuggestedName("Take 1.wav");
    save->setStartFolder(root / "Takes");
    save->setStartFolder(dir.path()); // outside: ignored
    ASSERT_TRUE(host->present(save));
    // An empty name, the parent folder and names with a slash would point somewhere other than a
    // file in the current folder. confirm refuses them and leaves the dialog open, so a good name
    // can follow.
    for (const char* bad : {"", "..", "../evil.wav", "a/b.wav"}) {
        save->nameField()->setText(bad);
        EXPECT_FALSE(save->confirm()) << bad;
    }
    save->nameField()->setText("Take 2.wav");
    EXPECT_TRUE(save->confirm());
    // The file lands in Takes, so the later request for a start folder outside the root left the
    // earlier one standing.
    EXPECT_EQ(result, std::optional(std::filesystem::weakly_canonical(root) / "Takes" / "Take 2.wav"));

    auto folder = std::make_shared<FileDialogController>(FileDialogMode::PickFolder, root, done);
    ASSERT_TRUE(host->present(folder));
    // When picking folders, the files are not listed at all.
    EXPECT_EQ(folder->entries(), (std::vector<std::string>{"Songs/", "Takes/", "escape/"}));
    folder->activateEntry(0);
    folder->cancel();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(folder->confirm()); // ended once
    // One call for each of the three dialogs; the confirm after the cancel added none.
    EXPECT_EQ(calls, 3);
}

TEST(ScreenHarness, WritesAPictureAndAViewTreeForASampleScreenInBothIdioms) {
    UiTestClock clock;
    ScreenEntry sample{"sample", [](const ScreenEnvironment& env) {
                           auto vc = std::make_shared<ViewController>();
                           vc->view()->setBackgroundColor(Color::rgb255(30, 40, 60));
                           auto title = std::make_shared<Label>();
                           title->setText(env.idiom == UserInterfaceIdiom::Phone ? "Phone" : "Pad");
                           title->setTextColor({1, 1, 1, 1});
                           vc->view()->addSubview(title);
                           // The title is placed in a layout hook because the safe area is not
                           // known while the screen is being built. The two views are captured as
                           // plain pointers: a hook kept by a view and holding a shared pointer to
                           // that same view would keep it alive forever.
                           vc->view()->setLayoutHooks({}, [v = vc->view().get(), t = title.get()] {
                               const Rect safe = v->safeAreaRect();
                               t->setFrame({safe.minX(), safe.minY(), 200, 30});
                           });
                           return vc;
                       }};
    ScreenRegistry registry;
    EXPECT_TRUE(registry.add(sample));
    // Adding reports a refusal through its return value and leaves the first entry in place. Names
    // become parts of file names, which is why one with path parts is refused as well.
    EXPECT_FALSE(registry.add(sample));                      // the name is taken
    EXPECT_FALSE(registry.add({"../escape", sample.build})); // not a file name
    TemporaryDirectory dir;
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        std::string error;
        ASSERT_TRUE(writeScreenCapture(*registry.find("sample"), idiom, dir.path().string(), error)) << error;
        const std::string base = (dir / (std::string("sample-") + idiomName(idiom))).string();
        QImage png;
        ASSERT_TRUE(png.load(QString::fromStdString(base + ".png"), "PNG"));
        const Size size = Device::screenSize(idiom);
        // Pictures are made at two pixels per point.
        EXPECT_EQ(png.width(), static_cast<int>(size.width * 2));
        EXPECT_EQ(png.height(), static_cast<int>(size.height * 2));
        std::ifstream in(base + ".json");
        // Reads the whole file. The extra parentheses around the first iterator keep the line from
        // being parsed as the declaration of a function.
        const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        picojson::value tree;
        // picojson returns an error text, which is empty when the parse succeeded.
        const std::string err = picojson::parse(tree, json);
        ASSERT_TRUE(err.empty()) << err;
        EXPECT_EQ(tree.get("class").to_str(), "Window");
        // Find the label anywhere below the window.
        std::function<const picojson::value*(const picojson::value&)> find =
            [&](const picojson::value& v) -> const picojson::value* {
            // The search goes depth first and stops at the first node with a text, which is the
            // label, as this screen has no other view with one. It is held in a std::function
            // because a lambda cannot call itself by name.
            if (v.contains("text"))
                return &v;
            if (v.contains("subviews"))
                for (auto& s : v.get("subviews").get<picojson::array>())
                    if (auto* hit = find(s))
                        return hit;
            return nullptr;
        };
        const picojson::value* label = find(tree);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->get("class").to_str(), "Label");
        EXPECT_EQ(label->get("text").to_str(), idiom == UserInterfaceIdiom::Phone ? "Phone" : "Pad");
        const auto& frame = label->get("frame").get<picojson::array>();
        const EdgeInsets safe = Device::safeAreaInsets(idiom);
        // The first two numbers of a frame are x and y; the layout hook put the label at the
        // corner of the safe area, so they must equal that idiom's insets.
        EXPECT_EQ(frame[0].get<double>(), safe.left);
        EXPECT_EQ(frame[1].get<double>(), safe.top);
        EXPECT_FALSE(label->get("hidden").get<bool>());
        EXPECT_EQ(label->get("alpha").get<double>(), 1.0);
        // The label's pixels show in the picture: light text on the dark screen.
        int light = 0;
        // Points are doubled to pixels: the label's 30 points of height are 60 rows, and 200
        // columns cover its first 100 points, enough for the short text.
        for (int y = static_cast<int>(safe.top * 2); y < static_cast<int>(safe.top * 2 + 60); ++y)
            for (int x = static_cast<int>(safe.left * 2); x < static_cast<int>(safe.left * 2 + 200); ++x)
                light += QColor(png.pixel(x, y)).lightness() > 180;
        EXPECT_GT(light, 50);
    }
}

// Every screen, drawn as `make screenshots` draws them: for a user whose folders are those of a home of
// the test's own (no XDG or program variables set, so every default applies), nothing is written outside
// the output folder; the tool's scratch folder under TMPDIR is gone when it ends.
TEST(ScreenHarness, TheScreenshotToolWritesEveryScreenWithoutADisplayAndLeavesTheUsersFoldersAlone) {
    // A relative path, so this test depends on being started in the build folder.
    const std::string tool = "tools/screenshots/orvane-screenshots";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "tests run in the build folder";
    TemporaryDirectory dir;
    const std::filesystem::path out = dir.path() / "out", home = dir.path() / "home",
                                tmp = dir.path() / "tmp";
    for (const auto& folder : {out, home, tmp})
        std::filesystem::create_directories(folder);
    // Without a display and without a chosen Qt platform, the tool has to find a way to draw by
    // itself.
    std::string unset = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR", "ORVANE_DOCUMENTS_DIR", "ORVANE_LIBRARY_DIR",
                                 "ORVANE_APP_GROUP_DIR", "ORVANE_CONFIG_DIR", "ORVANE_TMPDIR"})
        unset += std::string(" -u ") + variable;
    // HOME and TMPDIR point into the test's folder, so anything written by default lands where it
    // can be found. Leak detection is turned off because a leak report at exit would change the
    // exit code the test checks. The paths are quoted for the shell.
    const std::string cmd = "env " + unset + " HOME='" + home.string() + "' TMPDIR='" + tmp.string() +
                            "' ASAN_OPTIONS=detect_leaks=0 " + tool + " --out '" + out.string() +
                            "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> strays;
    // The search lists folders as well as files, so even an empty folder left behind counts as a
    // stray.
    for (const auto& folder : {home, tmp})
        for (auto& e : std::filesystem::recursive_directory_iterator(folder))
            strays.push_back(e.path().string());
    EXPECT_TRUE(strays.empty()) << strays.size() << " written outside the output folder, the first "
                                << (strays.empty() ? "" : strays.front());
    std::set<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(out))
        files.insert(e.path().filename().string());
    // Two screens, two idioms and two kinds of file make eight names that must exist; further
    // files are allowed, so adding a screen does not break the test.
    for (const char* screen : {"control-gallery", "kit-sample"})
        for (const char* idiom : {"phone", "pad"})
            for (const char* ext : {".png", ".json"})
                EXPECT_TRUE(files.count(std::string(screen) + "-" + idiom + ext)) << screen << idiom << ext;
    // The exit code must tell a caller that an unknown screen was asked for.
    EXPECT_NE(std::system(("ASAN_OPTIONS=detect_leaks=0 " + tool + " --screen no-such-screen --out '" +
                           out.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
}

TEST(ScreenKitRuntime, ObserverBagsRemoveAllTheirObservations) {
    UiTestClock clock;
    // The centre is given a way to run its deliveries that calls them at once, so each post has
    // been heard by the time it returns and the sums can be checked on the next line.
    orvane::platform::foundation::NotificationCenter center([](std::function<void()> f) { f(); });
    int heard = 0;
    // Only its address is used, to mark one sender.
    const int sender = 0;
    {
        NotificationObservers bag(center);
        bag.add("ProgramChanged", [&](const orvane::platform::foundation::Notification& n) {
            // The lookup gives a pointer, which is checked before use, so a notification without
            // an index adds nothing.
            if (auto* v = n.value<int>("index"))
                heard += *v;
        });
        bag.add(
            "ProgramChanged", [&](const orvane::platform::foundation::Notification&) { heard += 100; },
            &sender);
        center.post("ProgramChanged", nullptr, {{"index", 3}});
        EXPECT_EQ(heard, 3); // the second observer listens to one sender only
        center.post("ProgramChanged", &sender, {{"index", 4}});
        // 3 from before, 4 from the first observer, which takes any sender, and 100 from the
        // second, whose sender now matches.
        EXPECT_EQ(heard, 107);
        bag.removeAll();
        center.post("ProgramChanged", &sender, {{"index", 4}});
        EXPECT_EQ(heard, 107);
        // The bag can be used again after removeAll. This observer is still registered when the
        // scope closes, so the post that follows checks the bag's destructor.
        bag.add("Other", [&](const orvane::platform::foundation::Notification&) { ++heard; });
    }
    center.post("Other"); // the bag went away with its observations
    EXPECT_EQ(heard, 107);
}

namespace {

// A controller that writes down the appearance calls it hears.
class Watched : public ViewController {
public:
    explicit Watched(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void viewWillAppear(bool) override { m_log.push_back(m_name + " will-appear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " did-appear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " will-disappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " did-disappear"); }

private:
    // A reference, so that several controllers write into one log and their calls can be compared
    // in order. The log has to outlive the controllers; the tests declare it first for that
    // reason.
    std::vector<std::string>& m_log;
    std::string m_name;
};

using Log = std::vector<std::string>;

} // namespace

// A child counts as shown only when it has been added to a shown parent and its view is in the
// parent's tree. The cases reach that state, and leave it, in either order; in each the calls must
// come once, at the step that completes or breaks the condition.
TEST(ScreenKitControllers, AChildAddedToAShownParentHearsItsAppearanceOnceAndItsDisappearanceWhenRemoved) {
    UiTestClock clock;
    struct Case {
        const char* name;
        bool subviewFirst;     // the child's view goes in before addChild
        bool nested;           // the child's view goes into a subview of the parent's view
        bool viewRemovedFirst; // removal: the view leaves before removeFromParent
    };
    const Case cases[] = {
        {"addChild, then addSubview; view removed first", false, false, true},
        {"addSubview, then addChild; child removed first", true, false, false},
        {"into a subview of the parent's view", false, true, true},
        {"into a subview, view first; child removed first", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        auto window = std::make_shared<Window>(Rect(0, 0, 400, 300));
        auto parent = std::make_shared<Watched>(log, "parent");
        window->setRootViewController(parent);
        auto holder = std::make_shared<View>(Rect(0, 0, 200, 200));
        parent->view()->addSubview(holder);
        // The nested cases put the child's view one level deeper, so the check for being in sight
        // has to look through the tree and not only at the parent's direct subviews.
        View& place = c.nested ? *holder : *parent->view();
        // Drops the calls the parent itself got when the window showed it.
        log.clear();

        auto child = std::make_shared<Watched>(log, "child");
        auto grandchild = std::make_shared<Watched>(log, "grandchild");
        // The grandchild is in place before the child is shown, so it must be told along with the
        // child and not by an addition of its own.
        child->addChild(grandchild);
        child->view()->addSubview(grandchild->view());
        EXPECT_TRUE(log.empty()) << "nothing is shown before it reaches the parent";
        if (c.subviewFirst) {
            place.addSubview(child->view());
            EXPECT_TRUE(log.empty()) << "a view alone is not a child";
            parent->addChild(child);
        } else {
            parent->addChild(child);
            EXPECT_TRUE(log.empty()) << "a child without its view in sight is not shown";
            place.addSubview(child->view());
        }
        // All the will calls come before the did calls, and in each round the child comes before
        // the grandchild.
        EXPECT_EQ(log, (Log{"child will-appear", "grandchild will-appear", "child did-appear",
                            "grandchild did-appear"}));

        // Moving the view within the shown parent, laying it out and showing the window's root again
        // tell nothing new.
        log.clear();
        // Adding a view that already has a superview moves it. It is out of its old place for a
        // moment, but it stays within the shown parent, and that must not be reported as going
        // away and coming back.
        holder->addSubview(child->view());
        place.addSubview(child->view());
        window->prepareForDisplay();
        // Telling a parent that is already shown that it appears must have no effect on it or on
        // its children.
        parent->beginAppearance_(true);
        parent->endAppearance_(true);
        EXPECT_TRUE(log.empty());

        if (c.viewRemovedFirst) {
            child->view()->removeFromSuperview();
            child->removeFromParent();
        } else {
            child->removeFromParent();
            child->view()->removeFromSuperview();
        }
        EXPECT_EQ(log, (Log{"child will-disappear", "grandchild will-disappear", "child did-disappear",
                            "grandchild did-disappear"}));
        log.clear();
        window->setRootViewController(nullptr);
        // Only the parent is left to be told, as the removed child no longer follows it.
        EXPECT_EQ(log, (Log{"parent will-disappear", "parent did-disappear"}));
    }
}

TEST(ScreenKitControllers, AChildOfAHiddenParentAppearsWithItAndContainersAreNotDoubled) {
    UiTestClock clock;
    Log log;
    auto parent = std::make_shared<Watched>(log, "parent");
    auto child = std::make_shared<Watched>(log, "child");
    parent->addChild(child);
    parent->view()->addSubview(child->view());
    EXPECT_TRUE(log.empty()) << "a parent outside a window is not shown";
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 300));
    // The child was added while the parent was in no window. Now both appear in one step, the
    // parent ahead of the child in each round.
    window->setRootViewController(parent);
    EXPECT_EQ(log, (Log{"parent will-appear", "child will-appear", "parent did-appear", "child did-appear"}));

    // A navigation controller shown in the parent pushes a page: one will/did each, in the push's order.
    auto nav = std::make_shared<NavigationController>(std::make_shared<Watched>(log, "first"));
    log.clear();
    parent->addChild(nav);
    parent->view()->addSubview(nav->view());
    // The navigation controller tells its own page, and the surrounding parent must not tell it
    // again, so each call comes once.
    EXPECT_EQ(log, (Log{"first will-appear", "first did-appear"}));
    log.clear();
    ASSERT_TRUE(nav->push(std::make_shared<Watched>(log, "second")));
    // The leaving page hears its call before the coming one in both rounds; the pop below keeps
    // the same order with the roles exchanged. No step of the clock is needed, since these changes
    // are made without animation.
    EXPECT_EQ(
        log, (Log{"first will-disappear", "second will-appear", "first did-disappear", "second did-appear"}));
    log.clear();
    ASSERT_TRUE(nav->pop());
    EXPECT_EQ(
        log, (Log{"second will-disappear", "first will-appear", "second did-disappear", "first did-appear"}));
    window->setRootViewController(nullptr);
}

// A popover too large for the room beside its source in every permitted direction stays inside the window:
// it takes the side with the most room and is made as small as that room along its arrow's axis.
TEST(ScreenKitControllers, APopoverThatFitsNowhereStaysInsideTheWindow) {
    struct Case {
        const char* name;
        Rect source;
        Size wanted;
        std::uint32_t permitted;
        std::uint32_t direction;
    };
    // A left arrow means that the popover lies to the right of its source. In the first case the
    // source leaves 355 points on the left, 397 on the right, 140 above and 191 below; 480 x 300
    // fits none of them, so it goes right and is narrowed. In the third the room below is 375 - 84
    // = 291 of the 500 wanted.
    const Case cases[] = {
        {"PhoneMiddle", {355, 140, 60, 44}, {480, 300}, ArrowDirection::Any, ArrowDirection::Left},
        {"PhoneRightOnly", {300, 140, 60, 44}, {480, 300}, ArrowDirection::Right, ArrowDirection::Right},
        {"TallBelowOnly", {300, 40, 60, 44}, {300, 500}, ArrowDirection::Up, ArrowDirection::Up},
        {"FitsBelow", {300, 20, 60, 44}, {300, 200}, ArrowDirection::Any, ArrowDirection::Up},
    };
    for (const Case& c : cases) {
        UiTestClock clock;
        auto window = std::make_shared<Window>(Rect(0, 0, 812, 375));
        auto root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        auto source = std::make_shared<Button>(c.source);
        root->view()->addSubview(source);
        auto popover = std::make_shared<ViewController>();
        popover->setModalPresentationStyle(PresentationStyle::Popover);
        popover->setPreferredContentSize(c.wanted);
        popover->popoverPresentation().sourceView = source;
        popover->popoverPresentation().sourceRect = source->bounds();
        popover->popoverPresentation().permittedArrowDirections = c.permitted;
        ASSERT_TRUE(root->present(popover)) << c.name;
        const Rect frame = popover->popoverPresentation().frameInWindow;
        EXPECT_EQ(popover->popoverPresentation().arrowDirection, c.direction) << c.name;
        EXPECT_GE(frame.minX(), 0.0) << c.name;
        EXPECT_GE(frame.minY(), 0.0) << c.name;
        EXPECT_LE(frame.maxX(), 812.0) << c.name;
        EXPECT_LE(frame.maxY(), 375.0) << c.name;
        // An empty intersection equals a default rect, so the popover was made smaller rather than
        // pushed over its source.
        EXPECT_EQ(frame.intersection(c.source), Rect{}) << c.name << ": the popover covers its source";
        // Keeps the shrinking within reason: 480 points wanted must leave more than 240, so a tiny
        // popover squeezed into a bad side would fail.
        EXPECT_GT(frame.width(), 0.5 * c.wanted.width) << c.name;
        EXPECT_EQ(popover->view()->frame(), frame) << c.name;
    }
}

// A value cell gives its detail the width the detail needs; only a row too narrow for both cuts it,
// and then the text keeps its own width up to two fifths of the row.
TEST(ScreenKitTable, AValueCellsDetailTakesTheWidthItNeeds) {
    UiTestClock clock;
    struct Case {
        const char* name;
        double width;
        const char* text;
        const char* detail;
    };
    const Case cases[] = {
        {"ShortNameLongDate", 540, "Bright Keys", "2026-01-13 09:20:00 +0000"},
        {"LongNameShortDetail", 320, "A rather long name of a program file", "CC 7"},
        {"BothLong", 320, "A rather long name of a program file", "2026-01-13 09:20:00 +0000"},
    };
    for (const Case& c : cases) {
        TableViewCell cell(TableViewCellStyle::Value1, "value");
        cell.setFrame({0, 0, c.width, 44});
        cell.textLabel().setText(c.text);
        cell.detailTextLabel().setText(c.detail);
        cell.layoutIfNeeded();
        // The row keeps 15 points free on each side, which is why the detail's right edge is
        // checked at the width less 15.
        const double row = c.width - 30;
        const double textNeeds = cell.textLabel().font().measure(c.text).width;
        const double detailNeeds = cell.detailTextLabel().font().measure(c.detail).width;
        const Rect text = cell.textLabel().frame(), detail = cell.detailTextLabel().frame();
        EXPECT_LE(text.maxX() + TableViewCell::kValueGap, detail.minX() + 1e-9) << c.name;
        EXPECT_NEAR(detail.maxX(), c.width - 15, 1e-9) << c.name;
        // The case is sorted by measuring and not by its name: if both texts and the gap fit,
        // neither label may be narrower than its text. For the 540 point cell the room is 510.
        if (textNeeds + detailNeeds + TableViewCell::kValueGap <= row) {
            EXPECT_GE(detail.width(), detailNeeds) << c.name;
            EXPECT_GE(text.width(), textNeeds) << c.name;
        } else {
            // When both do not fit, the text keeps what it needs up to its share. With a row of
            // 290 and two fifths that is at most 116 points; one point less is accepted for
            // rounding.
            EXPECT_GE(text.width(), std::min(textNeeds, row * TableViewCell::kValueTextShare) - 1) << c.name;
        }
    }
}

// A word wider than a wrapping label (a long file or package name in an alert) breaks where the line
// ends instead of running past the label's edge; a label that may shrink still shrinks first.
TEST(ScreenKitText, AWordWiderThanAWrappingLabelBreaksWhereTheLineEnds) {
    UiTestClock clock;
    // One long word with neither a space nor a slash in it, so the usual places for a break are of
    // no use.
    const std::string token =
        "org.orvane.content.chamber-string-ensemble-with-a-rather-long-archive-entry-name.zip";
    auto alert = std::make_shared<AlertController>(
        "Chamber String Ensemble", "Cannot install " + token + ": the entry leaves the folder.");
    // The alert has no accessor here for its message, so the label is found among the subviews by
    // its text. The pointer stays valid because the alert holds the view.
    const Label* message = nullptr;
    for (const auto& view : alert->view()->subviews())
        if (auto* label = dynamic_cast<const Label*>(view.get());
            label != nullptr && label->text().find(token) != std::string::npos)
            message = label;
    ASSERT_NE(message, nullptr);
    const std::vector<std::string> lines = message->visibleLines();
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    // The lines are joined without spaces, so a name that was broken in the middle reads as one
    // again and can be found whole.
    for (const std::string& line : lines) {
        EXPECT_LE(message->font().measure(line).width, message->bounds().width() + 1e-6) << line;
        joined += line;
    }
    EXPECT_NE(joined.find(token), std::string::npos) << "nothing of the name is lost";
    // The alert has to size the label for the broken lines too, or the last of them would fall
    // outside it.
    EXPECT_LE(message->font().lineHeight() * double(lines.size()), message->bounds().height() + 1e-6);

    // Allowed to shrink, a two-line label makes a long word smaller rather than breaking it.
    Label shrinking(Rect(0, 0, 90, 40));
    shrinking.setFont(Font::system(17));
    shrinking.setNumberOfLines(2);
    shrinking.setAdjustsFontSizeToFitWidth(true);
    // Allows a size down to 0.3 x 17 = 5.1 points, enough room to fit the word by shrinking alone.
    shrinking.setMinimumScaleFactor(0.3);
    shrinking.setText("Harpsichords");
    EXPECT_LT(shrinking.fittedFont().pointSize(), 17.0);
    // One line comes back although two are allowed, so the word was made smaller and not split
    // over both.
    EXPECT_EQ(shrinking.visibleLines(), std::vector<std::string>{"Harpsichords"});
}
