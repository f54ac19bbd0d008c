// The app's mixer and effect plug-ins whose program bundles the app ships, with the sound object of
// each (the instruments' bundles come from the factory tool).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/hosting/ChannelStrip.h"
#include "app/hosting/EffectBypass.h"
#include "app/hosting/MasteringLimiter.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/ReverbSmoothHall.h"

namespace orvane::tools::appbundles {

struct ShippedPlugin {
    const char* name;
    std::function<std::unique_ptr<vesk::morv::Generator<float>>()> make;
};

inline const std::vector<ShippedPlugin>& shippedPlugins() {
    using namespace vesk;
    static const std::vector<ShippedPlugin> plugins = {
        {"GenericMixer", [] { return std::make_unique<morv::PXMixerPlugin>(); }},
        {"ChannelStrip", [] { return std::make_unique<morv::ChannelStrip>(); }},
        {"MasterLimiter", [] { return std::make_unique<effect::PluginEffect<effect::MasteringLimiter>>(); }},
        {"HallReverb", [] { return std::make_unique<effect::PluginEffect<effect::ReverbSmoothHall>>(); }},
        {"Bypass", [] { return std::make_unique<effect::PluginEffect<effect::EffectBypass>>(); }},
    };
    return plugins;
}

} // namespace orvane::tools::appbundles
