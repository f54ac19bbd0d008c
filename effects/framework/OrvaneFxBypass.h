// The unit that stands in for every effect type a slot does not offer: the block passes unchanged.
#pragma once

#include "effects/framework/OrvaneEffect.h"

namespace vesk::bramel::effect {

class OrvaneFxBypass final : public OrvaneEffect {
public:
    void Process(float** channels, unsigned frames) override;
    // Stores nothing: the value's low 7 bits for index 2 or 3, 0 for any other index.
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;
};

} // namespace vesk::bramel::effect
