// Names and limits of the app process: the Settings-pane keys, the voice-limit rules, the preinstalled
// documents, the launch-mode URLs and the life-cycle pauses.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace vesk::morv::shell {

// Settings-pane values (standard user defaults).
inline constexpr const char* kDisableAutoLockKey = "disable_auto_lock";      // bool, YES when absent
inline constexpr const char* kKnobGestureKey = "knob_gesture";               // 1 = rotary, else vertical drag
inline constexpr const char* kMaxVoiceNumKey = "max_voice_num";              // voice limit
inline constexpr const char* kEnableMidiCiKey = "enable_midi_ci";            // bool, YES when absent
inline constexpr const char* kBackgroundAudioKey = "background_audio";       // bool, NO when absent
inline constexpr const char* kApplicationVersionKey = "application_version"; // written for display
inline constexpr std::int64_t kRotaryKnobGesture = 1;

// Bundle information keys.
inline constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kBuildVersionKey = "CFBundleVersion";

// Voice limit: multiples of 8 from 32 to 112; any other number gives 72 and 0 the device default.
inline constexpr std::int64_t kMinVoices = 32;
inline constexpr std::int64_t kMaxVoices = 112;
inline constexpr std::int64_t kVoiceStep = 8;
inline constexpr std::int64_t kInvalidVoiceFallback = 72;
// Device generation of every machine this program runs on: its model identifier names neither a
// tablet nor a phone.
inline constexpr int kHostDeviceGeneration = 0;

// Preinstalled documents: the bundle folder they come from, their extension, and the marker in
// Documents whose presence means they were copied once.
inline constexpr const char* kPreinstalledFolder = "preinstalled";
inline constexpr const char* kPreinstalledExtension = "plist";
inline constexpr const char* kPreinstalledMarker = "project_indice.plist";

// Life cycle.
inline constexpr std::chrono::milliseconds kTerminationPause{250};

// Launch-mode URLs: the edition schemes in the order they are tried, and the mode formats ("%@" is the
// scheme; modes 4 and 5 end in a partner pack's title without blanks followed by "Data").
inline constexpr std::array<std::string_view, 3> kEditionSchemes = {"Orvane", "Orvane-iPhone", "OrvaneLe"};
inline constexpr std::string_view kInstallPresetPath = "://bramelLaunchModeInstallPCMData";
inline constexpr std::string_view kRemoveAllSharedPath = "://launchModeRemoveAllSharedData";
inline constexpr std::string_view kRemovePresetPath = "://launchModeRemoveOrvanePresetData";
inline constexpr std::string_view kRemovePackPrefix = "://launchModeRemove";
inline constexpr std::string_view kRemovePackSuffix = "Data";
inline constexpr int kLaunchModeCount = 5;
inline constexpr std::string_view kSiblingScheme = "pindle://";
// Sound-data packages removed by "remove all" (0 to 25).
inline constexpr std::uint64_t kSharedPackageCount = 26;
inline constexpr std::chrono::milliseconds kRemovalPause{2000};
// Localized message ids of the progress alerts.
inline constexpr std::uint32_t kInstallAlertTitleId = 0;
inline constexpr std::uint32_t kRemoveAlertTitleId = 1;
inline constexpr const char* kInstallAlertText = "Installing data...";
inline constexpr const char* kRemoveAlertText = "Removing data...";

// Incoming documents: the platform's drop folder inside Documents. Files there are ours and are moved;
// files anywhere else are copied.
inline constexpr const char* kInboxFolder = "Inbox";
// Attempts at a free name when another writer takes the chosen one first.
inline constexpr int kStoreAttempts = 8;

} // namespace vesk::morv::shell
