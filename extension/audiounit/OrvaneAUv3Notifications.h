// Names and user-info keys of the plug-in's in-process notifications (posted on the default center,
// with no sender, delivered on the main thread).
#pragma once

// After each program load and state restore; no user info.
inline constexpr const char* OrvaneAUv3ExtensionNotificationProgramDidChange =
    "OrvaneAUv3ExtensionNotificationProgramDidChange";
// A public parameter changed: "instrumentType" (unsigned) and "index" (signed, the knob position).
inline constexpr const char* OrvaneAUv3ExtensionNotificationKnobParameterDidChange =
    "OrvaneAUv3ExtensionNotificationKnobParameterDidChange";
// A raw parameter changed: "instrumentType" (unsigned) and "index" (signed, the macro control).
inline constexpr const char* OrvaneAUv3ExtensionNotificationRawParameterDidChange =
    "OrvaneAUv3ExtensionNotificationRawParameterDidChange";
// The learnt control-change bindings changed; no user info.
inline constexpr const char* OrvaneAUv3ExtensionNotificationUserCCAssignDidChange =
    "OrvaneAUv3ExtensionNotificationUserCCAssignDidChange";

inline constexpr const char* kOrvaneAUv3NotificationKeyInstrumentType = "instrumentType";
inline constexpr const char* kOrvaneAUv3NotificationKeyIndex = "index";
