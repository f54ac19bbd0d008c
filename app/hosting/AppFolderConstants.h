// Folder and file names of the app's own folders, the user program files and the hand-over to the
// plug-in through the shared container.
#pragma once

namespace vesk::morv::appfolders {

// Below Documents and Library.
inline constexpr const char* kVoicingBackupFolder = "Backup";
inline constexpr const char* kUserProgramsFolder = "User Programs";
inline constexpr const char* kResourceFolder = "Resource";
// Prefix of the run's private edit buffer folder in the runtime folder.
inline constexpr const char* kEditBufferFolder = "EditBuffer";

// "<plug-in name>_User.prog": one user program file per plug-in.
inline constexpr const char* kUserProgramFileSuffix = "_User.prog";

// The plug-in's folder inside the shared container holding its user program files.
inline constexpr const char* kExtensionUserProgramsPath[] = {"Orvane Pro", "AUv3 Extension", "User Programs"};

// The virtual-analogue synthesizer's sample folder in the plug-in's resources.
inline constexpr const char* kTundrelSamplesFolder = "TundrelSamples";

} // namespace vesk::morv::appfolders
