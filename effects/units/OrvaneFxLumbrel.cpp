/*
 * Bends each sample along an exponential curve, blends the result with the input by a wet share
 * and scales it by an output level. SetParameter turns an edit value into target words; Process
 * reads those once per block and glides drive_, wet_ and levelGain_ toward them on each frame,
 * with both channels sharing the three values.
 */
#include "effects/units/OrvaneFxLumbrel.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

// Both branches meet at 0 for u = 0; u = 0.1 gives 0.755 * (1 - exp(-0.6)), about 0.341.
float OrvaneFxLumbrel::Saturate(float u) {
    return u >= 0.0f ? kPositiveCeiling * (1.0f - std::exp(-kCurve * u))
                     : kNegativeCeiling * (std::exp(kCurve * u) - 1.0f);
}

int OrvaneFxLumbrel::SetParameter(int index, int value) {
    const int v = value & 127;
    if (index == kTubeGain) {
        tubeGain_.store(v, std::memory_order_relaxed);
        // One value sets drive and wet share: 127 gives drive 0.25, a slope of 12 * 0.25 = 3 in
        // Process, and wet share 1.
        driveTarget_.store(static_cast<float>(v) * kDrivePerValue, std::memory_order_relaxed);
        wetTarget_.store(static_cast<float>(v) / 127.0f, std::memory_order_relaxed);
        return v;
    }
    if (index == kLevel) {
        level_.store(v, std::memory_order_relaxed);
        // Squaring makes low settings finer: 64 gives about 0.254 rather than 0.504.
        levelTarget_.store(static_cast<float>(v * v) * kLevelPerSquare, std::memory_order_relaxed);
        return v;
    }
    return 0;
}

void OrvaneFxLumbrel::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxLumbrel::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    const float driveTarget = driveTarget_.load(std::memory_order_relaxed);
    const float wetTarget = wetTarget_.load(std::memory_order_relaxed);
    const float levelTarget = levelTarget_.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        drive_ += (driveTarget - drive_) * kGlide;
        wet_ += (wetTarget - wet_) * kGlide;
        levelGain_ += (levelTarget - levelGain_) * kGlide;
        const float slope = kDriveToSlope * drive_;
        for (int ch = 0; ch < 2; ++ch) {
            const float x = channels[ch][i];
            const float s = Saturate(slope * x);
            const float y = std::clamp(x + (s - x) * wet_, -1.0f, 1.0f);
            channels[ch][i] = std::clamp(y * levelGain_, -1.0f, 1.0f);
        }
    }
    modfx::Settle(drive_, driveTarget);
    modfx::Settle(wet_, wetTarget);
    modfx::Settle(levelGain_, levelTarget);
}

} // namespace vesk::bramel::effect
