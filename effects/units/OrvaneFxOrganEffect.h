// "Organ Effect" (effect type 3): the organ's vibrato and chorus followed by its rotary speaker, with
// the slot's eight edit values spread over the two. "RS Speed" selects stop (0), slow (64) or fast (127).
#pragma once

#include <memory>

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/OrvaneFxNewRotarySpeaker.h"
#include "effects/units/OrvaneFxVibratoChorus.h"

namespace vesk::bramel::effect {

class OrvaneFxOrganEffect : public OrvaneEffect {
public:
    enum : int {
        kVibratoPreset = 2,
        kVibratoWetDry = 3,
        kDriveSwitch = 4,
        kDriveGain = 5,
        kDriveLevel = 6,
        kDriveTone = 7,
        kSpeakerSimulator = 8,
        kRotorSpeed = 9
    };

    explicit OrvaneFxOrganEffect(FxMemoryAllocator* allocator);
    ~OrvaneFxOrganEffect() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;
    bool PassSilence(unsigned frames) override;

    OrvaneFxVibratoChorus& VibratoChorus() { return *vibratoChorus_; }
    OrvaneFxNewRotarySpeaker& RotarySpeaker() { return *rotarySpeaker_; }

private:
    std::unique_ptr<OrvaneFxVibratoChorus> vibratoChorus_;
    std::unique_ptr<OrvaneFxNewRotarySpeaker> rotarySpeaker_;
};

} // namespace vesk::bramel::effect
