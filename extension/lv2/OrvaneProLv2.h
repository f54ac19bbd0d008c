// Orvane Pro as an LV2 instrument: a thin wrapper that translates LV2 ports, atoms, presets and state
// into calls on the instrument audio unit (OrvaneAudioUnit) and back. It holds no sound or program
// logic of its own.
//
// Ports: 0 "control" (atom input: MIDI, patch:Set / patch:Get of the 68 public parameters, time:Position
// for the tempo), 1 "notify" (atom output: patch:Set of all 68 values after instantiation, a state
// restore, a program change and a patch:Get, and of every value that changed since, including changes a
// learnt controller makes), 2 and 3 the stereo audio output, 4 the host's free-wheeling flag: while it
// is set (an export, a render faster than real time) the sample streaming waits for every read a note
// needs instead of keeping a deadline, so no note of an offline render sounds silent.
//
// Threads: the host's run() is the unit's render thread; it allocates nothing, takes no waiting lock,
// touches no file and leaves the thread's scheduling as the host set it: program loads run on the
// unit's own loader thread, which run() hands them to; a preset or state restore goes through the
// unit's state methods on the host's state thread. The unit's main-thread work (announcing a program
// change, saving learnt controller bindings) runs on the host's worker thread, scheduled from run()
// through the worker extension; a host without it gets a service thread of the instance's own. The
// threads the engine shares between instances (sample readers, the collection of decoded samples) end
// with the module's last instance, so none runs on in the module after the host unloads it.
//
// State: a restore takes what the saved state holds that can be read; what it cannot read, and what it
// had to clamp into range, is said in one line through the host's log (log:log), or on the standard
// error where the host has none, and in the window's status line.
//
// Failures: an instance that cannot start (a sample rate outside the unit's range, content that does
// not load) says why as a log:Error line before instantiate returns null. Control events past the 4096
// one run takes are counted on the run thread, which neither logs nor allocates, and said as one
// log:Warning line by the worker (or the service thread) afterwards.
//
// Content: the plug-in's resources (instrument folders, the built-in sound data) live in "resources"
// inside the bundle, and the container (the synthesizer's sample sets in "content/Expansion", user
// programs and learnt bindings) is "content"; both are found from the bundle path the host gives and
// handed down, never put into the environment, so a copied bundle works, also next to the original in
// one process. ORVANE_APP_GROUP_DIR, when set, names another container.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::lv2 {

inline constexpr const char* kPluginUri = "urn:orvane:pro";
inline constexpr const char* kParameterUriPrefix = "urn:orvane:pro#param";
inline constexpr const char* kPresetUriPrefix = "urn:orvane:pro#preset-";
// State keys: the program layer's documents, and the factory preset a preset selects.
inline constexpr const char* kKernelDataUri = "urn:orvane:pro#kernelData";
inline constexpr const char* kGlobalDataUri = "urn:orvane:pro#globalData";
inline constexpr const char* kFactoryPresetUri = "urn:orvane:pro#factoryPreset";

inline constexpr std::uint32_t kControlPort = 0;
inline constexpr std::uint32_t kNotifyPort = 1;
inline constexpr std::uint32_t kLeftPort = 2;
inline constexpr std::uint32_t kRightPort = 3;
// The host's free-wheeling flag (an offline render: every sample read is waited for).
inline constexpr std::uint32_t kFreeWheelPort = 4;

// Folders inside the bundle.
inline constexpr const char* kResourceFolder = "resources";
inline constexpr const char* kContentFolder = "content";

inline std::string ParameterUri(std::uint64_t address) {
    return kParameterUriPrefix + std::to_string(address);
}
inline std::string PresetUri(std::int64_t number) {
    return kPresetUriPrefix + std::to_string(number);
}

} // namespace orvane::lv2
