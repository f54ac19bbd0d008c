// The app's wrappers as a table for tests that drive all of them the same way: limiter, hall reverb,
// pass-through, channel strip, mixer, and the tone-generator wrapper over a small sine source that
// keeps nothing on the heap.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/ChannelStrip.h"
#include "app/hosting/EffectBypass.h"
#include "app/hosting/MasteringLimiter.h"
#include "app/hosting/OrvaneSynth.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/ReverbSmoothHall.h"

namespace orvane::testsupport {

// A tone generator that renders a sine from its first parameter and keeps nothing on the heap.
struct QuietToneGenerator {
    static constexpr std::int32_t kNumParameters = 294;
    float level = 0.1f;
    float phase = 0.0f;
    std::size_t routed = 0;
    void RouteMessages(const std::vector<vesk::morv::MidiMessage>& m) { routed += m.size(); }
    void ProcessReplacing(float**, float** out, int frames) {
        for (int n = 0; n < frames; ++n, phase += 0.05f)
            out[0][n] = out[1][n] = level * std::sin(phase);
    }
    void SwitchTimbre() {}
    void SetSmoothSoundTransition(bool) {}
    void SetParameter(int i, float x) {
        if (i == 0)
            level = x;
    }
    float GetParameter(int i) const { return i == 0 ? level : 0.0f; }
    bool GetParameterDescription(int, vesk::morv::ParameterDescription&) { return false; }
    std::string GetParameterDisplay(int) const { return {}; }
    void SetHostTempo(float) {}
    void SetSampleRate(float) {}
    void SetMasterTune(float) {}
    void Resume() {}
    void Suspend() {}
    void GetChunk(const void*& data, std::size_t& size) {
        data = nullptr;
        size = 0;
    }
    void SetChunkAllData(const void*, std::size_t) {}
    void ResetToDefaults() {}
    std::string GetProgramName() const { return {}; }
    void SetProgramName(const std::string&) {}
    float GetStatus(int) const { return 0.0f; }
    void SetForcePoly(bool) {}
};

struct WrapperCase {
    const char* name;
    std::function<std::unique_ptr<vesk::morv::Generator<float>>()> make;
    float bound; // largest |output| allowed for any input
};

inline const std::vector<WrapperCase>& wrappers() {
    static const std::vector<WrapperCase> cases = {
        {"MasterLimiter",
         [] { return std::make_unique<vesk::effect::PluginEffect<vesk::effect::MasteringLimiter>>(); }, 1.0f},
        {"HallReverb",
         [] { return std::make_unique<vesk::effect::PluginEffect<vesk::effect::ReverbSmoothHall>>(); }, 1.0f},
        {"Bypass", [] { return std::make_unique<vesk::effect::PluginEffect<vesk::effect::EffectBypass>>(); },
         1e6f},
        {"ChannelStrip", [] { return std::make_unique<vesk::morv::ChannelStrip>(); }, 2.0f * 1e5f},
        {"GenericMixer", [] { return std::make_unique<vesk::morv::PXMixerPlugin>(); }, 1e6f},
        {"Synth", [] { return std::make_unique<vesk::bramel::OrvaneSynth<QuietToneGenerator>>(false); },
         1.0f},
    };
    return cases;
}

} // namespace orvane::testsupport
