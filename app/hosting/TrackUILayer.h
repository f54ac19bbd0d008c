// The screens' view of one instrument's sound: its knobs (descriptors) and the normalised value of
// each, reached through a backend. vesk::dspif::TrackUILayer is the screen-side object; the app's
// backend, vesk::uilayer::BramelTrackUILayer, reads and writes the instrument plug-in's macro controls.
//
// Threads: the screens use track UI layers on the main thread; the assignable control layer writes
// knobs from the engine's sequencer thread. Knob descriptors and the backend are set on the main
// thread before other threads use the layer. A knob write sets the control's values (atomics) and
// calls the generator's setParameter on the calling thread; the generator takes that from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/PluginMacroControllable.h"
#include "core/program/UIKnobInfo.h"

namespace vesk::dspif {

// How a track UI layer reaches the values behind its knobs.
class TrackUILayerBackend {
public:
    virtual ~TrackUILayerBackend() = default;

    // Normalised value of UI knob `index`.
    virtual float GetParameter(std::int32_t index) = 0;
    virtual void SetParameter(std::int32_t index, float value) = 0;
    // Value of macro control `controlIndex`.
    virtual float GetParameterDirect(std::int32_t controlIndex) = 0;
    virtual void SetParameterDirect(std::int32_t controlIndex, float value) = 0;
    virtual std::string GetName() = 0;
    // A live controller of the instrument (3 pitch bend, 4 modulation wheel).
    virtual float GetRealtimeControl(std::int32_t id) = 0;
};

class TrackUILayer {
public:
    // Macro control ids the panels write the wheels through, and the live controller ids they read.
    static constexpr std::int32_t kPitchBendControl = 316;
    static constexpr std::int32_t kModulationWheelControl = 317;
    static constexpr std::int32_t kRealtimePitchBend = 3;
    static constexpr std::int32_t kRealtimeModulationWheel = 4;

    TrackUILayer() = default;
    explicit TrackUILayer(std::vector<UIKnobInfo> knobs) : knobs_(std::move(knobs)) {}

    std::int32_t GetKnobCount() const { return static_cast<std::int32_t>(knobs_.size()); }
    // An empty descriptor for an index outside the knobs.
    UIKnobInfo GetKnobInfo(std::int32_t index) const;
    // Without backend: reads answer 0 and writes do nothing.
    float GetParameter(std::int32_t index) const;
    void SetParameter(std::int32_t index, float value);
    void SetParameterDirect(std::int32_t controlIndex, float value);
    float GetRealtimeControl(std::int32_t id) const;
    // Writes every knob's initial value, in index order.
    void ResetParameters();
    void SetKnobs(std::vector<UIKnobInfo> knobs) { knobs_ = std::move(knobs); }
    const std::vector<UIKnobInfo>& knobs() const { return knobs_; }
    // Not owned; null detaches.
    void SetBackend(TrackUILayerBackend* backend) { backend_ = backend; }
    TrackUILayerBackend* backend() const { return backend_; }

private:
    std::vector<UIKnobInfo> knobs_;
    TrackUILayerBackend* backend_ = nullptr;
};

// Track UI layers by instrument name; the map owns them.
using TrackUILayerTable = std::map<std::string, std::unique_ptr<TrackUILayer>>;

// The layer stored under `key`, made (no knobs, no backend) when missing. The same key always gives
// the same object.
TrackUILayer* GetOrCreateTrackUILayer(TrackUILayerTable& table, const std::string& key);

} // namespace vesk::dspif

namespace vesk::uilayer {

// The app's backend: knob i drives macro control indexMap[i] of the plug-in's macro controller (none
// when negative). Fixed knobs read 0 and ignore writes. Every write, ignored or not, ends by telling
// the controller's change observer. Indices outside the knobs or the controls read 0 and write nothing.
class BramelTrackUILayer : public vesk::dspif::TrackUILayerBackend {
public:
    static constexpr const char* kName = "----";

    // Not owned; must outlive the backend.
    BramelTrackUILayer(vesk::morv::AppPluginControllable* plugin, std::vector<vesk::dspif::UIKnobInfo> knobs,
                       std::vector<std::int32_t> indexMap);

    float GetParameter(std::int32_t index) override;
    void SetParameter(std::int32_t index, float value) override;
    float GetParameterDirect(std::int32_t controlIndex) override;
    void SetParameterDirect(std::int32_t controlIndex, float value) override;
    std::string GetName() override { return kName; }
    // The generator's status with `id` as selector.
    float GetRealtimeControl(std::int32_t id) override;

    vesk::morv::AppPluginControllable* plugin() const { return plugin_; }

private:
    // The macro control knob `index` drives; -1 for a fixed knob, no entry or a negative entry.
    std::int32_t controlOf_(std::int32_t index) const;
    bool hasControl_(std::int32_t controlIndex) const;
    void setControl_(std::int32_t controlIndex, float value);
    void notify_();

    vesk::morv::AppPluginControllable* plugin_;
    std::vector<vesk::dspif::UIKnobInfo> knobs_;
    std::vector<std::int32_t> indexMap_;
};

} // namespace vesk::uilayer
