// Tunables shared by the instrument effect units (equalizers, electric-piano panel and cabinet, organ
// vibrato/chorus, rotary speaker), beyond the subsystem-wide ones of EffectConstants.h.
#pragma once

#include "effects/framework/EffectConstants.h"

namespace vesk::bramel::effect::instrumentfx {

/// The fixed engine rate the coefficient formulas of these units assume, in Hz (double for design).
inline constexpr double kEngineSampleRateHz = static_cast<double>(kEngineSampleRate);

/// A smoothed value closer than this to its target is set to the target at the end of a block, so
/// that glides toward zero end in an exact zero instead of a subnormal tail.
inline constexpr float kSettleEpsilon = 1e-9f;

/// Signal state whose magnitude falls below this is cleared at the end of a block: after the input
/// stops, filters reach exact silence instead of ringing on in subnormal numbers.
inline constexpr float kStateFlushThreshold = 1e-15f;

/// 2^-31 as a float: turns a signed 32-bit phase into -1..1.
inline constexpr float kPhaseToUnit = 4.656612873077392578125e-10f;

} // namespace vesk::bramel::effect::instrumentfx
