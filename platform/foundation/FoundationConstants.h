// Names and limits of the foundation layer: environment variables that move each root folder, the
// default folder names under the XDG folders, and the file names of user-defaults suites.
#pragma once

#include <cstddef>

namespace orvane::platform::foundation {

// Environment variables that override a root folder (tests point all of them at temporary folders).
inline constexpr const char* kEnvAppGroupDir = "ORVANE_APP_GROUP_DIR";
inline constexpr const char* kEnvDocumentsDir = "ORVANE_DOCUMENTS_DIR";
inline constexpr const char* kEnvBundleDir = "ORVANE_BUNDLE_DIR";
inline constexpr const char* kEnvConfigDir = "ORVANE_CONFIG_DIR";
inline constexpr const char* kEnvTemporaryDir = "ORVANE_TMPDIR";
inline constexpr const char* kEnvLibraryDir = "ORVANE_LIBRARY_DIR";
inline constexpr const char* kEnvExtensionBundleDir = "ORVANE_EXTENSION_BUNDLE_DIR";

// Standard variables read when no override is set.
inline constexpr const char* kEnvXdgConfigHome = "XDG_CONFIG_HOME";
inline constexpr const char* kEnvXdgDataHome = "XDG_DATA_HOME";
inline constexpr const char* kEnvHome = "HOME";
inline constexpr const char* kEnvTmpDir = "TMPDIR";
inline constexpr const char* kEnvXdgRuntimeDir = "XDG_RUNTIME_DIR";

// Folder names below the XDG folders.
inline constexpr const char* kOrvaneFolderName = "orvane";
inline constexpr const char* kAppGroupFolderName = "group";
inline constexpr const char* kDocumentsFolderName = "Documents";
inline constexpr const char* kLibraryFolderName = "Library";

// User defaults: one property-list file per suite in the config folder.
inline constexpr const char* kStandardSuiteName = "org.orvane.Orvane";
inline constexpr const char* kSuiteFileExtension = ".plist";

// The main bundle's information dictionary, a property list in the bundle's resource folder.
inline constexpr const char* kInfoDictionaryFileName = "Info.plist";

// Deepest nesting of arrays and dictionaries a property list may have when read.
inline constexpr std::size_t kMaxPropertyListDepth = 256;
// Largest property-list file read (libplist takes 32-bit lengths).
inline constexpr std::size_t kMaxPropertyListBytes = 64u * 1024u * 1024u;

// Extended attribute that marks a file as excluded from backups.
inline constexpr const char* kExcludeFromBackupAttribute = "user.orvane.exclude-from-backup";

} // namespace orvane::platform::foundation
