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
        ConcurrentCase{"PianoEQ", [](FxMemoryAllocator*) { return std::make_unique<ToneEQImpl::OrvaneFxToneEQ>(); }},
        ConcurrentCase{"ClavEQ", [](FxMemoryAllocator*) { return std::make_unique<ClavEQImpl::OrvaneFxClavEQ>(); }},
        ConcurrentCase{"TwoBandEQ", [](FxMemoryAllocator*) { return std::make_unique<OrvaneFxEQ>(); }},
        ConcurrentCase{"EPEffect", [](FxMemoryAllocator*) { return std::make_unique<OrvaneFxEPEffect>(); }},
        ConcurrentCase{"OrganEffect",
                       [](FxMemoryAllocator* a) { return std::make_unique<OrvaneFxOrganEffect>(a); }}),
    [](const auto& info) { return info.param.name; });

} // namespace
