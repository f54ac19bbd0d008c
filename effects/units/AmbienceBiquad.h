// A second-order section y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 with its own two samples of history,
// as the amplifier and DI units run them (one object per section and channel).
#pragma once

#include "effects/units/AmbienceFxConstants.h"

namespace vesk::bramel::effect::ambiencefx {

struct SectionCoefficients {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

struct SectionState {
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    float Run(const SectionCoefficients& c, float x) {
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void Flush() {
        FlushTinyInPlace(x1);
        FlushTinyInPlace(x2);
        FlushTinyInPlace(y1);
        FlushTinyInPlace(y2);
    }
};

} // namespace vesk::bramel::effect::ambiencefx

#include <atomic>

namespace vesk::bramel::effect::ambiencefx {

// Coefficients written by the parameter thread word by word and taken by the audio thread at the start
// of a block (relaxed atomics: each word is whole, the set is replaced within one block).
class SharedSectionCoefficients {
public:
    void Store(const SectionCoefficients& c) {
        b0_.store(c.b0, std::memory_order_relaxed);
        b1_.store(c.b1, std::memory_order_relaxed);
        b2_.store(c.b2, std::memory_order_relaxed);
        a1_.store(c.a1, std::memory_order_relaxed);
        a2_.store(c.a2, std::memory_order_relaxed);
    }
    SectionCoefficients Load() const {
        return {b0_.load(std::memory_order_relaxed), b1_.load(std::memory_order_relaxed),
                b2_.load(std::memory_order_relaxed), a1_.load(std::memory_order_relaxed),
                a2_.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<float> b0_{1.0f};
    std::atomic<float> b1_{0.0f};
    std::atomic<float> b2_{0.0f};
    std::atomic<float> a1_{0.0f};
    std::atomic<float> a2_{0.0f};
};

} // namespace vesk::bramel::effect::ambiencefx
