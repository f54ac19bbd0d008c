// Edit values arrive on the parameter thread while the audio thread processes: every instrument unit
// hands them over without data races and keeps its output finite.
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/units/OrvaneFxClavEQ.h"
#include "effects/units/OrvaneFxEPEffect.h"
#include "effects/units/OrvaneFxEQ.h"
#include "effects/units/OrvaneFxOrganEffect.h"
#include "effects/units/OrvaneFxToneEQ.h"
#include "effects/units/SmoothedCoefficientSet.h"

namespace {

using namespace vesk::bramel::effect;

struct ConcurrentCase {
    std::string name;
    std::function<std::unique_ptr<OrvaneEffect>(FxMemoryAllocator*)> make;
    friend void PrintTo(const ConcurrentCase& c, std::ostream* os) { *os << c.name; }
};

class InstrumentFxConcurrency : public ::testing::TestWithParam<ConcurrentCase> {};

TEST_P(InstrumentFxConcurrency, ParameterThreadAndAudioThreadRunTogether) {
    FxMemoryAllocator allocator;
    std::unique_ptr<OrvaneEffect> unit = GetParam().make(&allocator);
    unit->Reset();
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> l(256), r(256);
        for (int block = 0; block < 400; ++block) {
            for (std::size_t i = 0; i < l.size(); ++i)
                l[i] = noise(random), r[i] = noise(random);
            float* ch[2] = {l.data(), r.data()};
            unit->Process(ch, 256);
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (!std::isfinite(l[i]) || !std::isfinite(r[i]))
                    finite = false;
            }
        }
        done = true;
    });
    std::mt19937 random(2);
    std::uniform_int_distribution<int> index(2, 11), value(0, 127);
    while (!done.load()) {
        unit->SetParameter(index(random), value(random));
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE(finite.load());
}

INSTANTIATE_TEST_SUITE_P(
    Units, InstrumentFxConcurrency,
    ::testing::Values(
        ConcurrentCase{"PianoEQ",
                       [](FxMemoryAllocator*) { return std::make_unique<ToneEQImpl::OrvaneFxToneEQ>(); }},
        ConcurrentCase{"ClavEQ",
                       [](FxMemoryAllocator*) { return std::make_unique<ClavEQImpl::OrvaneFxClavEQ>(); }},
        ConcurrentCase{"TwoBandEQ", [](FxMemoryAllocator*) { return std::make_unique<OrvaneFxEQ>(); }},
        ConcurrentCase{"EPEffect", [](FxMemoryAllocator*) { return std::make_unique<OrvaneFxEPEffect>(); }},
        ConcurrentCase{"OrganEffect",
                       [](FxMemoryAllocator* a) { return std::make_unique<OrvaneFxOrganEffect>(a); }}),
    [](const auto& info) { return info.param.name; });

// A filter's targets written as one set reach the audio thread whole, together with everything the
// writer did before it: each set's number indexes a record the writer filled (plainly, no atomics)
// just before it opened the bracket, and the audio thread reads the record of the set it took and of
// the newest target it reads. The thread sanitizer reports those reads as races unless the set's
// atomics order the hand-over (release stores of the targets and the count, acquire loads).
TEST(SmoothedCoefficientHandOver, AudioThreadTakesWholeSetsAfterWhatPrecededThem) {
    constexpr int kSets = 4000;
    SmoothedCoefficientSet<5> set;
    std::vector<int> records(kSets + 1, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= kSets; ++k) {
            records[std::size_t(k)] = k * 3;
            auto bracket = set.WriteTargets();
            for (std::size_t i = 0; i < set.kSize; ++i)
                set.SetTarget(i, float(k));
        }
        done.store(true);
    });
    int mixed = 0;
    int wrongRecords = 0;
    auto takeOne = [&] {
        set.Step(true);
        const float k = set[0];
        for (std::size_t i = 1; i < set.kSize; ++i)
            mixed += set[i] != k ? 1 : 0;
        if (k > 0.0f)
            wrongRecords += records[std::size_t(k)] != int(k) * 3 ? 1 : 0;
        // A single target read on its own comes with what was written before it, too.
        const float newest = set.Target(1);
        if (newest > 0.0f)
            wrongRecords += records[std::size_t(newest)] != int(newest) * 3 ? 1 : 0;
    };
    while (!done.load())
        takeOne();
    writer.join();
    takeOne();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(wrongRecords, 0);
    EXPECT_EQ(set[0], float(kSets));
}

} // namespace
