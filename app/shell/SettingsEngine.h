// The engine operations the global settings apply. The app's engine implements them; the sequencer
// operations do nothing while the engine has no sequencer host.
#pragma once

#include "app/engine/VelocityCurveBase.h"

#include <cstdint>
#include <memory>

namespace vesk::bramel {

class SettingsEngine {
public:
    virtual ~SettingsEngine() = default;

    // Installs the curve in the render core; the engine owns it from here on.
    virtual void SetVelocityCurve(std::unique_ptr<VelocityCurveBase> curve) = 0;
    virtual void SetMasterTune(float hertz) = 0;
    virtual void SetTranspose(int semitones) = 0;
    virtual void SetMonoMix(bool mono) = 0;
    virtual void SetSmoothSoundTransitionEnabled(bool enabled) = 0;

    // 0 omni, 1 to 16 a channel.
    virtual void SetMidiChannel(int channel) = 0;
    // 0 Internal, 1 External, 2 Auto.
    virtual void SetSyncMode(int mode) = 0;
    virtual void SetTempo(std::uint64_t hostTime, float beatsPerMinute) = 0;
};

} // namespace vesk::bramel
