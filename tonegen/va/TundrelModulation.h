// One slot of the modulation-generator pool: a step-sequenced MG shared by key-sync mode.
#pragma once

#include <cstdint>

namespace vesk::bramel::plugin::va {

struct TundrelModulation {
    std::int32_t useCount = 0;
    bool reset = false;
    int mg = 0;                   // 0 MG1, 1 MG2
    int keySync = 0;              // 0 Off, 1 Timbre, 2 Voice
    std::uint64_t lastUpdate = 0; // microseconds
    std::int32_t currentStep = -1;
    float phase = 1.0f;
    float speed = 0.0f; // steps per second
    float held = 0.0f;
    float next = 0.0f;
    float output = 0.0f;
    float speedModulation = 0.0f;
    bool passDone = false;
};

} // namespace vesk::bramel::plugin::va
