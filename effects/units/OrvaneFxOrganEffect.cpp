/*
 * Chains the vibrato and chorus unit into the rotary speaker and presents the pair as one effect.
 * Edits are routed to the unit that owns them under that unit's own ids, while resets, time
 * constants and events go to both. Audio is processed in place, so the speaker hears the vibrato's
 * output.
 */
#include "effects/units/OrvaneFxOrganEffect.h"

namespace vesk::bramel::effect {

OrvaneFxOrganEffect::OrvaneFxOrganEffect(FxMemoryAllocator* allocator)
    : vibratoChorus_(std::make_unique<OrvaneFxVibratoChorus>()),
      rotarySpeaker_(std::make_unique<OrvaneFxNewRotarySpeaker>(allocator)) {}

// The explicit resets release the vibrato first; left to the members' own destruction, the rotary
// speaker would go first, being declared last.
OrvaneFxOrganEffect::~OrvaneFxOrganEffect() {
    vibratoChorus_.reset();
    rotarySpeaker_.reset();
}

int OrvaneFxOrganEffect::SetParameter(int index, int value) {
    using Rotary = OrvaneFxNewRotarySpeaker;
    // The return value is the owning unit's own answer; an unknown index changes nothing and gives
    // 0.
    switch (index) {
    case kVibratoPreset:
        return vibratoChorus_->SetParameter(OrvaneFxVibratoChorus::kPresetId, value);
    case kVibratoWetDry:
        return vibratoChorus_->SetParameter(OrvaneFxVibratoChorus::kWetDryId, value);
    case kDriveSwitch:
        return rotarySpeaker_->SetParameter(Rotary::kDriveSwitchId, value);
    case kDriveGain:
        return rotarySpeaker_->SetParameter(Rotary::kDriveGainId, value);
    case kDriveLevel:
        return rotarySpeaker_->SetParameter(Rotary::kDriveLevelId, value);
    case kDriveTone:
        return rotarySpeaker_->SetParameter(Rotary::kDriveToneId, value);
    case kSpeakerSimulator:
        return rotarySpeaker_->SetParameter(Rotary::kSimulatorId, value);
    case kRotorSpeed:
        return rotarySpeaker_->SetParameter(Rotary::kSpeedId, value);
    default:
        return 0;
    }
}

// The block's timed messages are neither consumed here nor handed to the two parts.
void OrvaneFxOrganEffect::Process(float** channels, unsigned frames) {
    vibratoChorus_->Process(channels, frames);
    rotarySpeaker_->Process(channels, frames);
}

// The vibrato gives the rotary speaker +0 while both hold silence.
bool OrvaneFxOrganEffect::PassSilence(unsigned frames) {
    // Both units are asked before either is moved. Advancing one and then returning false would
    // move its modulation a second time when the same block goes through Process.
    if (!vibratoChorus_->HoldsSilence() || !rotarySpeaker_->HoldsSilence())
        return false;
    vibratoChorus_->AdvanceOverSilence(frames);
    rotarySpeaker_->AdvanceOverSilence(frames);
    return true;
}

void OrvaneFxOrganEffect::Reset() {
    vibratoChorus_->Reset();
    rotarySpeaker_->Reset();
}

void OrvaneFxOrganEffect::UpdateTimeConstants(bool immediate) {
    vibratoChorus_->UpdateTimeConstants(immediate);
    rotarySpeaker_->UpdateTimeConstants(immediate);
}

void OrvaneFxOrganEffect::HandleEvent(int code) {
    vibratoChorus_->HandleEvent(code);
    rotarySpeaker_->HandleEvent(code);
}

} // namespace vesk::bramel::effect
