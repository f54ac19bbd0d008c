// One row per effect type. To add a unit: include its header below (keep the includes sorted) and replace
// the `nullptr` of its row with BuildUnit<Class> or BuildWith<&createX>. Rows are kept apart by their
// comment lines so that units added on different branches merge without conflicts.
#include "effects/framework/EffectUnitFactoryTable.h"

#include "effects/OrvaneFxTestTone.h"
#include "effects/PeakingEQ.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/BassAmpEffectDsp.h"
#include "effects/units/Decimator.h"
#include "effects/units/OrvaneFxAmbrev.h"
#include "effects/units/OrvaneFxBpmSyncDelay.h"
#include "effects/units/OrvaneFxChorusFlanger.h"
#include "effects/units/OrvaneFxClavEQ.h"
#include "effects/units/OrvaneFxEPChorus.h"
#include "effects/units/OrvaneFxEPEffect.h"
#include "effects/units/OrvaneFxEPOrangePhaser.h"
#include "effects/units/OrvaneFxEPSmallPhaser.h"
#include "effects/units/OrvaneFxEPTarnWah.h"
#include "effects/units/OrvaneFxEQ.h"
#include "effects/units/OrvaneFxLumbrel.h"
#include "effects/units/OrvaneFxOrbiskFilter.h"
#include "effects/units/OrvaneFxOrganEffect.h"
#include "effects/units/OrvaneFxQuentaEffects.h"
#include "effects/units/OrvaneFxStereoCompressor.h"
#include "effects/units/OrvaneFxStereoModDelay.h"
#include "effects/units/OrvaneFxTalkingModulator.h"
#include "effects/units/OrvaneFxTapeEcho.h"
#include "effects/units/OrvaneFxToneEQ.h"
#include "effects/units/Q40700Autopan.h"
#include "effects/units/Q40700Distortion.h"
#include "effects/units/Q40700Drive.h"
#include "effects/units/Q40700Tremolo.h"
#include "effects/units/Ringmod.h"
#include "effects/units/SansAmpDistortion.h"

namespace vesk::bramel::effect {

namespace {

const EffectUnitFactory sm_unitFactories[kEffectTypeCount] = {
    // 0 "Bypass": OrvaneFxBypass (always a bypass)
    nullptr,
    // 1 "3-Band Piano EQ": ToneEQImpl::OrvaneFxToneEQ
    &BuildUnit<ToneEQImpl::OrvaneFxToneEQ>,
    // 2 "EP Effect": OrvaneFxEPEffect
    &BuildUnit<OrvaneFxEPEffect>,
    // 3 "Organ Effect": OrvaneFxOrganEffect (pool; its constructor takes the allocator's address)
    [](const EffectUnitBuild& build) -> OrvaneEffect* { return new OrvaneFxOrganEffect(&build.allocator); },
    // 4 "4-Band Clav EQ": ClavEQImpl::OrvaneFxClavEQ
    &BuildUnit<ClavEQImpl::OrvaneFxClavEQ>,
    // 5 "EP Red Comp": StereoCompressorImpl::OrvaneFxStereoCompressor
    &BuildUnit<StereoCompressorImpl::OrvaneFxStereoCompressor>,
    // 6 "2Band EQ": OrvaneFxEQ
    &BuildUnit<OrvaneFxEQ>,
    // 7 "Peaking EQ": createPeakingEq
    &BuildWith<&createPeakingEq>,
    // 8 "LPF": OrvaneFxOrbiskFilter (argument: filter mode 0)
    &BuildUnit<OrvaneFxOrbiskFilter>,
    // 9 "HPF": OrvaneFxOrbiskFilter (argument: filter mode 1)
    &BuildUnit<OrvaneFxOrbiskFilter>,
    // 10 "BPF": OrvaneFxOrbiskFilter (argument: filter mode 2)
    &BuildUnit<OrvaneFxOrbiskFilter>,
    // 11 "EP Tarn Wah": EPTarnWahImpl::OrvaneFxEPTarnWah
    &BuildUnit<EPTarnWahImpl::OrvaneFxEPTarnWah>,
    // 12 "Talking Mod": OrvaneFxTalkingModulator
    &BuildUnit<OrvaneFxTalkingModulator>,
    // 13 "Decimator": createDecimator
    &BuildWith<&createDecimator>,
    // 14 "Drive": createDriver
    &BuildWith<&createDriver>,
    // 15 "Distortion": createDistortion
    &BuildWith<&createDistortion>,
    // 16 "Tube Drive": OrvaneFxLumbrel
    &BuildUnit<OrvaneFxLumbrel>,
    // 17 "Amp Simulator": BassAmpEffectDsp (argument: amplifier mode 0 or 1)
    &BuildUnit<BassAmpEffectDsp>,
    // 18 "Chorus/Flanger": OrvaneFxChorusFlanger
    &BuildUnit<OrvaneFxChorusFlanger>,
    // 19 "EP Chorus": OrvaneFxEPChorus (pool)
    &BuildUnit<OrvaneFxEPChorus>,
    // 20 "Marquin Chorus": OrvaneFxQuentaEffects (argument: effect kind 1)
    &BuildUnit<OrvaneFxQuentaEffects>,
    // 21 "Marquin Phase": OrvaneFxQuentaEffects (argument: effect kind 2)
    &BuildUnit<OrvaneFxQuentaEffects>,
    // 22 "Marquin Ensemble": OrvaneFxQuentaEffects (argument: effect kind 3)
    &BuildUnit<OrvaneFxQuentaEffects>,
    // 23 "EP Small Phaser": OrvaneFxEPSmallPhaser
    &BuildUnit<OrvaneFxEPSmallPhaser>,
    // 24 "EP Orange Phaser": OrvaneFxEPOrangePhaser
    &BuildUnit<OrvaneFxEPOrangePhaser>,
    // 25 "Tremolo": createTremolo
    &BuildWith<&createTremolo>,
    // 26 "Auto Pan": createAutopan
    &BuildWith<&createAutopan>,
    // 27 "Ring Mod": createRingMod
    &BuildWith<&createRingMod>,
    // 28 "Delay": OrvaneFxStereoModDelay (argument: delay kind 1; pool)
    &BuildUnit<OrvaneFxStereoModDelay>,
    // 29 "Ping Pong Delay": OrvaneFxStereoModDelay (argument: delay kind 2; pool)
    &BuildUnit<OrvaneFxStereoModDelay>,
    // 30 "Mod Delay": OrvaneFxStereoModDelay (argument: delay kind 3; pool)
    &BuildUnit<OrvaneFxStereoModDelay>,
    // 31 "Tape Echo": TapeEchoImpl::OrvaneFxTapeEcho (pool)
    &BuildUnit<TapeEchoImpl::OrvaneFxTapeEcho>,
    // 32 "Room Reverb": AmbrevImpl::OrvaneFxAmbrev (argument: reverb kind 1; pool)
    &BuildUnit<AmbrevImpl::OrvaneFxAmbrev>,
    // 33 "Chamber Reverb": AmbrevImpl::OrvaneFxAmbrev (argument: reverb kind 2; pool)
    &BuildUnit<AmbrevImpl::OrvaneFxAmbrev>,
    // 34 "Hall Reverb": AmbrevImpl::OrvaneFxAmbrev (argument: reverb kind 3; pool)
    &BuildUnit<AmbrevImpl::OrvaneFxAmbrev>,
    // 35 "Reserved 1": OrvaneFxBpmSyncDelay (pool)
    &BuildUnit<OrvaneFxBpmSyncDelay>,
    // 36 "DI/Driver": SansAmpDistortion
    &BuildUnit<SansAmpDistortion>,
    // 37 "Reserved 3": always a bypass
    nullptr,
    // 38 "Reserved 4": always a bypass
    nullptr,
    // 39 "Reserved 5": always a bypass
    nullptr,
    // 40 "Reserved 6": always a bypass
    nullptr,
    // 41 "Reserved 7": always a bypass
    nullptr,
    // 42 "Reserved 8": always a bypass
    nullptr,
    // 43 "Reserved 9": always a bypass
    nullptr,
    // 44 "Reserved 10": always a bypass
    nullptr,
    // 45 "Test Tone": TestToneImpl::OrvaneFxTestTone
    &BuildUnit<TestToneImpl::OrvaneFxTestTone>,
};

// The amplifier unit's value texts: &BassAmpEffectDsp::GetParameterValueExpression once it exists.
const EffectUnitFactoryTable::ValueTextFunction sm_ampSimulatorValueText =
    &BassAmpEffectDsp::GetParameterValueExpression;

} // namespace

EffectUnitFactory EffectUnitFactoryTable::FactoryFor(int type) {
    if (type <= 0 || type > kMaxEffectType) {
        return nullptr;
    }
    return sm_unitFactories[type];
}

EffectUnitFactoryTable::ValueTextFunction EffectUnitFactoryTable::AmpSimulatorValueText() {
    return sm_ampSimulatorValueText;
}

} // namespace vesk::bramel::effect
