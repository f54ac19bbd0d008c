// "EP Effect" (effect type 2): the electric piano's panel (tone controls and tremolo) followed by its
// speaker cabinet, with the slot's eight edit values spread over the two.
#pragma once

#include <memory>

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/OrvaneFxEPCabinet.h"
#include "effects/units/OrvaneFxEPPanel.h"

namespace vesk::bramel::effect {

class OrvaneFxEPEffect : public OrvaneEffect {
public:
    enum : int {
        kType = 2,
        kLowGain = 3,
        kHighGain = 4,
        kTremoloType = 5,
        kTremoloSpeed = 6,
        kTremoloDepth = 7,
        kCabinetSwitch = 8,
        kDrive = 9
    };

    OrvaneFxEPEffect();
    ~OrvaneFxEPEffect() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;
    bool PassSilence(unsigned frames) override;

    OrvaneFxEPPanel& Panel() { return *panel_; }
    EPCabinetImpl::OrvaneFxEPCabinet& Cabinet() { return *cabinet_; }

private:
    std::unique_ptr<OrvaneFxEPPanel> panel_;
    std::unique_ptr<EPCabinetImpl::OrvaneFxEPCabinet> cabinet_;
};

} // namespace vesk::bramel::effect
