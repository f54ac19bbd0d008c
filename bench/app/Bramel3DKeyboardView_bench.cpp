// The perspective keyboard: the cost of one touch move (hit test, note diff, layer update) while a
// finger sweeps across all 37 keys with every picture already cached (10,000 moves; read the mean,
// the goal is under 0.2 ms), and the cost of drawing one key picture of each keyboard type at scale 2.
#include <benchmark/benchmark.h>

#include "app/widgets/Bramel3DKeyboardView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tools/uiassets/KeyboardArt.h"

#include <cstdlib>
#include <memory>

namespace {

using namespace orvane::platform::ui;
namespace geo = Bramel3DKeyboardGeometry;

class SilentDelegate : public Bramel3DKeyboardViewDelegate {
public:
    void triggerNoteOn(View*, int note, int velocity, std::uint64_t stamp) override {
        sum += note + velocity + stamp;
    }
    void triggerNoteOff(View*, int note, std::uint64_t stamp) override { sum += note + stamp; }
    std::uint64_t sum = 0;
};

constexpr int kMoves = 10000;
constexpr double kSweepY = 120; // in front of the black keys
constexpr double kStep = 0.25;  // white-key widths per move: a new key every few moves

// A finger position for move i: back and forth across the whole keyboard.
Point sweepPoint(int i) {
    const int steps = static_cast<int>(geo::kWhiteKeyCount / kStep);
    const int k = i % (2 * steps);
    const double position = (k < steps ? k : 2 * steps - k) * kStep;
    return {geo::xAt(std::min(position, geo::kPositionMax), kSweepY), kSweepY};
}

void BM_KeyboardTouchMove(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ensureGuiApplication();
    Window window(Rect(0, 0, 1000, 200));
    auto keyboard = std::make_shared<Bramel3DKeyboardView>(Rect(0, 0, 941, 181));
    auto delegate = std::make_shared<SilentDelegate>();
    keyboard->setDelegate(delegate);
    keyboard->setBottomNote(48);
    window.addSubview(keyboard);
    double t = 0;
    window.dispatchTouches({{1, TouchPhase::Began, sweepPoint(0)}}, t);
    // One full sweep first, so every picture the sweep shows is cached.
    for (int i = 1; i < 4 * geo::kWhiteKeyCount / kStep; ++i)
        window.dispatchTouches({{1, TouchPhase::Moved, sweepPoint(i)}}, t += 0.001);
    const auto drawnBefore = keyboard->picturesLoaded();
    int i = 0;
    for (auto _ : state)
        window.dispatchTouches({{1, TouchPhase::Moved, sweepPoint(++i)}}, t += 0.001);
    window.dispatchTouches({{1, TouchPhase::Ended, sweepPoint(i)}}, t);
    state.counters["pictures_drawn_while_timed"] =
        static_cast<double>(keyboard->picturesLoaded() - drawnBefore);
    benchmark::DoNotOptimize(delegate->sum);
}

void BM_KeyboardPictureDraw(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ensureGuiApplication();
    const int type = static_cast<int>(state.range(0));
    int layer = 0;
    for (auto _ : state) {
        // Every layer in turn, with its black key pressed where it has one.
        const Image image =
            orvane::tools::uiassets::drawKeyboardPicture({type, layer, layer % 2 ? 5 : 2}, 2.0);
        benchmark::DoNotOptimize(image.pixels().constBits());
        layer = (layer + 1) % geo::kLayerCount;
    }
}

} // namespace

BENCHMARK(BM_KeyboardTouchMove)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyboardPictureDraw)->DenseRange(0, geo::kTypeCount - 1)->Unit(benchmark::kMillisecond);
