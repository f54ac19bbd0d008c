// Edit values arriving on another thread while the audio thread processes: every delay, echo, reverb,
// amplifier and DI unit takes them without a lock and stays finite.
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/MultiEffectMask.h"
#include "effects/framework/OrvaneEffectTypeTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

class AmbienceUnitThreads : public ::testing::TestWithParam<int> {};

TEST_P(AmbienceUnitThreads, EditsFromAnotherThreadWhileProcessing) {
    const int type = GetParam();
    const auto mask = MultiEffectMask(kMaskAmbienceEffects | kMaskAmpSimulatorAndDI);
    FxMemoryAllocator pool;
    std::unique_ptr<OrvaneEffect> unit(EffectUnitFactoryTable::FactoryFor(type)(
        EffectUnitBuild{pool, OrvaneEffectTypeTable::ConstructorArgument(type, mask)}));
    unit->Reset();
    std::atomic<bool> done{false};
    // The editor keeps editing for as long as the audio thread processes, so that every block can meet
    // an edit half-way through.
    std::thread editor([&] {
        unsigned x = 12345u;
        for (unsigned n = 0; !done.load(); ++n) {
            x = x * 1664525u + 1013904223u;
            unit->SetParameter(2 + static_cast<int>((x >> 8) % 11), static_cast<int>((x >> 16) % 128));
            if (n % 50 == 0) {
                unit->SetTempo(static_cast<int>(300 + (x >> 20) % 2000));
            }
        }
    });
    std::vector<float> l(256), r(256);
    float* channels[2] = {l.data(), r.data()};
    bool finite = true;
    for (int block = 0; block < 400; ++block) {
        for (std::size_t i = 0; i < l.size(); ++i) {
            l[i] = 0.5f * std::sin(0.01f * static_cast<float>(block * 256 + static_cast<int>(i)));
            r[i] = -l[i];
        }
        unit->Process(channels, 256);
        for (std::size_t i = 0; i < l.size(); ++i) {
            finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
        }
    }
    done.store(true);
    editor.join();
    EXPECT_TRUE(finite);
}

INSTANTIATE_TEST_SUITE_P(Types, AmbienceUnitThreads,
                         ::testing::Values(17, 28, 29, 30, 31, 32, 33, 34, 35, 36));

} // namespace
