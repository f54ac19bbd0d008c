// The app group of the product and the folders of its shared container, relative to the root.
#pragma once

namespace orvane::container {

// The application group both deliverables share.
inline constexpr const char* kAppGroupIdentifier = "group.org.orvane.Orvane";

// Folders of the container as the system uses them.
inline constexpr const char* kPresetFolder = "Preset";                    // the built-in sound-data package
inline constexpr const char* kExpansionFolder = "Expansion";              // one subfolder per content package
inline constexpr const char* kTundrelSamplesFolder = "TundrelSamples";    // inside "Expansion"
inline constexpr const char* kLegacyPresetFolder = "Preset_iPhone";       // read only when migrating
inline constexpr const char* kLegacyExpansionFolder = "Expansion_iPhone"; // read only when migrating
inline constexpr const char* kProFolder = "Orvane Pro";
inline constexpr const char* kExtensionFolder = "AUv3 Extension";   // inside "Orvane Pro"
inline constexpr const char* kUserProgramsFolder = "User Programs"; // inside "AUv3 Extension"

} // namespace orvane::container
