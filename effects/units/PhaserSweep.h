// The sweep oscillator of the electric-piano phasers: a 32-bit phase that the audio thread advances by
// the increment the editing thread last wrote (one word, no lock), read as a 0..1 triangle; and the pull
// of a unit's shaped sweep toward its manual position.
#pragma once

#include "effects/units/ModulationFxConstants.h"

#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class PhaserSweep {
public:
    // Editing thread: the phase increment per sample (from the unit's speed table).
    void SetIncrement(std::int32_t increment) { increment_.store(increment, std::memory_order_relaxed); }
    std::int32_t Increment() const { return increment_.load(std::memory_order_relaxed); }

    // Audio thread: starts the cycle again at phase 0.
    void Restart() { phase_ = 0; }

    // Audio thread: advances the phase by `increment` (read once per block) and returns the triangle,
    // |phase| / 2^31.
    float Next(std::int32_t increment) {
        phase_ = modfx::WrapAdd(phase_, increment);
        return modfx::SignedPhaseMagnitude(phase_) * modfx::kPhaseToUnit;
    }

    // The shaped sweep moved toward manualShare^2 by depthComplement (0 keeps the sweep, 1 gives the
    // manual position).
    static float TowardManual(float shaped, float manualShare, float depthComplement) {
        const float manual2 = manualShare * manualShare;
        return shaped + (manual2 - shaped) * depthComplement;
    }

private:
    std::int32_t phase_ = 0;
    std::atomic<std::int32_t> increment_{0};
};

} // namespace vesk::bramel::effect
