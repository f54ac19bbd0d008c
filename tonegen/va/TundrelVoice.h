// State of one voice of the virtual-analogue tone generator: oscillators, noise, filter, envelopes,
// modulation sums and the gain ramps.
#pragma once

#include "tonegen/va/TundrelToneConstants.h"

#include <array>
#include <bit>
#include <cstdint>

namespace vesk::bramel::plugin::va {

// A value that reaches its target in equal per-sample steps over a number of samples.
struct TundrelRamp {
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;

    void Jump(float v) {
        value = target = v;
        step = 0.0f;
        remaining = 0;
    }
    // Linear over `samples`; a step below 1e-7 jumps at once.
    void Linear(float t, int samples) {
        target = t;
        const float s = (t - value) / static_cast<float>(samples);
        if (s > -1e-7f && s < 1e-7f) {
            Jump(t);
            return;
        }
        step = s;
        remaining = samples;
    }
    // A quarter of the remaining distance over `samples`.
    void Quarter(float t, int samples) {
        target = value + 0.25f * (t - value);
        step = (target - value) / static_cast<float>(samples);
        remaining = samples;
    }
    // Whether every Tick leaves the value as it is: no steps left, or steps that add nothing toward a
    // target equal to the value (bit for bit).
    bool Steady() const {
        if (remaining == 0)
            return true;
        const float next = value + step;
        return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(value) &&
               std::bit_cast<std::uint32_t>(target) == std::bit_cast<std::uint32_t>(value);
    }
    // `frames` Ticks.
    void Advance(int frames) {
        if (Steady()) {
            remaining = remaining > frames ? remaining - frames : 0;
            return;
        }
        for (int i = 0; i < frames; ++i)
            Tick();
    }
    float Tick() {
        if (remaining > 0) {
            value += step;
            if (--remaining == 0)
                value = target;
        }
        return value;
    }
};

struct TundrelOscillator {
    float master = 0.0f, read = 0.0f, slave = 0.0f;
    float increment = 0.0f; // cycles per engine sample
    float note = 0.0f;      // table selection
    TundrelRamp level, panLeft, panRight, modDepth, warpDepth;
};

struct TundrelFilterChannel {
    float hp = 0.0f, bp = 0.0f, lp = 0.0f, p1 = 0.0f, p2 = 0.0f;
};

struct TundrelEnvelope {
    std::int32_t state = tg::kEgDelay;
    float level = 0.0f;
    float counter = 0.0f;
};

struct TundrelVoice {
    int number = 0; // 1..32
    bool active = false;
    bool pendingFirstUpdate = false;
    bool damperHeld = false;
    std::uint64_t noteOnTime = 0;
    std::uint64_t lastUpdate = 0;
    std::int32_t note = 0;
    int midiVelocity = 0;
    float velocity = 0.0f;
    float glidePitch = 60.0f;
    std::array<float, 4> random{};
    std::array<TundrelOscillator, 4> osc{};
    // Noise.
    float noisePhase = 0.0f, noiseRate = 0.0f, noiseHeld = 0.0f, noiseSmoothed = 0.0f,
          noiseCoefficient = 0.0f, noiseLevel = 0.0f;
    std::uint32_t noiseRegister = 1;
    // Filter.
    TundrelRamp cutoff, damping, inputGain;
    std::array<TundrelFilterChannel, 2> filter{};
    std::array<TundrelEnvelope, 4> eg{};
    std::array<int, 2> mgSlot{};
    // Modulation sums per destination and the last contribution of MG1, MG2 and the 16 patch slots.
    std::array<std::int32_t, tg::kDestinations> accumulator{};
    std::array<float, tg::kDestinations> destination{};
    std::array<std::int32_t, 2 + tg::kPatchSlots> lastContribution{};
    std::array<std::int32_t, 2 + tg::kPatchSlots> lastTarget{};
    // The patch slots' settings (TundrelTG's count of their changes) under which every slot without a
    // source or a control last gave this voice its 0; 0 when none has.
    std::uint64_t patchesSettled = 0;
    TundrelRamp amp, sub;
};

} // namespace vesk::bramel::plugin::va
