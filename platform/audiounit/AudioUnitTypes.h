// Plain data of our audio-unit API: what identifies a unit, the time stamp and buffers of a render call,
// the time-stamped events a host hands a render call, stream formats, presets and the saved state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvane::platform::audiounit {

// Four-character code as a big-endian 32-bit number ("aumu" -> 0x61756D75).
constexpr std::uint32_t FourCharCode(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// What a host asks for and a unit is: its type (an instrument is "aumu"), subtype and maker codes.
struct ComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t version = 0;
};

inline constexpr std::uint32_t kComponentTypeMusicDevice = FourCharCode("aumu");

// Time of a render call: the position of its first frame in host frames, and the host clock (ns).
struct AudioTimeStamp {
    double sampleTime = 0.0;
    std::uint64_t hostTime = 0;
};

// One non-interleaved channel of 32-bit float samples. A null `data` asks the unit to render into
// memory of its own and point `data` at it.
struct AudioBuffer {
    std::uint32_t numberChannels = 1;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

inline constexpr std::uint32_t kMaxBuffersPerList = 8;

struct AudioBufferList {
    std::uint32_t numberBuffers = 0;
    AudioBuffer buffers[kMaxBuffersPerList];
};

struct StreamFormat {
    double sampleRate = 44100.0;
    std::uint32_t channelCount = 2;
};

// Event sample time that means "at the start of the next render call".
inline constexpr std::int64_t kEventImmediate = -4294967296LL;

enum class RenderEventType : std::uint8_t { Parameter = 1, ParameterRamp = 2, MIDI = 8, MIDISysEx = 9 };

// One event of a render call's list; `next` links the list in time order. `eventSampleTime` is in host
// frames on the time stamps' scale.
struct RenderEvent {
    const RenderEvent* next = nullptr;
    std::int64_t eventSampleTime = 0;
    RenderEventType eventType = RenderEventType::MIDI;
    // Parameter and ramp events.
    std::uint64_t parameterAddress = 0;
    float value = 0.0f;
    std::uint32_t rampDurationSampleFrames = 0;
    // MIDI events: up to three bytes. SysEx events point at their bytes instead.
    std::uint8_t cable = 0;
    std::uint16_t length = 0;
    std::uint8_t data[3] = {0, 0, 0};
    const std::uint8_t* sysExData = nullptr;
};

// Asked by a unit during a render call for the host's tempo (beats per minute) and position. Any
// pointer may be null (not wanted). Answers false when the host has no musical context.
using MusicalContextBlock =
    std::function<bool(double* currentTempo, double* timeSignatureNumerator,
                       std::int64_t* timeSignatureDenominator, double* currentBeatPosition)>;

// A preset: factory presets have a number of 0 and up, user presets a negative one.
struct Preset {
    std::int64_t number = 0;
    std::string name;
};

// A unit's saved state: named byte strings.
using StateDictionary = std::map<std::string, std::vector<std::uint8_t>>;

} // namespace orvane::platform::audiounit
