// The program bundle: a folder holding the whole state of one plug-in instance. "readme.json" is an
// object {"processor": {...}, "controller": {...}}; "processor" names the plug-in chunk, the macro
// chunk and the misc chunk files and carries the parameter expressions, the automation blacklist and
// extra factory banks ("patches"); "controller" is the instance's controller value store. The writer
// names the files "program.bin", "macro.bin" and "misc.bin".
//
// Also here: reading a user program file into a bank. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/hosting/EditInterface.h"
#include "app/hosting/PluginMacroControllable.h"

namespace vesk::morv {

namespace programbundle {
inline constexpr const char* kReadmeFileName = "readme.json";
inline constexpr const char* kPluginChunkFileName = "program.bin";
inline constexpr const char* kMacroChunkFileName = "macro.bin";
inline constexpr const char* kMiscChunkFileName = "misc.bin";

// Misc chunk: version, the tag "misc" (bytes 63 73 69 6d), the enabled flag, 12 reserved bytes.
inline constexpr std::uint32_t kMiscVersion = 0x100;
inline constexpr std::uint32_t kMiscTag = 0x6d697363;
inline constexpr std::size_t kMiscChunkBytes = 24;
inline constexpr std::size_t kMiscReadBytes = 12; // what a reader needs of it

// Largest file a bundle reader loads (a chunk, a patch or "readme.json"); larger ones are refused.
inline constexpr std::uintmax_t kMaxBundleFileBytes = 64u * 1024u * 1024u;
// Most values per program record a user program file may declare.
inline constexpr std::uint64_t kMaxUserProgramValues = 65536;
} // namespace programbundle

// The result of reading a bundle: ok, or the first error (what was read before it stays applied).
struct ProgramBundleResult {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
};

// Reads the bundle in `folder` into the component. With `pluginChunk` the generator's chunk is set
// from "plugin_chunk"; with `macroDefinitions` the macro controls and the factory bank are replaced from
// the macro chunk, otherwise only its current values, name, creator, time and program selection are
// applied. Steps run in a fixed order (plug-in chunk, macro chunk, expressions, blacklist, misc,
// patches, engine notice, controller store); a missing "readme.json", malformed JSON, a wrong type of a
// required member or array element, or a missing "controller" object stops the reading there and gives
// an error that names it. Missing chunk files are skipped. Never throws.
ProgramBundleResult ProgramBundleReader(AppPluginComponent& component, const std::string& folder,
                                        bool pluginChunk, bool macroDefinitions);

// Writes the component's bundle into the existing `folder`: every file through a temporary file renamed
// into place. "readme.json" is compact with its keys sorted. False (with an error text) when a file
// can't be written; files written before stay.
bool ProgramBundleWriter(AppPluginComponent& component, const std::string& folder,
                         std::string* error = nullptr);

// The folder of the bundle shipped in the app's resources for a plug-in name; none when there is no
// such folder.
std::optional<std::string> ShippedProgramBundlePath(const std::string& pluginName);

// Reads a user program file (16-byte header: version, values per record, payload size, 4; then a
// program bank chunk) into bank `bank` of the controllable's macro controller. A file that can't be
// read, is shorter than the header, has a payload size past the end of the file or a values count the
// payload can't hold is refused (false) and the bank keeps its programs.
bool loadUserProgramFile(AppPluginControllable& controllable, const std::string& path, std::uint32_t bank);

} // namespace vesk::morv
