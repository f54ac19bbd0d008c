// Cost of drawing a full pad-sized screen (1024 x 768 points at scale 2) offscreen: a navigation bar
// over a list of programs, a panel of labels, buttons, switches, sliders, segments and a text field, with
// rounded corners, borders and a shadow. "Redraw" draws the tree again as a window does each frame;
// "Repaint" first marks every view that draws its own content (a screen whose values all changed).
// Nine repetitions; the median is the figure to read (the goal is under 20 ms).
#include <benchmark/benchmark.h>

#include "platform/ui/Button.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace orvane::platform::ui;

// Answers from row numbers alone and keeps no state, so each pass over the table meets the same
// 200 rows. The section is not read when a cell is filled, so the same row number gives the same
// texts in each bank.
class Programs : public TableViewDataSource {
public:
    long numberOfSections(TableView&) override { return 4; }
    long numberOfRows(TableView&, long) override { return 50; }
    std::string titleForHeader(TableView&, long s) override { return "Bank " + std::to_string(s + 1); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        // A cell made here carries the same identifier "p" that is asked for, so it can be handed
        // out again later. Both texts are set on either path, because a reused cell may still show
        // another row's.
        auto cell = table.dequeueReusableCell("p");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "p");
        cell->textLabel().setText("Program " + std::to_string(path.row + 1));
        cell->detailTextLabel().setText(path.row % 2 ? "Piano" : "Strings");
        return cell;
    }
};

class PadScreen : public ViewController {
public:
    // Held as a member so that the source lives as long as the screen whose table reads from it.
    std::shared_ptr<Programs> programs = std::make_shared<Programs>();
    void viewDidLoad() override {
        auto& v = view();
        v->setBackgroundColor(Color::rgb255(24, 28, 40));
        auto list = std::make_shared<TableView>(Rect(0, 0, 320, 724));
        list->setDataSource(programs);
        list->setBackgroundColor(Color::rgb255(18, 20, 30));
        v->addSubview(list);
        // The panel runs from x 340 to 1008, which leaves 20 points beside the list and 16 at the
        // right edge of a 1024-point screen.
        auto panel = std::make_shared<View>(Rect(340, 16, 668, 690));
        panel->setBackgroundColor(Color::rgb255(40, 46, 64));
        panel->layer().setCornerRadius(12);
        panel->layer().setBorderWidth(1);
        panel->layer().setBorderColor(Color::white(1, 0.2));
        panel->layer().setShadow(Color{0, 0, 0, 1}, 0.5, {0, 4}, 6);
        v->addSubview(panel);
        for (int row = 0; row < 8; ++row) {
            // Rows stand 82 points apart: row 0 at y 20, row 7 at 594. The last button ends at
            // 626, clear of the segments and the text field at 640.
            const double y = 20 + 82.0 * row;
            auto label = std::make_shared<Label>(Rect(20, y, 160, 30));
            label->setText("Parameter " + std::to_string(row + 1));
            label->setTextColor(Color::white(0.9, 1));
            panel->addSubview(label);
            auto slider = std::make_shared<Slider>(Rect(190, y, 220, 31));
            slider->setValue(0.1f * static_cast<float>(row));
            panel->addSubview(slider);
            auto sw = std::make_shared<Switch>(Rect(430, y, 51, 31));
            sw->setOn(row % 2 == 0);
            panel->addSubview(sw);
            auto button = std::make_shared<Button>(Rect(500, y, 140, 32));
            button->setTitle("Edit " + std::to_string(row + 1));
            button->setBackgroundColor(Color::rgb255(60, 70, 100));
            button->layer().setCornerRadius(6);
            panel->addSubview(button);
        }
        auto segments = std::make_shared<SegmentedControl>(
            std::vector<std::string>{"Soft", "Mid", "Hard", "Max"}, Rect(20, 640, 300, 32));
        segments->setSelectedSegmentIndex(1);
        panel->addSubview(segments);
        auto field = std::make_shared<TextField>(Rect(340, 640, 300, 32));
        field->setText("Concert Grand");
        panel->addSubview(field);
    }
};

// Marks the view and then goes down through its subviews, so a call on the window reaches the
// whole tree.
void markAll(View& v) {
    v.setNeedsDisplay();
    for (auto& s : v.subviews())
        markAll(*s);
}

// Shared body of both benchmarks. The screen is built and drawn once before the timed loop, so
// neither figure includes building the tree or its first drawing.
void render(benchmark::State& state, bool repaint) {
    // The last argument 0 keeps a platform already set in the environment; offscreen is only the
    // default. It must come before anything that starts Qt, which reads the variable at that
    // moment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ScreenEntry entry{"pad", [](const ScreenEnvironment&) {
                          auto page = std::make_shared<PadScreen>();
                          page->setTitle("Programs");
                          return std::make_shared<NavigationController>(page);
                      }};
    const BuiltScreen screen = buildScreen(entry, UserInterfaceIdiom::Pad);
    renderScreen(screen); // first drawing of every view's content
    for (auto _ : state) {
        // The marking runs inside the timed loop, so Repaint pays for the walk over the tree as
        // well as for the drawing.
        if (repaint)
            markAll(*screen.window);
        QImage image = renderScreen(screen);
        // Uses the pixels so that the compiler cannot drop the result. constBits() reads them
        // without the deep copy that bits() may make of a shared image.
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["views"] = [&] {
        // A std::function, because the lambda has to call itself by name. Each view counts itself
        // first: a view with two childless subviews gives 1 + 1 + 1 = 3.
        std::function<int(const View&)> count = [&](const View& v) {
            int n = 1;
            for (auto& s : v.subviews())
                n += count(*s);
            return n;
        };
        return static_cast<double>(count(*screen.window));
    }();
}

void BM_PadScreenRedraw(benchmark::State& state) {
    render(state, false);
}
void BM_PadScreenRepaint(benchmark::State& state) {
    render(state, true);
}

} // namespace

// Each repetition runs the function again and so builds its own screen; only the aggregates, the
// median among them, are printed.
BENCHMARK(BM_PadScreenRedraw)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PadScreenRepaint)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
