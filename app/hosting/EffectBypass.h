// The app's pass-through effect ("Bypass"): copies its stereo input to its output. No parameters, no
// state, an empty chunk.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/hosting/EffectParameterInfo.h"

namespace vesk::effect {

class EffectBypass {
public:
    virtual ~EffectBypass() = default;
    virtual std::int32_t GetBufferSize() const { return 0; }
    virtual const char* GetName() const { return "Bypass"; }
    virtual std::int32_t GetNumParameters() const { return 0; }

    // Every index answers the placeholder row "---", 0, 0, 0.
    const EffectParameterInfo* GetParameterInfo(std::int32_t) const { return &kPlaceholder; }
    std::int32_t SetParameter(std::int32_t, std::int32_t) { return 0; }
    std::int32_t GetParameter(std::int32_t) const { return 0; }

    void Process(float* const* inputs, float* const* outputs, std::uint32_t frames) {
        for (int channel = 0; channel < 2; ++channel) {
            if (inputs[channel] != outputs[channel]) {
                std::memmove(outputs[channel], inputs[channel], frames * sizeof(float));
            }
        }
    }

private:
    static constexpr EffectParameterInfo kPlaceholder{"---", 0, 0, 0};
};

} // namespace vesk::effect
