// Sizes, names and codes shared by the app's plug-in wrappers and the engine that drives them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::morv::hosting {

inline constexpr std::size_t kEventRingCapacity = 64; // timed parameter and macro events per plug-in
inline constexpr std::size_t kMidiRingCapacity = 8;   // timed program changes per plug-in
inline constexpr float kDefaultSampleRate = 44100.0f; // until the engine's registry sets its rate

// Plug-ins created under these names start disabled (the engine passes their audio through).
inline constexpr char kHallReverbName[] = "HallReverb";
inline constexpr char kMasterLimiterName[] = "MasterLimiter";

// Engine event posted when a generator has applied queued parameter changes (arguments: the
// plug-in's id on its track, 0).
inline constexpr std::int32_t kEventPluginParametersUpdated = 0x10000;

// Program changes are sent on this MIDI channel; the bank travels in data 1 (7 bits).
inline constexpr int kProgramChangeChannel = 1;

} // namespace vesk::morv::hosting
