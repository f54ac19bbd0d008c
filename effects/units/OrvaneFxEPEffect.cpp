#include "effects/units/OrvaneFxEPEffect.h"

namespace vesk::bramel::effect {

namespace {
// The reed cabinet (type 2) goes with the reed panel; both tine cabinets with the tine panel.
constexpr int kReedCabinetType = 2;
constexpr int kPanelTineValue = 0;
constexpr int kPanelReedValue = 127;
} // namespace

OrvaneFxEPEffect::OrvaneFxEPEffect()
    : panel_(std::make_unique<OrvaneFxEPPanel>()),
      cabinet_(std::make_unique<EPCabinetImpl::OrvaneFxEPCabinet>()) {}

OrvaneFxEPEffect::~OrvaneFxEPEffect() {
    panel_.reset();
    cabinet_.reset();
}

int OrvaneFxEPEffect::SetParameter(int index, int value) {
    using Cabinet = EPCabinetImpl::OrvaneFxEPCabinet;
    switch (index) {
    case kType: {
        const int type = cabinet_->SetParameter(Cabinet::kType, value);
        panel_->SetParameter(OrvaneFxEPPanel::kPanelType,
                             type == kReedCabinetType ? kPanelReedValue : kPanelTineValue);
        return value;
    }
    case kLowGain:
        return panel_->SetParameter(OrvaneFxEPPanel::kLowGain, value);
    case kHighGain:
        return panel_->SetParameter(OrvaneFxEPPanel::kHighGain, value);
    case kTremoloType:
        return panel_->SetParameter(OrvaneFxEPPanel::kTremoloType, value);
    case kTremoloSpeed:
        return panel_->SetParameter(OrvaneFxEPPanel::kTremoloSpeed, value);
    case kTremoloDepth:
        return panel_->SetParameter(OrvaneFxEPPanel::kTremoloDepth, value);
    case kCabinetSwitch:
        return cabinet_->SetParameter(Cabinet::kMix, value);
    case kDrive:
        return cabinet_->SetParameter(Cabinet::kDrive, value);
    default:
        return value;
    }
}

// The block's timed messages are neither consumed here nor handed to the two parts.
void OrvaneFxEPEffect::Process(float** channels, unsigned frames) {
    panel_->Process(channels, frames);
    cabinet_->Process(channels, frames);
}

// The panel gives the cabinet +0 while both hold silence: only the modulators and glides move.
bool OrvaneFxEPEffect::PassSilence(unsigned frames) {
    if (!panel_->HoldsSilence() || !cabinet_->HoldsSilence())
        return false;
    panel_->AdvanceOverSilence(frames);
    cabinet_->AdvanceOverSilence(frames);
    return true;
}

void OrvaneFxEPEffect::Reset() {
    panel_->Reset();
    cabinet_->Reset();
}

void OrvaneFxEPEffect::UpdateTimeConstants(bool immediate) {
    panel_->UpdateTimeConstants(immediate);
    cabinet_->UpdateTimeConstants(immediate);
}

void OrvaneFxEPEffect::HandleEvent(int code) {
    panel_->HandleEvent(code);
    cabinet_->HandleEvent(code);
}

} // namespace vesk::bramel::effect
