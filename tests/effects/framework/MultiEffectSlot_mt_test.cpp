// The slot under concurrent use: a parameter thread changes types, edits and tempo while the render
// thread processes. An edit must never reach a unit while the render thread is making it current, and
// the last edit value must end up in the current unit.
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

class HandOverProbe final : public OrvaneEffect {
public:
    static inline std::atomic<int> violations{0};
    static inline std::atomic<std::thread::id> renderThread{};

    void Process(float** channels, unsigned frames) override {
        for (unsigned k = 0; k < frames; ++k) {
            channels[0][k] *= 0.5f;
            channels[1][k] *= 0.5f;
        }
    }
    int SetParameter(int index, int value) override {
        if (std::this_thread::get_id() != renderThread.load() && preparing_.load()) {
            violations.fetch_add(1);
        }
        if (index >= 2 && index <= 11) {
            values_[index].store(value);
        }
        return value;
    }
    void Reset() override { preparing_.store(true); }
    void UpdateTimeConstants(bool immediate) override {
        if (immediate) {
            preparing_.store(false);
        }
    }
    void HandleEvent(int) override {}
    int Value(int index) const { return values_[index].load(); }

private:
    std::atomic<bool> preparing_{false};
    std::atomic<int> values_[12] = {};
};

EffectUnitFactory ProbeFactory(int) {
    return &BuildUnit<HandOverProbe>;
}

TEST(MultiEffectSlotConcurrency, EditsNeverRaceTheHandOver) {
    OrvaneMultiEffect slot{kModFxSlotMask, &ProbeFactory};
    IParameter* param = slot.getParameterIF();
    std::atomic<bool> stop{false};

    std::thread render([&] {
        HandOverProbe::renderThread.store(std::this_thread::get_id());
        std::vector<float> left(64, 0.1f), right(64, -0.1f);
        float* channels[2] = {left.data(), right.data()};
        while (!stop.load()) {
            slot.ProcessReplacing(channels, 64);
        }
    });
    while (HandOverProbe::renderThread.load() == std::thread::id{}) {
        std::this_thread::yield();
    }

    for (int i = 0; i < 20000; ++i) {
        int type = (i % 7 == 0) ? 5 + (i / 7) % 20 : 7;
        param->setParameter(0, type);
        int value = i % 128;
        param->setParameter(2 + i % 10, value);
        if (i % 97 == 0) {
            slot.SetTempo(600 + i % 1000);
        }
        if (i % 50 == 0) {
            std::this_thread::yield();
        }
    }
    int finalType = 8;
    int finalValue = 77;
    param->setParameter(0, finalType);
    param->setParameter(4, finalValue);
    // Let the render thread take the last change over. The current unit alone is no sign of that: a
    // render thread that fell behind may still hold type 8 from an earlier change with the new change
    // pending, so wait for the last edit value too (bounded, for slow sanitizer runs).
    auto* probe = static_cast<HandOverProbe*>(slot.Unit(8));
    for (int spins = 0;
         spins < 10000 && (slot.CurrentUnit() != slot.Unit(8) || probe->Value(4) != finalValue); ++spins) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    render.join();

    EXPECT_EQ(HandOverProbe::violations.load(), 0);
    ASSERT_EQ(slot.CurrentUnit(), slot.Unit(8));
    EXPECT_EQ(probe->Value(4), finalValue);
}

} // namespace
