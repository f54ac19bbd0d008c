/*
 * Leaves samples untouched and keeps no state in these overrides, so their call order does not
 * matter.
 */
#include "effects/framework/OrvaneFxBypass.h"

namespace vesk::bramel::effect {

void OrvaneFxBypass::Process(float**, unsigned) {}

int OrvaneFxBypass::SetParameter(int index, int value) {
    if (index == 2 || index == 3) {
        // Wraps rather than clamps: 128 gives 0, -1 gives 127.
        return value & 0x7F;
    }
    return 0;
}

void OrvaneFxBypass::Reset() {}

void OrvaneFxBypass::UpdateTimeConstants(bool) {}

void OrvaneFxBypass::HandleEvent(int) {}

} // namespace vesk::bramel::effect
