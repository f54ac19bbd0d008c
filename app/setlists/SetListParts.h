// What the set-list manager drives, as small interfaces: a keyboard layer's program layer, the engine
// and its sequencer, the assignable control layer's damper switches, and the song audio player. The app
// binds them to the real program layers, engine and control layer (SetListAppBinding); tests bind fakes.
// One typed converter keeps the three numberings of the keyboard layers apart.
#pragma once

#include "core/program/BramelInstrumentType.h"
#include "core/program/TotalDescriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::bramel {

// The two keyboard layers, and how each component numbers them.
enum class KeyboardLayer { First, Second };

struct LayerNumbering {
    // Song-field operations: 1 names keyboard layer 2, any other value keyboard layer 1.
    static constexpr KeyboardLayer fromSetListLayer(int layer) {
        return layer == 1 ? KeyboardLayer::Second : KeyboardLayer::First;
    }
    static constexpr int setListLayer(KeyboardLayer layer) { return layer == KeyboardLayer::Second ? 1 : 0; }
    // The assignable control layer: 0 keyboard layer 1, 1 keyboard layer 2.
    static constexpr int assignableIndex(KeyboardLayer layer) {
        return layer == KeyboardLayer::First ? 0 : 1;
    }
    // The engine and its sequencer: 1 keyboard layer 1, 0 keyboard layer 2.
    static constexpr int engineLayer(KeyboardLayer layer) { return layer == KeyboardLayer::First ? 1 : 0; }
};

// The program layer of one keyboard layer.
class SetListProgramLayer {
public:
    virtual ~SetListProgramLayer() = default;
    virtual BramelInstrumentType GetCurrentInstrument() const = 0;
    virtual vesk::uilayer::TotalDescriptor GetCurrentProgramDescriptor() const = 0;
    // Entries of the instrument's factory-program filter.
    virtual std::int32_t GetFactoryProgramCount(BramelInstrumentType instrument) const = 0;
    // An empty descriptor outside the filter.
    virtual vesk::uilayer::TotalDescriptor GetFactoryProgramDescriptor(BramelInstrumentType instrument,
                                                                       std::int32_t index) const = 0;
    // Loads entry `index` of the instrument's factory-program filter (nothing outside it).
    virtual void LoadFactoryProgram(BramelInstrumentType instrument, std::int32_t index) = 0;
    virtual void LoadProgramByDescriptor(const vesk::uilayer::TotalDescriptor& descriptor,
                                         const std::vector<float>& knobValues) = 0;
    virtual void SetLayerLevel(float level) = 0;
    virtual void EnableLayer() = 0;
    virtual void DisableLayer() = 0;
};

// The engine, numbered as the engine numbers its layers.
class SetListEngine {
public:
    virtual ~SetListEngine() = default;
    virtual void SetProgramVolume(float decibels) = 0;
    virtual void SetProgramBoost(bool on) = 0;
    virtual bool IsLayerEnabled(int engineLayer) = 0;
    virtual void SetLayerOctave(int engineLayer, int octave) = 0;
    // Low byte the lowest note, high byte the highest.
    virtual void SetLayerKeyRange(int engineLayer, std::uint16_t range) = 0;
    virtual void SetSplitMode(bool split) = 0;
    virtual void AssignTrackToLayer(const std::string& trackName, int engineLayer) = 0;
    virtual std::uint64_t HostTime() = 0;
    virtual void SendMidiToTrack(const std::string& trackName, std::uint64_t hostTime,
                                 const std::vector<std::uint8_t>& bytes) = 0;
    // The sequencer.
    virtual void SetLayerMidiChannel(int engineLayer, int channelRule) = 0;
    virtual void SetLayerChannelMode(bool on) = 0;
};

// The damper switches of the assignable control layer, by its own index (0 or 1).
class SetListAssignableLayer {
public:
    virtual ~SetListAssignableLayer() = default;
    virtual void SetDamperEnabled(int index, bool enabled) = 0;
    virtual bool IsDamperEnabled(int index) const = 0;
};

// What the manager asks of the song audio player: its track is dropped before another song or set list
// becomes current.
class AudioPlayerManager {
public:
    virtual ~AudioPlayerManager() = default;
    virtual bool hasPlayer() const = 0;
    virtual void removePlayer() = 0;
};

} // namespace vesk::bramel
