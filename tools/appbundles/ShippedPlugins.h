// The app's mixer and effect plug-ins whose program bundles the app ships, with the sound object of
// each (the instruments' bundles come from the factory tool).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/hosting/ChannelStrip.h"
#include "app/hosting/EffectBypass.h"
#include "app/hosting/MasteringLimiter.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/ReverbSmoothHall.h"

namespace orvane::tools::appbundles {

// The master limiter's levels in the shipped bundle, in its own steps of 0.1 dB. The app plays a single
// keyboard layer with its channel strip at full level (+6 dB) and its output stage 3.2 dB down (program
// volume 0 dB); a ceiling of -2.8 dB takes back the difference, so a program reaches the output at the
// level the plug-in plays it, and the threshold at full scale holds what the strip would push past it.
inline constexpr std::int32_t kShippedLimiterThreshold = 0;
inline constexpr std::int32_t kShippedLimiterCeiling = -28;

// Sets an integer parameter of a wrapped effect through its normalised value.
inline void setEffectStep(vesk::morv::Generator<float>& effect, std::int32_t index, std::int32_t value) {
    vesk::morv::ParameterDescription description;
    if (!effect.getParameterDescription(index, description) || description.maximum <= description.minimum)
        return;
    effect.setParameter(index,
                        (float(value) - description.minimum) / (description.maximum - description.minimum));
}

struct ShippedPlugin {
    const char* name;
    std::function<std::unique_ptr<vesk::morv::Generator<float>>()> make;
};

inline const std::vector<ShippedPlugin>& shippedPlugins() {
    using namespace vesk;
    static const std::vector<ShippedPlugin> plugins = {
        {"GenericMixer", [] { return std::make_unique<morv::PXMixerPlugin>(); }},
        {"ChannelStrip", [] { return std::make_unique<morv::ChannelStrip>(); }},
        {"MasterLimiter",
         [] {
             auto limiter = std::make_unique<effect::PluginEffect<effect::MasteringLimiter>>();
             setEffectStep(*limiter, effect::MasteringLimiter::kThreshold, kShippedLimiterThreshold);
             setEffectStep(*limiter, effect::MasteringLimiter::kOutCeiling, kShippedLimiterCeiling);
             return limiter;
         }},
        {"HallReverb", [] { return std::make_unique<effect::PluginEffect<effect::ReverbSmoothHall>>(); }},
        {"Bypass", [] { return std::make_unique<effect::PluginEffect<effect::EffectBypass>>(); }},
    };
    return plugins;
}

} // namespace orvane::tools::appbundles
