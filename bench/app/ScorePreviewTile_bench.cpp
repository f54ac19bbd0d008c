// Time from making the score pane's preview of a 20-page PDF (612 x 792 pages, a pane 400 x 584 points
// at scale 2) to its first tile on the main thread: opening the document, drawing page 1 into the page
// cache and composing the tile on a worker. Nine repetitions; the median is the figure to read.
#include <benchmark/benchmark.h>

#include "app/setlists/ScorePageViews.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace orvane::platform::ui;
using vesk::bramel::BramelPDFPreviewView;
using vesk::bramel::ScorePdfDocument;

void BM_ScorePreviewFirstTile(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ensureGuiApplication();
    const std::filesystem::path pdf = std::filesystem::temp_directory_path() /
                                      ("orvane-score-bench-" + std::to_string(::getpid()) + ".pdf");
    if (!ScorePdfDocument::writeNumberedPdf(pdf, 20, {612, 792})) {
        state.SkipWithError("the sample PDF could not be written");
        return;
    }
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 400, 584));
    window->addSubview(scroll);
    for (auto _ : state) {
        auto preview = BramelPDFPreviewView::initWithURL(pdf, *scroll);
        scroll->setContentSize(preview->bounds().size);
        scroll->addSubview(preview);
        orvane::platform::foundation::RunLoop::main().runUntil(std::chrono::seconds(30),
                                                               [&] { return preview->tilesShown() > 0; });
        if (preview->tilesShown() == 0)
            state.SkipWithError("no tile arrived");
        preview->removeFromSuperview();
    }
    std::error_code ec;
    std::filesystem::remove(pdf, ec);
}

} // namespace

BENCHMARK(BM_ScorePreviewFirstTile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
