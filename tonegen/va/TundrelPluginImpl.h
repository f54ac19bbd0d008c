// The state of the virtual-analogue plug-in, shared with the app's build of it (which adds the smooth
// sound transition between the two timbres): per-timbre tone generators, converters, buffers, insert
// slots and gains, the master slots, the transition fields, the fade and the stored parameters.
#pragma once

#include "effects/framework/OrvaneMultiEffect.h"
#include "tonegen/va/CConverter88_2kHz_To_44_1kHz.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelTG.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vesk::bramel::plugin::va {

struct TundrelPlugin::Impl {
    bool enableTransition = false;
    bool resumed = true;
    bool renderActive = false;
    std::int32_t renderState = 1;
    bool timbreRunning[2] = {false, false};
    std::uint64_t currentTimbre = 0;
    bool otherTimbreSounding = false;
    TundrelPlugin* owner = nullptr;
    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    std::vector<std::unique_ptr<TundrelTG>> toneGenerators;
    std::vector<std::int32_t> oversampling;
    std::vector<std::unique_ptr<CConverter88_2kHz_To_44_1kHz>> converters;
    std::vector<std::vector<float>> oversampledBuffers;
    std::vector<float> mixBuffer;
    std::vector<std::unique_ptr<effect::OrvaneMultiEffect>> insertEffects;
    std::unique_ptr<effect::OrvaneMultiEffect> modFx;
    std::unique_ptr<effect::OrvaneMultiEffect> ambiFx;
    std::vector<float> transitionBuffer;
    std::vector<std::pair<float, float>> timbreGains; // target, current
    float outputLevel = 1.0f;
    float fadeTarget = 0.0f, fadeValue = 0.0f, fadeStep = 0.0f;
    std::uint32_t fadeRemaining = 0;
    bool fading = false;
    float fadeSeconds = 1.0f;
    std::vector<float> parameters;
    std::int32_t parameterCount = kTundrelParameterCount;
    std::uint32_t blockCapacity = 0;

    TundrelTG* current() {
        return currentTimbre < toneGenerators.size() ? toneGenerators[currentTimbre].get() : nullptr;
    }
};

} // namespace vesk::bramel::plugin::va
