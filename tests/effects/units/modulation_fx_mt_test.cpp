// Edit values arrive on another thread while the audio thread processes: every modulation, filter and
// drive unit hands them over without data races, and the staged units take them only at 64-sample
// hand-over points.
#include "effects/framework/EffectAdapter.h"
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/units/Decimator.h"
#include "effects/units/OrvaneFxChorusFlanger.h"
#include "effects/units/OrvaneFxEPChorus.h"
#include "effects/units/OrvaneFxEPOrangePhaser.h"
#include "effects/units/OrvaneFxEPSmallPhaser.h"
#include "effects/units/OrvaneFxEPTarnWah.h"
#include "effects/units/OrvaneFxLumbrel.h"
#include "effects/units/OrvaneFxOrbiskFilter.h"
#include "effects/units/OrvaneFxQuentaEffects.h"
#include "effects/units/OrvaneFxStereoCompressor.h"
#include "effects/units/OrvaneFxTalkingModulator.h"
#include "effects/units/Q40700Autopan.h"
#include "effects/units/Q40700Distortion.h"
#include "effects/units/Q40700Drive.h"
#include "effects/units/Q40700Tremolo.h"
#include "effects/units/Ringmod.h"
#include "effects/units/SnapshotTargetSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

FxMemoryAllocator& SharedPool() {
    static FxMemoryAllocator pool;
    return pool;
}

struct UnitCase {
    const char* name;
    std::function<OrvaneEffect*()> build;
};

const UnitCase kCases[] = {
    {"Tremolo", [] { return createTremolo(); }},
    {"AutoPan", [] { return createAutopan(); }},
    {"RingMod", [] { return createRingMod(); }},
    {"Distortion", [] { return createDistortion(); }},
    {"Drive", [] { return createDriver(); }},
    {"Decimator", [] { return createDecimator(); }},
    {"TalkingMod", [] { return new OrvaneFxTalkingModulator(); }},
    {"EPTarnWah", [] { return new EPTarnWahImpl::OrvaneFxEPTarnWah(); }},
    {"BPF", [] { return new OrvaneFxOrbiskFilter(2); }},
    {"EPRedComp", [] { return new StereoCompressorImpl::OrvaneFxStereoCompressor(); }},
    {"ChorusFlanger", [] { return new OrvaneFxChorusFlanger(); }},
    {"EPChorus", [] { return new OrvaneFxEPChorus(SharedPool()); }},
    {"TubeDrive", [] { return new OrvaneFxLumbrel(); }},
    {"SmallPhaser", [] { return new OrvaneFxEPSmallPhaser(); }},
    {"OrangePhaser", [] { return new OrvaneFxEPOrangePhaser(); }},
    {"MarquinPhase", [] { return new OrvaneFxQuentaEffects(2); }},
    {"MarquinEnsemble", [] { return new OrvaneFxQuentaEffects(3); }},
};

class EditsFromAnotherThread : public ::testing::TestWithParam<UnitCase> {};

TEST_P(EditsFromAnotherThread, ProcessStaysFinite) {
    std::unique_ptr<OrvaneEffect> unit(GetParam().build());
    unit->Reset();
    std::atomic<bool> done{false};
    std::thread editor([&] {
        std::mt19937 random(11);
        std::uniform_int_distribution<int> value(0, 127);
        while (!done.load(std::memory_order_acquire)) {
            unit->SetParameter(2 + static_cast<int>(random() % 2), value(random));
            std::this_thread::yield();
        }
    });
    std::vector<float> left(128), right(128);
    bool finite = true;
    for (int block = 0; block < 150 && finite; ++block) {
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = right[i] =
                0.5f * std::sin(0.05f * static_cast<float>(block * 128 + static_cast<int>(i)));
        }
        float* channels[2] = {left.data(), right.data()};
        unit->Process(channels, static_cast<unsigned>(left.size()));
        for (std::size_t i = 0; i < left.size(); ++i) {
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
        }
    }
    done.store(true, std::memory_order_release);
    editor.join();
    EXPECT_TRUE(finite);
}

INSTANTIATE_TEST_SUITE_P(Units, EditsFromAnotherThread, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DecimatorHandOver, RateChangesTakeEffectOnlyAtMultiplesOf64) {
    // With the hold renewed on almost every sample (frequency 0) two renewals follow each other; with
    // the slowest rate (frequency 127) they never do, and two samples in a row without renewal are
    // common. A 64-sample segment of a block that shows both patterns changed rate inside itself.
    auto unit = std::unique_ptr<OrvaneEffect>(createDecimator());
    unit->Reset();
    unit->SetParameter(3, 127);
    unit->UpdateTimeConstants(true);
    std::atomic<bool> done{false};
    std::thread editor([&] {
        int value = 0;
        while (!done.load(std::memory_order_acquire)) {
            unit->SetParameter(2, value);
            value = 127 - value;
            std::this_thread::yield();
        }
    });
    constexpr unsigned kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock);
    int mixedSegments = 0;
    int fastSegments = 0;
    int slowSegments = 0;
    for (int block = 0; block < 300; ++block) {
        for (unsigned i = 0; i < kBlock; ++i) {
            // Distinct values 0.001 apart: a renewed hold shows the current input, a kept one an older.
            left[i] = right[i] = static_cast<float>(i) * 0.001f - 0.25f;
        }
        const std::vector<float> in = left;
        float* channels[2] = {left.data(), right.data()};
        unit->Process(channels, kBlock);
        for (unsigned segment = 0; segment < kBlock; segment += 64) {
            bool twoRenewed = false;
            bool twoKept = false;
            for (unsigned i = segment + 1; i < segment + 64; ++i) {
                const bool renewed = std::fabs(left[i] - in[i]) < 1e-4f;
                const bool renewedBefore = std::fabs(left[i - 1] - in[i - 1]) < 1e-4f;
                twoRenewed = twoRenewed || (renewed && renewedBefore);
                twoKept = twoKept || (!renewed && !renewedBefore);
            }
            mixedSegments += twoRenewed && twoKept ? 1 : 0;
            fastSegments += twoRenewed && !twoKept ? 1 : 0;
            slowSegments += twoKept && !twoRenewed ? 1 : 0;
        }
    }
    done.store(true, std::memory_order_release);
    editor.join();
    EXPECT_EQ(mixedSegments, 0);
    EXPECT_GT(fastSegments + slowSegments, 0);
}

// Whole target sets reach the audio thread whole, together with what the writer did before it (a
// record filled plainly just before the set that names it): the thread sanitizer reports the reads of
// the records named by the set taken and by the newest target as races unless the set's atomics order
// the hand-over (release stores of the targets and the count, acquire loads).
TEST(SnapshotTargetHandOver, AudioThreadTakesWholeSetsAfterWhatPrecededThem) {
    constexpr int kSets = 4000;
    SnapshotTargetSet<4> set;
    std::vector<int> records(kSets + 1, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= kSets; ++k) {
            records[std::size_t(k)] = k * 7;
            SnapshotTargetSet<4>::Values values;
            values.fill(float(k));
            set.SetTargets(values);
        }
        done.store(true);
    });
    int mixed = 0;
    int wrongRecords = 0;
    float last = 0.0f;
    auto takeOne = [&] {
        const auto values = set.Targets();
        last = values[0];
        for (float v : values)
            mixed += v != last ? 1 : 0;
        if (last > 0.0f)
            wrongRecords += records[std::size_t(last)] != int(last) * 7 ? 1 : 0;
        // A single target read on its own comes with what was written before it, too.
        const float newest = set.Target(1);
        if (newest > 0.0f)
            wrongRecords += records[std::size_t(newest)] != int(newest) * 7 ? 1 : 0;
    };
    while (!done.load())
        takeOne();
    writer.join();
    takeOne();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(wrongRecords, 0);
    EXPECT_EQ(last, float(kSets));
}

} // namespace
