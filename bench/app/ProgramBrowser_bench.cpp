// The program browser's category list: fourteen fixed entries and the package entries, each counted over
// the master filter of a layer that holds the built content's programs of all six instruments. The
// browser builds it once and reuses it until a reload; this is the cost of one build.
#include <benchmark/benchmark.h>

#include "app/browser/BramelProgramBrowserViewController.h"
#include "app/voicing/VoicingInstrumentSet.h"

namespace {

void BM_EvaluateCategoryList(benchmark::State& state) {
    static vesk::voicing::VoicingInstrumentSet set(BramelInstrumentAPiano);
    auto& layer = set.programLayer();
    for (const vesk::uilayer::PackageDescriptor p :
         {vesk::uilayer::PackageDescriptor{1, 2}, vesk::uilayer::PackageDescriptor{1, 14},
          vesk::uilayer::PackageDescriptor{2, 1}})
        layer.RegisterPackage(p);
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto tags = vesk::bramel::EvaluateCategoryList(layer, false);
        entries = tags.size();
        benchmark::DoNotOptimize(tags.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["programs"] = static_cast<double>(layer.GetProgramCount(layer.GetMasterProgramFilter()));
}
BENCHMARK(BM_EvaluateCategoryList)->Unit(benchmark::kMicrosecond);

} // namespace
